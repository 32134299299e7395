#pragma once

#include "capture/capturedevice.h"

// A camera that always shows the same picture: the stand-in for tests and benchmarks. With a
// null picture it behaves like a machine whose camera cannot be connected.
class StillFrameCamera : public CaptureDevice {
  public:
    explicit StillFrameCamera(QImage frame) : frame_(std::move(frame)) {}

    // Replaces the picture; the next snapshot takes the new one.
    void setFrame(QImage frame);

    QList<CaptureSource> sources() const override;
    bool connectSource(const QString& source, const QString& format) override;
    void disconnectSource() override { connected_ = false; }
    bool isConnected() const override { return connected_; }
    QString currentSource() const override;
    QList<CaptureFormat> formats() const override;
    QString currentFormat() const override;
    QImage currentFrame() override { return connected_ ? frame_ : QImage(); }

    static constexpr const char* kSourceId = "still";

  private:
    QImage frame_;
    bool connected_ = false;
};
