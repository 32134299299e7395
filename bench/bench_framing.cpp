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

// The same rectangle in a scaled screen's pixels, as the form scales it.
Rect scaledRect(const Rect& r, double scale) {
    return Rect{qRound(r.Left * scale), qRound(r.Top * scale), qRound(r.Right * scale),
                qRound(r.Bottom * scale)};
}

// Accepted steps of one drag mode, as the form does them: the step, the framing picture
// rebuilt (snapshot stretch, outline, tint) and drawn on the form's surface. On a scaled
// screen (scale above 1) the form also renders the sharp framing picture at the screen's
// pixels and gives it to the surface as its sharp layer. The frame moves back and forth by a
// pixel so every iteration is a real step.
void runDragSteps(benchmark::State& state, uint8_t mode, double scale = 1.0) {
    const QImage snapshot = drawDemoFrame(0.5).convertToFormat(QImage::Format_BGR888);
    const QImage outline = reduceHeadOutline(drawHeadOutline()).picture;
    FormSurface surface;
    surface.resize(QSize(1024, 768), Qt::gray);
    FramingRenderer renderer, sharpRenderer;
    QImage framing, sharp;
    Rect crop = startingCropRect(kWork);
    const auto render = [&] {
        renderer.render(framing, snapshot, outline, kWork, crop, 255);
        if (scale > 1.0)
            sharpRenderer.render(sharp, snapshot, outline, scaledRect(kWork, scale),
                                 scaledRect(crop, scale), 255);
        surface.draw(QPoint(kWork.Left, kWork.Top), renderer.screenPicture(),
                     scale > 1.0 ? sharpRenderer.screenPicture() : QImage());
    };
    render();
    int dx = 1;
    for (auto _ : state) {
        crop = *dragStep(mode, crop, kWork, dx, 0, 4.0 / 3.0);
        dx = -dx;
        render();
        benchmark::DoNotOptimize(surface.image().constBits());
    }
    if (scale > 1.0 && surface.sharpLayers().size() != 1)
        state.SkipWithError("the sharp framing picture was not kept as the surface's layer");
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

// A 1920 x 1080 screen shows the scene at 1.40625: each step renders the framing picture
// again at the screen's 692 x 519 pixels too.
void BM_ScaledDragStep(benchmark::State& state) {
    runDragSteps(state, DragMove, 1080.0 / 768.0);
}
BENCHMARK(BM_ScaledDragStep)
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

// The scaled floor: copying the framing picture at the scene's size and at the screen's
// 692 x 519, the two pictures a scaled step gives.
void BM_FramingCopyAt1920(benchmark::State& state) {
    QImage from(492, 369, QImage::Format_BGR888), sharpFrom(692, 519, QImage::Format_BGR888);
    from.fill(Qt::darkCyan);
    sharpFrom.fill(Qt::darkCyan);
    QImage to(from.size(), from.format()), sharpTo(sharpFrom.size(), sharpFrom.format());
    for (auto _ : state) {
        std::memcpy(to.bits(), from.constBits(), static_cast<size_t>(from.sizeInBytes()));
        std::memcpy(sharpTo.bits(), sharpFrom.constBits(),
                    static_cast<size_t>(sharpFrom.sizeInBytes()));
        benchmark::DoNotOptimize(to.constBits());
        benchmark::DoNotOptimize(sharpTo.constBits());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FramingCopyAt1920)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
