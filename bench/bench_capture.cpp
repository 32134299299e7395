// Camera speed on webcam-sized frames: a whole 1920x1080 frame converted, against Qt's own
// conversion, and a snapshot from the Enter key to the framing picture. (The live preview with
// a camera is measured in bench_camera.cpp.)
#include <cstring>

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QVideoFrame>
#include <QVideoFrameFormat>

#include "bench/benchpictures.h"
#include "capture/capturedevice.h"
#include "capture/framepicture.h"
#include "capture/framinggeometry.h"
#include "capture/framingrenderer.h"
#include "capture/headoutline.h"
#include "capture/stillcamera.h"
#include "platform/surface.h"

namespace {

const QSize kFullHd(1920, 1080);

// A YUY2 frame as a webcam delivers it: vertical bars of luma with some colour.
QVideoFrame webcamFrame() {
    QVideoFrame frame(QVideoFrameFormat(kFullHd, QVideoFrameFormat::Format_YUYV));
    frame.map(QVideoFrame::WriteOnly);
    for (int y = 0; y < kFullHd.height(); ++y) {
        uchar* row = frame.bits(0) + y * frame.bytesPerLine(0);
        for (int x = 0; x < kFullHd.width(); x += 2, row += 4) {
            row[0] = row[2] = static_cast<uchar>(16 + (x * 7 / kFullHd.width()) * 30);
            row[1] = static_cast<uchar>(90 + y % 64);
            row[3] = static_cast<uchar>(160 - x % 64);
        }
    }
    frame.unmap();
    return frame;
}

// A frame of its own with the same pixels: a frame keeps its picture once it has made one.
QVideoFrame freshCopy(const QVideoFrame& frame) {
    QVideoFrame fresh(frame.surfaceFormat());
    QVideoFrame source = frame;
    source.map(QVideoFrame::ReadOnly);
    fresh.map(QVideoFrame::WriteOnly);
    std::memcpy(fresh.bits(0), source.bits(0), static_cast<size_t>(source.mappedBytes(0)));
    fresh.unmap();
    source.unmap();
    return fresh;
}

// The frame's bytes as the kiosk's capture device hands them over.
QImage ownPicture(QVideoFrame frame) {
    frame.map(QVideoFrame::ReadOnly);
    CameraFrame view;
    view.layout = FrameLayout::Yuyv;
    view.size = frame.size();
    view.planes[0] = frame.bits(0);
    view.strides[0] = frame.bytesPerLine(0);
    QImage picture = framePicture(view);
    frame.unmap();
    return picture;
}

// A whole frame converted by the kiosk (a snapshot's conversion) ...
void BM_PreviewFrameToImage1080(benchmark::State& state) {
    const QVideoFrame frame = webcamFrame();
    for (auto _ : state) {
        state.PauseTiming();
        const QVideoFrame fresh = freshCopy(frame);
        state.ResumeTiming();
        QImage image = ownPicture(fresh);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_PreviewFrameToImage1080)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// ... and by Qt, which the kiosk no longer uses for camera frames.
void BM_QtFrameToImage1080(benchmark::State& state) {
    const QVideoFrame frame = webcamFrame();
    for (auto _ : state) {
        state.PauseTiming();
        const QVideoFrame fresh = freshCopy(frame);
        state.ResumeTiming();
        QImage image = fresh.toImage();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_QtFrameToImage1080)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// ... and stretched over PnlVideo (492 x 369) by the preview's paint.
void BM_PreviewPaint1080(benchmark::State& state) {
    const QImage picture = ownPicture(webcamFrame());
    QImage panel(492, 369, QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter painter(&panel);
        painter.drawImage(panel.rect(), picture);
        painter.end();
        benchmark::DoNotOptimize(panel.constBits());
    }
}
BENCHMARK(BM_PreviewPaint1080)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// A snapshot as TakeSnapshot makes it from a 1920x1080 frame: the frame written to
// tmpvideo.bmp (and kept as written), stretched into the framing picture with the outline and
// drawn.
// The frame's conversion to a picture is counted too, as if the preview had not shown it.
void BM_SnapshotToFraming1080(benchmark::State& state) {
    const QVideoFrame frame = webcamFrame();
    const QImage outline = reduceHeadOutline(drawHeadOutline()).picture;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tmpvideo.bmp"));
    FormSurface surface;
    surface.resize(QSize(1024, 768), Qt::gray);
    FramingRenderer renderer;
    QImage framing;
    const Rect crop = startingCropRect(kWork);
    for (auto _ : state) {
        state.PauseTiming();
        const QVideoFrame fresh = freshCopy(frame);
        state.ResumeTiming();
        StillFrameCamera camera(ownPicture(fresh));
        camera.connectSource(QString(), QString());
        QImage capture;
        if (!saveFrameAsBitmap(camera, path, &capture)) {
            state.SkipWithError("the snapshot was not written");
            break;
        }
        renderer.render(framing, capture, outline, kWork, crop, 255);
        surface.draw(QPoint(kWork.Left, kWork.Top), renderer.screenPicture());
        benchmark::DoNotOptimize(surface.image().constBits());
    }
}
BENCHMARK(BM_SnapshotToFraming1080)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The floor of a snapshot: copying the frame's 1920 x 1080 x 3 bytes once.
void BM_FrameCopy1080(benchmark::State& state) {
    QImage from(kFullHd, QImage::Format_BGR888);
    from.fill(Qt::darkCyan);
    QImage to(kFullHd, QImage::Format_BGR888);
    for (auto _ : state) {
        std::memcpy(to.bits(), from.constBits(), static_cast<size_t>(from.sizeInBytes()));
        benchmark::DoNotOptimize(to.constBits());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FrameCopy1080)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
