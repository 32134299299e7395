#include "platform/jpeg.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

#include "platform/errors.h"
#include "platform/picturememory.h"

// libjpeg reports a fatal error by calling error_exit, which must not return. We longjmp
// back to a setjmp placed in a small phase function that touches nothing but plain data
// after its setjmp, so no C++ object is skipped or left half-assigned by the jump; the
// caller turns the failure into a KioskError once it is back in ordinary C++ code.

namespace {

struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    char warning[JMSG_LENGTH_MAX];  // the first warning, if any
};

void onErrorExit(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

// libjpeg prints its first warning through here (to stderr by default); keep it instead.
void onOutputMessage(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    if (err->warning[0] == '\0') (*cinfo->err->format_message)(cinfo, err->warning);
}

void installErrorManager(ErrorManager& err) {
    jpeg_std_error(&err.pub);
    err.pub.error_exit = onErrorExit;
    err.pub.output_message = onOutputMessage;
    err.message[0] = '\0';
    err.warning[0] = '\0';
}

[[noreturn]] void throwDecoderError(const ErrorManager& err) {
    throw KioskError(QString::fromLatin1(err.message));
}

// --- Decoding

bool createDecompressor(jpeg_decompress_struct* cinfo, ErrorManager* err) {
    cinfo->err = &err->pub;
    if (setjmp(err->jump)) return false;
    jpeg_create_decompress(cinfo);
    return true;
}

// Reads the header and fixes the output format; nothing large is allocated yet.
bool readHeader(jpeg_decompress_struct* cinfo, ErrorManager* err, const unsigned char* data,
                unsigned long size) {
    if (setjmp(err->jump)) return false;
    jpeg_mem_src(cinfo, data, size);
    jpeg_read_header(cinfo, TRUE);
    if (cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK)
        cinfo->out_color_space = JCS_CMYK;
    else
        cinfo->out_color_space = JCS_EXT_BGR;
    jpeg_calc_output_dimensions(cinfo);
    return true;
}

// Decodes every row into `bits` (rows `stride` bytes apart, each `rowBytes` long as the
// output colour space asks) and reads on to the end marker, no further.
bool readRows(jpeg_decompress_struct* cinfo, ErrorManager* err, unsigned char* bits,
              size_t stride) {
    if (setjmp(err->jump)) return false;
    jpeg_start_decompress(cinfo);
    while (cinfo->output_scanline < cinfo->output_height) {
        JSAMPROW row = bits + size_t(cinfo->output_scanline) * stride;
        jpeg_read_scanlines(cinfo, &row, 1);
    }
    jpeg_finish_decompress(cinfo);
    return true;
}

// Adobe's writers store CMYK inverted (0 = full ink) and say so with their APP14 marker.
void cmykToBgr(const unsigned char* cmyk, int width, int height, bool inverted, QImage& out) {
    for (int y = 0; y < height; ++y) {
        const unsigned char* src = cmyk + size_t(y) * size_t(width) * 4;
        uchar* dst = out.scanLine(y);
        for (int x = 0; x < width; ++x, src += 4, dst += 3) {
            int c = src[0], m = src[1], yy = src[2], k = src[3];
            if (!inverted) {
                c = 255 - c;
                m = 255 - m;
                yy = 255 - yy;
                k = 255 - k;
            }
            dst[0] = uchar((yy * k + 127) / 255);
            dst[1] = uchar((m * k + 127) / 255);
            dst[2] = uchar((c * k + 127) / 255);
        }
    }
}

struct DecompressorGuard {
    jpeg_decompress_struct* cinfo;
    ~DecompressorGuard() { jpeg_destroy_decompress(cinfo); }
};

// --- Encoding

// Collects the encoder's output in a QByteArray, a chunk at a time.
struct ByteArrayDestination {
    jpeg_destination_mgr pub;
    QByteArray* out;
    JOCTET chunk[65536];
};

void initDestination(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<ByteArrayDestination*>(cinfo->dest);
    dest->pub.next_output_byte = dest->chunk;
    dest->pub.free_in_buffer = sizeof dest->chunk;
}

boolean emptyDestination(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<ByteArrayDestination*>(cinfo->dest);
    dest->out->append(reinterpret_cast<const char*>(dest->chunk), qsizetype(sizeof dest->chunk));
    dest->pub.next_output_byte = dest->chunk;
    dest->pub.free_in_buffer = sizeof dest->chunk;
    return TRUE;
}

void termDestination(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<ByteArrayDestination*>(cinfo->dest);
    const size_t used = sizeof dest->chunk - dest->pub.free_in_buffer;
    dest->out->append(reinterpret_cast<const char*>(dest->chunk), qsizetype(used));
}

bool createCompressor(jpeg_compress_struct* cinfo, ErrorManager* err) {
    cinfo->err = &err->pub;
    if (setjmp(err->jump)) return false;
    jpeg_create_compress(cinfo);
    return true;
}

bool writeImage(jpeg_compress_struct* cinfo, ErrorManager* err, const QImage* image, int quality) {
    if (setjmp(err->jump)) return false;
    cinfo->image_width = JDIMENSION(image->width());
    cinfo->image_height = JDIMENSION(image->height());
    cinfo->input_components = 3;
    cinfo->in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(cinfo);
    jpeg_set_quality(cinfo, quality, TRUE);
    jpeg_start_compress(cinfo, TRUE);
    while (cinfo->next_scanline < cinfo->image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(image->constScanLine(int(cinfo->next_scanline)));
        jpeg_write_scanlines(cinfo, &row, 1);
    }
    jpeg_finish_compress(cinfo);
    return true;
}

struct CompressorGuard {
    jpeg_compress_struct* cinfo;
    ~CompressorGuard() { jpeg_destroy_compress(cinfo); }
};

}  // namespace

