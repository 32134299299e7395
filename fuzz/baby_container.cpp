// Baby containers (data1/ to data4/): the structure and the picture, then the stretch into a
// baby place that composition does with whatever size the picture has.
#include <QImage>

#include "fuzzsupport.h"
#include "platform/errors.h"
#include "prediction/compose.h"
#include "prediction/container.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray file = inputBytes(data, size);
    const ContainerResult<BabyParts> parts = splitBabyContainer(file);
    FUZZ_CHECK(parts.ok() == (file.size() >= kSplitTailOffset));
    if (parts.ok())
        FUZZ_CHECK(parts.value->babyJpeg.size() ==
                   file.size() - (kSplitTailOffset - kSplitHeadBytes));
    try {
        const ContainerResult<BabyContents> read = parseBabyContainer(file);
        FUZZ_CHECK(read.ok() == parts.ok());
        if (!read.ok()) return 0;
        const QImage& baby = read.value->baby;
        FUZZ_CHECK(!baby.isNull() && baby.format() == QImage::Format_BGR888);
        QImage board(120, 160, QImage::Format_BGR888);
        board.fill(Qt::white);
        QImage mask(120, 160, QImage::Format_BGR888);
        mask.fill(QColor(128, 200, 60));
        BlendIntoBoard(board, baby, Rect{10, 20, 110, 150}, mask);
        FUZZ_CHECK(board.size() == QSize(120, 160));
    } catch (const KioskError&) {
        // A picture that does not decode: the decoder's message reaches the error box.
    }
    return 0;
}
