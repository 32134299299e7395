#pragma once

#include <memory>

#include "capture/capturedevice.h"

// The kiosk's real capture device: the machine's cameras as GStreamer's device monitor lists
// them ("Video/Source"), and the demo camera (source "demo"). Cameras are named by their
// display name; a number (an older config.dat's camera id) is taken as a place in the list.
//
// Each camera runs in a pipeline of its own, "camera ! capsfilter ! appsink", filtered to the
// chosen pixel format, size and rate, so the chosen format is what the camera runs. Frames are
// converted by the kiosk itself (framepicture.h), only when shown: the preview at the panel's
// size, at most every 66 ms; a snapshot at full size from the newest frame that decodes whole.
// Formats it cannot show are not offered. Without a format (or with one the camera does not
// offer) the camera runs the largest size up to 1920 x 1080 at 29 frames a second or more.
//
// Connected to a camera (or asked for one that is not there) it follows the cameras: a camera
// named that is not there gives way to any other at once; when its camera goes away it shows
// no frame and opens the asked-for camera, or else the first one, as soon as one is there.
// A camera counts once however often it is announced, and one that went away is never opened
// again. A camera that sends no frame for two seconds counts as not connected (no frame, no
// format dialog) and is opened again after four. With no camera it stays unconnected.
std::unique_ptr<CaptureDevice> makeKioskCapture();
