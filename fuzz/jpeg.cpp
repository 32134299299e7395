// JPEG decoding: partner photos (photo1/, photo2/) and the pictures inside containers.
#include <QImage>

#include "fuzzsupport.h"
#include "platform/errors.h"
#include "platform/jpeg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        QString warning;
        const QImage picture = decodeJpeg(inputBytes(data, size), &warning);
        FUZZ_CHECK(!picture.isNull() && picture.format() == QImage::Format_BGR888);
        FUZZ_CHECK(int64_t(picture.width()) * picture.height() * 3 <= kMaxJpegPixelBytes);
    } catch (const KioskError& error) {
        FUZZ_CHECK(!error.text().isEmpty());
    }
    return 0;
}
