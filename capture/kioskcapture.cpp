#include "capture/kioskcapture.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include "capture/democamera.h"
#include "capture/framepicture.h"
#include "capture/gstref.h"
#include "platform/logging.h"

namespace {

// A camera whose frames stopped this long ago shows no video; after kRestartMs it is opened
// again, as a camera that keeps failing would never come back by itself.
constexpr int kStaleMs = 2000;
constexpr int kRestartMs = 4000;
// How often a camera's silence is checked.
constexpr int kPollMs = 100;
// The preview shows a frame every 66 ms at most (about 15 a second), whatever the camera's rate.
constexpr int kPreviewMs = 66;
// A camera's own choice of format: the largest size up to this at 29 frames a second or more.
// A 4K webcam's full size costs every preview frame four times the work of 1920 x 1080; the
// owner may still choose it.
constexpr int kDefaultMaxPixels = 1920 * 1080;

// One size and rate of a camera, with the caps that make the camera run it.
struct CameraMode {
    CaptureFormat format;
    FrameLayout layout;
    GstRef<GstCaps> caps;
};

bool layoutOfCaps(const GstStructure* s, FrameLayout* layout) {
    if (gst_structure_has_name(s, "image/jpeg")) {
        *layout = FrameLayout::Jpeg;
        return true;
    }
    if (!gst_structure_has_name(s, "video/x-raw")) return false;
    const gchar* format = gst_structure_get_string(s, "format");
    if (!format) return false;
    static const struct {
        const char* name;
        FrameLayout layout;
    } known[] = {{"YUY2", FrameLayout::Yuyv}, {"UYVY", FrameLayout::Uyvy},
                 {"I420", FrameLayout::I420}, {"NV12", FrameLayout::Nv12},
                 {"RGB", FrameLayout::Rgb},   {"BGRx", FrameLayout::Bgrx},
                 {"BGRA", FrameLayout::Bgrx}};
    for (const auto& k : known)
        if (g_str_equal(format, k.name)) {
            *layout = k.layout;
            return true;
        }
    return false;
}

// A frame rate as the camera gives it, and as a whole number for the dialog.
struct Rate {
    int num = 0, den = 1;
    int rounded() const { return qRound(double(num) / den); }
};

// The frame rates a caps structure offers: a value, a list, or the top of a range.
QList<Rate> ratesOf(const GstStructure* s) {
    QList<Rate> rates;
    const GValue* v = gst_structure_get_value(s, "framerate");
    auto add = [&rates](const GValue* f) {
        if (!GST_VALUE_HOLDS_FRACTION(f) || gst_value_get_fraction_denominator(f) <= 0) return;
        const Rate rate{gst_value_get_fraction_numerator(f), gst_value_get_fraction_denominator(f)};
        if (rate.rounded() <= 0) return;
        for (const Rate& r : rates)
            if (r.rounded() == rate.rounded()) return;
        rates.append(rate);
    };
    if (!v) return rates;
    if (GST_VALUE_HOLDS_FRACTION(v)) {
        add(v);
    } else if (GST_VALUE_HOLDS_LIST(v)) {
        for (guint i = 0; i < gst_value_list_get_size(v); ++i) add(gst_value_list_get_value(v, i));
    } else if (GST_VALUE_HOLDS_FRACTION_RANGE(v)) {
        add(gst_value_get_fraction_range_max(v));
    }
    return rates;
}

// Caps that ask for exactly one mode: the kind, the pixel format, the size and the rate, as
// the camera gave them.
GstRef<GstCaps> modeCaps(const GstStructure* s, int width, int height, Rate rate) {
    GstStructure* m = gst_structure_new_empty(gst_structure_get_name(s));
    if (const gchar* format = gst_structure_get_string(s, "format"))
        gst_structure_set(m, "format", G_TYPE_STRING, format, nullptr);
    gst_structure_set(m, "width", G_TYPE_INT, width, "height", G_TYPE_INT, height, "framerate",
                      GST_TYPE_FRACTION, rate.num, rate.den, nullptr);
    return GstRef<GstCaps>::adopt(gst_caps_new_full(m, nullptr));
}

// One line a size and rate, in the camera's order. Where a camera offers the same size and
// rate raw and as JPEG, the raw one saves decoding every frame. Modes the kiosk cannot show
// (other pixel formats, sizes given as ranges) are left out, so every line can be applied.
QList<CameraMode> modesOf(GstDevice* device) {
    QList<CameraMode> modes;
    const auto caps = GstRef<GstCaps>::adopt(gst_device_get_caps(device));
    if (!caps) return modes;
    for (guint i = 0; i < gst_caps_get_size(caps.get()); ++i) {
        const GstStructure* s = gst_caps_get_structure(caps.get(), i);
        FrameLayout layout;
        int width = 0, height = 0;
        if (!layoutOfCaps(s, &layout) || !gst_structure_get_int(s, "width", &width) ||
            !gst_structure_get_int(s, "height", &height) || width <= 0 || height <= 0)
            continue;
        for (const Rate rate : ratesOf(s)) {
            const CaptureFormat format{QSize(width, height), rate.rounded()};
            auto known = std::find_if(modes.begin(), modes.end(), [&](const CameraMode& m) {
                return m.format.key() == format.key();
            });
            if (known == modes.end()) {
                modes.append(CameraMode{format, layout, modeCaps(s, width, height, rate)});
            } else if (known->layout == FrameLayout::Jpeg && layout != FrameLayout::Jpeg) {
                *known = CameraMode{format, layout, modeCaps(s, width, height, rate)};
            }
        }
    }
    return modes;
}

// The mode a format key names, or else the camera's own choice.
qsizetype chooseMode(const QList<CameraMode>& modes, const QString& key) {
    for (qsizetype i = 0; i < modes.size(); ++i)
        if (modes[i].format.key() == key) return i;
    qsizetype best = -1;
    auto pixels = [](const CameraMode& m) {
        return qint64(m.format.resolution.width()) * m.format.resolution.height();
    };
    auto better = [&](qsizetype i, bool capped) {
        if (modes[i].format.framesPerSecond < 29) return false;
        if (capped && pixels(modes[i]) > kDefaultMaxPixels) return false;
        return best < 0 || pixels(modes[i]) > pixels(modes[best]);
    };
    for (qsizetype i = 0; i < modes.size(); ++i)
        if (better(i, true)) best = i;
    for (qsizetype i = 0; i < modes.size() && best < 0; ++i)
        if (better(i, false)) best = i;
    return best >= 0 ? best : (modes.isEmpty() ? -1 : 0);
}

// What an error or end-of-stream message says, for the log.
QString endOf(GstMessage* m) {
    if (GST_MESSAGE_TYPE(m) != GST_MESSAGE_ERROR) return QStringLiteral("its stream ended");
    GError* error = nullptr;
    gchar* debug = nullptr;
    gst_message_parse_error(m, &error, &debug);
    QString text = QString::fromUtf8(error ? error->message : "an error");
    if (debug) text += QStringLiteral(" (%1)").arg(QString::fromUtf8(debug));
    g_clear_error(&error);
    g_free(debug);
    return text;
}

QString nameOf(GstDevice* device) {
    gchar* name = gst_device_get_display_name(device);
    QString text = QString::fromUtf8(name);
    g_free(name);
    return text;
}

// One open camera: "camera ! capsfilter ! appsink". The sink's thread keeps the newest frame;
// the user-interface thread converts it only when the preview or a snapshot asks.
class CameraStream {
  public:
    CameraStream(GstDevice* device, QList<CameraMode> modes, qsizetype mode)
        : device_(GstRef<GstDevice>::share(device)), modes_(std::move(modes)), mode_(mode) {}
    ~CameraStream() { stop(); }
    CameraStream(const CameraStream&) = delete;
    CameraStream& operator=(const CameraStream&) = delete;

