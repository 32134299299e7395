// The result picture from the template files on disk, against decoding alone: the build
// after decoding should stay small beside the decoding it cannot avoid, and the pictures,
// decoded side by side, should beat decoding them one after another.
#include <vector>

#include <benchmark/benchmark.h>

#include <QFile>
#include <QPainter>
#include <QTemporaryDir>

#include "bench/benchpictures.h"
#include "platform/errors.h"
#include "platform/jpeg.h"
#include "prediction/compose.h"
#include "prediction/container.h"
#include "prediction/decodepool.h"

namespace {

// A mask like a template's: black, with white feathered ovals at the places.
QImage demoMask(int width, int height, const BoardLayout& layout) {
    QImage mask(width, height, QImage::Format_BGR888);
    mask.fill(Qt::black);
    QPainter painter(&mask);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    for (const Placement& p :
         {layout.Face1Place, layout.Face2Place, layout.BabyPlace, layout.TwinPlace})
        painter.drawEllipse(p.Left, p.Top, p.Width, p.Height);
    return mask;
}

BoardLayout demoLayout() {
    BoardLayout layout;
    layout.Face1Place = {150, 200, 300, 400};
    layout.Face2Place = {1150, 200, 300, 400};
    layout.BabyPlace = {600, 350, 400, 450};
    layout.TwinPlace = {600, 850, 200, 200};
    layout.Word1Pos = {300, 950};
    layout.Word1Size = 40;
    layout.Word2Pos = {300, 1050};
    layout.Word2Size = 36;
    return layout;
}

struct Fixture {
    QTemporaryDir dir;
    QString boardPath, babyPath;
    QByteArray boardJpeg, maskJpeg, babyJpeg;
    QImage face1, face2;

    Fixture() {
        const BoardLayout layout = demoLayout();
        boardJpeg = encodeJpeg(photoLikePicture(1600, 1200, 1), 90);
        maskJpeg = encodeJpeg(demoMask(1600, 1200, layout), 90);
        babyJpeg = encodeJpeg(photoLikePicture(800, 800, 2), 90);
        boardPath = dir.filePath(QStringLiteral("board.dat"));
        babyPath = dir.filePath(QStringLiteral("baby.dat"));
        write(boardPath, packBoardContainer(layout, boardJpeg, maskJpeg));
        write(babyPath, packBabyContainer(babyJpeg));
        face1 = photoLikePicture(90, 120, 3).convertToFormat(QImage::Format_RGB32);
        face2 = photoLikePicture(90, 120, 4).convertToFormat(QImage::Format_RGB32);
    }
    static void write(const QString& path, const QByteArray& bytes) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            throw KioskError(QStringLiteral("cannot write ") + path);
    }
    static QByteArray read(const QString& path) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw KioskError(QStringLiteral("cannot read ") + path);
        return file.readAll();
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

CompositionInput composeInput(const BoardContents& board, const BabyContents& baby) {
    Fixture& f = fixture();
    CompositionInput input;
    input.board = board.board;
    input.mask = board.mask;
    input.layout = board.layout;
    input.baby = baby.baby;
    input.face1 = f.face1;
    input.face2 = f.face2;
    input.twoFaces = true;
    input.twins = true;
    input.word1 = QStringLiteral("祝你们的宝宝健康快乐成长");
    return input;
}

// A compose as the kiosk makes it: both files read, the three pictures decoded side by side,
// the result built into a box.
void composeFromFiles(benchmark::State& state, int boxWidth, int boxHeight) {
    Fixture& f = fixture();
    for (auto _ : state) {
        ContainerResult<PendingBoard> board = startParseBoardContainer(Fixture::read(f.boardPath));
        ContainerResult<PendingBaby> baby = startParseBabyContainer(Fixture::read(f.babyPath));
        baby.value->baby.decodeHereIfQueued();
        const BoardContents boardPictures = board.value->take();
        const BabyContents babyPicture = baby.value->take();
        QImage result =
            composeResultPicture(composeInput(boardPictures, babyPicture), boxWidth, boxHeight);
        benchmark::DoNotOptimize(result.constBits());
    }
}

void BM_Compose(benchmark::State& state) {
    composeFromFiles(state, 568, 399);
}
BENCHMARK(BM_Compose)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same compose at print size: A4 at 600 dpi, the 1600 x 1200 board built at 6600 x 4950.
void BM_ComposeA4At600(benchmark::State& state) {
    composeFromFiles(state, 6600, 4950);
}
BENCHMARK(BM_ComposeA4At600)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor of a compose: the three pictures of BM_Compose decoded one after another with
// plain libjpeg-turbo into buffers that are reused.
void BM_DecodeWarm(benchmark::State& state) {
    Fixture& f = fixture();
    std::vector<unsigned char> board, mask, baby;
    for (auto _ : state) {
        decodePlain(f.boardJpeg, board);
        decodePlain(f.maskJpeg, mask);
        decodePlain(f.babyJpeg, baby);
        benchmark::DoNotOptimize(board.data());
        benchmark::DoNotOptimize(mask.data());
        benchmark::DoNotOptimize(baby.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DecodeWarm)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DecodeOnly(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        QImage board = decodeJpeg(f.boardJpeg);
        QImage mask = decodeJpeg(f.maskJpeg);
        QImage baby = decodeJpeg(f.babyJpeg);
        benchmark::DoNotOptimize(board.constBits());
        benchmark::DoNotOptimize(mask.constBits());
        benchmark::DoNotOptimize(baby.constBits());
    }
}
BENCHMARK(BM_DecodeOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

// The build alone, from decoded pictures: what the composition adds to the decoding.
void buildOnly(benchmark::State& state, int boxWidth, int boxHeight) {
    Fixture& f = fixture();
    CompositionInput input;
    input.board = decodeJpeg(f.boardJpeg);
    input.mask = decodeJpeg(f.maskJpeg);
    input.baby = decodeJpeg(f.babyJpeg);
    input.layout = demoLayout();
    input.face1 = f.face1;
    input.face2 = f.face2;
    input.twoFaces = true;
    input.twins = true;
    input.word1 = QStringLiteral("祝你们的宝宝健康快乐成长");
    for (auto _ : state) {
        QImage result = composeResultPicture(input, boxWidth, boxHeight);
        benchmark::DoNotOptimize(result.constBits());
    }
}

void BM_BuildOnly(benchmark::State& state) {
    buildOnly(state, 568, 399);
}
BENCHMARK(BM_BuildOnly)->Unit(benchmark::kMillisecond);
// What a result costs on a 1920 x 1080 screen besides: the same build at the result area's
// scaled size (568 x 399 at 1.40625), drawn sharp instead of the screen picture enlarged.
void BM_BuildOnlyAt1920(benchmark::State& state) {
    buildOnly(state, 799, 561);
}
BENCHMARK(BM_BuildOnlyAt1920)->Unit(benchmark::kMillisecond);

}  // namespace
