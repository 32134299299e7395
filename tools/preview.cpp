/*
 * Fits boards into a box, renders results through the kiosk's composition and paints two sample
 * portraits. Both portraits share drawHead, which works in coordinates for a canvas 240 wide. Its
 * callers fill the background, move the origin and choose the scale.
 */
#include "tools/preview.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

QSize fittedResultSize(const QSize& boardSize, const QSize& box) {
    int width = boardSize.width(), height = boardSize.height();
    // FitSize changes both numbers in place; a board without area never reaches it and gives
    // QSize's invalid default, -1 by -1.
    if (width <= 0 || height <= 0) return {};
    FitSize(width, height, box.width(), box.height());
    return {width, height};
}

QImage renderResult(const CompositionInput& input, const QSize& box) {
    return composeResultPicture(input, box.width(), box.height());
}

namespace {

void drawHead(QPainter& p, const QColor& skin, const QColor& hair, bool longHair, double scale) {
    p.scale(scale, scale);
    p.setPen(Qt::NoPen);
    // Painted first, so the face covers its middle.
    if (longHair) {
        p.setBrush(hair);
        p.drawRoundedRect(QRectF(40, 60, 160, 230), 70, 70);
    }
    QRadialGradient face(QPointF(120, 150), 110);
    face.setColorAt(0, skin.lighter(110));
    face.setColorAt(1, skin.darker(112));
    p.setBrush(face);
    p.drawEllipse(QRectF(55, 70, 130, 165));
    p.setBrush(hair);
    QPainterPath top;
    top.moveTo(50, 140);
    top.cubicTo(45, 40, 195, 40, 190, 140);
    top.cubicTo(170, 95, 80, 95, 50, 140);
    p.drawPath(top);
    p.setBrush(QColor(50, 35, 30));
    p.drawEllipse(QRectF(88, 140, 16, 11));
    p.drawEllipse(QRectF(136, 140, 16, 11));
    p.setPen(QPen(QColor(170, 70, 70), 4, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // Angles are sixteenths of a degree, counterclockwise from three o'clock: 200 through 270 (the
    // bottom) to 340 makes a smile.
    p.drawArc(QRectF(100, 170, 40, 30), 200 * 16, 140 * 16);
}

}  // namespace

QImage sampleFace(bool man) {
    QImage picture(240, 320, QImage::Format_RGB32);
    QLinearGradient back(0, 0, 0, 320);
    back.setColorAt(0, man ? QColor(200, 220, 240) : QColor(245, 215, 225));
    back.setColorAt(1, man ? QColor(150, 180, 215) : QColor(225, 170, 190));
    QPainter p(&picture);
    p.fillRect(picture.rect(), back);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(0, 30);
    drawHead(p, man ? QColor(225, 180, 150) : QColor(240, 200, 175),
             man ? QColor(45, 35, 30) : QColor(95, 55, 35), !man, 1.0);
    p.end();
    return picture;
}

QImage sampleBaby() {
    QImage picture(400, 400, QImage::Format_RGB32);
    picture.fill(QColor(255, 240, 200));
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(0, 10);
    // The scale spreads 240 units over 400 pixels: the face's sides at 55 and 185 land near 92 and
    // 308.
    drawHead(p, QColor(250, 210, 185), QColor(200, 160, 110), false, 400.0 / 240.0);
    p.end();
    return picture;
}
