#include "printing/printertrouble.h"

#include <algorithm>
#include <array>

#include <cups/ipp.h>

namespace {

// Where the service's own message for a kind is looked for first.
enum class Source { Printer, Job };

struct TroubleRow {
    PrinterTrouble kind;
    std::array<const char*, 3> reasons;  // printer-state-reasons keywords, no level suffix
    const char* what;                    // after "打印机“NAME”"
    const char* todo;                    // %1: the printer's name
    Source source;
};

// The one table of printer trouble. A kind whose job waits at the printer says that the
// print goes on once fixed; a kind whose job will not come out says how to print it again
// (Space and keypad 1 bring back the latest print, F2 prints it).
const char* const kWaits = "修好后照片会接着打印。";
// A waiting job: the attendant fixes the printer and answers the box.
const char* const kFixThenEnter =
    "请修好打印机（检查纸张、色带、电源和连接线），然后按回车键，照片就会打印出来；"
    "按F7或Esc放弃这张照片，之后可以按空格键和小键盘1调出它，再按F2重新打印。";
const char* const kRetriesLater = "打印机过几分钟会自动再试。";
const char* const kHeldByAnyone = "它不会自动打印。";
const char* const kReprint =
    "照片没有打印出来。请修好打印机，然后按空格键和小键盘1调出这张照片，"
    "再按F2重新打印。";

const TroubleRow kTroubles[] = {
    {PrinterTrouble::MediaEmpty,
     {"media-empty", "media-needed"},
     "缺纸",
     "请放入纸张，",
     Source::Printer},
    {PrinterTrouble::MediaJam, {"media-jam"}, "卡纸", "请取出卡住的纸张，", Source::Printer},
    {PrinterTrouble::CoverOpen,
     {"door-open", "cover-open", "interlock-open"},
     "机盖打开",
     "请关好机盖，",
     Source::Printer},
    {PrinterTrouble::TrayMissing,
     {"input-tray-missing"},
     "纸盒没有装好",
     "请装好纸盒，",
     Source::Printer},
    {PrinterTrouble::MarkerEmpty,
     {"marker-supply-empty", "toner-empty"},
     "墨水或色带用完",
     "请更换墨盒或色带，",
     Source::Printer},
    {PrinterTrouble::Offline, {"offline"}, "脱机", "请打开打印机并让它联机，", Source::Printer},
    {PrinterTrouble::NotConnected,
     {"connecting-to-device"},
     "未连接",
     "请检查打印机的电源和连接线，",
     Source::Printer},
    {PrinterTrouble::DeviceError, {}, "出现故障", "请检查打印机，", Source::Printer},
    {PrinterTrouble::QueueStopped, {}, "的打印队列已停止", "照片在等待打印。", Source::Printer},
    {PrinterTrouble::JobHeld, {}, "的打印任务被挂起", "", Source::Job},
    {PrinterTrouble::JobCanceledAtPrinter, {}, "的打印任务在打印机上被取消", "", Source::Job},
    {PrinterTrouble::JobCanceled, {}, "的打印任务被取消", "", Source::Job},
    {PrinterTrouble::JobAborted, {}, "的打印任务被系统中止", "", Source::Job},
};

const TroubleRow& rowOf(PrinterTrouble kind) {
    for (const TroubleRow& row : kTroubles)
        if (row.kind == kind) return row;
    return kTroubles[std::size(kTroubles) - 1];
}

// The kind of one printer-state-reasons keyword; false for none of ours. A keyword of the
// table counts at every level but -report: printers report an empty tray as media-empty,
// media-empty-warning (an IPP Everywhere printer while it prints) or media-empty-error (a USB
// backend), and the print waits in each case. Other keywords count only as -error; the
// warnings left (media-low, marker-supply-low) do not stop a print.
bool reasonTrouble(const QString& reason, PrinterTrouble* kind) {
    if (reason.endsWith(QLatin1String("-report"))) return false;
    const bool error = reason.endsWith(QLatin1String("-error"));
    QString keyword = reason;
    if (error) keyword.chop(6);
    if (reason.endsWith(QLatin1String("-warning"))) keyword.chop(8);
    for (const TroubleRow& row : kTroubles)
        for (const char* known : row.reasons)
            if (known && keyword == QLatin1String(known)) {
                *kind = row.kind;
                return true;
            }
    if (!error) return false;
    *kind = PrinterTrouble::DeviceError;
    return true;
}

QString printerLabel(const QString& printer) {
    return printer.isEmpty() ? QStringLiteral("默认打印机")
                             : QStringLiteral("打印机“%1”").arg(printer);
}

const QString kCupsLine = QStringLiteral("\nCUPS：");

QString withCupsMessage(QString text, const QString& cupsMessage) {
    if (!cupsMessage.isEmpty()) text += kCupsLine + cupsMessage;
    return text;
}

}  // namespace

