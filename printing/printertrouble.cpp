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
    {PrinterTrouble::QueueStopped,
     {},
     "的打印队列已停止",
     "请修好打印机，再请技术人员启用打印队列（cupsenable %1），",
     Source::Printer},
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
    std::sort(found.begin(), found.end());
    return found;
}

bool jobWillNotComeOut(PrinterTrouble kind) {
    return kind >= PrinterTrouble::JobHeld;
}

QString troubleText(PrinterTrouble kind, const QString& printer, const JobStatus& status) {
    const TroubleRow& row = rowOf(kind);
    QString text = printerLabel(printer) + QString::fromUtf8(row.what) + QStringLiteral("。");
    if (jobWillNotComeOut(kind))
        text += QString::fromUtf8(kReprint);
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
    return withCupsMessage(text, message);
}

QString serviceMessageOf(const QString& troubleText) {
    const qsizetype at = troubleText.lastIndexOf(kCupsLine);
    return at < 0 ? QString() : troubleText.mid(at + kCupsLine.size());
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
