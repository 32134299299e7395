// The choices the kiosk makes from what a queue says of itself, without a print service.
#include <gtest/gtest.h>

#include "platform/errors.h"
#include "printing/cupsqueue.h"
#include "printing/printertrouble.h"

namespace {

// Gives a page the shape choosePage is expected to return for a queue that describes itself: the
// PageSize option, the name verbatim, and lengths in points. printable is a rectangle within the
// page, not a set of margins: for w288h432, 9.12 + 442.56 = 451.68 of 460.8, which leaves another
// 9.12 at the bottom.
QueuePage namedPage(const char* name, QSizeF size, QRectF printable) {
    QueuePage page;
    page.option = QStringLiteral("PageSize");
    page.pageSize = QString::fromLatin1(name);
    page.size = size;
    page.printable = printable;
    return page;
}

// A photo printer with two sizes of its own and no custom sizes, like a DNP or a SELPHY.
QueueFacts photoPrinter() {
    QueueFacts q;
    q.name = QStringLiteral("Photo");
    // The bare queue in the ChoosePage test leaves this flag unset and lists no pages; there the
    // expected option is media instead of PageSize.
    q.described = true;
    // In millimetres these are about 105.0 x 162.6 and 105.7 x 158.5. Against the A6 sheet of 105
    // x 158 only Postcard is within 1 mm both ways, so the near-size row depends on these exact
    // figures.
    q.pages << namedPage("w288h432", {297.6, 460.8}, QRectF(0, 9.12, 297.6, 442.56))
            << namedPage("Postcard", {299.52, 449.28}, QRectF(0, 0, 299.52, 449.28));
    return q;
}

// Each request holds the paper's short name, its PWG name and the sheet in millimetres. The sheet
// is 10 mm longer than the paper: A6 is 105 x 148 but 105 x 158 is requested. A true A6 page
// therefore misses the 1 mm size match and has to be found by name.
const PaperRequest kA6{QStringLiteral("A6"), QStringLiteral("iso_a6_105x148mm"), {105, 158}};
const PaperRequest kA5{QStringLiteral("A5"), QStringLiteral("iso_a5_148x210mm"), {148, 220}};
const PaperRequest kA4{QStringLiteral("A4"), QStringLiteral("iso_a4_210x297mm"), {210, 307}};
// Copied while the file's globals are initialized, which runs in order of definition, so these two
// have to stay below kA6 and kA5.
const QSizeF kA6Sheet = kA6.sheetMm;
const QSizeF kA5Sheet = kA5.sheetMm;

// Lets the tables below spell lists of IPP keywords as plain literals. The conversion is Latin-1,
// so it does not suit Chinese text.
QStringList words(std::initializer_list<const char*> list) {
    QStringList out;
    for (const char* word : list) out << QString::fromLatin1(word);
    return out;
}

// A driverless queue: its own named pages only, A6 also borderless, no custom sizes.
QueueFacts driverless() {
    QueueFacts q;
    q.name = QStringLiteral("Eve");
    q.described = true;
    // The borderless page stands before the plain A6 on purpose for the test: a search that took
    // the first name beginning with A6 would pick it, while the expected choice is the bordered
    // page. The bordered pages keep 18 points on each side, as in 18 + 261.64 + 18 = 297.64.
    q.pages << namedPage("A6.Borderless", {297.64, 419.53}, QRectF(0, 0, 297.64, 419.53))
            << namedPage("A6", {297.64, 419.53}, QRectF(18, 18, 261.64, 383.53))
            << namedPage("iso_a5_148x210mm", {419.53, 595.28}, QRectF(18, 18, 383.53, 559.28))
            << namedPage("Letter", {612, 792}, QRectF(18, 18, 576, 756));
    return q;
}
// Pins the precedence in choosePage. A configured name wins even when another page fits better:
// w288h432 is taken for A6 although Postcard is nearer. A queue that takes custom sizes gets one
// before a page of the paper's name is considered. Otherwise a page close to the sheet, or one
// bearing the paper's short or PWG name, is used.
TEST(ChoosePage, NamedSizesNearSizesAndCustomSizes) {
    QueueFacts custom = photoPrinter();
    custom.customSizes = true;
    // Left, top, right and bottom, all different so that a swapped side shows. For A5 the width is
    // 148 * 72 / 25.4 = 419.53, less 10 + 30 gives 379.53; the height is 623.62, less 20 + 40
    // gives 563.62.
    custom.customMargins = QMarginsF(10, 20, 30, 40);
    // Knows nothing but its name, so there is no page list to check a configured name against: the
    // name is passed on as it is, and both size and printable area fall back to the full requested
    // sheet.
    QueueFacts bare;
    bare.name = QStringLiteral("Raw");
    // Sets no custom margins, so the expected printable area is the whole sheet, unlike the
    // 18-point border of the A6 page it would otherwise get.
    QueueFacts driverlessWithCustom = driverless();
    driverlessWithCustom.customSizes = true;
    const struct {
        const char* what;
        QueueFacts queue;
        PaperRequest paper;
        // The page name config.dat gives for this paper, under a key named after the paper, such
        // as A6=.
        const char* configured;
        const char* option;
        const char* pageSize;
        // In points, like the queue's own pages; rows that expect the requested sheet convert it
        // with * 72 / 25.4.
        QSizeF size;
        QRectF printable;
    } rows[] = {
        {"a configured size",
         photoPrinter(),
         kA6,
         "w288h432",
         "PageSize",
         "w288h432",
         {297.6, 460.8},
         QRectF(0, 9.12, 297.6, 442.56)},
        {"the queue's page within 1 mm of the sheet",
         photoPrinter(),
         kA6,
         "",
         "PageSize",
         "Postcard",
         {299.52, 449.28},
         QRectF(0, 0, 299.52, 449.28)},
        {"a custom size with the queue's margins", custom, kA5, "", "PageSize", "Custom.148x220mm",
         kA5Sheet * 72 / 25.4, QRectF(10, 20, 148 * 72 / 25.4 - 40, 220 * 72 / 25.4 - 60)},
        {"a queue without a description", bare, kA6, "", "media", "Custom.105x158mm",
         kA6Sheet * 72 / 25.4, QRectF(QPointF(0, 0), kA6Sheet * 72 / 25.4)},
        {"a named size on a queue without a description", bare, kA6, "w288h432", "media",
         "w288h432", kA6Sheet * 72 / 25.4, QRectF(QPointF(0, 0), kA6Sheet * 72 / 25.4)},
        {"the bordered page of the paper's name on a driverless queue",
         driverless(),
         kA6,
         "",
         "PageSize",
         "A6",
         {297.64, 419.53},
         QRectF(18, 18, 261.64, 383.53)},
        {"a page of the paper's PWG name",
         driverless(),
         kA5,
         "",
         "PageSize",
         "iso_a5_148x210mm",
         {419.53, 595.28},
         QRectF(18, 18, 383.53, 559.28)},
        {"custom sizes before a named page", driverlessWithCustom, kA6, "", "PageSize",
         "Custom.105x158mm", kA6Sheet * 72 / 25.4, QRectF(QPointF(0, 0), kA6Sheet * 72 / 25.4)},
    };
    for (const auto& r : rows) {
        // The rows share the same assertions, so the trace is what tells which row failed.
        SCOPED_TRACE(r.what);
        const QueuePage page = choosePage(r.queue, r.paper, QString::fromLatin1(r.configured));
        EXPECT_EQ(page.option, QLatin1String(r.option));
        EXPECT_EQ(page.pageSize, QLatin1String(r.pageSize));
        // Compared with a tolerance because the custom sizes come from a millimetre conversion in
        // floating point, where a different order of operations can change the last bits.
        EXPECT_NEAR(page.size.width(), r.size.width(), 1e-9);
        EXPECT_NEAR(page.size.height(), r.size.height(), 1e-9);
        EXPECT_NEAR(page.printable.left(), r.printable.left(), 1e-9);
        EXPECT_NEAR(page.printable.top(), r.printable.top(), 1e-9);
        EXPECT_NEAR(page.printable.width(), r.printable.width(), 1e-9);
        EXPECT_NEAR(page.printable.height(), r.printable.height(), 1e-9);
    }
}

// A refusal names the printer and the paper the attendant chose, lists the queue's pages and
// says what to do; it never shows the longer sheet the kiosk asks of custom-size queues.
TEST(ChoosePage, RefusesPagesTheQueueLacksAndListsItsSizes) {
    // The first row shows that a wrong configured name is not papered over: Postcard would fit A6,
    // yet w999h999 is refused. In the last row Letter, about 215.9 x 279.4 mm, is not accepted in
    // place of A4. The page list in the text keeps the queue's order, and the hint names the
    // config key of the requested paper.
    const struct {
        const char* what;
        QueueFacts queue;
        PaperRequest paper;
        const char* configured;
        QString text;
    } rows[] = {
        {"a name the queue does not list", photoPrinter(), kA6, "w999h999",
         QStringLiteral("打印机“Photo”没有纸张“w999h999”（config.dat 的 [Printer] A6=），照片没有"
                        "打印。它的纸张有：w288h432, Postcard。请改正 config.dat 的 A6=，然后按F2"
                        "重新打印。")},
        {"a paper it has no page for", photoPrinter(), kA5, "",
         QStringLiteral("打印机“Photo”没有A5纸张，照片没有打印。它的纸张有：w288h432, Postcard。"
                        "请按F6选择它有的纸张，或在 config.dat 的 [Printer] 中用 A5= 写明用它的哪"
                        "一种纸张，然后按F2重新打印。")},
        {"A4 on a driverless queue without it", driverless(), kA4, "",
         QStringLiteral("打印机“Eve”没有A4纸张，照片没有打印。它的纸张有：A6.Borderless, A6, "
                        "iso_a5_148x210mm, Letter。请按F6选择它有的纸张，或在 config.dat 的 "
                        "[Printer] 中用 A4= 写明用它的哪一种纸张，然后按F2重新打印。")},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        try {
            choosePage(r.queue, r.paper, QString::fromLatin1(r.configured));
            // Reached when choosePage returns instead of throwing. It records a failure without
            // leaving the loop, so the remaining rows still run.
            ADD_FAILURE() << "no error";
        } catch (const KioskError& e) {
            EXPECT_EQ(e.text(), r.text);
            EXPECT_FALSE(e.text().contains(QLatin1String(" mm"))) << "an internal size shows";
        }
    }
}

// What the print service says of a job and its queue, and the trouble the attendant hears of.
TEST(PrinterTrouble, EveryStateThatKeepsThePrintFromComingOut) {
    using T = PrinterTrouble;
    // The numbers are IPP states. For jobs: 3 pending, 4 held, 5 processing, 6 stopped, 7
    // canceled, 8 aborted, 9 completed. For printers: 3 idle, 4 processing, 5 stopped. A finished
    // job settles the matter whatever the printer says: completed on a stopped queue is no
    // trouble, and a cancellation hides media-empty-error. A held job or a stopped queue likewise
    // yields one trouble, because each trouble is a question to the attendant.
    const struct {
        const char* what;
        int jobState;
        // job-incoming keeps a held job from counting as trouble, since its document is still on
        // the way. For a canceled job, job-canceled-at-device gives JobCanceledAtPrinter, while
        // the other reasons listed here give JobCanceled.
        QStringList jobReasons;
        int printerState;
        // The severity suffix matters: media-empty, media-empty-error and media-empty-warning mean
        // out of paper, but media-empty-report does not. Low supplies are no trouble even as a
        // warning. An error without a kind of its own, such as fuser-over-temp-error, becomes
        // DeviceError.
        QStringList printerReasons;
        // Compared as a list, so both order and number count: media-empty with media-needed must
        // give MediaEmpty once, not twice.
        QList<PrinterTrouble> troubles;
    } rows[] = {
        {"pending on an idle queue", 3, {}, 3, {}, {}},
        {"printing", 5, words({"job-printing"}), 4, {}, {}},
        {"completed", 9, words({"job-completed-successfully"}), 3, {}, {}},
        {"completed while the queue stopped", 9, {}, 5, words({"paused"}), {}},
        {"completed, with an IPP printer's reason",
         9,
         words({"processing-to-stop-point"}),
         3,
         {},
         {}},
        {"supplies low: no trouble",
         5,
         {},
         4,
         words({"media-low-warning", "marker-supply-low-report"}),
         {}},
        {"held for a retry", 4, words({"resources-are-not-ready"}), 3, {}, {T::JobHeld}},
        {"held for a retry, the printer out of paper: one question",
         4,
         words({"resources-are-not-ready"}),
         3,
         words({"media-empty-error"}),
         {T::JobHeld}},
        {"a stopped queue, jammed: one question",
         3,
         {},
         5,
         words({"paused", "media-jam-error"}),
         {T::QueueStopped}},
        {"held while its document arrives", 4, words({"job-incoming"}), 3, {}, {}},
        {"pending on a stopped queue", 3, {}, 5, words({"paused"}), {T::QueueStopped}},
        {"the job stopped", 6, {}, 5, words({"paused"}), {T::QueueStopped}},
        {"out of paper (USB)", 5, {}, 4, words({"media-empty-error"}), {T::MediaEmpty}},
        {"out of paper (IPP)", 5, {}, 4, words({"media-empty", "media-needed"}), {T::MediaEmpty}},
        {"out of paper (IPP Everywhere, printing)",
         5,
         {},
         4,
         words({"media-empty-warning"}),
         {T::MediaEmpty}},
        {"an empty tray only reported", 5, {}, 4, words({"media-empty-report"}), {}},
        {"jammed, cover open",
         5,
         {},
         4,
         words({"media-jam", "cover-open-error"}),
         {T::MediaJam, T::CoverOpen}},
        {"door open, tray missing",
         3,
         {},
         4,
         words({"door-open-error", "input-tray-missing"}),
         {T::CoverOpen, T::TrayMissing}},
        {"out of ink or ribbon", 5, {}, 4, words({"marker-supply-empty-error"}), {T::MarkerEmpty}},
        {"offline", 5, {}, 4, words({"offline"}), {T::Offline}},
        {"offline as a report only", 5, {}, 4, words({"offline-report"}), {}},
        {"waiting for the printer", 5, {}, 4, words({"connecting-to-device"}), {T::NotConnected}},
        {"another error",
         5,
         {},
         4,
         words({"fuser-over-temp-error", "cups-waiting-for-job-completed"}),
         {T::DeviceError}},
        {"canceled at the printer",
         7,
         words({"job-canceled-at-device"}),
         3,
         words({"media-empty-error"}),
         {T::JobCanceledAtPrinter}},
        {"aborted at an IPP printer that does not say so",
         7,
         words({"processing-to-stop-point"}),
         3,
         {},
         {T::JobCanceled}},
        {"canceled at the print service",
         7,
         words({"job-canceled-by-user"}),
         3,
         {},
         {T::JobCanceled}},
        {"canceled by an operator",
         7,
         words({"job-canceled-by-operator"}),
         3,
         {},
         {T::JobCanceled}},
        {"aborted", 8, words({"aborted-by-system"}), 3, {}, {T::JobAborted}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        JobStatus status;
        // A status not marked as answered counts as unknown, as the check after the loop shows
        // with a default one, so the rows have to set this for their states to be read.
        status.answered = true;
        status.jobState = r.jobState;
        status.jobReasons = r.jobReasons;
        status.printerState = r.printerState;
        status.printerReasons = r.printerReasons;
        EXPECT_EQ(troublesOf(status), r.troubles);
        // Canceled, aborted and completed are 7, 8 and 9, the final IPP job states. A stopped job,
        // 6, is not over and can still print.
        EXPECT_EQ(isJobOver(status), r.jobState >= 7);
    }
    EXPECT_TRUE(troublesOf(JobStatus{}).isEmpty()) << "no answer: nothing known";
}

// Every kind's text: the printer, the trouble in plain words, what to do, and the print
// service's message for the technician (the printer's for a device, the job's for a job).
TEST(PrinterTrouble, TextsNameThePrinterTheTroubleAndWhatToDo) {
    using T = PrinterTrouble;
    // Ending for device troubles: the job is still alive and goes on once the device is put right,
    // so no key is asked for.
    const QString waits = QStringLiteral("修好后照片会接着打印。");
    // Ending for jobs that are over. Nothing will print by itself any more, so the attendant must
    // recall the photo and press F2.
    const QString reprint = QStringLiteral(
        "照片没有打印出来。请修好打印机，然后按空格键和小键盘1调出这张照片，再按F2重新打印。");
    // Ending for the two kinds the attendant resumes, a stopped queue and a held job: Enter lets
    // the waiting photo print, F7 or Esc gives it up. It has to agree with attendantResumes, which
    // is checked for each row below.
    const QString fixThenEnter = QStringLiteral(
        "请修好打印机（检查纸张、色带、电源和连接线），然后按回车键，照片就会打印出来；"
        "按F7或Esc放弃这张照片，之后可以按空格键和小键盘1调出它，再按F2重新打印。");
    const struct {
        T kind;
        QString text;
    } rows[] = {
        {T::MediaEmpty, QStringLiteral("打印机“Eve”缺纸。请放入纸张，") + waits},
        {T::MediaJam, QStringLiteral("打印机“Eve”卡纸。请取出卡住的纸张，") + waits},
        {T::CoverOpen, QStringLiteral("打印机“Eve”机盖打开。请关好机盖，") + waits},
        {T::TrayMissing, QStringLiteral("打印机“Eve”纸盒没有装好。请装好纸盒，") + waits},
        {T::MarkerEmpty, QStringLiteral("打印机“Eve”墨水或色带用完。请更换墨盒或色带，") + waits},
        {T::Offline, QStringLiteral("打印机“Eve”脱机。请打开打印机并让它联机，") + waits},
        {T::NotConnected,
         QStringLiteral("打印机“Eve”未连接。请检查打印机的电源和连接线，") + waits},
        {T::DeviceError, QStringLiteral("打印机“Eve”出现故障。请检查打印机，") + waits},
        {T::QueueStopped,
         QStringLiteral("打印机“Eve”的打印队列已停止。照片在等待打印。") + fixThenEnter},
        {T::JobHeld,
         QStringLiteral("打印机“Eve”的打印任务被挂起。打印机过几分钟会自动再试。") + fixThenEnter},
        {T::JobCanceledAtPrinter,
         QStringLiteral("打印机“Eve”的打印任务在打印机上被取消。") + reprint},
        {T::JobCanceled, QStringLiteral("打印机“Eve”的打印任务被取消。") + reprint},
        {T::JobAborted, QStringLiteral("打印机“Eve”的打印任务被系统中止。") + reprint},
    };
    // Both messages are set, and differ, so a text that quotes the wrong one fails.
    JobStatus status;
    status.printerMessage = QStringLiteral("The printer is out of paper.");
    status.jobMessage = QStringLiteral("Print job canceled at printer.");
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text.toStdString());
        // This and the check of jobWillNotComeOut rely on the order of the PrinterTrouble
        // enumerators: the kinds for jobs that are over come after JobHeld. Adding or moving a
        // kind changes what is expected here.
        const QString message = r.kind >= T::JobHeld ? status.jobMessage : status.printerMessage;
        EXPECT_EQ(attendantResumes(r.kind), r.kind == T::JobHeld || r.kind == T::QueueStopped);
        EXPECT_EQ(jobWillNotComeOut(r.kind), r.kind > T::JobHeld);
        EXPECT_EQ(troubleText(r.kind, QStringLiteral("Eve"), status),
                  r.text + QStringLiteral("\nCUPS：") + message);
    }
    // Without messages, the reasons are the technician's hint; with none, nothing follows.
    JobStatus bare;
    bare.printerReasons = QStringList{QStringLiteral("media-jam-error")};
    // The reason is quoted raw, with its -error suffix, so the technician sees the keyword the
    // print service used.
    EXPECT_EQ(troubleText(T::MediaJam, QStringLiteral("Eve"), bare),
              QStringLiteral("打印机“Eve”卡纸。请取出卡住的纸张，") + waits +
                  QStringLiteral("\nCUPS：media-jam-error"));
    EXPECT_EQ(troubleText(T::JobCanceled, QStringLiteral("Eve"), JobStatus{}),
              QStringLiteral("打印机“Eve”的打印任务被取消。") + reprint);
    // A job held by someone does not come out by itself; the device's trouble is named.
    JobStatus held;
    held.jobReasons = QStringList{QStringLiteral("job-hold-until-specified")};
    held.printerReasons = QStringList{QStringLiteral("media-empty-error")};
    // The table's JobHeld text promises a retry in a few minutes; with job-hold-until-specified
    // that sentence gives way to one saying the job will not print by itself. troublesOf reports a
    // held job alone, so the paper shortage reaches the attendant only through the words in
    // brackets here. The last line quotes the job's reason, not the printer's.
    EXPECT_EQ(troubleText(T::JobHeld, QStringLiteral("Eve"), held),
              QStringLiteral("打印机“Eve”的打印任务被挂起（缺纸）。它不会自动打印。") +
                  fixThenEnter + QStringLiteral("\nCUPS：job-hold-until-specified"));
}