QList<PrinterTrouble> troublesOf(const JobStatus& status) {
    QList<PrinterTrouble> found;
    if (!status.answered) return found;
    const auto add = [&found](PrinterTrouble kind) {
        if (!found.contains(kind)) found << kind;
    };
    switch (status.jobState) {
        case IPP_JSTATE_HELD:
            // A job is held while its document still arrives; the kiosk watches only after.
            if (!status.jobReasons.contains(QLatin1String("job-incoming")))
                add(PrinterTrouble::JobHeld);
            break;
        case IPP_JSTATE_STOPPED: add(PrinterTrouble::QueueStopped); break;
        case IPP_JSTATE_CANCELED:
            // Where a job was canceled shows only where a printer says so: CUPS gives a job
            // canceled or aborted at an IPP printer that does not, and one canceled while it
            // stops, processing-to-stop-point or nothing.
            add(status.jobReasons.contains(QLatin1String("job-canceled-at-device"))
                    ? PrinterTrouble::JobCanceledAtPrinter
                    : PrinterTrouble::JobCanceled);
            break;
        case IPP_JSTATE_ABORTED: add(PrinterTrouble::JobAborted); break;
        default: break;
    }
    if (status.jobState < IPP_JSTATE_CANCELED) {
        if (status.printerState == IPP_PSTATE_STOPPED) add(PrinterTrouble::QueueStopped);
        for (const QString& reason : status.printerReasons) {
            PrinterTrouble kind{};
            if (reasonTrouble(reason, &kind)) add(kind);
        }
    }
    if (found.contains(PrinterTrouble::JobHeld) || found.contains(PrinterTrouble::QueueStopped))
        found.removeIf([](PrinterTrouble kind) { return kind < PrinterTrouble::QueueStopped; });
    std::sort(found.begin(), found.end());
    return found;
}

bool jobWillNotComeOut(PrinterTrouble kind) {
    return kind > PrinterTrouble::JobHeld;
}

bool attendantResumes(PrinterTrouble kind) {
    return kind == PrinterTrouble::QueueStopped || kind == PrinterTrouble::JobHeld;
}

// The device kinds the printer shows, in the attendant's words: "缺纸、卡纸".
QString deviceWords(const JobStatus& status) {
    QStringList words;
    for (const QString& reason : status.printerReasons) {
        PrinterTrouble kind{};
        if (reasonTrouble(reason, &kind)) {
            const QString what = QString::fromUtf8(rowOf(kind).what);
            if (!words.contains(what)) words << what;
        }
    }
    return words.join(QStringLiteral("、"));
}

TroubleReport troubleReport(PrinterTrouble kind, const QString& printer, const JobStatus& status) {
    const TroubleRow& row = rowOf(kind);
    QString text = printerLabel(printer) + QString::fromUtf8(row.what);
    const QString device = attendantResumes(kind) ? deviceWords(status) : QString();
    if (!device.isEmpty()) text += QStringLiteral("（") + device + QStringLiteral("）");
    text += QStringLiteral("。");
    if (jobWillNotComeOut(kind))
        text += QString::fromUtf8(kReprint);
    else if (kind == PrinterTrouble::JobHeld)
        // CUPS holds a job it will try again (job-hold-until stays no-hold); a job held by
        // someone waits for a release.
        text +=
            QString::fromUtf8(status.jobReasons.contains(QLatin1String("job-hold-until-specified"))
                                  ? kHeldByAnyone
                                  : kRetriesLater) +
            QString::fromUtf8(kFixThenEnter);
    else if (kind == PrinterTrouble::QueueStopped)
        text += QString::fromUtf8(row.todo) + QString::fromUtf8(kFixThenEnter);
    else
        text += QString::fromUtf8(row.todo).replace(QStringLiteral("%1"), printer) +
                QString::fromUtf8(kWaits);
    const QString first = row.source == Source::Job ? status.jobMessage : status.printerMessage;
    const QString second = row.source == Source::Job ? status.printerMessage : status.jobMessage;
    QString message = first.isEmpty() ? second : first;
    if (message.isEmpty()) {
        const QStringList& reasons =
            row.source == Source::Job ? status.jobReasons : status.printerReasons;
        message = reasons.join(QStringLiteral(", "));
        if (message == QLatin1String("none")) message.clear();
    }
    return {kind, withCupsMessage(text, message), message};
}

QString troubleText(PrinterTrouble kind, const QString& printer, const JobStatus& status) {
    return troubleReport(kind, printer, status).text;
}

