// The invitation clip, the short button sounds and the two timers.
#include <QFileInfo>

#include "app/mainform.h"
#include "platform/sound.h"

void TFrmMain::StartSpeech() {
    const QString path = ProgramDir + QStringLiteral("speak.wav");
    if (SoundPlayer->isPlaying()) SoundPlayer->stop();
    if (!QFileInfo::exists(path)) return;  // no invitation, no message
    SoundPlayer->open(path);
    SoundPlayer->rewind();
    SoundPlayer->play();
    SpeechActive = true;
}

void TFrmMain::NoteActivity() {
    SpeechActive = false;
    if (SoundPlayer->isPlaying()) SoundPlayer->stop();
    // The three idle minutes count from now.
    Timer2.stop();
    Timer2.start();
}

void TFrmMain::Timer2Timer() {
    if (SoundPlayer->isPlaying()) return;
    if (ScreenState == ScreenResult) {
        ScreenState = ScreenStart;
        EraseRect(ResultRect);
    }
    StartSpeech();
}

void TFrmMain::Timer3Timer() {
    if (SpeechActive && !SoundPlayer->isPlaying()) {
        SoundPlayer->rewind();
        SoundPlayer->play();
    }
}

void TFrmMain::PlayShortSound(const QString& fileName) {
    if (ShortSounds) ShortSounds->play(ProgramDir + fileName);
}
