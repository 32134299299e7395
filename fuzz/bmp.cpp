// Bitmaps from outside, through the kiosk's one bitmap reader: from memory, and from a file
// as the background, the buttons, the snapshot, partner photos and the archive's slot
// pictures are read (size limit, truncation, pixel cap, the file named in every refusal).
#include <QImage>

#include "capture/partnerphotofile.h"
#include "fuzzsupport.h"
#include "platform/bitmap.h"
#include "platform/errors.h"
#include "printing/archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = inputBytes(data, size);
    QString reason;
    const QImage decoded = decodeBitmap(bytes, &reason);
    if (decoded.isNull()) {
        FUZZ_CHECK(!reason.isEmpty());
    } else {
        FUZZ_CHECK(decoded.format() == QImage::Format_BGR888);
        FUZZ_CHECK(int64_t(decoded.width()) * decoded.height() <= kMaxPicturePixels);
    }

    const QString path = scratchPath(QStringLiteral("camera1_0.bmp"));
    writeScratch(path, bytes);
    try {
        const QImage slot = archive::loadBitmap(path);
        FUZZ_CHECK(slot == decoded);
    } catch (const KioskError& error) {
        FUZZ_CHECK(decoded.isNull());
        FUZZ_CHECK(
            error.detail().startsWith(QStringLiteral("Cannot read ") + path + QLatin1Char(':')));
    }

    const QString photo = scratchPath(QStringLiteral("partner.bmp"));
    writeScratch(photo, bytes);
    try {
        const QImage face = readPartnerPhoto(photo);
        FUZZ_CHECK(!decoded.isNull() && face.format() == QImage::Format_BGR888);
        FUZZ_CHECK(int64_t(face.width()) * face.height() <= kPartnerPhotoKeptPixels);
    } catch (const KioskError& error) {
        FUZZ_CHECK(decoded.isNull());
        FUZZ_CHECK(
            error.detail().startsWith(QStringLiteral("Cannot read ") + photo + QLatin1Char(':')));
    }
    return 0;
}
