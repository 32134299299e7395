// Counting a print and writing out.dat back, as the after-print step does, against the plain
// write of the same number of bytes the file must take anyway.
#include <benchmark/benchmark.h>

#include <QDate>
#include <QSaveFile>
#include <QTemporaryDir>

#include "printing/stats.h"

namespace {

// The form's CountPrint and SaveStats are these two calls on StatsImage and out.dat.
void BM_CountAndSave(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.dat"));
    QByteArray image = stats::newImage();
    const QDate today(2025, 3, 12);
    int paper = 1;
    for (auto _ : state) {
        stats::countPrint(image, paper, today);
        stats::writeStatsFile(path, image);
        paper = paper % 3 + 1;
    }
    state.SetBytesProcessed(state.iterations() * stats::FileSize);
}
BENCHMARK(BM_CountAndSave)->Unit(benchmark::kMillisecond);

// The floor: 346613 bytes replaced through QSaveFile, nothing else.
void BM_WriteStatsFloor(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.dat"));
    const QByteArray bytes(stats::FileSize, '\0');
    for (auto _ : state) {
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() ||
            !file.commit()) {
            state.SkipWithError("cannot write the file");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * stats::FileSize);
}
BENCHMARK(BM_WriteStatsFloor)->Unit(benchmark::kMillisecond);

}  // namespace
