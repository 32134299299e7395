// The result picture from the template files on disk, against decoding alone: the build
// after decoding should stay small beside the decoding it cannot avoid.
#include <benchmark/benchmark.h>

#include <QFile>
#include <QPainter>
#include <QTemporaryDir>

#include "platform/errors.h"
#include "bench/benchpictures.h"
#include "platform/jpeg.h"
#include "prediction/compose.h"
#include "prediction/container.h"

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

void BM_Compose(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        ContainerResult<BoardContents> board = readBoardContainer(Fixture::read(f.boardPath));
        ContainerResult<BabyContents> baby = readBabyContainer(Fixture::read(f.babyPath));
        CompositionInput input;
        input.board = board.value->board;
        input.mask = board.value->mask;
        input.layout = board.value->layout;
        input.baby = baby.value->baby;
        input.face1 = f.face1;
        input.face2 = f.face2;
        input.twoFaces = true;
        input.twins = true;
        input.word1 = QStringLiteral("祝你们的宝宝健康快乐成长");
        QImage result = buildResultPicture(input, 568, 399);
        benchmark::DoNotOptimize(result.constBits());
    }
}
BENCHMARK(BM_Compose)->Unit(benchmark::kMillisecond);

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
BENCHMARK(BM_DecodeOnly)->Unit(benchmark::kMillisecond);

// The build alone, from decoded pictures: what the composition adds to the decoding.
void BM_BuildOnly(benchmark::State& state) {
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
        QImage result = buildResultPicture(input, 568, 399);
        benchmark::DoNotOptimize(result.constBits());
    }
}
BENCHMARK(BM_BuildOnly)->Unit(benchmark::kMillisecond);

}  // namespace
