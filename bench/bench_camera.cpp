// The live preview with a camera streaming at 30 frames a second, fed by the virtual camera
// plugin (tools/virtualcamera, pattern "colors": JPEG frames of about 0.5 MB at 3840x2160),
// and Enter to the framing picture with such a camera.
//
// Preview figures are processor time per second of video, reported as the benchmark's time
// ("wall ms" in bench/run.sh: 150 ms is 15 % of a core). Processor time, not wall time, since
// the machine is shared. The virtual camera draws and encodes its frames in this process, on
// its own threads, which no kiosk pays for; so the figure is the user-interface thread's time
// (conversion at the panel's size, painting, the kiosk's timers) plus what the kiosk's sink
// thread does with 30 frames (copying a JPEG frame's bytes and checking its end, measured on a
// frame of the camera). The counters give the parts in % of a core, the whole process and the
// camera alone ("camera ! capsfilter ! fakesink") for comparison, and the frames a second.
#include <ctime>
#include <map>

#include <benchmark/benchmark.h>
#include <gst/gst.h>

#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include "bench/benchpictures.h"
#include "capture/capturedevice.h"
#include "capture/framepicture.h"
#include "capture/framinggeometry.h"
#include "capture/framingrenderer.h"
#include "capture/headoutline.h"
#include "capture/kioskcapture.h"
#include "capture/livepreview.h"
#include "platform/surface.h"

namespace {

constexpr int kMeasureMs = 3000;
constexpr int kWarmMs = 700;

struct CameraCase {
    const char* line;    // the control file's line
    const char* format;  // the kiosk's format key
    const char* caps;    // the same for the camera alone
};

const CameraCase kYuy21080{"Bench | colors", "1920x1080@30",
                           "video/x-raw,format=YUY2,width=1920,height=1080,framerate=30/1"};
const CameraCase kMjpeg1080{"Bench | colors | uvc", "1920x1080@30",
                            "image/jpeg,width=1920,height=1080,framerate=30/1"};
const CameraCase kMjpeg4k{"Bench | colors | 4k", "3840x2160@30",
                          "image/jpeg,width=3840,height=2160,framerate=30/1"};
const CameraCase kBgrx1080{"Bench | colors | bgrx", "1920x1080@30",
                           "video/x-raw,format=BGRx,width=1920,height=1080,framerate=30/1"};

double cpuSeconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}
double processSeconds() {
    return cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
}
// The user-interface thread, where the preview converts and paints.
double threadSeconds() {
    return cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
}

void runEvents(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Replaced at once (QSaveFile): the provider reads the file ten times a second, and a file
// read between its truncation and its write would unplug every camera for a moment.
bool plug(const char* line) {
    QSaveFile f(qEnvironmentVariable("VELMORA_VIRTUAL_CAMERAS"));
    if (!f.open(QIODevice::WriteOnly)) return false;
    f.write(line);
    f.write("\n");
    if (!f.commit()) return false;
    runEvents(300);  // the provider reads the file ten times a second
    return true;
}

// Share of a core the camera alone takes, the frames a second it makes, and what the kiosk's
// sink thread does with each of its frames (a JPEG frame's bytes copied and their end checked;
// a raw frame is only referenced), in seconds.
struct Alone {
    double share = -1;
    double fps = 0;
    double keepSeconds = 0;
};

// The sink thread's work on a JPEG frame, as CameraStream::keep does it.
double keepCost(GstSample* sample) {
    GstBuffer* buffer = sample ? gst_sample_get_buffer(sample) : nullptr;
    const GstStructure* s =
        sample ? gst_caps_get_structure(gst_sample_get_caps(sample), 0) : nullptr;
    if (!buffer || !s || !gst_structure_has_name(s, "image/jpeg")) return 0;
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) return 0;
    constexpr int kRounds = 200;
    int whole = 0;
    const double start = threadSeconds();
    for (int i = 0; i < kRounds; ++i) {
        const QByteArray copy(reinterpret_cast<const char*>(map.data),
                              static_cast<qsizetype>(map.size));
        whole += jpegFrameEnds(reinterpret_cast<const uchar*>(copy.constData()), copy.size());
    }
    const double each = (threadSeconds() - start) / kRounds;
    gst_buffer_unmap(buffer, &map);
    benchmark::DoNotOptimize(whole);
    return each;
}

