#include "printing/printer.h"

#include <unistd.h>

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>

#include "platform/atomicfile.h"
#include "platform/errors.h"
#include "platform/logging.h"
#include "platform/settings.h"
#include "printing/cupsqueue.h"

namespace {

const QString kPdfName = QStringLiteral("PDF");
constexpr double kPointsPerInch = 72.0;

// The sheet asked of the printer: a user-defined size of the short side by the long side
// plus 10 mm, in tenths of a millimetre, portrait.
QSizeF requestedSheetMm(const PaperSpec& paper) {
    return QSizeF(paper.paperWidth / 10.0, paper.paperLength / 10.0);
}

QString paperName(const PaperSpec& paper) {
    switch (paper.printedPaper) {
        case 1: return QStringLiteral("A6");
        case 2: return QStringLiteral("A5");
        default: return QStringLiteral("A4");
    }
}

PaperRequest paperRequest(const PaperSpec& paper) {
    PaperRequest request;
    request.name = paperName(paper);
    request.pwgName = QStringLiteral("iso_%1_%2x%3mm")
                          .arg(request.name.toLower())
                          .arg(paper.shortSide)
                          .arg(paper.longSide);
    request.sheetMm = requestedSheetMm(paper);
    return request;
}

class QueueTarget : public PrintTarget {
  public:
    QueueTarget(const QueueFacts& queue, const QueuePage& page)
        : name_(queue.name), dpi_(queue.dpi), page_(page) {}

    QString destination() const override { return name_; }
    int resolution() const override { return dpi_; }

    // The page stays portrait, as the queue's paper lies; a landscape layout is turned a
    // quarter counter-clockwise onto it (the top of the picture along the paper's left edge,
    // as the orientation "landscape" of the kiosk's original platform prints). The layout's
    // origin is the printable area's corner that the turned page has top left.
    QTransform preparePage(QPdfWriter& writer, bool landscape) override {
        writer.setPageLayout(QPageLayout(
            QPageSize(page_.size, QPageSize::Point, page_.pageSize, QPageSize::ExactMatch),
            QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
        const double scale = dpi_ / kPointsPerInch;
        const auto left = double(Nearest(page_.printable.left() * scale));
        const auto top = double(Nearest(page_.printable.top() * scale));
        const auto bottom =
            double(Nearest((page_.size.height() - page_.printable.bottom()) * scale));
        if (!landscape) return QTransform::fromTranslate(left, top);
        // Layout (x, y) lands on the page at (y, pageHeight - x).
        QTransform turned(0, -1, 1, 0, 0, page_.size.height() * scale);
        return turned.translate(bottom, left);
    }

    void deliver(const QByteArray& pdf) override {
        jobId_ = submitPdf(name_, QStringLiteral("Velmora"), page_, pdf);
        qCDebug(lcPrinting) << "job" << jobId_ << "on" << name_ << "paper" << page_.pageSize;
    }
    int jobId() const override { return jobId_; }

  private:
    QString name_;
    int dpi_;
    QueuePage page_;
    int jobId_ = 0;
};

class PdfTarget : public PrintTarget {
  public:
    PdfTarget(const QString& file, int resolution, const PaperSpec& paper)
        : file_(file), dpi_(resolution), sheetMm_(requestedSheetMm(paper)) {}

    QString destination() const override { return file_; }
    int resolution() const override { return dpi_; }

    // The page turns with the picture, and its corner is the origin.
    QTransform preparePage(QPdfWriter& writer, bool landscape) override {
        // ExactMatch keeps a size near a standard one (105 x 158 is near A6) from snapping to it.
        const QPageSize sheet(
            sheetMm_, QPageSize::Millimeter,
            QStringLiteral("Velmora %1 x %2 mm").arg(sheetMm_.width()).arg(sheetMm_.height()),
            QPageSize::ExactMatch);
        writer.setPageLayout(QPageLayout(sheet,
                                         landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                                         QMarginsF(0, 0, 0, 0)));
        return QTransform();
    }

    void deliver(const QByteArray& pdf) override {
        writeNewFile(file_, pdf);
        qCDebug(lcPrinting) << "printed to" << file_;
    }

  private:
    QString file_;
    int dpi_;
    QSizeF sheetMm_;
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

std::unique_ptr<PrintTarget> makeQueueTarget(const QString& queueName, const PaperSpec& paper,
                                             const QString& pageSize) {
    const QueueFacts queue = lookUpQueue(queueName);
    const QueuePage page = choosePage(queue, paperRequest(paper), pageSize);
    return std::make_unique<QueueTarget>(queue, page);
}

std::unique_ptr<PrintTarget> makePdfTarget(const QString& folder, int resolution,
                                           const PaperSpec& paper) {
    QDir dir(folder);
    if (!dir.mkpath(QStringLiteral(".")))
        throw KioskError(QStringLiteral("Unable to create folder %1")
                             .arg(QDir::toNativeSeparators(dir.absolutePath())));
    return std::make_unique<PdfTarget>(unusedPdfName(dir), resolution, paper);
}

std::unique_ptr<PrintTarget> openPrintTarget(const QString& programDir,
                                             const KioskSettings& settings,
                                             const PaperSpec& paper) {
    if (settings.printerName != kPdfName)
        return makeQueueTarget(settings.printerName, paper,
                               settings.printerPageFor(paperName(paper)));
    return makePdfTarget(programDir + QStringLiteral("prints/"), settings.printerResolution, paper);
}

void writeNewFile(const QString& path, const QByteArray& bytes) {
    const QString fullPath = QFileInfo(path).absoluteFilePath();
    QFile file(fullPath);
    // Unbuffered, so that a full disk fails the write itself, and synced, so that what the
    // kiosk counts is on the disk.
    bool written = file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered);
    const bool created = written;
    written =
        written && file.write(bytes) == bytes.size() && file.flush() && ::fsync(file.handle()) == 0;
    file.close();
    if (written && file.error() == QFileDevice::NoError) return;
    if (created) QFile::remove(fullPath);
    throw writeRefusal(fullPath);
}
