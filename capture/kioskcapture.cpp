#include "capture/kioskcapture.h"

#include <QCamera>
#include <QCameraDevice>
#include <QCameraFormat>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QObject>
#include <QVideoFrame>
#include <QVideoSink>

#include "capture/democamera.h"

namespace {

CaptureFormat captureFormatOf(const QCameraFormat& format) {
    return CaptureFormat{format.resolution(), qRound(format.maxFrameRate())};
}

class KioskCapture : public CaptureDevice {
  public:
    KioskCapture() {
        // The sink may report from the media framework's thread; the context object lives on
        // the user-interface thread, so frames arrive there.
        QObject::connect(&sink_, &QVideoSink::videoFrameChanged, &context_,
                         [this](const QVideoFrame& frame) {
                             frame_ = frame;
                             image_ = QImage();
                             notifyFrame();
                         });
    }
    ~KioskCapture() override { disconnectSource(); }

    QList<CaptureSource> sources() const override {
        QList<CaptureSource> list;
        for (const QCameraDevice& camera : QMediaDevices::videoInputs())
            list.append(CaptureSource{QString::fromUtf8(camera.id()), camera.description()});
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
        const QList<QCameraDevice> cameras = QMediaDevices::videoInputs();
        QCameraDevice chosen;
        for (const QCameraDevice& camera : cameras)
            if (source.isEmpty() || QString::fromUtf8(camera.id()) == source) {
                chosen = camera;
                break;
            }
        if (chosen.isNull()) return false;

        camera_ = std::make_unique<QCamera>(chosen);
        formats_.clear();
        QCameraFormat wanted;
        for (const QCameraFormat& f : chosen.videoFormats()) {
            const CaptureFormat c = captureFormatOf(f);
            bool known = false;
            for (const CaptureFormat& k : formats_) known = known || k.key() == c.key();
            if (!known) formats_.append(c);
            if (wanted.isNull() && c.key() == format) wanted = f;
        }
        if (!wanted.isNull()) camera_->setCameraFormat(wanted);
        session_.setCamera(camera_.get());
        session_.setVideoSink(&sink_);
        camera_->start();
        if (camera_->error() != QCamera::NoError) {
            disconnectSource();
            return false;
        }
        return true;
    }

    void disconnectSource() override {
        demo_.reset();
        if (camera_) {
            camera_->stop();
            session_.setCamera(nullptr);
            camera_.reset();
        }
        formats_.clear();
        frame_ = QVideoFrame();
        image_ = QImage();
    }

    bool isConnected() const override { return demo_ || camera_; }

    QString currentSource() const override {
        if (demo_) return demo_->currentSource();
        return camera_ ? QString::fromUtf8(camera_->cameraDevice().id()) : QString();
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
        if (!frame_.isValid()) return QImage();
        // Converted only when somebody looks: the preview while it shows, and snapshots.
        if (image_.isNull()) image_ = frame_.toImage();
        return image_;
    }

  private:
    // The session goes before the sink it feeds, and both before the frames' context.
    QObject context_;
    QVideoSink sink_;
    QMediaCaptureSession session_;
    std::unique_ptr<QCamera> camera_;
    QList<CaptureFormat> formats_;
    QVideoFrame frame_;
    QImage image_;
    std::unique_ptr<DemoCamera> demo_;
};

}  // namespace

std::unique_ptr<CaptureDevice> makeKioskCapture() {
    return std::make_unique<KioskCapture>();
}
