// A timer's command (the idle return, the invitation replay) that raises an error: the
// standard error box shows it, the error does not leave through the timer's signal (other
// receivers of the same tick still run), and a repeating error asks once at a time.
#include <algorithm>

#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "app/mainform.h"
#include "platform/errorbox.h"
#include "platform/errors.h"
#include "tests/support/kioskfixture.h"
#include "tests/support/testutil.h"

namespace {

// A sound device that goes away: once gone, every call that would sound raises its error.
class GoneSpeech : public SpeechPlayer {
  public:
    bool gone = false;
    bool isPlaying() const override { return false; }
    void open(const QString&) override { fail(); }
    void rewind() override { fail(); }
    void play() override { fail(); }
    void stop() override {}

  private:
    void fail() const {
        if (gone) throw KioskError(QStringLiteral("The sound device is gone"));
    }
};

struct TimerKiosk {
    TestKiosk folder;
    std::unique_ptr<TFrmMain> form;
    GoneSpeech* speech = nullptr;

    TimerKiosk() {
        folder.writeFolder(withSpeech());
        KioskServices services;
        services.programDir = folder.dir.path();
        auto player = std::make_unique<GoneSpeech>();
        speech = player.get();
        services.speech = std::move(player);
        services.clicks = std::make_unique<FakeClickSound>();
        services.requestEnd = [](int) {};
        form = std::make_unique<TFrmMain>(std::move(services));
        form->setGeometry(0, 0, 1024, 768);
        form->show();
        form->Timer2.stop();
        form->Timer3.stop();
        speech->gone = true;
    }
};

TEST(TimerError, ShownInTheBoxAndTheTickGoesOn) {
    const struct {
        const char* what;
        QTimer TFrmMain::*timer;
    } cases[] = {{"idle timer", &TFrmMain::Timer2}, {"replay timer", &TFrmMain::Timer3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TimerKiosk k;
        k.form->SpeechActive = true;  // the replay has a clip to repeat
        QTimer& timer = (*k.form).*c.timer;
        int laterReceivers = 0;
        QObject::connect(&timer, &QTimer::timeout, [&] { ++laterReceivers; });
        ErrorBoxRecorder errors;
        timer.setSingleShot(true);
        timer.start(1);
        for (int i = 0; i < 200 && errors.texts.isEmpty(); ++i) QTest::qWait(5);
        ASSERT_EQ(errors.texts.size(), 1);
        EXPECT_TRUE(errors.texts[0].contains(QStringLiteral("The sound device is gone")))
            << errors.texts[0].toStdString();
        EXPECT_EQ(laterReceivers, 1) << "the error left through the signal";
    }
}

// While the box of a timer's error is open, the timers go on ticking (the box runs its own
// event loop) but their commands wait: one box, not one more every second.
TEST(TimerError, OneBoxAtATime) {
    TimerKiosk k;
    k.form->SpeechActive = true;
    int shown = 0, open = 0, mostOpen = 0;
    setErrorBoxHandler([&](const QString&) {
        ++shown;
        mostOpen = std::max(mostOpen, ++open);
        QTest::qWait(150);  // the attendant reads the box
        --open;
    });
    k.form->Timer3.start(5);
    QTest::qWait(400);
    k.form->Timer3.stop();
    setErrorBoxHandler({});
    EXPECT_GE(shown, 1);
    EXPECT_EQ(mostOpen, 1);
}

}  // namespace
