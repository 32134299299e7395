/*
 * Builds the text key of a capture format and saves a device's current frame as a bitmap file.
 */
#include "capture/capturedevice.h"

#include <QFile>

#include "platform/bitmap.h"

QString CaptureFormat::key() const {
    return QStringLiteral("%1x%2@%3")
        .arg(resolution.width())
        .arg(resolution.height())
        .arg(framesPerSecond);
}

bool saveFrameAsBitmap(CaptureDevice& device, const QString& path, QImage* written,
                       bool* writeFailed) {
    if (writeFailed) *writeFailed = false;
    if (!device.isConnected()) return false;
    // The picture as the file holds it, which the caller keeps instead of reading it back.
    const QImage frame = device.currentFrame().convertToFormat(QImage::Format_BGR888);
    // A connected device may have no frame yet; the file is then left untouched and writeFailed
    // stays false.
    if (frame.isNull()) return false;
    QFile out(path);
    // Flushing here brings out buffered write errors while they can still be returned.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || !writeBitmap(out, frame) ||
        !out.flush()) {
        if (writeFailed) *writeFailed = true;
        return false;
    }
    if (written) *written = frame;
    return true;
}