GstPadProbeReturn countBuffer(GstPad*, GstPadProbeInfo*, gpointer count) {
    ++*static_cast<int*>(count);
    return GST_PAD_PROBE_OK;
}

Alone cameraAlone(const CameraCase& c) {
    Alone result;
    if (!gst_init_check(nullptr, nullptr, nullptr)) return result;
    GstDeviceMonitor* monitor = gst_device_monitor_new();
    gst_device_monitor_add_filter(monitor, "Video/Source", nullptr);
    gst_device_monitor_start(monitor);
    GList* devices = gst_device_monitor_get_devices(monitor);
    GstElement* source =
        devices ? gst_device_create_element(GST_DEVICE(devices->data), nullptr) : nullptr;
    g_list_free_full(devices, gst_object_unref);
    if (source) {
        GstElement* pipeline = gst_pipeline_new(nullptr);
        GstElement* filter = gst_element_factory_make("capsfilter", nullptr);
        GstElement* sink = gst_element_factory_make("fakesink", nullptr);
        GstCaps* caps = gst_caps_from_string(c.caps);
        g_object_set(filter, "caps", caps, nullptr);
        g_object_set(sink, "sync", FALSE, nullptr);
        gst_caps_unref(caps);
        gst_bin_add_many(GST_BIN(pipeline), source, filter, sink, nullptr);
        gst_element_link_many(source, filter, sink, nullptr);
        int frames = 0;
        GstPad* pad = gst_element_get_static_pad(sink, "sink");
        gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, countBuffer, &frames, nullptr);
        gst_object_unref(pad);
        gst_element_set_state(pipeline, GST_STATE_PLAYING);
        runEvents(kWarmMs);
        const int before = frames;
        const double start = processSeconds();
        runEvents(kMeasureMs);
        result.share = (processSeconds() - start) * 1000.0 / kMeasureMs;
        result.fps = (frames - before) * 1000.0 / kMeasureMs;
        GstSample* last = nullptr;
        g_object_get(sink, "last-sample", &last, nullptr);
        result.keepSeconds = keepCost(last);
        if (last) gst_sample_unref(last);
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
    }
    gst_device_monitor_stop(monitor);
    gst_object_unref(monitor);
    return result;
}

struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints;
        return false;
    }
};

// The preview panel's pixels: the kiosk's own screen, and a 1920 x 1080 screen, where the
// scene is scaled by 1.40625 and the preview asks for frames at the panel's scaled size.
const QSize kPanel(492, 369), kPanelAt1920(692, 519);

// The preview of one camera case, shown or hidden.
void runPreview(benchmark::State& state, const CameraCase& c, bool shown,
                const QSize& panelSize = kPanel) {
    if (!plug(c.line)) {
        state.SkipWithError("no control file for the virtual camera");
        return;
    }
    // The camera alone, once a case (the shown and hidden runs share it).
    static std::map<const CameraCase*, Alone> alone;
    if (!alone.count(&c)) alone[&c] = cameraAlone(c);
    const Alone base = alone[&c];
    if (base.share < 0) {
        state.SkipWithError("the virtual camera is not there (build gstvelmoracamera)");
        return;
    }
    const auto device = makeKioskCapture();
    QWidget panel;
    panel.resize(panelSize);
    auto* preview = new LivePreview(*device, &panel);
    preview->setGeometry(QRect(QPoint(0, 0), panelSize));
    PaintCounter counter;
    preview->installEventFilter(&counter);
    if (shown) panel.show();
    device->connectSource(QStringLiteral("Bench"), QString::fromLatin1(c.format));
    QElapsedTimer wait;
    wait.start();
    // Until the first frame, which a 4K camera takes a while to send.
    while (device->currentFrame().isNull() && wait.elapsed() < 20000) runEvents(50);
    if (device->currentFrame().isNull() || device->currentFormat() != QLatin1String(c.format)) {
        state.SkipWithError("the virtual camera did not run the format");
        return;
    }
    for (auto _ : state) {
        runEvents(kWarmMs);
        counter.paints = 0;
        const double start = processSeconds(), startThread = threadSeconds();
        runEvents(kMeasureMs);
        const double share = (processSeconds() - start) * 1000.0 / kMeasureMs;
        const double ui = (threadSeconds() - startThread) * 1000.0 / kMeasureMs;
        // Per second of 30 frames-a-second video: the user-interface thread's share plus the
        // sink thread's work on 30 frames.
        state.SetIterationTime(ui + 30 * base.keepSeconds);
        state.counters["ui_thread_pct"] = ui * 100;
        state.counters["sink_pct_at_30"] = 30 * base.keepSeconds * 100;
        state.counters["camera_alone_pct"] = base.share * 100;
        state.counters["camera_fps"] = base.fps;
        state.counters["process_pct"] = share * 100;
        state.counters["paints_per_s"] = counter.paints * 1000.0 / kMeasureMs;
    }
    delete preview;  // before the device it shows
}

