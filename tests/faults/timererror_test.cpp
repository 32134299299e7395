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
        KioskServices services = folder.services(folder.dir.path());
        auto player = std::make_unique<GoneSpeech>();
        speech = player.get();
        services.speech = std::move(player);
        folder.speech = nullptr;  // the fake the services came with is gone
        form = std::make_unique<TFrmMain>(std::move(services));
        form->setGeometry(0, 0, 1024, 768);
        form->show();
        form->Timer2.stop();
        form->Timer3.stop();
        speech->gone = true;
    }
};

using FormTimer = QTimer TFrmMain::*;

TEST(TimerError, ShownInTheBoxAndTheTickGoesOn) {
    const struct {
        const char* what;
        FormTimer timer;
    } cases[] = {{"idle timer", &TFrmMain::Timer2}, {"replay timer", &TFrmMain::Timer3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TimerKiosk k;
        k.form->SpeechActive = true;  // the replay has a clip to repeat
        QTimer& timer = (*k.form).*c.timer;
        int laterReceivers = 0;
        QObject::connect(&timer, &QTimer::timeout, [&] { ++laterReceivers; });
        const QStringList& errors = k.folder.errorBoxes;
        k.folder.errorBoxes.clear();
        timer.setSingleShot(true);
        timer.start(1);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !errors.isEmpty(); }, hangBoundMs(1000)));
        ASSERT_EQ(errors.size(), 1);
        EXPECT_TRUE(errors[0].contains(QStringLiteral("The sound device is gone")))
            << errors[0].toStdString();
        EXPECT_EQ(laterReceivers, 1) << "the error left through the signal";
    }
}

// While the box of a timer's error is open, the timers go on ticking (the box runs its own
// event loop) but their commands wait: one box, not one more every second.
TEST(TimerError, OneBoxAtATime) {
    TimerKiosk k;
    k.form->SpeechActive = true;
    int ticks = 0, shown = 0, open = 0, mostOpen = 0;
    for (QTimer* timer : {&k.form->Timer2, &k.form->Timer3})
        QObject::connect(timer, &QTimer::timeout, [&] { ++ticks; });
    k.folder.onErrorBox = [&](const QString&) {
        ++shown;
        mostOpen = std::max(mostOpen, ++open);
        // The attendant reads the box while the timers tick five times (the one whose command
        // opened it does not tick again inside that command; the other one does).
        const int ticksAtOpen = ticks;
        EXPECT_TRUE(QTest::qWaitFor([&] { return ticks >= ticksAtOpen + 5; }, hangBoundMs(5000)));
        --open;
    };
    k.form->Timer2.start(5);
    k.form->Timer3.start(5);
    // Two boxes, one after the other: the commands wait while one is open and go on after.
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown >= 2 && open == 0; }, hangBoundMs(10000)));
    k.form->Timer2.stop();
    k.form->Timer3.stop();
    k.folder.onErrorBox = {};
    EXPECT_EQ(mostOpen, 1);
}

}  // namespace
