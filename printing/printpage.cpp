#include "printing/printpage.h"

#include <QBuffer>
#include <QFontMetrics>
#include <QPainter>
#include <QPdfWriter>

#include "platform/errors.h"
#include "platform/fonts.h"

namespace {

const QString kJobTitle = QStringLiteral("Velmora");
const QString kDisclaimer = QStringLiteral("本测试结果纯属娱乐");
constexpr int kDisclaimerPoints = 9;

// Draws the one page: the picture stretched smoothly into its rectangle, the disclaimer in
// black without a background box, right-aligned under the picture. The PDF keeps the picture
// losslessly (Flate) rather than as Qt's JPEG, whose halved colour resolution and ringing
// showed around the words and the faces' edges on paper.
void drawPage(QPainter& painter, const QImage& picture, const PrintLayout& layout, int dpi) {
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.setRenderHint(QPainter::LosslessImageRendering, true);
    painter.drawImage(layout.picture.toQRect(), picture);

    // The face is the kiosk's Song face, which holds the characters.
    painter.setFont(pictureFont(pointsToPixels(kDisclaimerPoints, dpi)));
    painter.setPen(Qt::black);
    painter.setBrush(Qt::NoBrush);
    painter.setBackgroundMode(Qt::TransparentMode);
    const QFontMetrics metrics = painter.fontMetrics();
    const QPoint topLeft = disclaimerTopLeft(layout, metrics.horizontalAdvance(kDisclaimer));
    painter.drawText(QPoint(topLeft.x(), topLeft.y() + metrics.ascent()), kDisclaimer);
}

}  // namespace

QImage composePrintPicture(const ShownResult& shown, QSize rectangle) {
    const QSize box = boxWithinPixels(rectangle, kMaxFullResolutionPixels);
    CompositionInput input = shown.input;
    // The words keep the proportions they have on the screen.
    input.wordsAsIn = shown.box;
    QImage picture = composeResultPicture(input, box.width(), box.height());
    // The rectangle keeps the ratio of the screen picture, whose size was cut to whole
    // pixels, so the board fitted into it can come out a few rows or columns short (1336
    // x 1002 in 1336 x 1004 for a 4:3 board on A6): they are repeated, as the screen
    // repeats them, so that the page holds one image pixel per device pixel.
    if (box == rectangle && picture.size() != box) picture = stretchToBgr(picture, box);
    return picture;
}

namespace {
// The page could not be drawn for the printer (or the PDF file) named: the attendant's words,
// then the English detail.
KioskError pageRefusal(const QString& destination, const QString& detail) {
    return KioskError(
        QStringLiteral("无法生成打印到 %1 的页面，这张照片没有打印出来。请再按F2打印一次；"
                       "仍然不行时请重新启动电脑。")
            .arg(destination),
        detail.arg(destination));
}
}  // namespace

QByteArray renderPrintDocument(const QImage& picture, const PrintLayout& layout, int dpi,
                               const std::function<QTransform(QPdfWriter&)>& preparePage,
                               const QString& destination) {
    QBuffer document;
    document.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&document);
        writer.setTitle(kJobTitle);
        writer.setResolution(dpi);
        const QTransform origin = preparePage(writer);
        QPainter painter;
        if (!painter.begin(&writer))
            throw pageRefusal(destination, QStringLiteral("Printing on %1 could not start."));
        painter.setTransform(origin);
        try {
            drawPage(painter, picture, layout, dpi);
        } catch (...) {
            painter.end();  // the document is ended also when drawing fails
            throw;
        }
        if (!painter.end())
            throw pageRefusal(destination, QStringLiteral("Printing on %1 failed."));
    }
    return document.data();
}
