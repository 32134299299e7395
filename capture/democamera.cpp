/*
 * Paints a moving portrait as a function of time and serves it as a capture device. Connecting
 * starts a clock and a timer; the ticks merely announce a frame, while the drawing happens in
 * currentFrame. That call turns the clock into a frame number and keeps the last picture for as
 * long as the number stays the same.
 */
#include "capture/democamera.h"

#include <cmath>

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace {
constexpr int kFrameInterval = 66;  // ms, about 15 frames a second
constexpr double kPi = 3.14159265358979323846;
}  // namespace

QImage drawDemoFrame(double seconds) {
    QImage frame(640, 480, QImage::Format_RGB32);
    QPainter p(&frame);
    p.setRenderHint(QPainter::Antialiasing);

    // A plain studio wall, lighter in the middle.
    QRadialGradient wall(QPointF(320, 200), 420);
    wall.setColorAt(0, QColor(176, 196, 214));
    wall.setColorAt(1, QColor(92, 112, 136));
    p.fillRect(frame.rect(), wall);

    // At second 1 the phase is pi/2, so sway is at its full 14 pixels. The tilt runs 0.6 radians
    // ahead of the sway, and the bob has twice the rate, so the head dips twice in one sway.
    const double phase = 2 * kPi * seconds / 4.0;
    const double sway = 14 * std::sin(phase);         // pixels across
    const double tilt = 2.5 * std::sin(phase + 0.6);  // degrees
    const double bob = 3 * std::sin(2 * phase);       // pixels down

    // Shoulders and chest move less than the head.
    p.save();
    p.translate(sway * 0.4, bob * 0.5);
    QPainterPath body;
    body.moveTo(70, 480);
    body.cubicTo(90, 380, 170, 345, 262, 330);
    body.lineTo(382, 330);
    body.cubicTo(474, 345, 552, 380, 572, 480);
    body.closeSubpath();
    QLinearGradient shirt(0, 330, 0, 480);
    shirt.setColorAt(0, QColor(58, 88, 140));
    shirt.setColorAt(1, QColor(34, 52, 92));
    p.fillPath(body, shirt);
    // Collar.
    QPainterPath collar;
    collar.moveTo(272, 332);
    collar.lineTo(322, 392);
    collar.lineTo(372, 332);
    collar.lineTo(352, 330);
    collar.lineTo(322, 362);
    collar.lineTo(292, 330);
    collar.closeSubpath();
    p.fillPath(collar, QColor(236, 236, 240));
    p.restore();

    const QColor skin(232, 190, 160), shade(204, 156, 126), hair(62, 42, 30);
    p.save();
    // Moving the origin before rotating makes the tilt turn about this point of the head, and the
    // coordinates below count from it.
    p.translate(322 + sway, 190 + bob);
    p.rotate(tilt);
    // Neck.
    p.setPen(Qt::NoPen);
    p.setBrush(shade);
    p.drawRect(QRectF(-34, 70, 68, 80));
    // Hair behind the head, ears, face.
    p.setBrush(hair);
    // Later shapes cover earlier ones: the face hides the middle of the hair and the inner edges
    // of the ears.
    p.drawEllipse(QRectF(-98, -118, 196, 210));
    p.setBrush(skin);
    p.drawEllipse(QRectF(-100, -20, 24, 46));
    p.drawEllipse(QRectF(76, -20, 24, 46));
    p.drawEllipse(QRectF(-82, -88, 164, 206));
    // Fringe.
    QPainterPath fringe;
    fringe.moveTo(-90, -30);
    fringe.cubicTo(-80, -110, 80, -118, 90, -30);
    fringe.cubicTo(40, -66, -30, -72, -90, -30);
    p.fillPath(fringe, hair);
    // Eyes and brows.
    for (int side : {-1, 1}) {
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(side * 34, 2), 15, 8);
        p.setBrush(QColor(70, 50, 36));
        p.drawEllipse(QPointF(side * 34, 2), 6, 6);
        p.setPen(QPen(hair, 5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(side * 18, -18), QPointF(side * 52, -20));
        // Without this the second eye would be outlined with the thick brow pen.
        p.setPen(Qt::NoPen);
    }
    // Nose and mouth.
    p.setPen(QPen(shade, 4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(0, 10), QPointF(-6, 44));
    p.drawLine(QPointF(-6, 44), QPointF(6, 46));
    p.setPen(QPen(QColor(168, 70, 72), 5, Qt::SolidLine, Qt::RoundCap));
    QPainterPath mouth;
    mouth.moveTo(-26, 70);
    mouth.quadTo(0, 84 + 4 * std::sin(phase * 2), 26, 70);
    p.drawPath(mouth);
    p.restore();
    p.end();
    return frame;
}

DemoCamera::DemoCamera() {
    ticks_.setInterval(kFrameInterval);
    QObject::connect(&ticks_, &QTimer::timeout, [this] { notifyFrame(); });
}

CaptureSource DemoCamera::source() {
    return CaptureSource{QString::fromLatin1(kSourceId), QStringLiteral("演示摄像头 (demo)")};
}

CaptureFormat DemoCamera::format() {
    return CaptureFormat{QSize(640, 480), 15};
}

QList<CaptureSource> DemoCamera::sources() const {
    return {source()};
}

bool DemoCamera::connectSource(const QString& source, const QString&) {
    // Runs before the name is checked, so a refused name also ends a running connection. An empty
    // name picks the demo camera.
    disconnectSource();
    if (!source.isEmpty() && source != QLatin1String(kSourceId)) return false;
    connected_ = true;
    clock_.start();
    ticks_.start();
    // Announces the first frame without waiting for a tick. The state is complete by now, so a
    // listener may ask for currentFrame at once.
    notifyFrame();
    return true;
}

void DemoCamera::disconnectSource() {
    ticks_.stop();
    connected_ = false;
    frame_ = QImage();
    // No clock reading gives -1, so the first request after connecting has to draw.
    frameNumber_ = -1;
}

QString DemoCamera::currentSource() const {
    return connected_ ? QString::fromLatin1(kSourceId) : QString();
}

QList<CaptureFormat> DemoCamera::formats() const {
    if (!connected_) return {};
    return {format()};
}

QString DemoCamera::currentFormat() const {
    return connected_ ? format().key() : QString();
}

QImage DemoCamera::currentFrame() {
    if (!connected_) return QImage();
    // Frames are drawn on demand, at most one per frame interval.
    const qint64 number = clock_.elapsed() / kFrameInterval;
    // The picture belongs to the start of its interval: at 200 ms the number is 200 / 66 = 3,
    // drawn for 198 ms. Further calls before 264 ms return the same picture.
    if (number != frameNumber_) {
        frameNumber_ = number;
        frame_ = drawDemoFrame(static_cast<double>(number * kFrameInterval) / 1000.0);
    }
    return frame_;
}