    // Starts the frames; onFrame is called on the sink's thread after each one is kept, onEnd
    // on a thread of GStreamer's with what it said when the stream reports an error or its
    // end (the pipeline's bus is watched, never polled). When it cannot start, false, and why
    // says why.
    bool start(std::function<void()> onFrame, std::function<void(QString)> onEnd, QString& why) {
        onFrame_ = std::move(onFrame);
        onEnd_ = std::move(onEnd);
        // Each element held by a handle of its own until the pipeline holds it.
        auto element = [](GstElement* made) {
            return GstRef<GstElement>::adopt(made ? GST_ELEMENT(gst_object_ref_sink(made))
                                                  : nullptr);
        };
        const auto source = element(gst_device_create_element(device_.get(), "camerasrc"));
        if (!source) {
            why = QStringLiteral("GStreamer made no source element for it");
            return false;
        }
        const auto filter = element(gst_element_factory_make("capsfilter", nullptr));
        const auto sink = element(gst_element_factory_make("appsink", nullptr));
        if (!filter || !sink) {
            why = QStringLiteral("no capsfilter or appsink (package gstreamer1.0-plugins-base)");
            return false;
        }
        g_object_set(filter.get(), "caps", modes_[mode_].caps.get(), nullptr);
        // The newest frame only, never waiting for a clock: a preview, not a recording.
        g_object_set(sink.get(), "sync", FALSE, "max-buffers", 1, "drop", TRUE,
                     "enable-last-sample", FALSE, nullptr);
        GstAppSinkCallbacks callbacks{};
        callbacks.new_sample = [](GstAppSink* appsink, gpointer self) {
            static_cast<CameraStream*>(self)->keep(appsink);
            return GST_FLOW_OK;
        };
        gst_app_sink_set_callbacks(GST_APP_SINK(sink.get()), &callbacks, this, nullptr);
        pipeline_ = element(gst_pipeline_new("velmora-camera"));
        bus_ = GstRef<GstBus>::adopt(gst_element_get_bus(pipeline_.get()));
        gst_bus_set_sync_handler(bus_.get(), &CameraStream::onBusMessage, this, nullptr);
        gst_bin_add_many(GST_BIN(pipeline_.get()), source.get(), filter.get(), sink.get(), nullptr);
        if (!gst_element_link_many(source.get(), filter.get(), sink.get(), nullptr) ||
            gst_element_set_state(pipeline_.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
            stop();
            why = QStringLiteral("its pipeline did not start in ") + modes_[mode_].format.key();
            return false;
        }
        return true;
    }

    // Stops the frames and lets the device go (an error or the end of the stream).
    void stop() {
        if (!pipeline_) return;
        // Its threads end with the state change, so nothing is posted on the bus after it.
        gst_element_set_state(pipeline_.get(), GST_STATE_NULL);
        gst_bus_set_sync_handler(bus_.get(), nullptr, nullptr, nullptr);
        bus_.reset();
        pipeline_.reset();
    }

    GstDevice* device() const { return device_.get(); }
    bool running() const { return bool(pipeline_); }
    QList<CaptureFormat> formats() const {
        QList<CaptureFormat> list;
        for (const CameraMode& m : modes_) list.append(m.format);
        return list;
    }
    // What the camera runs: the size and rate it agreed to, once a frame came.
    QString currentFormat() const {
        std::lock_guard lock(mutex_);
        return running_.framesPerSecond > 0 ? running_.key() : modes_[mode_].format.key();
    }

    // The newest frame for a preview of `panel` pixels; the last one shown when the newest does
    // not decode.
    QImage preview(QSize panel) {
        Frame newest = latest();
        if (newest.number != previewNumber_ || panel != preview_.size()) {
            const QImage picture =
                withFrame(newest, [panel](const CameraFrame& f) { return framePreview(f, panel); });
            previewNumber_ = newest.number;
            if (!picture.isNull()) preview_ = picture;
        }
        return preview_;
    }

    // The newest whole frame at full size.
    QImage picture() {
        std::unique_lock lock(mutex_);
        if (layout() != FrameLayout::Jpeg) {
            Frame newest = newest_;
            lock.unlock();
            return withFrame(newest, [](const CameraFrame& f) { return framePicture(f); });
        }
        // A JPEG frame that looked whole may still not decode: the one before it then.
        const Frame candidates[2] = {lastWhole_, earlierWhole_};
        lock.unlock();
        for (const Frame& candidate : candidates) {
            QImage picture =
                withFrame(candidate, [](const CameraFrame& f) { return framePicture(f); });
            if (!picture.isNull()) return picture;
        }
        return QImage();
    }

  private:
    // A kept frame: a raw frame's sample, or a JPEG frame's bytes (copied, so the camera's own
    // buffers go back to it at once).
    struct Frame {
        quint64 number = 0;
        GstRef<GstSample> sample;
        QByteArray jpeg;
        QSize size;
    };

    // On a thread of GStreamer's: an error or the end of the stream is told to onEnd; every
    // message is dropped here, as nothing else reads this bus.
    static GstBusSyncReply onBusMessage(GstBus*, GstMessage* m, gpointer self) {
        const GstMessageType type = GST_MESSAGE_TYPE(m);
        auto* stream = static_cast<CameraStream*>(self);
        if ((type == GST_MESSAGE_ERROR || type == GST_MESSAGE_EOS) && stream->onEnd_)
            stream->onEnd_(endOf(m));
        return GST_BUS_DROP;
    }

    FrameLayout layout() const { return modes_[mode_].layout; }

    Frame latest() const {
        std::lock_guard lock(mutex_);
        return newest_;
    }

    // On the sink's thread.
    void keep(GstAppSink* sink) {
        auto sample = GstRef<GstSample>::adopt(gst_app_sink_pull_sample(sink));
        if (!sample) return;
        Frame frame;
        frame.size = modes_[mode_].format.resolution;
        CaptureFormat running;
        if (GstCaps* caps = gst_sample_get_caps(sample.get())) {
            const GstStructure* s = gst_caps_get_structure(caps, 0);
            int w = 0, h = 0, num = 0, den = 0;
            if (gst_structure_get_int(s, "width", &w) && gst_structure_get_int(s, "height", &h))
                frame.size = QSize(w, h);
            if (gst_structure_get_fraction(s, "framerate", &num, &den) && den > 0)
                running = CaptureFormat{frame.size, qRound(double(num) / den)};
        }
        bool whole = false;
        if (layout() == FrameLayout::Jpeg) {
            GstMapInfo map;
            GstBuffer* buffer = gst_sample_get_buffer(sample.get());
            if (buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
                frame.jpeg = QByteArray(reinterpret_cast<const char*>(map.data),
                                        static_cast<qsizetype>(map.size));
                whole = jpegFrameEnds(map.data, static_cast<qsizetype>(map.size));
                gst_buffer_unmap(buffer, &map);
            }
        } else {
            frame.sample = std::move(sample);
        }
        {
            std::lock_guard lock(mutex_);
            frame.number = ++frames_;
            if (whole) {
                earlierWhole_ = lastWhole_;
                lastWhole_ = frame;
            }
            newest_ = std::move(frame);
            running_ = running;
        }
        if (onFrame_) onFrame_();
    }

    // Runs convert on a kept frame, mapped; a null picture when there is none.
    template <typename Convert>
    QImage withFrame(const Frame& frame, Convert convert) const {
        CameraFrame view;
        view.layout = layout();
        view.size = frame.size;
        if (view.layout == FrameLayout::Jpeg) {
            if (frame.jpeg.isEmpty()) return QImage();
            view.planes[0] = reinterpret_cast<const uchar*>(frame.jpeg.constData());
            view.bytes = frame.jpeg.size();
            return convert(view);
        }
        if (!frame.sample) return QImage();
        GstVideoInfo info;
        GstCaps* caps = gst_sample_get_caps(frame.sample.get());
        GstBuffer* buffer = gst_sample_get_buffer(frame.sample.get());
        if (!caps || !buffer || !gst_video_info_from_caps(&info, caps)) return QImage();
        GstVideoFrame mapped;
        if (!gst_video_frame_map(&mapped, &info, buffer, GST_MAP_READ)) return QImage();
        view.size = QSize(GST_VIDEO_FRAME_WIDTH(&mapped), GST_VIDEO_FRAME_HEIGHT(&mapped));
        for (guint i = 0; i < GST_VIDEO_FRAME_N_PLANES(&mapped) && i < 3; ++i) {
            view.planes[i] = static_cast<const uchar*>(GST_VIDEO_FRAME_PLANE_DATA(&mapped, i));
            view.strides[i] = GST_VIDEO_FRAME_PLANE_STRIDE(&mapped, i);
        }
        const GstVideoColorimetry& c = info.colorimetry;
        view.colours.bt709 = c.matrix == GST_VIDEO_COLOR_MATRIX_BT709;
        view.colours.fullRange = c.range == GST_VIDEO_COLOR_RANGE_0_255;
        QImage picture = convert(view);
        gst_video_frame_unmap(&mapped);
        return picture;
    }

    GstRef<GstDevice> device_;
    QList<CameraMode> modes_;
    qsizetype mode_;
    GstRef<GstElement> pipeline_;
    GstRef<GstBus> bus_;  // pipeline_'s, watched while it runs
    std::function<void()> onFrame_;
    std::function<void(QString)> onEnd_;
    mutable std::mutex mutex_;  // guards what the sink's thread writes below
    quint64 frames_ = 0;
    Frame newest_, lastWhole_, earlierWhole_;
    CaptureFormat running_;
    // The user-interface thread's own.
    quint64 previewNumber_ = 0;
    QImage preview_;
};

class KioskCapture : public CaptureDevice {
  public:
    KioskCapture() {
        GError* error = nullptr;
        if (gst_init_check(nullptr, nullptr, &error)) {
            monitor_ = GstRef<GstDeviceMonitor>::adopt(gst_device_monitor_new());
            gst_device_monitor_add_filter(monitor_.get(), "Video/Source", nullptr);
            // Watched from before the start, which announces the cameras it finds.
            monitorBus_ = GstRef<GstBus>::adopt(gst_device_monitor_get_bus(monitor_.get()));
            gst_bus_set_sync_handler(monitorBus_.get(), &KioskCapture::onMonitorMessage, this,
                                     nullptr);
            if (!gst_device_monitor_start(monitor_.get())) {
                qCWarning(lcCapture, "GStreamer's device monitor did not start: no camera is used");
                unwatchMonitor();
            }
        } else {
            qCWarning(lcCapture, "GStreamer did not start, no camera is used: %s", error->message);
            g_clear_error(&error);
        }
        if (monitor_) {
            // A camera may be both listed and announced (GStreamer's v4l2 provider adds the
            // cameras it finds at start on its bus too): each device counts once.
            GList* found = gst_device_monitor_get_devices(monitor_.get());
            for (GList* l = found; l; l = l->next) addDevice(GST_DEVICE(l->data));
            g_list_free_full(found, gst_object_unref);
        }
        // The list is kept up to date all the time (the source dialog offers it, also while
        // the demo camera runs); the camera is followed only while one is asked for.
        // The timer watches a camera's silence; the cameras' comings and goings, and a stream's
        // errors, come through their buses' watches.
        poll_.setInterval(kPollMs);
        QObject::connect(&poll_, &QTimer::timeout, &context_, [this] { poll(); });
        poll_.start();
        preview_.setSingleShot(true);
        QObject::connect(&preview_, &QTimer::timeout, &context_, [this] {
            sincePreview_.start();
            notifyFrame();
        });
    }

