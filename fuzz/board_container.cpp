// Board containers (board1/ to board3/): the structure, both pictures, and the result picture
// built from them with the layout the file carries, as the compose command does.
#include <QImage>

#include "fuzzsupport.h"
#include "platform/errors.h"
#include "prediction/compose.h"
#include "prediction/container.h"

namespace {
// A board this large composes slowly and tells the fuzzer nothing new.
constexpr int64_t kComposePixels = 2'000'000;

QImage filled(int width, int height, Qt::GlobalColor colour) {
    QImage picture(width, height, QImage::Format_BGR888);
    picture.fill(colour);
    return picture;
}

void compose(const BoardContents& contents, uint8_t choice) {
    if (int64_t(contents.board.width()) * contents.board.height() > kComposePixels ||
        int64_t(contents.mask.width()) * contents.mask.height() > kComposePixels)
        return;
    CompositionInput input;
    input.board = contents.board;
    input.mask = contents.mask;
    input.layout = contents.layout;
    input.face1 = filled(90, 120, Qt::red);
    input.face2 = filled(90, 120, Qt::green);
    input.baby = filled(60, 80, Qt::blue);
    input.twoFaces = choice & 1;
    input.twins = choice & 2;
    input.word1 = QStringLiteral("宝宝");
    input.word2 = QStringLiteral("前途\t无量");
    try {
        const QImage result = composeResultPicture(input, 568, 399);
        FUZZ_CHECK(result.format() == QImage::Format_BGR888);
        FUZZ_CHECK(result.width() <= 568 && result.height() <= 399);
    } catch (const KioskError&) {
        // A placement below the fitted board is refused: the command reports it.
    }
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ensureGuiApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray file = inputBytes(data, size);
    const ContainerResult<BoardParts> parts = splitBoardContainer(file);
    if (parts.ok()) {
        const BoardParts& p = *parts.value;
        FUZZ_CHECK(p.boardJpeg.size() == p.boardLength);
        FUZZ_CHECK(p.maskJpeg.size() == p.maskLength);
        FUZZ_CHECK(p.boardStream.size() == file.size() - (kSplitTailOffset - kSplitHeadBytes));
        FUZZ_CHECK(p.trailingBytes >= 0);
        FUZZ_CHECK(int64_t(p.boardLength) + 204 + p.maskLength + p.trailingBytes == file.size());
    } else {
        FUZZ_CHECK(!parts.error.isEmpty());
    }

    try {
        const ContainerResult<BoardContents> read = parseBoardContainer(file);
        FUZZ_CHECK(read.ok() == parts.ok());
        if (!read.ok()) return 0;
        FUZZ_CHECK(read.value->board.format() == QImage::Format_BGR888);
        FUZZ_CHECK(read.value->mask.format() == QImage::Format_BGR888);
        // Byte 42 is never read by the kiosk: the fuzzer uses it to choose the run.
        compose(*read.value, uint8_t(file[42]));
    } catch (const KioskError&) {
        // A picture that does not decode: the decoder's message reaches the error box.
    }
    return 0;
}
