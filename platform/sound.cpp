#include "platform/sound.h"

#include <atomic>
#include <functional>
#include <memory>
#include <utility>

#include <gst/gst.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QUrl>
#include <QtDebug>

#include "platform/errorbox.h"
#include "platform/errors.h"
#include "platform/filereading.h"
#include "platform/waveclip.h"

namespace {

// Checks a clip before it reaches the player, so that a refused clip is reported by open,
// once, instead of by the several errors the media system raises while it plays.
void checkWaveFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw readRefusal(path, file.errorString());
    const QString problem = waveClipProblem(file);
    if (!problem.isEmpty())
        throw KioskError(QStringLiteral("声音文件 %1 无法播放：它不是能播放的 WAV 声音文件。请换"
                                        "一个 WAV 文件（PCM、ADPCM 或 MP3），然后重新启动本机。")
                             .arg(QDir::toNativeSeparators(path)),
                         QStringLiteral("%1 cannot be played: %2").arg(path, problem));
}

// GStreamer's objects, released with their reference.
struct GstUnref {
    void operator()(gpointer object) const { gst_object_unref(object); }
};
template <typename T>
using GstOwned = std::unique_ptr<T, GstUnref>;

// Both players play through a GStreamer playbin of their own. Qt Multimedia 6.4's player on
// GStreamer could not play a clip again for long: it forced the system clock on its pipeline,
// so the sound server's sink slaved its ring buffer to that clock; after the end of the clip
// (or a stop), the pause, the seek to 0 and play, the sink read a stale clock, computed a skew
// of millions of hours, dropped every other buffer as late and wrote the rest far ahead, so
// the position froze within a second, no end of stream ever came and the player stayed
// "playing" in silence. Here the pipeline keeps the sink's own clock, and every play starts a
// fresh stream from the ready state.
class ClipPipeline {
  public:
    // onRefusal receives GStreamer's text of the first error the pipeline reports in a play.
    explicit ClipPipeline(std::function<void(const QString&)> onRefusal)
        : onRefusal_(std::move(onRefusal)) {
        gst_init(nullptr, nullptr);
        playbin_.reset(gst_element_factory_make("playbin", nullptr));
        if (!playbin_) return;
        gst_object_ref_sink(playbin_.get());
        // Sound only: no window, no subtitles, volume in software.
        constexpr guint kAudio = 0x2, kSoftVolume = 0x10;
        g_object_set(playbin_.get(), "flags", kAudio | kSoftVolume, nullptr);
        // The sound server does not sound the first 10 to 30 ms of a new stream: measured at
        // a PulseAudio null sink's monitor, with paplay as with this pipeline, a 30 ms click
        // kept only its faint tail (the beginning, not the end, was missing; keeping the
        // stream open longer after the end changed nothing). The sink's clock offset places
        // every clip that much after the stream's start, so the stream begins with silence
        // and the clip sounds whole (as it did with 100 ms of silence in the file); the end of
        // stream waits for the offset too.
        if (GstElement* sink = gst_element_factory_make("autoaudiosink", nullptr)) {
            g_object_set(sink, "ts-offset", gint64(kLeadMs) * GST_MSECOND, nullptr);
            g_object_set(playbin_.get(), "audio-sink", sink, nullptr);  // takes the sink
        }
        bus_.reset(gst_element_get_bus(playbin_.get()));
        gst_bus_set_sync_handler(bus_.get(), &ClipPipeline::onMessage, this, nullptr);
    }
    ~ClipPipeline() {
        if (!playbin_) return;
        // The streaming threads end here; the handler is called no more.
        gst_element_set_state(playbin_.get(), GST_STATE_NULL);
        gst_bus_set_sync_handler(bus_.get(), nullptr, nullptr, nullptr);
    }
    ClipPipeline(const ClipPipeline&) = delete;
    ClipPipeline& operator=(const ClipPipeline&) = delete;

