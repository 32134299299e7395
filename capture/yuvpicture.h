#pragma once

#include <QImage>
#include <QSize>

// The layouts of camera frames the kiosk turns into pictures itself. Qt's own conversion of a
// video frame goes through the graphics card where it can; without one (a software renderer,
// as under Xvfb) a 1920x1080 frame then takes 30 to 60 ms of processor time, too long for
// every frame of the preview.
enum class YuvLayout {
    Yuyv,  // packed Y0 U Y1 V (GStreamer YUY2)
    Uyvy,  // packed U Y0 V Y1
    I420,  // planes Y, U, V; U and V at half width and height
    Nv12,  // planes Y and interleaved UV at half width and height
};

// How the YUV numbers map to colours.
struct YuvColours {
    bool bt709 = false;      // the HD matrix; otherwise BT.601
    bool fullRange = false;  // 0-255; otherwise video range (Y 16-235, U and V 16-240)
};

// The conversion's coefficients, scaled by 1024: red from V, green from U and V, blue from U,
// the scale of Y, and the Y value that is black.
struct YuvMatrix {
    int rv, gu, gv, bu, y, yOffset;
};
YuvMatrix yuvMatrixOf(YuvColours colours);

// Converts one frame to a Format_RGB32 picture. planes and strides (bytes a row) hold what
// the layout needs: one plane for the packed layouts, three for I420, two for NV12. A frame
// of odd width or height, or with a missing plane, gives a null picture.
QImage yuvPicture(YuvLayout layout, QSize size, const uchar* const planes[3], const int strides[3],
                  YuvColours colours);
