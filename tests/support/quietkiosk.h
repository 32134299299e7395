#pragma once

#include <memory>

#include <QString>

#include "app/mainform.h"
#include "platform/sound.h"

// Sound stand-ins that never sound, for tests that do not look at the sounds.
class SilentSpeech : public SpeechPlayer {
  public:
    bool isPlaying() const override { return false; }
    void open(const QString&) override {}
    void rewind() override {}
    void play() override {}
    void stop() override {}
};

class SilentClicks : public ClickSound {
  public:
    void play(const QString&) override {}
};

// Services for a main form over a test's kiosk folder: silent sounds, and an end request
// that ends nothing.
inline KioskServices quietServices(const QString& programDir) {
    KioskServices services;
    services.programDir = programDir;
    services.speech = std::make_unique<SilentSpeech>();
    services.clicks = std::make_unique<SilentClicks>();
    services.requestEnd = [](int) {};
    return services;
}