// Before a new print: what the last print's job waits for, or nothing to ask.
TEST(PrinterTrouble, APrintAsksFirstWhileTheLastOneWaits) {
    // Shared by the three questions below; what differs is what Enter will do after the repair.
    const QString fix = QStringLiteral("请修好打印机（检查纸张、色带、电源和连接线），");
    // Used while the last photo is still going to print: Enter adds a print of the current photo
    // and does not repeat the earlier one.
    const QString another = QStringLiteral("然后按回车键另外打印这张照片；按F7或Esc不打印。");
    // A question is not the same as a trouble: a canceled job is a trouble in the test above, but
    // on an idle queue it blocks nothing, so nothing is asked. On a stopped queue the same
    // canceled job does lead to a question, because a new print would be stuck too; there Enter
    // also enables the queue, which releases other waiting photos.
    const struct {
        const char* what;
        int jobState;
        QStringList jobReasons;
        int printerState;
        QStringList printerReasons;
        QString question;  // empty: none
    } rows[] = {
        {"printing", 5, {}, 4, {}, QString()},
        {"completed", 9, {}, 3, {}, QString()},
        {"canceled, the queue idle", 7, {}, 3, {}, QString()},
        {"its document still arriving", 4, words({"job-incoming"}), 3, {}, QString()},
        {"held for a retry",
         4,
         words({"resources-are-not-ready"}),
         3,
         {},
         QStringLiteral("打印机“Eve”上一张照片的打印任务被挂起，修好打印机后它会自动打印出来，"
                        "不要为它重新打印。") +
             fix + another + QStringLiteral("\nCUPS：Job message")},
        {"waiting out of paper",
         5,
         {},
         4,
         words({"media-empty-error"}),
         QStringLiteral("打印机“Eve”缺纸，上一张照片还在等待打印，修好后它会接着打印出来，"
                        "不要为它重新打印。") +
             fix + another + QStringLiteral("\nCUPS：Printer message")},
        {"the queue stopped, the last job given up",
         7,
         {},
         5,
         words({"paused"}),
         QStringLiteral("打印机“Eve”的打印队列已停止，照片打不出来。") + fix +
             QStringLiteral("然后按回车键启用打印队列并打印这张照片（还在等待的照片也会打印出来）；"
                            "按F7或Esc不打印。\nCUPS：Printer message")},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        JobStatus status;
        status.answered = true;
        status.jobState = r.jobState;
        status.jobReasons = r.jobReasons;
        status.printerState = r.printerState;
        status.printerReasons = r.printerReasons;
        // The two messages tell the sources apart: the held job is explained by the job's message,
        // while missing paper and a stopped queue are explained by the printer's.
        status.jobMessage = QStringLiteral("Job message");
        status.printerMessage = QStringLiteral("Printer message");
        // Qt compares a null and an empty QString as equal, so rows without a question accept
        // either.
        EXPECT_EQ(pileUpQuestion(QStringLiteral("Eve"), status), r.question);
    }
    EXPECT_TRUE(pileUpQuestion(QStringLiteral("Eve"), JobStatus{}).isEmpty()) << "no answer";
}

