/*
 * Converts raw YUV camera frames to RGB in integer arithmetic. yuvPicture checks the frame, builds
 * lookup tables from the matrix for its colours, then walks each row two pixels at a time. The
 * layouts differ only in where a pair's Y, U and V bytes are found; the arithmetic is shared.
 */
#include "capture/yuvpicture.h"

#include <algorithm>

YuvMatrix yuvMatrixOf(YuvColours colours) {
    if (colours.fullRange)
        return colours.bt709 ? YuvMatrix{1613, 192, 479, 1900, 1024, 0}
                             : YuvMatrix{1436, 352, 731, 1815, 1024, 0};
    // Video range stretches Y: 1192 is about 1024 * 255 / 219, so Y 235 gives 1192 * 219 + 512 =
    // 261560, which shifts down to 255.
    return colours.bt709 ? YuvMatrix{1836, 218, 546, 2163, 1192, 16}
                         : YuvMatrix{1634, 401, 833, 2066, 1192, 16};
}

namespace {

// The matrix worked out for every byte value once per frame, so a pixel costs three table
// reads, three additions and three clamps.
struct Tables {
    int y[256], rv[256], gu[256], gv[256], bu[256];
    explicit Tables(const YuvMatrix& m) {
        for (int i = 0; i < 256; ++i) {
            // The 512 is half of 1024 and rounds the later shift to nearest. It sits in the Y
            // table alone, so each channel's sum gets it once.
            y[i] = m.y * (i - m.yOffset) + 512;
            rv[i] = m.rv * (i - 128);
            gu[i] = -m.gu * (i - 128);
            gv[i] = -m.gv * (i - 128);
            bu[i] = m.bu * (i - 128);
        }
    }
};

inline uint clampByte(int v) {
    // Shifted before clamping: a negative sum stays negative and becomes 0.
    v >>= 10;
    return static_cast<uint>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// Two pixels of a row that share their U and V.
inline void pair(QRgb* out, int y0, int y1, int u, int v, const Tables& t) {
    const int r = t.rv[v], g = t.gu[u] + t.gv[v], b = t.bu[u];
    const int l0 = t.y[y0], l1 = t.y[y1];
    // The clamp keeps each channel within 8 bits, so none spills into its neighbour.
    out[0] = 0xff000000u | clampByte(l0 + r) << 16 | clampByte(l0 + g) << 8 | clampByte(l0 + b);
    out[1] = 0xff000000u | clampByte(l1 + r) << 16 | clampByte(l1 + g) << 8 | clampByte(l1 + b);
}

}  // namespace

QImage yuvPicture(YuvLayout layout, QSize size, const uchar* const planes[3], const int strides[3],
                  YuvColours colours) {
    const int w = size.width(), h = size.height();
    // The loops write two pixels a step, so an odd width would run past the row's end.
    if (w <= 0 || h <= 0 || w % 2 || h % 2 || !planes[0]) return QImage();
    if ((layout == YuvLayout::I420 && (!planes[1] || !planes[2])) ||
        (layout == YuvLayout::Nv12 && !planes[1]))
        return QImage();
    QImage picture(size, QImage::Format_RGB32);
    const Tables t(yuvMatrixOf(colours));
    for (int y = 0; y < h; ++y) {
        auto* out = reinterpret_cast<QRgb*>(picture.scanLine(y));
        // A stride may exceed the row's pixel bytes, so each row starts from it. The cast widens
        // the product before it can overflow an int.
        const uchar* row = planes[0] + static_cast<qsizetype>(y) * strides[0];
        switch (layout) {
            case YuvLayout::Yuyv:
                for (int x = 0; x < w; x += 2, row += 4)
                    pair(out + x, row[0], row[2], row[1], row[3], t);
                break;
            case YuvLayout::Uyvy:
                for (int x = 0; x < w; x += 2, row += 4)
                    pair(out + x, row[1], row[3], row[0], row[2], t);
                break;
            case YuvLayout::I420: {
                // Two picture rows share one chroma row: rows 6 and 7 both read row 3.
                const uchar* u = planes[1] + static_cast<qsizetype>(y / 2) * strides[1];
                const uchar* v = planes[2] + static_cast<qsizetype>(y / 2) * strides[2];
                for (int x = 0; x < w; x += 2)
                    pair(out + x, row[x], row[x + 1], u[x / 2], v[x / 2], t);
                break;
            }
            case YuvLayout::Nv12: {
                const uchar* uv = planes[1] + static_cast<qsizetype>(y / 2) * strides[1];
                // x is even, so it indexes U directly: pixels 6 and 7 take U from byte 6 and V
                // from byte 7.
                for (int x = 0; x < w; x += 2)
                    pair(out + x, row[x], row[x + 1], uv[x], uv[x + 1], t);
                break;
            }
        }
    }
    return picture;
}
