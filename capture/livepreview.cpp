#include "capture/livepreview.h"

#include <QPainter>

#include "capture/capturedevice.h"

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
    const QImage frame = device_.currentFrame();
    if (frame.isNull()) {
        painter.fillRect(rect(), Qt::black);
        return;
    }
    painter.drawImage(rect(), frame);
}
