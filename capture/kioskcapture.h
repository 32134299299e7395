#pragma once

#include <memory>

#include "capture/capturedevice.h"

class QVideoFrame;

// The kiosk's real capture device: the machine's cameras through Qt Multimedia, and the demo
// camera (source "demo"). Cameras are named by their description; an older config.dat's camera
// id is still accepted.
//
// Connected to a camera (or asked for one that is not there) it follows the cameras: when its
// camera goes away it shows no frame and opens the asked-for camera, or else the first one,
// as soon as one is there. A camera that sends no frame for two seconds counts as not
// connected (no frame, no dialogs) and is opened again after four. With no camera it stays
// unconnected.
std::unique_ptr<CaptureDevice> makeKioskCapture();

// The picture of a camera frame (Format_RGB32 for the layouts webcams send, converted on the
// processor by yuvPicture; Qt's own conversion for the others). Null for an invalid frame.
QImage pictureOfFrame(const QVideoFrame& frame);
