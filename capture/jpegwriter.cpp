/*
 * Compresses a picture to JPEG bytes in memory through libjpeg. The settings go in after the
 * defaults, which would overwrite them, and before compression starts. A libjpeg error jumps back
 * into the encoder, which releases libjpeg's state and throws the message as a KioskError.
 */
#include "capture/jpegwriter.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <QImage>

#include <jpeglib.h>

#include "platform/errors.h"

namespace {
struct ErrorManager {
    // Must stay first: the error handler casts libjpeg's pointer to this member back to the whole
    // struct.
    jpeg_error_mgr base;
    std::jmp_buf escape;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void escapeOnError(j_common_ptr info) {
    auto* errors = reinterpret_cast<ErrorManager*>(info->err);
    (*info->err->format_message)(info, errors->message);
    // libjpeg's own error_exit would end the process, and a replacement must not return.
    std::longjmp(errors->escape, 1);
}
}  // namespace

QByteArray encodeBaselineJpeg(const QImage& picture, int quality, int dotsPerInch) {
    const QImage rows = picture.convertToFormat(QImage::Format_BGR888);
    jpeg_compress_struct info{};
    ErrorManager errors{};
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = escapeOnError;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;  // NOLINT(runtime/int): libjpeg's type

    // Nothing with a destructor lives between setjmp and the last longjmp.
    if (setjmp(errors.escape)) {
        jpeg_destroy_compress(&info);
        std::free(buffer);
        throw KioskError(QString::fromLocal8Bit(errors.message));
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(rows.width());
    info.image_height = static_cast<JDIMENSION>(rows.height());
    info.input_components = 3;
    info.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    // The defaults sample luma 2 x 2, which halves the chroma each way; 1 x 1 throughout keeps it
    // whole.
    for (int c = 0; c < info.num_components; ++c) {
        info.comp_info[c].h_samp_factor = 1;
        info.comp_info[c].v_samp_factor = 1;
    }
    info.density_unit = 1;  // dots per inch
    info.X_density = static_cast<UINT16>(dotsPerInch);
    info.Y_density = static_cast<UINT16>(dotsPerInch);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        // QImage pads rows to a multiple of 4 bytes, so each is looked up: 933 pixels fill 2799
        // bytes of 2800.
        JSAMPROW row =
            const_cast<JSAMPROW>(rows.constScanLine(static_cast<int>(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    QByteArray bytes(reinterpret_cast<const char*>(buffer), static_cast<qsizetype>(size));
    std::free(buffer);
    return bytes;
}