    ~KioskCapture() override {
        poll_.stop();
        disconnectSource();
        if (monitor_) {
            gst_device_monitor_stop(monitor_.get());
            unwatchMonitor();
        }
    }

    QList<CaptureSource> sources() const override {
        QList<CaptureSource> list;
        for (const GstRef<GstDevice>& d : devices_)
            list.append(CaptureSource{nameOf(d.get()), nameOf(d.get())});
        list.append(DemoCamera::source());
        return list;
    }

    bool connectSource(const QString& source, const QString& format) override {
        disconnectSource();
        if (source == QLatin1String(DemoCamera::kSourceId)) {
            demo_ = std::make_unique<DemoCamera>();
            demo_->frameReady = [this] { notifyFrame(); };
            if (demo_->connectSource(source, format)) return true;
            demo_.reset();
            return false;
        }
        // From here on the kiosk follows the cameras coming and going until it is told to
        // disconnect. The camera named, when it is not there, gives way to any other.
        wantedSource_ = source;
        wantedFormat_ = format;
        waiting_ = true;
        GstDevice* named = findCamera(source);
        if (named) return openCamera(named);
        openCamera(nextCamera());
        return false;
    }

    void disconnectSource() override {
        waiting_ = false;
        demo_.reset();
        closeCamera();
    }