QString resumeNoteText(ResumeNote kind, const QString& printer, const QString& cupsMessage) {
    const QString label = printerLabel(printer);
    QString text;
    switch (kind) {
        case ResumeNote::NotEnabled:
            text = label + QStringLiteral(
                               "的打印队列没能启用，照片还在等待。请技术人员启用打印队列"
                               "（cupsenable %1），并检查 velmora-kiosk setup 给本机用户的"
                               "启用打印机权限。")
                               .arg(printer);
            break;
        case ResumeNote::NotReleased:
            text = label + QStringLiteral(
                               "的打印任务没能立即打印，它还在等待。打印机过几分钟会自动再试；"
                               "请不要重新打印这张照片。");
            break;
        case ResumeNote::AlreadyOut:
            text = label + QStringLiteral("已经打印出这张照片，没有放弃。请不要重新打印这张照片。");
            break;
    }
    return withCupsMessage(text, cupsMessage);
}

QString pileUpQuestion(const QString& printer, const JobStatus& status) {
    if (!status.answered) return QString();
    const QString label = printerLabel(printer);
    const QString device = deviceWords(status);
    const QString why =
        device.isEmpty() ? QString() : QStringLiteral("（") + device + QStringLiteral("）");
    const QString fix = QStringLiteral("请修好打印机（检查纸张、色带、电源和连接线），");
    const QString another = QStringLiteral("然后按回车键另外打印这张照片；按F7或Esc不打印。");
    if (status.printerState == IPP_PSTATE_STOPPED)
        return withCupsMessage(
            label + QStringLiteral("的打印队列已停止") + why + QStringLiteral("，照片打不出来。") +
                fix +
                QStringLiteral(
                    "然后按回车键启用打印队列并打印这张照片（还在等待的照片也会打印出来）；"
                    "按F7或Esc不打印。"),
            status.printerMessage);
    const bool held = status.jobState == IPP_JSTATE_HELD &&
                      !status.jobReasons.contains(QLatin1String("job-incoming"));
    if (held)
        return withCupsMessage(
            label + QStringLiteral("上一张照片的打印任务被挂起") + why +
                QStringLiteral("，修好打印机后它会自动打印出来，不要为它重新打印。") + fix +
                another,
            status.jobMessage.isEmpty() ? status.printerMessage : status.jobMessage);
    // A job that waits at a device in trouble; an over job or a job held while its document
    // arrives waits for nothing.
    const bool waits = !isJobOver(status) && status.jobState != IPP_JSTATE_HELD;
    if (!waits || device.isEmpty()) return QString();
    return withCupsMessage(label + device +
                               QStringLiteral("，上一张照片还在等待打印，修好后它会接着打印出来，"
                                              "不要为它重新打印。") +
                               fix + another,
                           status.printerMessage);
}

QString refusalText(PrintRefusal kind, const QString& printer, const QString& cupsMessage) {
    const QString label = printerLabel(printer);
    const QString again = QStringLiteral("然后按F2重新打印。");
    QString text;
    switch (kind) {
        case PrintRefusal::NoDefaultPrinter:
            text = QStringLiteral(
                       "没有默认打印机，照片没有打印。请技术人员设置默认打印机"
                       "（lpadmin -d 打印机名），或在 config.dat 的 [Printer] 中用 "
                       "Name= 写明打印机，") +
                   again;
            break;
        case PrintRefusal::NotInstalled:
            text = label +
                   QStringLiteral(
                       "没有安装，照片没有打印。请检查 config.dat 的 [Printer] "
                       "Name=，或请技术人员安装这台打印机，") +
                   again;
            break;
        case PrintRefusal::NotAnswering:
            text = QStringLiteral("打印服务（CUPS）没有响应，照片没有在") + label +
                   QStringLiteral("上打印。请重新启动电脑，或请技术人员重启 CUPS，") + again;
            break;
        case PrintRefusal::NotAsked:
            text = QStringLiteral("打印服务（CUPS）无法查询") + label +
                   QStringLiteral("，照片没有打印。请检查打印机，") + again;
            break;
        case PrintRefusal::Rejected:
            text = label +
                   QStringLiteral(
                       "拒绝了打印任务，照片没有打印。请技术人员让打印队列接受任务"
                       "（cupsaccept %1），")
                       .arg(printer) +
                   again;
            break;
    }
    return withCupsMessage(text, cupsMessage);
}

QString missingPaperText(const QString& printer, const QString& paperName,
                         const QString& configured, const QStringList& pages) {
    const QString list = pages.join(QStringLiteral(", "));
    if (!configured.isEmpty())
        return printerLabel(printer) +
               QStringLiteral(
                   "没有纸张“%1”（config.dat 的 [Printer] %2=），照片没有打印。"
                   "它的纸张有：%3。请改正 config.dat 的 %2=，然后按F2重新打印。")
                   .arg(configured, paperName, list);
    return printerLabel(printer) +
           QStringLiteral(
               "没有%1纸张，照片没有打印。它的纸张有：%2。请按F6选择它有的纸张，"
               "或在 config.dat 的 [Printer] 中用 %1= 写明用它的哪一种纸张，"
               "然后按F2重新打印。")
               .arg(paperName, list);
}
