#pragma once

#include <cstdio>
#include <vector>

#include <jpeglib.h>

#include <QByteArray>
#include <QImage>

#include "platform/rect.h"

// The kiosk screen's work area, where framing and the live picture are drawn.
constexpr Rect kWork{280, 120, 772, 489};

// A photo-like picture: smooth gradients with some detail, so a JPEG of it has real content
// and decodes at the cost of a photograph. The same seed gives the same pixels.
inline QImage photoLikePicture(int width, int height, int seed) {
    QImage image(width, height, QImage::Format_BGR888);
    for (int y = 0; y < height; ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            row[3 * x + 0] = uchar((x * 255 / width + seed * 40 + ((x * y) >> 6)) & 255);
            row[3 * x + 1] = uchar((y * 255 / height + seed * 70) & 255);
            row[3 * x + 2] =
                uchar(((x + y) * 128 / (width + height) + seed * 20 + (x ^ y) % 17) & 255);
        }
    }
    return image;
}

// The decoding floor: plain libjpeg-turbo, memory source, blue-green-red rows straight into
// `out`, whose memory is reused from one call to the next. The pictures are known to be
// good, so the library's own error exit is left in place.
inline void decodePlain(const QByteArray& jpeg, std::vector<unsigned char>& out) {
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(jpeg.constData()),
                 static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&info);
    const size_t stride = size_t(info.output_width) * 3;
    out.resize(stride * info.output_height);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = out.data() + stride * info.output_scanline;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
}