// Covers refusals where no job was accepted, so the texts end with F2 to print again rather than
// with a wait or Enter. NotAnswering comes twice because the wording depends on the printer name:
// with none given, the text speaks of the default printer. Rejected uses the name twice, the
// second time inside the cupsaccept command for the technician.
TEST(PrinterTrouble, RefusalsSayWhatToDoBeforePrintingAgain) {
    const struct {
        PrintRefusal kind;
        const char* printer;
        QString text;
    } rows[] = {
        {PrintRefusal::NoDefaultPrinter, "",
         QStringLiteral(
             "没有默认打印机，照片没有打印。请技术人员设置默认打印机（lpadmin -d 打印机名），或在 "
             "config.dat 的 [Printer] 中用 Name= 写明打印机，然后按F2重新打印。")},
        {PrintRefusal::NotInstalled, "Nowhere",
         QStringLiteral(
             "打印机“Nowhere”没有安装，照片没有打印。请检查 config.dat 的 [Printer] Name=，或请技术"
             "人员安装这台打印机，然后按F2重新打印。")},
        {PrintRefusal::NotAnswering, "",
         QStringLiteral("打印服务（CUPS）没有响应，照片没有在默认打印机上打印。请重新启动电脑，或请"
                        "技术人员重启 "
                        "CUPS，然后按F2重新打印。")},
        {PrintRefusal::NotAnswering, "Selphy",
         QStringLiteral("打印服务（CUPS）没有响应，照片没有在打印机“Selphy”上打印。请重新启动电脑，"
                        "或请技术人员"
                        "重启 CUPS，然后按F2重新打印。")},
        {PrintRefusal::NotAsked, "Selphy",
         QStringLiteral("打印服务（CUPS）无法查询打印机“Selphy”，照片没有打印。请检查打印机，然后按"
                        "F2重新打印。")},
        {PrintRefusal::Rejected, "Selphy",
         QStringLiteral(
             "打印机“Selphy”拒绝了打印任务，照片没有打印。请技术人员让打印队列接受任务（cupsaccept "
             "Selphy），然后按F2重新打印。")},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text.toStdString());
        // The same refusal is checked without and with a message from the print service: the
        // message may add one line at the end but must leave the rest unchanged, and without it no
        // bare CUPS label may remain.
        EXPECT_EQ(refusalText(r.kind, QString::fromUtf8(r.printer), QString()), r.text);
        EXPECT_EQ(refusalText(r.kind, QString::fromUtf8(r.printer), QStringLiteral("No.")),
                  r.text + QStringLiteral("\nCUPS：No."));
    }
}

}  // namespace

