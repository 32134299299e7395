// Framing speed: every accepted drag step rebuilds the framing picture and shows it.
#include <cstring>

#include <benchmark/benchmark.h>

#include <QImage>

#include "bench/benchpictures.h"
#include "capture/democamera.h"
#include "capture/framinggeometry.h"
#include "capture/framingrenderer.h"
#include "capture/headoutline.h"
#include "platform/surface.h"

namespace {

// Accepted steps of one drag mode, as the form does them: the step, the framing picture
// rebuilt (snapshot stretch, outline, tint) and drawn on the form's surface. The frame moves
// back and forth by a pixel so every iteration is a real step.
void runDragSteps(benchmark::State& state, uint8_t mode) {
    const QImage snapshot = drawDemoFrame(0.5).convertToFormat(QImage::Format_BGR888);
    const QImage outline = reduceHeadOutline(drawHeadOutline()).picture;
    FormSurface surface;
    surface.resize(QSize(1024, 768), Qt::gray);
    FramingRenderer renderer;
    QImage framing;
    Rect crop = startingCropRect(kWork);
    renderer.render(framing, snapshot, outline, kWork, crop, 255);
    int dx = 1;
    for (auto _ : state) {
        crop = *dragStep(mode, crop, kWork, dx, 0, 4.0 / 3.0);
        dx = -dx;
        renderer.render(framing, snapshot, outline, kWork, crop, 255);
        surface.draw(QPoint(kWork.Left, kWork.Top), renderer.screenPicture());
        benchmark::DoNotOptimize(surface.image().constBits());
    }
}

// One accepted move of the starting frame.
void BM_DragStep(benchmark::State& state) {
    runDragSteps(state, DragMove);
}
BENCHMARK(BM_DragStep)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// A corner step changes the frame's size, so the outline's line runs are made again.
void BM_CornerDragStep(benchmark::State& state) {
    runDragSteps(state, DragBottomRight);
}
BENCHMARK(BM_CornerDragStep)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The floor: copying the 492 x 369 x 3 bytes of the framing picture once.
void BM_FramingCopy(benchmark::State& state) {
    QImage from(492, 369, QImage::Format_BGR888);
    from.fill(Qt::darkCyan);
    QImage to(492, 369, QImage::Format_BGR888);
    for (auto _ : state) {
        std::memcpy(to.bits(), from.constBits(), static_cast<size_t>(from.sizeInBytes()));
        benchmark::DoNotOptimize(to.constBits());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FramingCopy)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
