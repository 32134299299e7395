#include "capture/headoutline.h"

#include <QPainter>
#include <QPainterPath>

#include "platform/jpeg.h"

namespace {
constexpr int kWidth = 932, kHeight = 1356;
constexpr int kLineWidth = 9;
constexpr int kQuality = 95;
constexpr int kDotsPerInch = 150;

// Fractions of the picture's size, so the proportions read as they are meant.
constexpr double x(double fraction) {
    return fraction * kWidth;
}
constexpr double y(double fraction) {
    return fraction * kHeight;
}
}  // namespace

QImage drawHeadOutline() {
    QImage picture(kWidth, kHeight, QImage::Format_RGB32);
    picture.fill(Qt::white);
    const QColor red = headOutlineRed();

    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(red, kLineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);

    // The head's axis lies midway between its widest points.
    const double axis = (x(0.20) + x(0.82)) / 2;
    const double halfHead = (x(0.82) - x(0.20)) / 2;
    const double halfNeck = x(0.105);
    const double top = y(0.15), widest = y(1.0 / 3), neck = y(0.60), shoulder = y(0.67);
    const double border = y(0.73);

    // One line from the left shoulder over the head to the right shoulder.
    QPainterPath line;
    line.moveTo(4, border);
    line.cubicTo(x(0.12), y(0.70), axis - halfNeck - x(0.06), shoulder, axis - halfNeck, shoulder);
    line.lineTo(axis - halfNeck, neck);
    line.cubicTo(axis - halfHead * 0.72, y(0.53), axis - halfHead, y(0.45), axis - halfHead,
                 widest);
    line.cubicTo(axis - halfHead, y(0.21), axis - halfHead * 0.55, top, axis, top);
    line.cubicTo(axis + halfHead * 0.55, top, axis + halfHead, y(0.21), axis + halfHead, widest);
    line.cubicTo(axis + halfHead, y(0.45), axis + halfHead * 0.72, y(0.53), axis + halfNeck, neck);
    line.lineTo(axis + halfNeck, shoulder);
    line.cubicTo(axis + halfNeck + x(0.06), shoulder, x(0.88), y(0.70), kWidth - 5, border);
    p.drawPath(line);

    // The border shows the crop frame itself once the outline is tinted into the photo.
    p.setPen(Qt::NoPen);
    p.fillRect(0, 0, 8, kHeight, red);
    p.fillRect(0, 0, kWidth - 1, 8, red);
    p.fillRect(kWidth - 9, 0, 8, kHeight, red);
    p.fillRect(0, kHeight - 14, kWidth - 1, 14, red);
    p.fillRect(kWidth - 1, 0, 1, kHeight, Qt::white);
    p.end();
    return picture.convertToFormat(QImage::Format_BGR888);
}

QByteArray headOutlineJpeg() {
    JpegEncoding encoding;
    encoding.quality = kQuality;
    encoding.fullColourResolution = true;
    encoding.dotsPerInch = kDotsPerInch;
    return encodeJpeg(drawHeadOutline(), encoding);
}
