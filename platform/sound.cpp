#include "platform/sound.h"

#include <cstdint>
#include <functional>
#include <utility>

#include <gst/gst.h>

#include <QApplication>
#include <QAudioDevice>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMediaDevices>
#include <QTimer>
#include <QUrl>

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

// Both players play through a GStreamer playbin of their own. Qt Multimedia 6.4's player on
// GStreamer cannot play a clip again for long: it forces the system clock on its pipeline,
// so the sound server's sink slaves its ring buffer to that clock; after the end of the clip
// (or a stop), the pause, the seek to 0 and play, the sink reads a stale clock, computes a
// skew of millions of hours, drops every other buffer as late and writes the rest far ahead,
// so the position freezes within a second, no end of stream ever comes and the player stays
// "playing" in silence (after two to four plays of the invitation, at once for the short
// sounds). Here the pipeline keeps the sink's own clock, and every play starts a fresh stream
// from the ready state.
class ClipPipeline {
  public:
    // onRefusal receives GStreamer's text of each error the pipeline reports while playing.
    explicit ClipPipeline(std::function<void(const QString&)> onRefusal)
        : onRefusal_(std::move(onRefusal)) {
        gst_init(nullptr, nullptr);
        playbin_ = gst_element_factory_make("playbin", nullptr);
        if (playbin_) {
            gst_object_ref_sink(playbin_);
            // Sound only: no window, no subtitles, volume in software.
            constexpr guint kAudio = 0x2, kSoftVolume = 0x10;
            g_object_set(playbin_, "flags", kAudio | kSoftVolume, nullptr);
            bus_ = gst_element_get_bus(playbin_);
        }
        QObject::connect(&busPoll_, &QTimer::timeout, [this] { readBus(); });
    }
    ~ClipPipeline() {
        if (!playbin_) return;
        gst_element_set_state(playbin_, GST_STATE_NULL);
        gst_object_unref(bus_);
        gst_object_unref(playbin_);
    }
    ClipPipeline(const ClipPipeline&) = delete;
    ClipPipeline& operator=(const ClipPipeline&) = delete;

    bool valid() const { return playbin_ != nullptr; }
    bool playing() const { return playing_; }
    // Closes whatever was open and opens the clip, ready to play from its start.
    void setClip(const QString& path) {
        halt();
        gst_element_set_state(playbin_, GST_STATE_NULL);
        g_object_set(playbin_, "uri", QUrl::fromLocalFile(path).toEncoded().constData(), nullptr);
        gst_element_set_state(playbin_, GST_STATE_READY);
    }
    void start() {
        if (!playbin_ || playing_) return;
        gst_bus_set_flushing(bus_, TRUE);  // an end or refusal of an earlier play is past
        gst_bus_set_flushing(bus_, FALSE);
        playing_ = true;
        busPoll_.start(kBusPollMs);
        if (gst_element_set_state(playbin_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
            readBus();  // the refusal is on the bus already
    }
    void rewind() {
        // A stream in the ready state starts at the beginning anyway.
        if (playing_)
            gst_element_seek_simple(playbin_, GST_FORMAT_TIME,
                                    GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_KEY_UNIT), 0);
    }
    // Stops and closes the sound server's stream.
    void halt() {
        playing_ = false;
        busPoll_.stop();
        if (playbin_) gst_element_set_state(playbin_, GST_STATE_READY);
    }

  private:
    static constexpr int kBusPollMs = 50;

    // The end of the clip and the refusals arrive as bus messages; either ends the play.
    void readBus() {
        while (GstMessage* message = gst_bus_pop_filtered(
                   bus_, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR))) {
            QString problem;
            if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
                GError* error = nullptr;
                gst_message_parse_error(message, &error, nullptr);
                problem = QString::fromUtf8(error ? error->message : "unknown error");
                g_clear_error(&error);
            }
            gst_message_unref(message);
            halt();
            if (!problem.isEmpty()) onRefusal_(problem);
        }
    }

    std::function<void(const QString&)> onRefusal_;
    GstElement* playbin_ = nullptr;
    GstBus* bus_ = nullptr;
    QTimer busPoll_;
    bool playing_ = false;
};

class GstSpeechPlayer final : public SpeechPlayer {
  public:
    GstSpeechPlayer()
        : pipeline_([this](const QString& problem) {
              // The media system may raise several errors for one fault; the attendant sees
              // one box for each open.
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
        if (QMediaDevices::audioOutputs().isEmpty())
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

std::unique_ptr<SpeechPlayer> makeMediaSpeechPlayer() {
    return std::make_unique<GstSpeechPlayer>();
}
std::unique_ptr<ClickSound> makeMediaClickSound(std::function<void()> defaultSound) {
    if (!defaultSound) defaultSound = [] { QApplication::beep(); };
    return std::make_unique<GstClickSound>(std::move(defaultSound));
}
