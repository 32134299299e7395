/*
 * Builds test input: JPEGs encoded in memory, altered copies of their bytes, and special files on
 * disk. Both encoders pass a row callback to one libjpeg routine, which holds a single scan line
 * at a time. The two functions that alter a JPEG work on its finished bytes without decoding them,
 * so they can be chained after an encoder.
 */
#include "support/hostilefiles.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include <sys/stat.h>
#include <sys/types.h>

#include <jpeglib.h>

#include <QFile>

namespace {

// Test pictures are small and well-formed; libjpeg's default error handler (exit) is enough.
QByteArray compress(int width, int height, int quality, bool progressive,
                    const std::function<void(int, unsigned char*)>& row) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr err{};
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // libjpeg allocates this buffer with malloc and leaves it to the caller, so the bytes are
    // copied out and released with free() after the compressor is destroyed.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = 3;
    // Must be set before jpeg_set_defaults, which chooses the file's own colour space from it.
    cinfo.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    // The defaults would halve the colour resolution; factors of 1 keep a colour sample for each
    // pixel.
    for (int c = 0; c < 3; ++c)
        cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
    if (progressive) jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<unsigned char> line(size_t(width) * 3);
    while (cinfo.next_scanline < cinfo.image_height) {
        row(int(cinfo.next_scanline), line.data());
        JSAMPROW p = line.data();
        jpeg_write_scanlines(&cinfo, &p, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    QByteArray out(reinterpret_cast<const char*>(buffer), qsizetype(size));
    std::free(buffer);
    return out;
}

}  // namespace

QByteArray progressiveJpeg(const QImage& picture, int quality) {
    const QImage bgr = picture.convertToFormat(QImage::Format_BGR888);
    return compress(bgr.width(), bgr.height(), quality, true, [&bgr](int y, unsigned char* out) {
        // QImage pads scan lines to a multiple of four bytes, so only the pixels are copied: 405
        // bytes of a 408-byte line at width 135.
        std::memcpy(out, bgr.constScanLine(y), size_t(bgr.width()) * 3);
    });
}

QByteArray plainJpeg(int width, int height, QColor colour, int quality) {
    const unsigned char bgr[3] = {uchar(colour.blue()), uchar(colour.green()), uchar(colour.red())};
    return compress(width, height, quality, false, [width, &bgr](int, unsigned char* out) {
        for (int x = 0; x < width; ++x) std::memcpy(out + 3 * x, bgr, 3);
    });
}

QByteArray withClaimedSize(QByteArray jpeg, int width, int height) {
    // Starts after the two-byte start marker. Behind a frame marker at i come two length bytes,
    // one precision byte, then height and width, high byte first: a width of 40000 (0x9C40)
    // becomes 9C 40.
    for (qsizetype i = 2; i + 9 < jpeg.size(); ++i) {
        const uchar m = uchar(jpeg[i + 1]);
        if (uchar(jpeg[i]) != 0xFF || m < 0xC0 || m > 0xC2) continue;
        jpeg[i + 5] = char(height >> 8), jpeg[i + 6] = char(height & 0xFF);
        jpeg[i + 7] = char(width >> 8), jpeg[i + 8] = char(width & 0xFF);
        break;
    }
    return jpeg;
}

QByteArray withExifOrientation(const QByteArray& jpeg, int orientation, bool bigEndian) {
    auto u16 = [bigEndian](int v) {
        const char hi = char((v >> 8) & 0xFF), lo = char(v & 0xFF);
        QByteArray out;
        out += bigEndian ? hi : lo;
        out += bigEndian ? lo : hi;
        return out;
    };
    auto u32 = [bigEndian, &u16](int v) {
        return bigEndian ? u16(v >> 16) + u16(v & 0xFFFF) : u16(v & 0xFFFF) + u16(v >> 16);
    };
    QByteArray tiff = bigEndian ? QByteArray("MM") : QByteArray("II");
    tiff += u16(42) + u32(8);               // the first directory right after the header
    tiff += u16(1);                         // one entry
    tiff += u16(0x0112) + u16(3) + u32(1);  // Orientation, SHORT, one value
    // A SHORT sits at the start of the four-byte value field in either byte order, so the padding
    // follows it.
    tiff += u16(orientation) + QByteArray(2, '\0');
    tiff += u32(0);  // no next directory
    const QByteArray body = QByteArray("Exif\0\0", 6) + tiff;
    // The length counts its own two bytes but not the marker: 6 + 26 + 2 = 34. It is stored high
    // byte first, whatever order the TIFF part uses.
    const int length = int(body.size()) + 2;
    QByteArray segment("\xFF\xE1", 2);
    segment += char(length >> 8);
    segment += char(length & 0xFF);
    segment += body;
    return jpeg.left(2) + segment + jpeg.mid(2);
}

bool makeFifo(const QString& path) {
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

bool makeSparseFile(const QString& path, int64_t bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.resize(bytes);
}
