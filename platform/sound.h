#pragma once

#include <functional>
#include <memory>

#include <QString>

// The invitation clip's player: one wave file at a time.
class SpeechPlayer {
  public:
    virtual ~SpeechPlayer() = default;
    // True only while a clip is open and sounding.
    virtual bool isPlaying() const = 0;
    // Opens a wave clip, closing whatever was open; throws KioskError with the player's
    // text when the clip or the device is refused (no audio output at all included).
    virtual void open(const QString& path) = 0;
    virtual void rewind() = 0;
    virtual void play() = 0;  // returns at once
    virtual void stop() = 0;
};

// Fire-and-forget short sounds; a new one cuts short the one still sounding.
class ClickSound {
  public:
    virtual ~ClickSound() = default;
    virtual void play(const QString& path) = 0;
};

// Whether the media system finds any audio output: a sound server's sink or a sound card.
bool hasAudioOutput();

// The real players, each over a GStreamer pipeline of its own. The speech player reports a
// refused clip once per open: by the exception of open, or, for a fault the media system
// finds only while playing, by one error box. The short sounds report nothing; a missing
// clip plays defaultSound instead (empty: the platform's default sound, QApplication::beep).
std::unique_ptr<SpeechPlayer> makeMediaSpeechPlayer();
std::unique_ptr<ClickSound> makeMediaClickSound(std::function<void()> defaultSound = {});
