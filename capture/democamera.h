#pragma once

#include <QElapsedTimer>
#include <QTimer>

#include "capture/capturedevice.h"

// One frame of the demo camera at a moment of its clock: a drawn head-and-shoulders portrait,
// 640 x 480, that sways gently (a four-second period) so that the live preview moves and the
// head sits where the starting crop frame expects a face. The same moment gives the same
// pixels.
QImage drawDemoFrame(double seconds);

// A camera of our own for machines without one, chosen with [Camera] Source=demo. It offers
// one format, 640 x 480 at 15 frames a second, and draws a frame only when one is asked for.
class DemoCamera : public CaptureDevice {
  public:
    DemoCamera();

    QList<CaptureSource> sources() const override;
    bool connectSource(const QString& source, const QString& format) override;
    void disconnectSource() override;
    bool isConnected() const override { return connected_; }
    QString currentSource() const override;
    QList<CaptureFormat> formats() const override;
    QString currentFormat() const override;
    QImage currentFrame() override;

    static constexpr const char* kSourceId = "demo";
    static CaptureSource source();
    static CaptureFormat format();

  private:
    bool connected_ = false;
    QTimer ticks_;
    QElapsedTimer clock_;
    qint64 frameNumber_ = -1;  // of the picture in frame_
    QImage frame_;
};
