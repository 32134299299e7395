#pragma once

#include <functional>
#include <memory>

#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

// A place frames can come from: a camera of the machine or a source of our own.
struct CaptureSource {
    // Kept in config.dat as [Camera] Source=: a camera's description (its name as the system
    // reports it, the same in every run), or "demo" for the demo camera.
    QString id;
    QString name;  // shown in the source dialog
};

// A picture size and rate a source offers.
struct CaptureFormat {
    QSize resolution;
    int framesPerSecond = 0;
    QString key() const;  // kept in config.dat as [Camera] Format=, e.g. "640x480@15"
};

// The kiosk's video capture: a live frame source the preview shows and snapshots are taken
// from. Implementations: the machine's cameras with the demo camera (kioskcapture.h), the demo
// camera alone (democamera.h) and a still picture for tests (stillcamera.h).
//
// Everything runs on the user-interface thread. A device that is not connected delivers no
// frames, and the kiosk treats it as a machine without a camera.
class CaptureDevice {
  public:
    virtual ~CaptureDevice() = default;

    // The sources the source dialog offers.
    virtual QList<CaptureSource> sources() const = 0;
    // Connects to source (empty: the first camera, or the only source) in format (a CaptureFormat
    // key; empty or unknown: the source's own choice) and starts the frames. Whatever was
    // connected before is disconnected first. False when the source does not exist or refuses;
    // a device that follows cameras coming and going (kioskcapture.h) then keeps waiting for
    // one until disconnectSource().
    virtual bool connectSource(const QString& source, const QString& format) = 0;
    virtual void disconnectSource() = 0;
    virtual bool isConnected() const = 0;
    virtual QString currentSource() const = 0;  // empty when not connected
    // The formats of the connected source and the one in use.
    virtual QList<CaptureFormat> formats() const = 0;
    virtual QString currentFormat() const = 0;
    // The newest frame; a null picture before the first frame, when not connected, or when the
    // frames have stopped coming.
    virtual QImage currentFrame() = 0;
    // The newest frame for a preview of `panel` pixels; the preview stretches it over the panel.
    // A device whose frames are large gives it at the panel's size, so that a preview costs
    // what the panel shows, not what the camera sends. Null as currentFrame().
    virtual QImage previewFrame(QSize panel) {
        Q_UNUSED(panel);
        return currentFrame();
    }

    // Called whenever a newer frame can be read or the frame has gone; the preview repaints.
    std::function<void()> frameReady;

  protected:
    void notifyFrame() {
        if (frameReady) frameReady();
    }
};

// Writes the device's current frame to path as a Windows bitmap file (24 bits a pixel).
// False when there is no frame or the file cannot be written; `writeFailed`, when given, tells
// the second (a frame was there). On success `written`, when given, receives the picture the
// file holds (Format_BGR888, what reading it back gives).
bool saveFrameAsBitmap(CaptureDevice& device, const QString& path, QImage* written = nullptr,
                       bool* writeFailed = nullptr);
