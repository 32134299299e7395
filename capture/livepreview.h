#pragma once

#include <QWidget>

class CaptureDevice;

// The live preview inside PnlVideo: the device's newest frame stretched over the whole widget,
// black while a connected device has no frame yet. While the device is not connected (no
// camera, a camera gone, a camera whose frames stopped) it shows "未连接摄像头" in white on
// black. It repaints when the device reports a frame or a change; a hidden preview costs
// nothing.
class LivePreview : public QWidget {
  public:
    LivePreview(CaptureDevice& device, QWidget* parent);
    static constexpr int kNoCameraPixelSize = 28;
    ~LivePreview() override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    CaptureDevice& device_;
};