    // A camera that has sent no frame for a while counts as not connected.
    bool isConnected() const override {
        return demo_ || (stream_ && sinceFrame_.isValid() && sinceFrame_.elapsed() <= kStaleMs);
    }

    QString currentSource() const override {
        if (demo_) return demo_->currentSource();
        return stream_ ? nameOf(stream_->device()) : QString();
    }

    QList<CaptureFormat> formats() const override {
        if (demo_) return demo_->formats();
        return stream_ ? stream_->formats() : QList<CaptureFormat>();
    }

    QString currentFormat() const override {
        if (demo_) return demo_->currentFormat();
        return stream_ ? stream_->currentFormat() : QString();
    }

    QImage currentFrame() override {
        if (demo_) return demo_->currentFrame();
        // A frame the camera stopped refreshing is no picture of the person in front of it.
        if (!isConnected()) return QImage();
        return stream_->picture();
    }

    QImage previewFrame(QSize panel) override {
        if (demo_) return demo_->previewFrame(panel);
        if (!isConnected()) return QImage();
        return stream_->preview(panel);
    }

  private:
    qsizetype indexOf(GstDevice* device) const {
        for (qsizetype i = 0; i < devices_.size(); ++i)
            if (devices_[i].get() == device) return i;
        return -1;
    }

