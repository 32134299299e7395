// Reading a board container (file, structure checks, both pictures decoded) against the
// decoding it cannot avoid: the same two JPEG pictures decoded with libjpeg-turbo directly,
// into a buffer that is reused. Wall-clock time: the container's pictures are decoded on
// two threads, which the CPU time of the benchmark's own thread would not show.
#include <cstdio>
#include <vector>

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include "bench/benchpictures.h"
#include "platform/jpeg.h"
#include "prediction/container.h"

namespace {

// Black with white ovals at the places, like a template's mask.
QImage maskLike(int width, int height) {
    QImage mask(width, height, QImage::Format_BGR888);
    for (int y = 0; y < height; ++y) {
        uchar* row = mask.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const double u = (x - width * 0.3) / (width * 0.15);
            const double v = (y - height * 0.4) / (height * 0.25);
            const uchar value = u * u + v * v < 1.0 ? 255 : 0;
            row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = value;
        }
    }
    return mask;
}

struct BoardFixture {
    QTemporaryDir dir;
    QString path;
    QByteArray boardJpeg, maskJpeg;

    BoardFixture() {
        boardJpeg = encodeJpeg(photoLikePicture(1600, 1200, 1), 90);
        maskJpeg = encodeJpeg(maskLike(1600, 1200), 90);
        BoardLayout layout;
        layout.Face1Place = {170, 240, 450, 600};
        layout.BabyPlace = {860, 250, 580, 580};
        layout.Word1Pos = {130, 950};
        layout.Word1Size = 54;
        path = dir.filePath(QStringLiteral("01.dat"));
        QFile file(path);
        const QByteArray container = packBoardContainer(layout, boardJpeg, maskJpeg);
        if (!file.open(QIODevice::WriteOnly) || file.write(container) != container.size())
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    }
};

BoardFixture& boardFixture() {
    static BoardFixture f;
    return f;
}

// What the kiosk does for every compose and board change: the whole file read, the
// structure checked, board and mask decoded into 24-bit pictures.
void BM_ReadBoardContainer(benchmark::State& state) {
    BoardFixture& f = boardFixture();
    for (auto _ : state) {
        QFile file(f.path);
        if (!file.open(QIODevice::ReadOnly)) {
            state.SkipWithError("cannot open the container");
            break;
        }
        const ContainerResult<BoardContents> read = parseBoardContainer(file.readAll());
        if (!read.ok()) {
            state.SkipWithError("the container does not read");
            break;
        }
        benchmark::DoNotOptimize(read.value->board.constBits());
        benchmark::DoNotOptimize(read.value->mask.constBits());
    }
}
BENCHMARK(BM_ReadBoardContainer)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor: the same two pictures, already in memory, decoded with nothing around them.
void BM_DecodeBoardJpeg(benchmark::State& state) {
    BoardFixture& f = boardFixture();
    std::vector<unsigned char> board, mask;
    for (auto _ : state) {
        decodePlain(f.boardJpeg, board);
        decodePlain(f.maskJpeg, mask);
        benchmark::DoNotOptimize(board.data());
        benchmark::DoNotOptimize(mask.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DecodeBoardJpeg)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
