// JPEG pictures through the kiosk's readers: the decoder with the template limits (pixel cap
// from the header, libjpeg's memory limit, scan limit, truncation refused), and partner
// photos read from a file (larger header cap, decoded at a fraction of the size, scaled,
// turned by their EXIF orientation).
#include <QImage>

#include "capture/partnerphotofile.h"
#include "fuzzsupport.h"
#include "platform/errors.h"
#include "platform/jpeg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = inputBytes(data, size);
    try {
        const QImage picture = decodeJpeg(bytes);
        FUZZ_CHECK(!picture.isNull() && picture.format() == QImage::Format_BGR888);
        FUZZ_CHECK(int64_t(picture.width()) * picture.height() <= kMaxJpegPixels);
        const JpegInfo info = readJpegInfo(bytes);
        FUZZ_CHECK(info.width == picture.width() && info.height == picture.height());
        FUZZ_CHECK(info.orientation >= 1 && info.orientation <= 8);
    } catch (const KioskError& error) {
        FUZZ_CHECK(!error.text().isEmpty());
    }

    const QString photo = scratchPath(QStringLiteral("partner.jpg"));
    writeScratch(photo, bytes);
    try {
        const QImage face = readPartnerPhoto(photo);
        FUZZ_CHECK(!face.isNull() && face.format() == QImage::Format_BGR888);
        FUZZ_CHECK(int64_t(face.width()) * face.height() <= kPartnerPhotoKeptPixels);
    } catch (const KioskError& error) {
        FUZZ_CHECK(
            error.detail().startsWith(QStringLiteral("Cannot read ") + photo + QLatin1Char(':')));
    }
    return 0;
}