// One run of a few seconds each: the figure is a rate, not a latency.
#define CAMERA_PREVIEW(name, camera, shown) \
    void name(benchmark::State& s) {        \
        runPreview(s, camera, shown);       \
    }                                       \
    BENCHMARK(name)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond)

CAMERA_PREVIEW(BM_PreviewYuy21080, kYuy21080, true);
CAMERA_PREVIEW(BM_PreviewMjpeg1080, kMjpeg1080, true);
CAMERA_PREVIEW(BM_PreviewMjpeg4k, kMjpeg4k, true);
CAMERA_PREVIEW(BM_PreviewBgrx1080, kBgrx1080, true);
CAMERA_PREVIEW(BM_PreviewHiddenMjpeg4k, kMjpeg4k, false);
CAMERA_PREVIEW(BM_PreviewHiddenBgrx1080, kBgrx1080, false);

void BM_PreviewMjpeg1080At1920(benchmark::State& s) {
    runPreview(s, kMjpeg1080, true, kPanelAt1920);
}
BENCHMARK(BM_PreviewMjpeg1080At1920)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
void BM_PreviewYuy21080At1920(benchmark::State& s) {
    runPreview(s, kYuy21080, true, kPanelAt1920);
}
BENCHMARK(BM_PreviewYuy21080At1920)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// Enter on the live video to the framing picture, as TakeSnapshot and the start of framing do
// it: the newest whole frame decoded at full size, written to tmpvideo.bmp (and kept as
// written), the framing picture rendered and drawn. Wall time is what the attendant waits.
void runEnterToFraming(benchmark::State& state, const CameraCase& c) {
    if (!plug(c.line)) {
        state.SkipWithError("no control file for the virtual camera");
        return;
    }
    const auto device = makeKioskCapture();
    device->connectSource(QStringLiteral("Bench"), QString::fromLatin1(c.format));
    QElapsedTimer wait;
    wait.start();
    // Until the first frame, which a 4K camera takes a while to send.
    while (device->currentFrame().isNull() && wait.elapsed() < 20000) runEvents(50);
    if (device->currentFrame().isNull() || device->currentFormat() != QLatin1String(c.format)) {
        state.SkipWithError("the virtual camera did not run the format");
        return;
    }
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
        runEvents(40);  // newer frames come in between, as between two customers
        state.ResumeTiming();
        QImage capture;
        if (!saveFrameAsBitmap(*device, path, &capture)) {
            state.SkipWithError("the snapshot was not written");
            break;
        }
        renderer.render(framing, capture, outline, kWork, crop, 255);
        surface.draw(QPoint(kWork.Left, kWork.Top), renderer.screenPicture());
        benchmark::DoNotOptimize(surface.image().constBits());
    }
}

void BM_EnterToFraming1080(benchmark::State& s) {
    runEnterToFraming(s, kMjpeg1080);
}
// CPU time is the user-interface thread's (the benchmark's own thread): the virtual camera's
// drawing and encoding run on threads of their own in this process.
BENCHMARK(BM_EnterToFraming1080)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

void BM_EnterToFraming4k(benchmark::State& s) {
    runEnterToFraming(s, kMjpeg4k);
}
BENCHMARK(BM_EnterToFraming4k)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

}  // namespace
