/*
 * Runs the poppler command-line tools on a PDF and turns their output into values that tests can
 * compare. The PDF readers go through runTool, which bounds the run in time and reports success in
 * a flag; when a tool fails they return empty or null results instead of raising an error. The
 * pixel helpers and psnr work on images in memory and start no program.
 */
#include "pdftools.h"

#include <cmath>

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "tests/support/testutil.h"

namespace {

constexpr int kToolTimeoutMs = 60000;
// A point is 1/72 inch and an inch 25.4 mm, so 144 points make 50.8 mm.
constexpr double kMmPerPoint = 25.4 / 72.0;

// A tool that cannot start, runs out of time, crashes or exits with a nonzero code leaves ok
// false. Output is returned even then, so callers test ok first.
QByteArray runTool(const QString& program, const QStringList& args, bool* ok) {
    QProcess process;
    process.start(program, args);
    *ok = process.waitForFinished(hangBoundMs(kToolTimeoutMs)) &&
          process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (process.state() != QProcess::NotRunning) process.kill();
    return process.readAllStandardOutput();
}

}  // namespace

// Looks in PATH first, then in the sbin folders, which an ordinary user's PATH may lack.
bool programAvailable(const QString& name) {
    return !QStandardPaths::findExecutable(name).isEmpty() ||
           !QStandardPaths::findExecutable(name,
                                           {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")})
                .isEmpty();
}

PdfFacts readPdfFacts(const QString& file) {
    PdfFacts facts;
    bool ok = false;
    const QString text = QString::fromUtf8(runTool(QStringLiteral("pdfinfo"), {file}, &ok));
    if (!ok) return facts;
    facts.read = true;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        // Split at the first colon, so a title that contains colons stays whole.
        const int colon = line.indexOf(QLatin1Char(':'));
        if (colon < 0) continue;
        const QString key = line.left(colon);
        const QString value = line.mid(colon + 1).trimmed();
        if (key == QLatin1String("Pages"))
            facts.pages = value.toInt();
        else if (key == QLatin1String("Title"))
            facts.title = value;
        else if (key == QLatin1String("Page size")) {
            static const QRegularExpression size(QStringLiteral("^([0-9.]+) x ([0-9.]+) pts"));
            const QRegularExpressionMatch m = size.match(value);
            if (m.hasMatch())
                facts.pageSizeMm = QSizeF(m.captured(1).toDouble() * kMmPerPoint,
                                          m.captured(2).toDouble() * kMmPerPoint);
        }
    }
    return facts;
}

QImage renderPdfPage(const QString& file, int dpi) {
    QTemporaryDir dir;
    const QString base = dir.filePath(QStringLiteral("page"));
    bool ok = false;
    runTool(QStringLiteral("pdftoppm"),
            {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-f"), QStringLiteral("1"),
             QStringLiteral("-l"), QStringLiteral("1"), QStringLiteral("-singlefile"),
             QStringLiteral("-png"), file, base},
            &ok);
    if (!ok) return {};
    // With -singlefile the name is page.png, without a page number. The conversion to 32 bits
    // matters because boundingBox reads rows as QRgb.
    return QImage(base + QStringLiteral(".png")).convertToFormat(QImage::Format_RGB32);
}

bool isPicture(QRgb p) {
    return qRed(p) > 150 && qGreen(p) < 100 && qBlue(p) < 100;
}

// The image must have 32-bit pixels. With no match the result equals QRect().
QRect boundingBox(const QImage& image, bool (*pick)(QRgb)) {
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (pick(row[x])) box |= QRect(x, y, 1, 1);
    }
    return box;
}

QImage pdfFirstImage(const QString& file) {
    QTemporaryDir dir;
    bool ok = false;
    runTool(QStringLiteral("pdfimages"),
            {QStringLiteral("-png"), QStringLiteral("-f"), QStringLiteral("1"),
             QStringLiteral("-l"), QStringLiteral("1"), file, dir.filePath(QStringLiteral("i"))},
            &ok);
    if (!ok) return {};
    // pdfimages numbers its files from 000 after the given root.
    return QImage(dir.filePath(QStringLiteral("i-000.png")));
}

double psnr(const QImage& a, const QImage& b) {
    if (a.size() != b.size() || a.isNull()) return 0;
    // Both are brought to one channel order first, so images in different formats compare sample
    // by sample.
    const QImage x = a.convertToFormat(QImage::Format_RGB888);
    const QImage y = b.convertToFormat(QImage::Format_RGB888);
    double squares = 0;
    for (int row = 0; row < x.height(); ++row) {
        const uchar* p = x.constScanLine(row);
        const uchar* q = y.constScanLine(row);
        for (int i = 0; i < x.width() * 3; ++i) {
            const double d = double(p[i]) - double(q[i]);
            squares += d * d;
        }
    }
    // Identical pictures would divide by zero below. If each sample were off by 1, the mean would
    // be 1 and the result about 48.1 dB.
    if (squares == 0) return 1e9;
    const double mean = squares / (double(x.width()) * x.height() * 3);
    return 10 * std::log10(255.0 * 255.0 / mean);
}

QList<QSize> pdfImageSizes(const QString& file) {
    bool ok = false;
    const QString text = QString::fromUtf8(
        runTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), file}, &ok));
    QList<QSize> sizes;
    if (!ok) return sizes;
    // "page num type width height color ...", after two heading lines.
    static const QRegularExpression row(
        QStringLiteral("^\\s*\\d+\\s+\\d+\\s+(\\w+)\\s+(\\d+)\\s+(\\d+)"));
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch m = row.match(line);
        // Rows of other types, such as masks, are left out.
        if (m.hasMatch() && m.captured(1) == QLatin1String("image"))
            sizes << QSize(m.captured(2).toInt(), m.captured(3).toInt());
    }
    return sizes;
}
