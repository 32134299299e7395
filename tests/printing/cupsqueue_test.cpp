// The choices the kiosk makes from what a queue says of itself, without a print service.
#include <gtest/gtest.h>

#include "platform/errors.h"
#include "printing/cupsqueue.h"

namespace {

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
    q.described = true;
    q.pages << namedPage("w288h432", {297.6, 460.8}, QRectF(0, 9.12, 297.6, 442.56))
            << namedPage("Postcard", {299.52, 449.28}, QRectF(0, 0, 299.52, 449.28));
    return q;
}

const QSizeF kA6Sheet(105, 158);
const QSizeF kA5Sheet(148, 220);

TEST(ChoosePage, NamedSizesNearSizesAndCustomSizes) {
    QueueFacts custom = photoPrinter();
    custom.customSizes = true;
    custom.customMargins = QMarginsF(10, 20, 30, 40);
    QueueFacts bare;
    bare.name = QStringLiteral("Raw");
    const struct {
        const char* what;
        QueueFacts queue;
        QSizeF sheetMm;
        const char* configured;
        const char* option;
        const char* pageSize;
        QSizeF size;
        QRectF printable;
    } rows[] = {
        {"a configured size",
         photoPrinter(),
         kA6Sheet,
         "w288h432",
         "PageSize",
         "w288h432",
         {297.6, 460.8},
         QRectF(0, 9.12, 297.6, 442.56)},
        {"the queue's page within 1 mm of the sheet",
         photoPrinter(),
         kA6Sheet,
         "",
         "PageSize",
         "Postcard",
         {299.52, 449.28},
         QRectF(0, 0, 299.52, 449.28)},
        {"a custom size with the queue's margins", custom, kA5Sheet, "", "PageSize",
         "Custom.148x220mm", kA5Sheet * 72 / 25.4,
         QRectF(10, 20, 148 * 72 / 25.4 - 40, 220 * 72 / 25.4 - 60)},
        {"a queue without a description", bare, kA6Sheet, "", "media", "Custom.105x158mm",
         kA6Sheet * 72 / 25.4, QRectF(QPointF(0, 0), kA6Sheet * 72 / 25.4)},
        {"a named size on a queue without a description", bare, kA6Sheet, "w288h432", "media",
         "w288h432", kA6Sheet * 72 / 25.4, QRectF(QPointF(0, 0), kA6Sheet * 72 / 25.4)},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        const QueuePage page =
            choosePage(r.queue, r.sheetMm, QString::fromLatin1(r.configured), QStringLiteral("A6"));
        EXPECT_EQ(page.option, QLatin1String(r.option));
        EXPECT_EQ(page.pageSize, QLatin1String(r.pageSize));
        EXPECT_NEAR(page.size.width(), r.size.width(), 1e-9);
        EXPECT_NEAR(page.size.height(), r.size.height(), 1e-9);
        EXPECT_NEAR(page.printable.left(), r.printable.left(), 1e-9);
        EXPECT_NEAR(page.printable.top(), r.printable.top(), 1e-9);
        EXPECT_NEAR(page.printable.width(), r.printable.width(), 1e-9);
        EXPECT_NEAR(page.printable.height(), r.printable.height(), 1e-9);
    }
}

TEST(ChoosePage, RefusesPagesTheQueueLacksAndListsItsSizes) {
    const struct {
        const char* what;
        QSizeF sheetMm;
        const char* configured;
        const char* paper;
        QString text;
    } rows[] = {
        {"a name the queue does not list", kA6Sheet, "w999h999", "A6",
         QStringLiteral("Printer \"Photo\" has no page size \"w999h999\" (config.dat [Printer] "
                        "A6=). Its page sizes: w288h432, Postcard.")},
        {"a sheet it has no page for", kA5Sheet, "", "A5",
         QStringLiteral("Printer \"Photo\" has no A5 paper of 148 x 220 mm and takes no custom "
                        "size; set A5= in config.dat [Printer] to one of its page sizes: "
                        "w288h432, Postcard.")},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        try {
            choosePage(photoPrinter(), r.sheetMm, QString::fromLatin1(r.configured),
                       QString::fromLatin1(r.paper));
            ADD_FAILURE() << "no error";
        } catch (const KioskError& e) {
            EXPECT_EQ(e.text(), r.text);
        }
    }
}

TEST(JobFault, StoppedJobsAndStoppedQueuesNeedTheAttendant) {
    const struct {
        bool answered;
        int jobState, printerState;
        bool fault, over;
    } rows[] = {
        {true, 3, 3, false, false},   // pending on an idle queue
        {true, 5, 4, false, false},   // printing
        {true, 3, 5, true, false},    // pending on a stopped queue
        {true, 4, 5, true, false},    // held on a stopped queue
        {true, 5, 5, true, false},    // printing when the queue stopped
        {true, 6, 4, true, false},    // the job stopped
        {true, 8, 3, true, true},     // aborted
        {true, 7, 5, false, true},    // cancelled: nobody is waiting for it
        {true, 9, 5, false, true},    // completed before the queue stopped
        {false, 0, 0, false, false},  // no answer: nothing known
    };
    for (const auto& r : rows) {
        JobStatus status;
        status.answered = r.answered;
        status.jobState = r.jobState;
        status.printerState = r.printerState;
        EXPECT_EQ(isJobFault(status), r.fault) << r.jobState << " " << r.printerState;
        EXPECT_EQ(isJobOver(status), r.over) << r.jobState << " " << r.printerState;
    }
}

}  // namespace