    void addDevice(GstDevice* device) {
        if (!device || indexOf(device) >= 0) return;
        qCDebug(lcCapture).noquote() << "camera" << nameOf(device) << "is there";
        devices_.append(GstRef<GstDevice>::share(device));
    }

    // device: the caller's reference, which outlives the list's.
    void removeDevice(GstDevice* device) {
        const qsizetype index = device ? indexOf(device) : -1;
        if (index < 0) return;
        devices_.removeAt(index);
        if (stream_ && stream_->device() == device) {
            logFailure(device, QStringLiteral("it went away while in use"));
            closeCamera();
        } else {
            qCDebug(lcCapture).noquote() << "camera" << nameOf(device) << "went away";
        }
    }

    // The camera a source names: by its name (what the source dialog shows and config.dat
    // keeps), or by its place in the list, which an older config.dat may hold as its id.
    // Empty source: the first camera.
    GstDevice* findCamera(const QString& source) const {
        if (devices_.isEmpty()) return nullptr;
        if (source.isEmpty()) return devices_.constFirst().get();
        for (const GstRef<GstDevice>& d : devices_)
            if (nameOf(d.get()) == source) return d.get();
        bool number = false;
        const int index = source.toInt(&number);
        if (number && index >= 0 && index < devices_.size()) return devices_[index].get();
        return nullptr;
    }