    bool valid() const { return playbin_ != nullptr; }
    bool playing() const { return playing_; }
    // Closes whatever was open and opens the clip, ready to play from its start.
    void setClip(const QString& path) {
        halt();
        gst_element_set_state(playbin_.get(), GST_STATE_NULL);
        g_object_set(playbin_.get(), "uri", QUrl::fromLocalFile(path).toEncoded().constData(),
                     nullptr);
        gst_element_set_state(playbin_.get(), GST_STATE_READY);
    }
    void start() {
        if (!playbin_ || playing_) return;
        playing_ = true;
        // A refusal found here reaches ended() from the event loop. A clip refused once fails
        // the state change at once, with no message on the bus: that ends the play as well
        // (after the bus's own word on it, when there is one), or it would stay "playing" in
        // silence and never be tried again.
        if (gst_element_set_state(playbin_.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
            const unsigned play = play_;
            QMetaObject::invokeMethod(
                &receiver_,
                [this, play] { ended(play, QStringLiteral("GStreamer cannot start playing it")); },
                Qt::QueuedConnection);
        }
    }
    void rewind() {
        // A stream in the ready state starts at the beginning anyway.
        if (playing_)
            gst_element_seek_simple(playbin_.get(), GST_FORMAT_TIME,
                                    GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_KEY_UNIT), 0);
    }
    // Stops and closes the sound server's stream.
    void halt() {
        playing_ = false;
        ++play_;  // what the bus still says of this play is past
        if (playbin_) gst_element_set_state(playbin_.get(), GST_STATE_READY);
    }

  private:
    static constexpr int kLeadMs = 60;

    // Called by the thread that posts the message (a streaming thread, or this one during a
    // state change): the end of the clip and the refusals are handed to the event loop, with
    // the play they belong to; nothing is kept on the bus.
    static GstBusSyncReply onMessage(GstBus* /*bus*/, GstMessage* message, gpointer data) {
        auto* self = static_cast<ClipPipeline*>(data);
        const GstMessageType type = GST_MESSAGE_TYPE(message);
        if (type != GST_MESSAGE_EOS && type != GST_MESSAGE_ERROR) return GST_BUS_DROP;
        QString problem;
        if (type == GST_MESSAGE_ERROR) {
            GError* error = nullptr;
            gst_message_parse_error(message, &error, nullptr);
            problem = QString::fromUtf8(error ? error->message : "unknown error");
            g_clear_error(&error);
        }
        const unsigned play = self->play_;
        QMetaObject::invokeMethod(
            &self->receiver_, [self, play, problem] { self->ended(play, problem); },
            Qt::QueuedConnection);
        return GST_BUS_DROP;
    }
    // The end of the clip or a refusal ends the play it came from.
    void ended(unsigned play, const QString& problem) {
        if (play != play_ || !playing_) return;
        halt();
        if (!problem.isEmpty()) onRefusal_(problem);
    }

    std::function<void(const QString&)> onRefusal_;
    GstOwned<GstElement> playbin_;
    GstOwned<GstBus> bus_;
    QObject receiver_;  // the event loop's end of the bus; its pending calls die with it
    std::atomic<unsigned> play_{0};
    bool playing_ = false;
};

class GstSpeechPlayer final : public SpeechPlayer {
  public:
    GstSpeechPlayer()
        : pipeline_([this](const QString& problem) {
              // Every refusal goes to the kiosk's output. The attendant sees one box for each
              // open, not one for every replay the replay timer tries.
              qWarning().noquote() << QStringLiteral("The clip %1 was refused while playing: %2")
                                          .arg(path_, problem);
              if (reported_) return;
              reported_ = true;
              showErrorBox(QStringLiteral("声音文件 %1 无法播放：请换一个能播放的 WAV 文件"
                                          "（PCM、ADPCM 或 MP3）。\n%2")
                               .arg(QDir::toNativeSeparators(path_), problem));
          }) {}

