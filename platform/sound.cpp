#include "platform/sound.h"

#include <QAudioOutput>
#include <QFile>
#include <QMediaPlayer>
#include <QUrl>

#include "platform/errorbox.h"
#include "platform/errors.h"

namespace {

// Checks that a file is a RIFF wave clip before it reaches the player, so a refused clip
// is reported when it is opened, as the kiosk expects, instead of later from the player.
void checkWaveFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw KioskError(QStringLiteral("Cannot open %1: %2").arg(path, file.errorString()));
    const QByteArray head = file.read(12);
    if (head.size() < 12 || !head.startsWith("RIFF") || head.mid(8, 4) != "WAVE")
        throw KioskError(QStringLiteral("%1 is not a wave-audio clip").arg(path));
}

class MediaSpeechPlayer final : public SpeechPlayer {
public:
    MediaSpeechPlayer() {
        player_.setAudioOutput(&output_);
        QObject::connect(&player_, &QMediaPlayer::errorOccurred,
                         [](QMediaPlayer::Error, const QString& text) { showErrorBox(text); });
    }
    bool isPlaying() const override {
        return !player_.source().isEmpty() &&
               player_.playbackState() == QMediaPlayer::PlayingState;
    }
    void open(const QString& path) override {
        player_.stop();
        player_.setSource(QUrl());
        checkWaveFile(path);
        player_.setSource(QUrl::fromLocalFile(path));
    }
    void rewind() override { player_.setPosition(0); }
    void play() override { player_.play(); }
    void stop() override { player_.stop(); }

private:
    QMediaPlayer player_;
    QAudioOutput output_;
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

std::unique_ptr<SpeechPlayer> makeMediaSpeechPlayer() { return std::make_unique<MediaSpeechPlayer>(); }
std::unique_ptr<ClickSound> makeMediaClickSound() { return std::make_unique<MediaClickSound>(); }