    // The camera asked for when it is there, otherwise whichever camera is.
    GstDevice* nextCamera() const {
        GstDevice* wanted = findCamera(wantedSource_);
        return wanted ? wanted : findCamera(QString());
    }

    bool openCamera(GstDevice* device) {
        if (!device) return false;
        QList<CameraMode> modes = modesOf(device);
        const qsizetype mode = chooseMode(modes, wantedFormat_);
        if (mode < 0) {
            logFailure(device,
                       QStringLiteral("it offers no format the kiosk can show (raw YUV, RGB "
                                      "or JPEG frames of a fixed size)"));
            return false;
        }
        stream_ = std::make_unique<CameraStream>(device, std::move(modes), mode);
        // The sink's thread hands over to the user-interface thread; a frame still queued when
        // its camera is closed is dropped by the camera's number.
        const quint64 opened = ++opened_;
        QString why;
        if (!stream_->start(
                [this, opened] {
                    if (pending_.exchange(true)) return;
                    QMetaObject::invokeMethod(
                        &context_, [this, opened] { frameArrived(opened); }, Qt::QueuedConnection);
                },
                [this, opened](const QString& end) {
                    QMetaObject::invokeMethod(
                        &context_, [this, opened, end] { streamEnded(opened, end); },
                        Qt::QueuedConnection);
                },
                why)) {
            logFailure(device, why);
            stream_.reset();
            return false;
        }
        sinceFrame_.start();  // a camera gets kStaleMs for its first frame
        stale_ = false;
        notifyFrame();
        return true;
    }

    void closeCamera() {
        ++opened_;
        stream_.reset();
        sinceFrame_.invalidate();
        preview_.stop();
        notifyFrame();
    }

    // A camera's failure, in GStreamer's words with the camera's name. A camera that keeps
    // failing is opened again every few seconds: its failure is logged once, until a frame
    // comes or it fails otherwise.
    void logFailure(GstDevice* device, const QString& why) {
        const QString text = QStringLiteral("camera %1: %2").arg(nameOf(device), why);
        if (text == lastFailure_) return;
        lastFailure_ = text;
        qCWarning(lcCapture).noquote() << text;
    }

    void frameArrived(quint64 opened) {
        pending_ = false;
        if (opened != opened_ || !stream_) return;
        sinceFrame_.start();
        lastFailure_.clear();
        if (stale_) {
            stale_ = false;
            notifyFrame();
        }
        if (preview_.isActive()) return;
        const qint64 since = sincePreview_.isValid() ? sincePreview_.elapsed() : kPreviewMs;
        preview_.start(int(std::max<qint64>(0, kPreviewMs - since)));
    }

