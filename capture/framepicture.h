#pragma once

#include <QImage>
#include <QSize>

#include "capture/yuvpicture.h"

// The layouts a camera may send that the kiosk turns into pictures itself.
enum class FrameLayout {
    Yuyv,  // packed Y0 U Y1 V (GStreamer YUY2)
    Uyvy,  // packed U Y0 V Y1
    I420,  // planes Y, U, V; U and V at half width and height
    Nv12,  // planes Y and interleaved UV at half width and height
    Rgb,   // packed red, green, blue, three bytes a pixel
    Bgrx,  // packed blue, green, red and a byte not used
    Jpeg,  // one JPEG picture a frame (MJPEG)
};

// One camera frame as it arrived, not owned. planes and strides (bytes a row) hold what the
// layout needs: one plane for the packed layouts, three for I420, two for NV12; a JPEG frame
// is planes[0] with `bytes` bytes. For JPEG, size is what the camera announced.
struct CameraFrame {
    FrameLayout layout = FrameLayout::Yuyv;
    QSize size;
    const uchar* planes[3] = {};
    int strides[3] = {};
    qsizetype bytes = 0;
    YuvColours colours;
};

// The whole frame at its own size, for a snapshot: Format_RGB32, or Format_BGR888 for JPEG.
// Null when the frame cannot be read, and for a JPEG frame that does not decode whole (data
// cut short or a marker in the picture data): such a frame is never a picture.
QImage framePicture(const CameraFrame& frame);

// The frame for a preview of `panel` pixels: a Format_RGB32 picture of exactly that size,
// each pixel the frame's pixel under its centre (the frame stretched over the panel). Only the
// pixels shown are converted, and a JPEG frame is decoded at the smallest of libjpeg's scales
// (1/8, 1/4, 1/2, 1) that still covers the panel, so the work follows the panel, not the
// camera's resolution. Null for what framePicture refuses.
QImage framePreview(const CameraFrame& frame, QSize panel);

// Whether a JPEG frame ends with its end marker, allowing the zero bytes some cameras pad
// frames with: a frame that lost its last USB packets does not. Cheap: only the tail is read.
bool jpegFrameEnds(const uchar* data, qsizetype bytes);
