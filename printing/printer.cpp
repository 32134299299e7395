#include "printing/printer.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QPrinter>
#include <QPrinterInfo>

#include "platform/errors.h"
#include "platform/profilefile.h"

namespace {

const QString kPrinterSection = QStringLiteral("Printer");
const QString kPdfName = QStringLiteral("PDF");
constexpr int kDefaultPdfResolution = 300;

class QueueTarget : public PrintTarget {
  public:
    explicit QueueTarget(const QPrinterInfo& info) : printer_(info, QPrinter::HighResolution) {}
    QPrinter& printer() override { return printer_; }
    QString destination() const override { return printer_.printerName(); }

  private:
    QPrinter printer_;
};

class PdfTarget : public PrintTarget {
  public:
    PdfTarget(const QString& file, int resolution) : printer_(QPrinter::HighResolution) {
        printer_.setOutputFormat(QPrinter::PdfFormat);
        printer_.setOutputFileName(file);
        printer_.setResolution(resolution);
        printer_.setFullPage(true);
    }
    QPrinter& printer() override { return printer_; }
    QString destination() const override { return printer_.outputFileName(); }

  private:
    QPrinter printer_;
};

QString unusedPdfName(const QDir& folder) {
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    for (int serial = 1;; ++serial) {
        const QString name =
            QStringLiteral("velmora-%1-%2.pdf").arg(stamp).arg(serial, 3, 10, QLatin1Char('0'));
        if (!QFileInfo::exists(folder.filePath(name))) return folder.filePath(name);
    }
}

}  // namespace

std::unique_ptr<PrintTarget> makeQueueTarget(const QString& queueName) {
    if (queueName.isEmpty()) {
        const QPrinterInfo info = QPrinterInfo::defaultPrinter();
        if (info.isNull())
            throw KioskError(QStringLiteral("There is no default printer currently selected."));
        return std::make_unique<QueueTarget>(info);
    }
    const QPrinterInfo info = QPrinterInfo::printerInfo(queueName);
    if (info.isNull())
        throw KioskError(QStringLiteral("Printer \"%1\" is not installed.").arg(queueName));
    return std::make_unique<QueueTarget>(info);
}

std::unique_ptr<PrintTarget> makePdfTarget(const QString& folder, int resolution) {
    QDir dir(folder);
    if (!dir.mkpath(QStringLiteral(".")))
        throw KioskError(QStringLiteral("Unable to create folder %1")
                             .arg(QDir::toNativeSeparators(dir.absolutePath())));
    return std::make_unique<PdfTarget>(unusedPdfName(dir), resolution);
}

std::unique_ptr<PrintTarget> openPrintTarget(const QString& programDir) {
    const ProfileFile config = ProfileFile::load(programDir + QStringLiteral("config.dat"));
    const QString name = config.readString(kPrinterSection, QStringLiteral("Name"), QString());
    if (name != kPdfName) return makeQueueTarget(name);
    int resolution =
        config.readInteger(kPrinterSection, QStringLiteral("Resolution"), kDefaultPdfResolution);
    if (resolution <= 0) resolution = kDefaultPdfResolution;
    return makePdfTarget(programDir + QStringLiteral("prints/"), resolution);
}
