// Bitmaps from outside: partner photos (photo1/*.bmp, read through QImage::loadFromData as
// the partner photo command reads them) and the archive's slot pictures (back/*.bmp, read
// from a file by archive::loadBitmap).
#include <QImage>

#include "fuzzsupport.h"
#include "platform/errors.h"
#include "printing/archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = inputBytes(data, size);
    QImage picture;
    if (picture.loadFromData(bytes, "BMP")) {
        const QImage bgr = picture.convertToFormat(QImage::Format_BGR888);
        FUZZ_CHECK(bgr.size() == picture.size());
    }

    const QString path = scratchPath(QStringLiteral("camera1_0.bmp"));
    writeScratch(path, bytes);
    try {
        const QImage slot = archive::loadBitmap(path);
        FUZZ_CHECK(!slot.isNull() && slot.format() == QImage::Format_BGR888);
    } catch (const KioskError& error) {
        FUZZ_CHECK(error.text().contains(path));
    }
    return 0;
}
