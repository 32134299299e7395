/*
 * Turns camera frames into pictures along two paths. The snapshot path converts the whole frame,
 * while the preview path works out which source pixels the panel shows and converts just those.
 * JPEG frames branch off first in both and share one decoder wrapper; raw frames must pass a
 * completeness check before their planes are read. The returned pictures own their pixels, so the
 * camera's buffer is needed only during the call. The end marker test stands apart and looks at
 * bytes without decoding.
 */
#include "capture/framepicture.h"

#include <vector>

#include <QByteArray>

#include "platform/errors.h"
#include "platform/jpeg.h"

namespace {

QImage decodeJpegFrame(const CameraFrame& frame, int scaleDenominator) {
    if (!frame.planes[0] || frame.bytes <= 0) return QImage();
    JpegLimits limits;
    limits.scaleDenominator = scaleDenominator;
    try {
        // fromRawData wraps the camera's bytes without copying them, so they have to stay valid
        // until the decoder returns.
        return decodeJpeg(
            QByteArray::fromRawData(reinterpret_cast<const char*>(frame.planes[0]), frame.bytes),
            limits);
    } catch (const KioskError&) {
        return QImage();  // cut short or damaged: not a picture of the person
    }
}

// Source column (or row) of each of `out` positions over `in`: the one under its centre.
std::vector<int> samplePositions(int in, int out) {
    // For 640 columns shown on 4, the positions are 80, 240, 400 and 560; for 2 shown on 4 they
    // are 0, 0, 1, 1. The largest result stays below `in`, so the positions need no clamping. The
    // product is taken in 64 bits to keep large sizes from overflowing.
    std::vector<int> at(static_cast<size_t>(out));
    for (int i = 0; i < out; ++i)
        at[static_cast<size_t>(i)] = static_cast<int>((static_cast<qint64>(2 * i + 1) * in) /
                                                      (2 * static_cast<qint64>(out)));
    return at;
}

// Sampled YUV to RGB with yuvPicture's matrix (its per-frame tables would cost more than the
// few pixels a preview shows, so the sums are written out).
struct YuvToRgb {
    YuvMatrix m;
    explicit YuvToRgb(YuvColours c) : m(yuvMatrixOf(c)) {}
    static uint clamp(int v) {
        // The sums carry ten fraction bits, so 1024 counts as one step of a channel. A sum of
        // 307200 becomes 300 and is cut to 255; a negative sum becomes 0.
        v >>= 10;
        return static_cast<uint>(v < 0 ? 0 : v > 255 ? 255 : v);
    }
    QRgb operator()(int y, int u, int v) const {
        // The 512 is half a step and makes the later shift round to nearest. It is added once here
        // because all three channels start from this sum.
        const int l = m.y * (y - m.yOffset) + 512;
        // Chroma is stored around 128; with both values at 128 the pixel comes out grey.
        u -= 128;
        v -= 128;
        return 0xff000000u | clamp(l + m.rv * v) << 16 | clamp(l - m.gu * u - m.gv * v) << 8 |
               clamp(l + m.bu * u);
    }
};

// The pixel (x, y) of a raw frame.
inline QRgb rawPixel(const CameraFrame& f, const YuvToRgb& m, int x, int y) {
    const uchar* row = f.planes[0] + static_cast<qsizetype>(y) * f.strides[0];
    switch (f.layout) {
        case FrameLayout::Yuyv: {
            // Two neighbouring pixels share four bytes, so the group starts at the even column.
            // For x = 5 it starts at byte 8, with luma in byte 10, U in 9 and V in 11.
            const uchar* p = row + (x & ~1) * 2;
            return m(p[(x & 1) * 2], p[1], p[3]);
        }
        case FrameLayout::Uyvy: {
            const uchar* p = row + (x & ~1) * 2;
            return m(p[1 + (x & 1) * 2], p[0], p[2]);
        }
        case FrameLayout::I420:
            // One chroma sample serves a 2 x 2 block: pixel (5, 3) reads column 2 of row 1 in both
            // chroma planes.
            return m(row[x], f.planes[1][static_cast<qsizetype>(y / 2) * f.strides[1] + x / 2],
                     f.planes[2][static_cast<qsizetype>(y / 2) * f.strides[2] + x / 2]);
        case FrameLayout::Nv12: {
            // Clearing the lowest bit of x finds the start of the UV pair: columns 4 and 5 both
            // read bytes 4 and 5.
            const uchar* uv = f.planes[1] + static_cast<qsizetype>(y / 2) * f.strides[1] + (x & ~1);
            return m(row[x], uv[0], uv[1]);
        }
        case FrameLayout::Rgb: return qRgb(row[x * 3], row[x * 3 + 1], row[x * 3 + 2]);
        case FrameLayout::Bgrx: return qRgb(row[x * 4 + 2], row[x * 4 + 1], row[x * 4]);
        case FrameLayout::Jpeg: break;
    }
    return 0;
}

// Tests the size and the plane pointers the layout needs. Strides and buffer lengths are not
// checked here, so the caller must supply planes that hold all the rows.
bool rawFrameComplete(const CameraFrame& f) {
    if (f.size.width() <= 0 || f.size.height() <= 0 || !f.planes[0]) return false;
    if (f.layout == FrameLayout::I420) return f.planes[1] && f.planes[2];
    if (f.layout == FrameLayout::Nv12) return f.planes[1] != nullptr;
    return true;
}

// picture (any size, Format_BGR888 or Format_RGB32) stretched over `panel` by sampling.
QImage samplePicture(const QImage& picture, QSize panel) {
    const QImage in = picture.format() == QImage::Format_RGB32
                          ? picture
                          : picture.convertToFormat(QImage::Format_RGB32);
    // The column choice is the same for all rows, so it is worked out once; rows follow the same
    // centre rule below.
    const std::vector<int> xs = samplePositions(in.width(), panel.width());
    QImage out(panel, QImage::Format_RGB32);
    for (int y = 0; y < panel.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(in.constScanLine(
            static_cast<int>((2LL * y + 1) * in.height() / (2LL * panel.height()))));
        auto* o = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < panel.width(); ++x) o[x] = row[xs[static_cast<size_t>(x)]];
    }
    return out;
}