namespace {

// What a queue says of its supplies, to what the attendant and the owner's tools are told.
TEST(PrinterSupplies, LowSuppliesAreNoticedOnceInTheAttendantsWords) {
    // A supply is low at its limit, not just below it: 10% with a limit of 10 is low, 11% is not.
    // A waste container is exempt, so 2% there raises no notice. The wording follows the supply's
    // type, and inkRibbon has to be taken for a ribbon although its name also contains ink.
    const struct {
        const char* what;
        QStringList names, types;
        // Matched with the names by position. lowLevels may be empty, and then the kiosk's own
        // limit applies, under which 9% is low. A level of -3 is no percentage but says that some
        // is left, so it must not be compared with the limit as a small number.
        QList<int> levels, lowLevels;
        // Unlike in troublesOf, a -report suffix counts here: media-low-report is enough for a
        // notice. Reasons that are not about low supplies, such as media-empty-error, are left
        // out, since they belong to the troubles.
        QStringList reasons;
        QString notice;  // empty: nothing low
        // For the owner's tools. It keeps entries the notice merges: a ribbon at 5% and
        // marker-supply-low appear separately here, though the attendant is told once. Reasons
        // lose their severity suffix.
        QString levelsText;
    } rows[] = {
        {"a ribbon at its low level",
         words({"Ribbon"}),
         words({"ribbonWax"}),
         {10},
         {10},
         {},
         QStringLiteral("打印机“Eve”的色带快用完了（剩 10%），请准备新的色带。"),
         QStringLiteral("Ribbon (ribbonWax) 10%, low at 10%: LOW")},
        {"a ribbon above it",
         words({"Ribbon"}),
         words({"ribbonWax"}),
         {11},
         {10},
         {},
         QString(),
         QStringLiteral("Ribbon (ribbonWax) 11%, low at 10%")},
        {"no low level told: the kiosk's own",
         words({"Black"}),
         words({"toner"}),
         {9},
         {},
         {},
         QStringLiteral("打印机“Eve”的碳粉快用完了（剩 9%），请准备新的碳粉盒。"),
         QStringLiteral("Black (toner) 9%: LOW")},
        {"no figure, some left",
         words({"Cyan ink"}),
         words({"inkCartridge"}),
         {-3},
         {},
         {},
         QString(),
         QStringLiteral("Cyan ink (inkCartridge) some left")},
        {"a waste container fills up rather than runs low",
         words({"Waste"}),
         words({"wasteToner"}),
         {2},
         {10},
         {},
         QString(),
         QStringLiteral("Waste (wasteToner) 2%, low at 10%")},
        {"an ink ribbon is a ribbon, told once with the printer's reason for it",
         words({"Ribbon"}),
         words({"inkRibbon"}),
         {5},
         {10},
         words({"marker-supply-low-warning"}),
         QStringLiteral("打印机“Eve”的色带快用完了（剩 5%），请准备新的色带。"),
         QStringLiteral("Ribbon (inkRibbon) 5%, low at 10%: LOW; marker-supply-low: LOW")},
        {"paper low by a reason alone, at every level",
         {},
         {},
         {},
         {},
         words({"media-low-report", "media-empty-error"}),
         QStringLiteral("打印机“Eve”的纸张快用完了，请准备纸张。"),
         QStringLiteral("media-low: LOW")},
        {"paper and ribbon, by a reason each",
         {},
         {},
         {},
         {},
         words({"marker-supply-low-warning", "media-low-warning"}),
         QStringLiteral("打印机“Eve”的墨水或色带快用完了，请准备新的墨盒或色带；"
                        "纸张快用完了，请准备纸张。"),
         QStringLiteral("marker-supply-low: LOW; media-low: LOW")},
        {"reasons that are not low",
         {},
         {},
         {},
         {},
         words({"offline-report", "media-jam-error"}),
         QString(),
         QString()},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        // Both texts are made from this one list, so what the attendant and the tools are told
        // rests on the same decision about what is low.
        const QList<SupplyLevel> supplies =
            suppliesOf(r.names, r.types, r.levels, r.lowLevels, r.reasons);
        EXPECT_EQ(supplyNotice(QStringLiteral("Eve"), supplies), r.notice);
        EXPECT_EQ(supplyLevelsText(supplies), r.levelsText);
    }
}

}  // namespace
