#include "capture/kioskcapture.h"

#include <QCamera>
#include <QCameraDevice>
#include <QCameraFormat>
#include <QElapsedTimer>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QObject>
#include <QTimer>
#include <QVideoFrame>
#include <QVideoSink>

#include "capture/democamera.h"
#include "capture/yuvpicture.h"

namespace {

// A camera whose frames stopped this long ago shows no video; after kRestartMs it is opened
// again, as a camera that keeps failing would never come back by itself.
constexpr int kStaleMs = 2000;
constexpr int kRestartMs = 4000;
constexpr int kWatchMs = 500;

CaptureFormat captureFormatOf(const QCameraFormat& format) {
    return CaptureFormat{format.resolution(), qRound(format.maxFrameRate())};
}

// The camera a source names: by description (what the source dialog shows and config.dat
// keeps), or by the id an older config.dat may hold. Empty source: the first camera.
QCameraDevice findCamera(const QList<QCameraDevice>& cameras, const QString& source) {
    if (cameras.isEmpty()) return QCameraDevice();
    if (source.isEmpty()) return cameras.constFirst();
    for (const QCameraDevice& camera : cameras)
        if (camera.description() == source) return camera;
    for (const QCameraDevice& camera : cameras)
        if (QString::fromUtf8(camera.id()) == source) return camera;
    return QCameraDevice();
}

class KioskCapture : public CaptureDevice {
  public:
    KioskCapture() {
        // Queued: Qt 6.4 announces the cameras while it creates its media integration, under
        // that integration's lock, and camerasChanged asks for the list again (the same
        // lock): handled at once, the first question for the cameras never returned.
        QObject::connect(
            &devices_, &QMediaDevices::videoInputsChanged, &context_, [this] { camerasChanged(); },
            Qt::QueuedConnection);
        watch_.setInterval(kWatchMs);
        QObject::connect(&watch_, &QTimer::timeout, &context_, [this] { checkFrames(); });
    }
    ~KioskCapture() override { disconnectSource(); }

    QList<CaptureSource> sources() const override {
        QList<CaptureSource> list;
        for (const QCameraDevice& camera : QMediaDevices::videoInputs())
            list.append(CaptureSource{camera.description(), camera.description()});
        list.append(DemoCamera::source());
        return list;
    }

    bool connectSource(const QString& source, const QString& format) override {
        disconnectSource();
        if (source == QLatin1String(DemoCamera::kSourceId)) {
            demo_ = std::make_unique<DemoCamera>();
            demo_->frameReady = [this] { notifyFrame(); };
            if (demo_->connectSource(source, format)) return true;
            demo_.reset();
            return false;
        }
        // From here on the kiosk waits for a camera: it follows the cameras coming and going
        // until it is told to disconnect.
        wantedSource_ = source;
        wantedFormat_ = format;
        waiting_ = true;
        watch_.start();
        return openCamera(findCamera(QMediaDevices::videoInputs(), source));
    }

    void disconnectSource() override {
        waiting_ = false;
        watch_.stop();
        demo_.reset();
        closeCamera();
    }

    // A camera that has sent no frame for a while counts as not connected.
    bool isConnected() const override {
        return demo_ || (camera_ && sinceFrame_.elapsed() <= kStaleMs);
    }

    QString currentSource() const override {
        if (demo_) return demo_->currentSource();
        return camera_ ? camera_->cameraDevice().description() : QString();
    }

    QList<CaptureFormat> formats() const override {
        if (demo_) return demo_->formats();
        return formats_;
    }

    QString currentFormat() const override {
        if (demo_) return demo_->currentFormat();
        if (!camera_ || camera_->cameraFormat().isNull()) return QString();
        return captureFormatOf(camera_->cameraFormat()).key();
    }

    QImage currentFrame() override {
        if (demo_) return demo_->currentFrame();
        // A frame the camera stopped refreshing is no picture of the person in front of it.
        if (!frame_.isValid() || sinceFrame_.elapsed() > kStaleMs) return QImage();
        // Converted only when somebody looks: the preview while it shows, and snapshots.
        if (image_.isNull()) image_ = pictureOfFrame(frame_);
        return image_;
    }

