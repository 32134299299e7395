#include "platform/jpeg.h"

#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>
// After jpeglib.h, which it needs.
#include <jerror.h>

#include <QTransform>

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
    bool refuseTruncated = true;
    int64_t memoryLimit = 0;  // libjpeg's max_memory_to_use, for the message
};

void onErrorExit(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

// Warnings arrive here (level < 0). Missing picture data is the warning that is an error for
// the kiosk: the decoder would paint the rest grey. Stray bytes between markers, which many
// cameras write, stay warnings.
void onEmitMessage(j_common_ptr cinfo, int level) {
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    if (level >= 0) return;  // trace messages
    // The data ending early, or a marker where picture data should be (a file that claims
    // more picture than it holds), both leave the rest of the picture grey.
    const int code = cinfo->err->msg_code;
    if ((code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER) && err->refuseTruncated)
        onErrorExit(cinfo);
    ++cinfo->err->num_warnings;
    (*cinfo->err->output_message)(cinfo);
}

// Stops a picture with more scans than allowed; libjpeg calls it as it reads the input.
struct ScanGuard {
    jpeg_progress_mgr pub;
    ErrorManager* err;
    int maxScans;
};

void onProgress(j_common_ptr cinfo) {
    auto* guard = reinterpret_cast<ScanGuard*>(cinfo->progress);
    auto* dinfo = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (dinfo->input_scan_number <= guard->maxScans) return;
    std::snprintf(guard->err->message, sizeof guard->err->message,
                  "JPEG picture has more than %d scans", guard->maxScans);
    std::longjmp(guard->err->jump, 1);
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
    err.pub.emit_message = onEmitMessage;
    err.message[0] = '\0';
    err.warning[0] = '\0';
}

[[noreturn]] void throwDecoderError(const ErrorManager& err) {
    // Without a backing store this is how libjpeg says the memory limit was reached.
    if (err.pub.msg_code == JERR_NO_BACKING_STORE)
        throw KioskError(QStringLiteral("JPEG picture needs more decoding memory than the %1 MB "
                                        "allowed")
                             .arg(err.memoryLimit >> 20));
    throw KioskError(QString::fromLatin1(err.message));
}

// --- Decoding

bool createDecompressor(jpeg_decompress_struct* cinfo, ErrorManager* err, long maxMemory) {
    cinfo->err = &err->pub;
    if (setjmp(err->jump)) return false;
    jpeg_create_decompress(cinfo);
    // With no backing store, a decode that needs more working memory than this fails
    // ("Backing store not supported") before allocating it.
    cinfo->mem->max_memory_to_use = maxMemory;
    return true;
}

// Reads the header and fixes the output format; nothing large is allocated yet.
bool readHeader(jpeg_decompress_struct* cinfo, ErrorManager* err, const unsigned char* data,
                unsigned long size, unsigned int scaleDenominator) {
    if (setjmp(err->jump)) return false;
    jpeg_mem_src(cinfo, data, size);
    jpeg_save_markers(cinfo, JPEG_APP0 + 1, 0xFFFF);  // EXIF
    jpeg_read_header(cinfo, TRUE);
    if (cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK)
        cinfo->out_color_space = JCS_CMYK;
    else
        cinfo->out_color_space = JCS_EXT_BGR;
    cinfo->scale_num = 1;
    cinfo->scale_denom = scaleDenominator;
    jpeg_calc_output_dimensions(cinfo);
    return true;
}

uint32_t exifNumber(const JOCTET* p, bool bigEndian, int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v |= uint32_t(p[bigEndian ? i : bytes - 1 - i]) << (8 * (bytes - 1 - i));
    return v;
}

// Tag 0x0112 of the first picture directory of an APP1 "Exif" block; 1 when absent or out of
// place. Every offset is checked against the block's length.
int exifOrientation(const jpeg_decompress_struct& cinfo) {
    for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next) {
        if (m->marker != JPEG_APP0 + 1 || m->data_length < 14 ||
            std::memcmp(m->data, "Exif\0\0", 6) != 0)
            continue;
        const JOCTET* tiff = m->data + 6;
        const uint32_t length = m->data_length - 6;
        bool big;
        if (tiff[0] == 'M' && tiff[1] == 'M')
            big = true;
        else if (tiff[0] == 'I' && tiff[1] == 'I')
            big = false;
        else
            continue;
        const uint32_t directory = exifNumber(tiff + 4, big, 4);
        if (directory > length - 2) continue;
        const uint32_t entries = exifNumber(tiff + directory, big, 2);
        for (uint32_t i = 0; i < entries; ++i) {
            const uint64_t at = uint64_t(directory) + 2 + 12 * uint64_t(i);
            if (at + 12 > length) break;
            const JOCTET* entry = tiff + at;
            if (exifNumber(entry, big, 2) != 0x0112) continue;
            // Type SHORT, one value, stored in the first two bytes of the value field.
            if (exifNumber(entry + 2, big, 2) != 3 || exifNumber(entry + 4, big, 4) != 1) return 1;
            const uint32_t value = exifNumber(entry + 8, big, 2);
            return value >= 1 && value <= 8 ? int(value) : 1;
        }
    }
    return 1;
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

bool writeImage(jpeg_compress_struct* cinfo, ErrorManager* err, const QImage* image,
                const JpegEncoding* encoding) {
    if (setjmp(err->jump)) return false;
    cinfo->image_width = JDIMENSION(image->width());
    cinfo->image_height = JDIMENSION(image->height());
    cinfo->input_components = 3;
    cinfo->in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(cinfo);
    jpeg_set_quality(cinfo, std::clamp(encoding->quality, 1, 100), TRUE);
    if (encoding->fullColourResolution) {
        for (int c = 0; c < cinfo->num_components; ++c) {
            cinfo->comp_info[c].h_samp_factor = 1;
            cinfo->comp_info[c].v_samp_factor = 1;
        }
    }
    if (encoding->dotsPerInch > 0) {
        cinfo->density_unit = 1;  // dots per inch
        cinfo->X_density = UINT16(std::min(encoding->dotsPerInch, 0xFFFF));
        cinfo->Y_density = cinfo->X_density;
    }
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

// A decompressor with its header read and checked against the limits. Holds libjpeg's
// state, so it is neither copied nor moved; destroyed on every path.
struct Decoder {
    ErrorManager err;
    ScanGuard scans{};
    jpeg_decompress_struct cinfo{};

    Decoder(const QByteArray& data, const JpegLimits& limits) {
        installErrorManager(err);
        err.refuseTruncated = !limits.acceptTruncated;
        const unsigned int denominator = limits.scaleDenominator == 2   ? 2
                                         : limits.scaleDenominator == 4 ? 4
                                         : limits.scaleDenominator == 8 ? 8
                                                                        : 1;
        const long memory = long(std::clamp<int64_t>(limits.maxDecoderMemory, 1, LONG_MAX));
        err.memoryLimit = memory;
        // jpeg_destroy_decompress is safe on a decompressor whose creation failed half-way.
        if (!createDecompressor(&cinfo, &err, memory)) fail();
        scans.pub.progress_monitor = onProgress;
        scans.err = &err;
        scans.maxScans = limits.maxScans;
        cinfo.progress = &scans.pub;
        if (!readHeader(&cinfo, &err, reinterpret_cast<const unsigned char*>(data.constData()),
                        static_cast<unsigned long>(data.size()), denominator))
            fail();
        const int64_t width = cinfo.image_width, height = cinfo.image_height;
        if (width * height > limits.maxPixels)
            fail(QStringLiteral("JPEG picture too large: %1 x %2 pixels, more than the %3 allowed")
                     .arg(width)
                     .arg(height)
                     .arg(limits.maxPixels));
    }
    ~Decoder() { jpeg_destroy_decompress(&cinfo); }
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    [[noreturn]] void fail() {
        jpeg_destroy_decompress(&cinfo);
        throwDecoderError(err);
    }
    [[noreturn]] void fail(const QString& text) {
        jpeg_destroy_decompress(&cinfo);
        throw KioskError(text);
    }
};

}  // namespace

JpegInfo readJpegInfo(const QByteArray& data, const JpegLimits& limits) {
    Decoder decoder(data, limits);
    JpegInfo info;
    info.width = int(decoder.cinfo.image_width);
    info.height = int(decoder.cinfo.image_height);
    info.progressive = decoder.cinfo.progressive_mode != 0;
    info.orientation = exifOrientation(decoder.cinfo);
    return info;
}

QImage decodeJpeg(const QByteArray& data) {
    return decodeJpeg(data, JpegLimits(), nullptr);
}

QImage decodeJpeg(const QByteArray& data, QString* warning) {
    return decodeJpeg(data, JpegLimits(), warning);
}

namespace {

// Decodes the picture whose header `decoder` has read into `target`. A `target` that is
// already a Format_BGR888 picture of that size and shares its pixels with no other QImage is
// written over; otherwise it is replaced, from the pool of released pictures when `pooled`.
void decodeRows(Decoder& decoder, QImage& target, bool pooled, QString* warning) {
    jpeg_decompress_struct& cinfo = decoder.cinfo;
    ErrorManager& err = decoder.err;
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
        target = pooled ? newPicture(int(width), int(height), QImage::Format_BGR888)
                        : QImage(int(width), int(height), QImage::Format_BGR888);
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

}  // namespace

QImage decodeJpeg(const QByteArray& data, const JpegLimits& limits, QString* warning) {
    Decoder decoder(data, limits);
    QImage image;
    decodeRows(decoder, image, false, warning);
    return image;
}

void decodeJpegInto(const QByteArray& data, QImage& target, QString* warning) {
    // The same limits as decodeJpeg: pixels from the header, libjpeg's memory, scans, truncation.
    Decoder decoder(data, JpegLimits());
    decodeRows(decoder, target, true, warning);
}

QByteArray encodeJpeg(const QImage& image, int quality) {
    JpegEncoding encoding;
    encoding.quality = quality;
    return encodeJpeg(image, encoding);
}

QByteArray encodeJpeg(const QImage& image, const JpegEncoding& encoding) {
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
    if (!writeImage(&cinfo, &err, &bgr, &encoding)) throwDecoderError(err);
    return out;
}

QImage applyExifOrientation(const QImage& picture, int orientation) {
    switch (orientation) {
        case 2: return picture.mirrored(true, false);
        case 3: return picture.mirrored(true, true);
        case 4: return picture.mirrored(false, true);
        case 5: return picture.transformed(QTransform().rotate(90)).mirrored(true, false);
        case 6: return picture.transformed(QTransform().rotate(90));
        case 7: return picture.transformed(QTransform().rotate(270)).mirrored(true, false);
        case 8: return picture.transformed(QTransform().rotate(270));
        default: return picture;
    }
}
