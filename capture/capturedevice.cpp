#include "capture/capturedevice.h"

QString CaptureFormat::key() const {
    return QStringLiteral("%1x%2@%3")
        .arg(resolution.width())
        .arg(resolution.height())
        .arg(framesPerSecond);
}

bool saveFrameAsBitmap(CaptureDevice& device, const QString& path) {
    if (!device.isConnected()) return false;
    const QImage frame = device.currentFrame();
    if (frame.isNull()) return false;
    // Qt's BMP writer stores 32-bit pictures as 24-bit rows; other depths would keep a palette
    // or 16 bits, which the framing does not expect.
    return frame.convertToFormat(QImage::Format_RGB32).save(path, "BMP");
}
