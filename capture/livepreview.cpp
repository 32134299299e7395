#include "capture/livepreview.h"

#include <QFont>
#include <QPainter>

#include "capture/capturedevice.h"
#include "platform/fonts.h"

LivePreview::LivePreview(CaptureDevice& device, QWidget* parent)
    : QWidget(parent), device_(device) {
    setObjectName(QStringLiteral("CaptureWindow"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    device_.frameReady = [this] { update(); };
}

LivePreview::~LivePreview() {
    device_.frameReady = nullptr;
}

void LivePreview::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!device_.isConnected()) {
        // No camera, or none that sends frames: never a frozen picture of the last customer.
        painter.fillRect(rect(), Qt::black);
        painter.setFont(songFont(kNoCameraPixelSize));
        painter.setPen(Qt::white);
        painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("未连接摄像头"));
        return;
    }
    // The frame at the panel's size in the screen's own pixels: sharp on a scaled scene.
    const QImage frame = device_.previewFrame((QSizeF(size()) * devicePixelRatioF()).toSize());
    if (frame.isNull())
        painter.fillRect(rect(), Qt::black);  // a camera starting up
    else
        painter.drawImage(rect(), frame);
}
