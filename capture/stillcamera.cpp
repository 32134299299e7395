/*
 * Serves one held picture through the capture device interface. A connection needs a picture that
 * is not null and either an empty source name or this camera's own; without one, the source and
 * format queries answer empty.
 */
#include "capture/stillcamera.h"

void StillFrameCamera::setFrame(QImage frame) {
    frame_ = std::move(frame);
    notifyFrame();
}

QList<CaptureSource> StillFrameCamera::sources() const {
    return {CaptureSource{QString::fromLatin1(kSourceId), QStringLiteral("Still picture")}};
}

bool StillFrameCamera::connectSource(const QString& source, const QString&) {
    connected_ = !frame_.isNull() && (source.isEmpty() || source == QLatin1String(kSourceId));
    // The picture does not change by itself, so connecting has to announce it.
    if (connected_) notifyFrame();
    return connected_;
}

QString StillFrameCamera::currentSource() const {
    return connected_ ? QString::fromLatin1(kSourceId) : QString();
}

QList<CaptureFormat> StillFrameCamera::formats() const {
    if (!connected_) return {};
    return {CaptureFormat{frame_.size(), 15}};
}

QString StillFrameCamera::currentFormat() const {
    return connected_ ? CaptureFormat{frame_.size(), 15}.key() : QString();
}