// framePicture casts a FrameLayout straight to YuvLayout, so these values have to stay equal in
// both enums.
static_assert(int(FrameLayout::Yuyv) == int(YuvLayout::Yuyv) &&
              int(FrameLayout::Uyvy) == int(YuvLayout::Uyvy) &&
              int(FrameLayout::I420) == int(YuvLayout::I420) &&
              int(FrameLayout::Nv12) == int(YuvLayout::Nv12));

}  // namespace

QImage framePicture(const CameraFrame& frame) {
    if (frame.layout == FrameLayout::Jpeg) return decodeJpegFrame(frame, 1);
    if (!rawFrameComplete(frame)) return QImage();
    const int w = frame.size.width(), h = frame.size.height();
    switch (frame.layout) {
        case FrameLayout::Yuyv:
        case FrameLayout::Uyvy:
        case FrameLayout::I420:
        case FrameLayout::Nv12:
            return yuvPicture(static_cast<YuvLayout>(frame.layout), frame.size, frame.planes,
                              frame.strides, frame.colours);
        case FrameLayout::Rgb:
            // The QImage only wraps the camera's memory; converting to another format gives the
            // result its own pixels.
            return QImage(frame.planes[0], w, h, frame.strides[0], QImage::Format_RGB888)
                .convertToFormat(QImage::Format_RGB32);
        // Here the format already matches and a conversion would keep pointing at the camera's
        // memory, hence the explicit copy.
        case FrameLayout::Bgrx:
            // Blue, green, red, unused in memory is what Format_RGB32 holds on this machine.
            return QImage(frame.planes[0], w, h, frame.strides[0], QImage::Format_RGB32).copy();
        case FrameLayout::Jpeg: break;
    }
    return QImage();
}

QImage framePreview(const CameraFrame& frame, QSize panel) {
    if (panel.isEmpty()) return QImage();
    if (frame.layout == FrameLayout::Jpeg) {
        int denominator = 8;
        // Halves the reduction until the decoded picture covers the panel both ways. A 1280 x 720
        // frame on a 320 x 240 panel fails at 8 (160 wide) and at 4 (180 high) and settles on 2. A
        // frame smaller than the panel ends at 1 and is stretched up by the sampling.
        while (denominator > 1 && (frame.size.width() / denominator < panel.width() ||
                                   frame.size.height() / denominator < panel.height()))
            denominator /= 2;
        const QImage decoded = decodeJpegFrame(frame, denominator);
        return decoded.isNull() ? decoded : samplePicture(decoded, panel);
    }
    if (!rawFrameComplete(frame)) return QImage();
    const YuvToRgb m(frame.colours);
    const std::vector<int> xs = samplePositions(frame.size.width(), panel.width());
    const std::vector<int> ys = samplePositions(frame.size.height(), panel.height());
    QImage out(panel, QImage::Format_RGB32);
    for (int y = 0; y < panel.height(); ++y) {
        auto* o = reinterpret_cast<QRgb*>(out.scanLine(y));
        const int sy = ys[static_cast<size_t>(y)];
        for (int x = 0; x < panel.width(); ++x)
            o[x] = rawPixel(frame, m, xs[static_cast<size_t>(x)], sy);
    }
    return out;
}

bool jpegFrameEnds(const uchar* data, qsizetype bytes) {
    // Three zero bytes after a 97-byte picture move `end` from 100 back to 97. The lower bound
    // keeps the index valid, and a length of 0 reads nothing at all.
    qsizetype end = bytes;
    // Padding after the end marker: a few zero bytes at most, so only a short tail is read.
    while (end > 2 && bytes - end < 64 && data[end - 1] == 0) --end;
    // At least four bytes are required so that the start marker and the end marker cannot share
    // bytes.
    return end >= 4 && data[0] == 0xff && data[1] == 0xd8 && data[end - 2] == 0xff &&
           data[end - 1] == 0xd9;
}
