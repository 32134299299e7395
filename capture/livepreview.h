#pragma once

#include <QWidget>

class CaptureDevice;

// The live preview inside PnlVideo: the device's newest frame stretched over the whole widget
// (black while there is none). It repaints when the device reports a frame; a hidden preview
// costs nothing.
class LivePreview : public QWidget {
  public:
    LivePreview(CaptureDevice& device, QWidget* parent);
    ~LivePreview() override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    CaptureDevice& device_;
};