    bool isPlaying() const override { return pipeline_.playing(); }
    void open(const QString& path) override {
        pipeline_.halt();
        opened_ = false;
        reported_ = false;
        // Without any audio output the pipeline would play into nothing without a word; the
        // device refuses the clip.
        if (!hasAudioOutput())
            throw KioskError(
                QStringLiteral("没有声音输出设备，声音文件 %1 无法播放。请接好音箱，检查声音设置"
                               "（或请技术人员检查声音服务），然后重新启动本机。")
                    .arg(QDir::toNativeSeparators(path)),
                QStringLiteral("No audio output device: %1 cannot be played").arg(path));
        if (!pipeline_.valid())
            throw KioskError(QStringLiteral("声音文件 %1 无法播放：缺少 GStreamer 的 playbin，"
                                            "请技术人员安装 gstreamer1.0-plugins-base。")
                                 .arg(QDir::toNativeSeparators(path)));
        checkWaveFile(path);
        pipeline_.setClip(path);
        path_ = path;
        opened_ = true;
    }
    void rewind() override { pipeline_.rewind(); }
    void play() override {
        if (opened_) pipeline_.start();
    }
    void stop() override { pipeline_.halt(); }

  private:
    ClipPipeline pipeline_;
    QString path_;
    bool opened_ = false;
    bool reported_ = false;
};

class GstClickSound final : public ClickSound {
  public:
    explicit GstClickSound(std::function<void()> defaultSound)
        : defaultSound_(std::move(defaultSound)), pipeline_([](const QString&) {
              // Short feedback: a clip the device refuses is simply quiet.
          }) {}
    void play(const QString& path) override {
        pipeline_.halt();
        if (!QFileInfo(path).isFile()) {
            defaultSound_();  // the platform's default sound stands in for a missing clip
            return;
        }
        if (!pipeline_.valid()) return;
        pipeline_.setClip(path);
        pipeline_.start();
    }

  private:
    std::function<void()> defaultSound_;
    ClipPipeline pipeline_;
};

}  // namespace

// GStreamer's device providers answer: the sound server's (PulseAudio, or PipeWire's) lists its
// sinks; ALSA's, where gstreamer1.0-alsa is installed, the sound cards. Each is started here
// rather than through a device monitor: a monitor asks a provider that cannot start (no sound
// server) to probe instead, and GStreamer 1.22's PulseAudio probe then leaks its client
// context (found by LeakSanitizer).
bool hasAudioOutput() {
    gst_init(nullptr, nullptr);
    GList* factories = gst_device_provider_factory_list_get_device_providers(GST_RANK_MARGINAL);
    bool found = false;
    for (GList* f = factories; f && !found; f = f->next) {
        auto* factory = static_cast<GstDeviceProviderFactory*>(f->data);
        if (!gst_device_provider_factory_has_classes(factory, "Audio/Sink")) continue;
        const GstOwned<GstDeviceProvider> provider(gst_device_provider_factory_get(factory));
        if (!provider || !gst_device_provider_start(provider.get())) continue;
        GList* devices = gst_device_provider_get_devices(provider.get());
        for (GList* d = devices; d && !found; d = d->next)
            found = gst_device_has_classes(static_cast<GstDevice*>(d->data), "Audio/Sink");
        g_list_free_full(devices, gst_object_unref);
        gst_device_provider_stop(provider.get());
    }
    gst_plugin_feature_list_free(factories);
    return found;
}

std::unique_ptr<SpeechPlayer> makeMediaSpeechPlayer() {
    return std::make_unique<GstSpeechPlayer>();
}
std::unique_ptr<ClickSound> makeMediaClickSound(std::function<void()> defaultSound) {
    if (!defaultSound) defaultSound = [] { QApplication::beep(); };
    return std::make_unique<GstClickSound>(std::move(defaultSound));
}