QImage decodeJpeg(const QByteArray& data) {
    return decodeJpeg(data, nullptr);
}

QImage decodeJpeg(const QByteArray& data, QString* warning) {
    ErrorManager err;
    installErrorManager(err);
    jpeg_decompress_struct cinfo{};
    // jpeg_destroy_decompress is safe on a decompressor whose creation failed half-way.
    DecompressorGuard guard{&cinfo};
    if (!createDecompressor(&cinfo, &err)) throwDecoderError(err);
    if (!readHeader(&cinfo, &err, reinterpret_cast<const unsigned char*>(data.constData()),
                    static_cast<unsigned long>(data.size())))
        throwDecoderError(err);

    const int64_t width = cinfo.output_width;
    const int64_t height = cinfo.output_height;
    const bool cmyk = cinfo.out_color_space == JCS_CMYK;
    if (width <= 0 || height <= 0 || width * height * (cmyk ? 4 : 3) > kMaxJpegPixelBytes)
        throw KioskError(QStringLiteral("JPEG picture too large: %1 x %2").arg(width).arg(height));

    QImage image(int(width), int(height), QImage::Format_BGR888);
    if (image.isNull())
        throw KioskError(
            QStringLiteral("Out of memory for a %1 x %2 JPEG picture").arg(width).arg(height));
    if (!cmyk) {
        if (!readRows(&cinfo, &err, image.bits(), size_t(image.bytesPerLine())))
            throwDecoderError(err);
        if (warning) *warning = QString::fromLatin1(err.warning);
        return image;
    }
    std::vector<unsigned char> buffer(size_t(width * height * 4));
    if (!readRows(&cinfo, &err, buffer.data(), size_t(width) * 4)) throwDecoderError(err);
    cmykToBgr(buffer.data(), int(width), int(height), cinfo.saw_Adobe_marker != 0, image);
    if (warning) *warning = QString::fromLatin1(err.warning);
    return image;
}

void decodeJpegInto(const QByteArray& data, QImage& target, QString* warning) {
    ErrorManager err;
    installErrorManager(err);
    jpeg_decompress_struct cinfo{};
    DecompressorGuard guard{&cinfo};
    if (!createDecompressor(&cinfo, &err)) throwDecoderError(err);
    if (!readHeader(&cinfo, &err, reinterpret_cast<const unsigned char*>(data.constData()),
                    static_cast<unsigned long>(data.size())))
        throwDecoderError(err);

    const int64_t width = cinfo.output_width;
    const int64_t height = cinfo.output_height;
    const bool cmyk = cinfo.out_color_space == JCS_CMYK;
    if (width <= 0 || height <= 0 || width * height * (cmyk ? 4 : 3) > kMaxJpegPixelBytes)
        throw KioskError(QStringLiteral("JPEG picture too large: %1 x %2").arg(width).arg(height));

    // isDetached: writing through bits() must not copy the picture first.
    const bool reusable = target.format() == QImage::Format_BGR888 && target.width() == width &&
                          target.height() == height && target.isDetached();
    if (!reusable) {
        target = QImage();  // its memory can serve the new picture
        target = newPicture(int(width), int(height), QImage::Format_BGR888);
    }
    if (target.isNull())
        throw KioskError(
            QStringLiteral("Out of memory for a %1 x %2 JPEG picture").arg(width).arg(height));
    if (!cmyk) {
        if (!readRows(&cinfo, &err, target.bits(), size_t(target.bytesPerLine())))
            throwDecoderError(err);
    } else {
        std::vector<unsigned char> buffer(size_t(width * height * 4));
        if (!readRows(&cinfo, &err, buffer.data(), size_t(width) * 4)) throwDecoderError(err);
        cmykToBgr(buffer.data(), int(width), int(height), cinfo.saw_Adobe_marker != 0, target);
    }
    if (warning) *warning = QString::fromLatin1(err.warning);
}

QByteArray encodeJpeg(const QImage& image, int quality) {
    if (image.isNull()) throw KioskError(QStringLiteral("Cannot encode an empty picture as JPEG"));
    const QImage bgr = image.format() == QImage::Format_BGR888
                           ? image
                           : image.convertToFormat(QImage::Format_BGR888);
    QByteArray out;
    ByteArrayDestination dest{};
    dest.pub.init_destination = initDestination;
    dest.pub.empty_output_buffer = emptyDestination;
    dest.pub.term_destination = termDestination;
    dest.out = &out;

    ErrorManager err;
    installErrorManager(err);
    jpeg_compress_struct cinfo{};
    CompressorGuard guard{&cinfo};
    if (!createCompressor(&cinfo, &err)) throwDecoderError(err);
    cinfo.dest = &dest.pub;
    if (!writeImage(&cinfo, &err, &bgr, std::clamp(quality, 1, 100))) throwDecoderError(err);
    return out;
}
