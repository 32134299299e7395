#include "platform/sound.h"

#include <algorithm>
#include <cstdint>

#include <QAudioDevice>
#include <QAudioOutput>
#include <QFile>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QUrl>

#include "platform/errorbox.h"
#include "platform/errors.h"

namespace {

uint32_t littleEndian(const QByteArray& bytes, int offset, int width) {
    uint32_t v = 0;
    for (int i = width - 1; i >= 0; --i) v = (v << 8) | uint8_t(bytes[offset + i]);
    return v;
}

// Format tags the media system here decodes from a wave file.
constexpr uint32_t kPcm = 1, kFloat = 3, kALaw = 6, kMuLaw = 7, kExtensible = 0xFFFE;

QString formatProblem(const QByteArray& fmt) {
    if (fmt.size() < 16) return QStringLiteral("its format chunk is too short");
    const uint32_t tag = littleEndian(fmt, 0, 2);
    if (tag != kPcm && tag != kFloat && tag != kALaw && tag != kMuLaw && tag != kExtensible)
        return QStringLiteral("its sample format %1 is not supported").arg(tag);
    if (littleEndian(fmt, 2, 2) == 0) return QStringLiteral("its format chunk has no channels");
    if (littleEndian(fmt, 4, 4) == 0) return QStringLiteral("its format chunk has no sample rate");
    if (littleEndian(fmt, 12, 2) == 0) return QStringLiteral("its format chunk has no block size");
    if (littleEndian(fmt, 14, 2) == 0)
        return QStringLiteral("its format chunk has no sample width");
    return QString();
}

// Checks a clip before it reaches the player, so that a refused clip is reported by open,
// once, instead of by the several errors the media system raises while it plays.
void checkWaveFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw KioskError(QStringLiteral("Cannot open %1: %2").arg(path, file.errorString()));
    const QString problem = waveClipProblem(file);
    if (!problem.isEmpty())
        throw KioskError(QStringLiteral("%1 cannot be played: %2").arg(path, problem));
}

class MediaSpeechPlayer final : public SpeechPlayer {
  public:
    MediaSpeechPlayer() {
        player_.setAudioOutput(&output_);
        // The media system may raise several errors for one fault; the attendant sees one box
        // for each open.
        QObject::connect(&player_, &QMediaPlayer::errorOccurred,
                         [this](QMediaPlayer::Error, const QString& text) {
                             if (reported_) return;
                             reported_ = true;
                             showErrorBox(text);
                         });
    }
    bool isPlaying() const override {
        return !player_.source().isEmpty() && player_.playbackState() == QMediaPlayer::PlayingState;
    }
    void open(const QString& path) override {
        player_.stop();
        player_.setSource(QUrl());
        reported_ = false;
        // Without any audio output the media system plays into nothing without a word; the
        // device refuses the clip.
        if (QMediaDevices::audioOutputs().isEmpty())
            throw KioskError(
                QStringLiteral("No audio output device: %1 cannot be played").arg(path));
        checkWaveFile(path);
        output_.setDevice(QMediaDevices::defaultAudioOutput());
        player_.setSource(QUrl::fromLocalFile(path));
    }
    void rewind() override { player_.setPosition(0); }
    void play() override { player_.play(); }
    void stop() override { player_.stop(); }

  private:
    QMediaPlayer player_;
    QAudioOutput output_;
    bool reported_ = false;
};

class MediaClickSound final : public ClickSound {
  public:
    MediaClickSound() { player_.setAudioOutput(&output_); }
    void play(const QString& path) override {
        player_.stop();
        if (!QFile::exists(path)) return;  // short feedback: a missing clip is simply quiet
        player_.setSource(QUrl::fromLocalFile(path));
        player_.play();
    }

  private:
    QMediaPlayer player_;
    QAudioOutput output_;
};

}  // namespace

QString waveClipProblem(QIODevice& clip) {
    const QByteArray head = clip.read(12);
    if (head.size() < 12 || !head.startsWith("RIFF") || head.mid(8, 4) != "WAVE")
        return QStringLiteral("it is not a wave-audio clip");
    bool formatSeen = false;
    // Chunks: a four-letter name, a 32-bit size, the body and a pad byte to an even size.
    for (;;) {
        const QByteArray header = clip.read(8);
        if (header.size() < 8)
            return formatSeen ? QStringLiteral("it has no sound data")
                              : QStringLiteral("it has no format chunk");
        const QByteArray name = header.left(4);
        const qint64 size = littleEndian(header, 4, 4);
        if (name == "fmt ") {
            const QByteArray fmt = clip.read(std::min<qint64>(size, 64));
            if (fmt.size() < std::min<qint64>(size, 64))
                return QStringLiteral("its format chunk is cut short");
            QString problem = formatProblem(fmt);
            if (!problem.isEmpty()) return problem;
            formatSeen = true;
            if (size > 64 && clip.skip(size - 64) != size - 64)
                return QStringLiteral("it is cut short");
        } else if (name == "data") {
            return formatSeen ? QString()
                              : QStringLiteral("its sound data comes before its format");
        } else if (clip.skip(size) != size) {
            return QStringLiteral("it is cut short");
        }
        if (size % 2 != 0) clip.skip(1);
    }
}

std::unique_ptr<SpeechPlayer> makeMediaSpeechPlayer() {
    return std::make_unique<MediaSpeechPlayer>();
}
std::unique_ptr<ClickSound> makeMediaClickSound() {
    return std::make_unique<MediaClickSound>();
}