    // On the thread that posts it: a camera's coming or going is kept for the user-interface
    // thread, which reads the news kept so far at once, as one change. The watch keeps no
    // other message.
    static GstBusSyncReply onMonitorMessage(GstBus*, GstMessage* m, gpointer self) {
        const GstMessageType type = GST_MESSAGE_TYPE(m);
        if (type != GST_MESSAGE_DEVICE_ADDED && type != GST_MESSAGE_DEVICE_REMOVED &&
            type != GST_MESSAGE_DEVICE_CHANGED)
            return GST_BUS_DROP;
        auto* capture = static_cast<KioskCapture*>(self);
        bool first = false;
        {
            std::lock_guard lock(capture->newsMutex_);
            first = capture->deviceNews_.isEmpty();
            capture->deviceNews_.append(GstRef<GstMessage>::share(m));
        }
        if (first)
            QMetaObject::invokeMethod(
                &capture->context_, [capture] { capture->readDeviceNews(); }, Qt::QueuedConnection);
        return GST_BUS_DROP;
    }

    // Ends the monitor's watch (its start failed, or the monitor stopped: nothing posts then).
    void unwatchMonitor() {
        gst_bus_set_sync_handler(monitorBus_.get(), nullptr, nullptr, nullptr);
        monitorBus_.reset();
        monitor_.reset();
    }

    void readDeviceNews() {
        QList<GstRef<GstMessage>> news;
        {
            std::lock_guard lock(newsMutex_);
            news.swap(deviceNews_);
        }
        for (const GstRef<GstMessage>& message : news) {
            GstMessage* m = message.get();
            GstDevice* parsed = nullptr;
            if (GST_MESSAGE_TYPE(m) == GST_MESSAGE_DEVICE_ADDED) {
                gst_message_parse_device_added(m, &parsed);
                const auto device = GstRef<GstDevice>::adopt(parsed);
                addDevice(device.get());
            } else if (GST_MESSAGE_TYPE(m) == GST_MESSAGE_DEVICE_REMOVED) {
                gst_message_parse_device_removed(m, &parsed);
                const auto device = GstRef<GstDevice>::adopt(parsed);
                removeDevice(device.get());
            } else {
                GstDevice* parsedOld = nullptr;
                gst_message_parse_device_changed(m, &parsed, &parsedOld);
                const auto device = GstRef<GstDevice>::adopt(parsed);
                const auto old = GstRef<GstDevice>::adopt(parsedOld);
                removeDevice(old.get());
                addDevice(device.get());
            }
        }
        if (!news.isEmpty() && waiting_ && !stream_) openCamera(nextCamera());
    }

    // A stream's error or end, told by its bus; the first one stops the stream (a vanished
    // camera's stream ends too), which is opened again once it has been silent for a while.
    void streamEnded(quint64 opened, const QString& why) {
        if (opened != opened_ || !stream_ || !stream_->running()) return;
        logFailure(stream_->device(), why);
        stream_->stop();
    }

    // A camera that sends no frames counts as not connected, then is opened again.
    void poll() {
        if (!stream_) return;
        const qint64 since = sinceFrame_.isValid() ? sinceFrame_.elapsed() : kRestartMs + 1;
        if (since > kStaleMs && !stale_) {
            stale_ = true;
            notifyFrame();  // the preview shows that there is no camera
        }
        if (since > kRestartMs) {
            qCDebug(lcCapture).noquote() << "camera" << currentSource() << "sent no frame for"
                                         << kRestartMs << "ms: opened again";
            closeCamera();
            openCamera(nextCamera());
        }
    }

    QObject context_;  // the user-interface thread's receiver of the sink's and buses' news
    GstRef<GstDeviceMonitor> monitor_;
    GstRef<GstBus> monitorBus_;  // monitor_'s, watched while it runs
    std::mutex newsMutex_;       // guards deviceNews_, which the monitor's threads fill
    QList<GstRef<GstMessage>> deviceNews_;
    QList<GstRef<GstDevice>> devices_;  // the cameras of the moment, each once
    std::unique_ptr<CameraStream> stream_;
    QElapsedTimer sinceFrame_, sincePreview_;
    QTimer poll_, preview_;
    std::atomic<bool> pending_{false};
    bool stale_ = false;
    quint64 opened_ = 0;  // cameras opened so far
    bool waiting_ = false;
    QString wantedSource_, wantedFormat_;
    QString lastFailure_;  // logged last, until a frame comes
    std::unique_ptr<DemoCamera> demo_;
};

}  // namespace

std::unique_ptr<CaptureDevice> makeKioskCapture() {
    return std::make_unique<KioskCapture>();
}
