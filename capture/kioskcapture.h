#pragma once

#include <memory>

#include "capture/capturedevice.h"

// The kiosk's real capture device: the machine's cameras through Qt Multimedia, and the demo
// camera (source "demo"). With no camera and no demo chosen it stays unconnected.
std::unique_ptr<CaptureDevice> makeKioskCapture();