  private:
    bool openCamera(const QCameraDevice& chosen) {
        if (chosen.isNull()) return false;
        // A session of its own for every camera: the stream of a camera that went away ended
        // in the session's sink, which then takes no frames of the next one.
        sink_ = std::make_unique<QVideoSink>();
        session_ = std::make_unique<QMediaCaptureSession>();
        camera_ = std::make_unique<QCamera>(chosen);
        // The sink may report from the media framework's thread; the context object lives on
        // the user-interface thread, so frames arrive there, queued. A frame still queued when
        // its camera is closed is dropped by the camera's number.
        QObject::connect(sink_.get(), &QVideoSink::videoFrameChanged, &context_,
                         [this, opened = ++opened_](const QVideoFrame& frame) {
                             if (opened != opened_ || !camera_) return;
                             frame_ = frame;
                             image_ = QImage();
                             sinceFrame_.start();
                             notifyFrame();
                         });
        // One line per size and rate; where a camera offers the same one raw and as JPEG, the
        // raw one saves decoding every frame.
        QList<QCameraFormat> picked;
        for (const QCameraFormat& f : chosen.videoFormats()) {
            const CaptureFormat c = captureFormatOf(f);
            qsizetype known = -1;
            for (qsizetype i = 0; i < formats_.size(); ++i)
                if (formats_[i].key() == c.key()) known = i;
            if (known < 0) {
                formats_.append(c);
                picked.append(f);
            } else if (picked[known].pixelFormat() == QVideoFrameFormat::Format_Jpeg &&
                       f.pixelFormat() != QVideoFrameFormat::Format_Jpeg) {
                picked[known] = f;
            }
        }
        for (qsizetype i = 0; i < formats_.size(); ++i)
            if (formats_[i].key() == wantedFormat_) camera_->setCameraFormat(picked[i]);
        // The sink before the camera: the other order stalled after one frame now and then.
        session_->setVideoSink(sink_.get());
        session_->setCamera(camera_.get());
        camera_->start();
        sinceFrame_.start();
        if (camera_->error() != QCamera::NoError) {
            closeCamera();
            return false;
        }
        notifyFrame();
        return true;
    }

    void closeCamera() {
        ++opened_;
        if (camera_) {
            camera_->stop();
            session_->setCamera(nullptr);
            camera_.reset();
            session_.reset();
            sink_.reset();
        }
        formats_.clear();
        frame_ = QVideoFrame();
        image_ = QImage();
        notifyFrame();
    }

    // A camera can go at any time and its stream then ends without Qt noticing; a QCamera on
    // a device that is gone must not be made. So the list is read again on every change.
    void camerasChanged() {
        if (!waiting_) return;
        const QList<QCameraDevice> cameras = QMediaDevices::videoInputs();
        if (camera_ && !cameras.contains(camera_->cameraDevice())) closeCamera();
        if (!camera_) openCamera(nextCamera(cameras));
    }

    // The camera asked for when it is there, otherwise whichever camera is.
    QCameraDevice nextCamera(const QList<QCameraDevice>& cameras) const {
        const QCameraDevice wanted = findCamera(cameras, wantedSource_);
        return wanted.isNull() ? findCamera(cameras, QString()) : wanted;
    }

    void checkFrames() {
        if (!camera_) return;
        if (sinceFrame_.elapsed() > kStaleMs && !stale_) {
            stale_ = true;
            notifyFrame();  // the preview shows that there is no camera
        }
        if (sinceFrame_.elapsed() > kRestartMs) {
            closeCamera();
            openCamera(nextCamera(QMediaDevices::videoInputs()));
        }
        if (sinceFrame_.elapsed() <= kStaleMs) stale_ = false;
    }

    // The camera goes before its session, the session before the sink it feeds, and all of
    // them before the frames' context.
    QObject context_;
    QMediaDevices devices_;
    std::unique_ptr<QVideoSink> sink_;
    std::unique_ptr<QMediaCaptureSession> session_;
    std::unique_ptr<QCamera> camera_;
    QList<CaptureFormat> formats_;
    QVideoFrame frame_;
    QImage image_;
    QElapsedTimer sinceFrame_;
    QTimer watch_;
    bool stale_ = false;
    quint64 opened_ = 0;  // cameras opened so far
    bool waiting_ = false;
    QString wantedSource_, wantedFormat_;
    std::unique_ptr<DemoCamera> demo_;
};

}  // namespace

QImage pictureOfFrame(const QVideoFrame& frame) {
    const QVideoFrameFormat format = frame.surfaceFormat();
    YuvLayout layout;
    switch (format.pixelFormat()) {
        case QVideoFrameFormat::Format_YUYV: layout = YuvLayout::Yuyv; break;
        case QVideoFrameFormat::Format_UYVY: layout = YuvLayout::Uyvy; break;
        case QVideoFrameFormat::Format_YUV420P: layout = YuvLayout::I420; break;
        case QVideoFrameFormat::Format_NV12: layout = YuvLayout::Nv12; break;
        default: return frame.toImage();
    }
    if (format.scanLineDirection() != QVideoFrameFormat::TopToBottom || format.isMirrored())
        return frame.toImage();
    QVideoFrame mapped = frame;
    if (!mapped.map(QVideoFrame::ReadOnly)) return frame.toImage();
    const uchar* planes[3] = {};
    int strides[3] = {};
    for (int i = 0; i < mapped.planeCount() && i < 3; ++i) {
        planes[i] = mapped.bits(i);
        strides[i] = mapped.bytesPerLine(i);
    }
    const YuvColours colours{format.colorSpace() == QVideoFrameFormat::ColorSpace_BT709,
                             format.colorRange() == QVideoFrameFormat::ColorRange_Full};
    QImage picture = yuvPicture(layout, format.frameSize(), planes, strides, colours);
    mapped.unmap();
    return picture.isNull() ? frame.toImage() : picture;
}

std::unique_ptr<CaptureDevice> makeKioskCapture() {
    return std::make_unique<KioskCapture>();
}
