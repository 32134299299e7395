#pragma once

#include <functional>
#include <memory>

#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// The build folder, where the kiosk, its tool and the test plugins are.
inline const QString kBuildDir = QStringLiteral(VELMORA_BUILD_DIR);
// The kiosk screen's work area (left, top, width, height).
inline const QRect kWorkRect(280, 120, 492, 369);
// X keycodes of keypad + and *, whatever the NumLock state.
constexpr int kKeypadAdd = 86, kKeypadMultiply = 63;

// A stretch of sound in a recording, in milliseconds from the recording's start.
struct SoundSpan {
    qint64 startMs;
    qint64 endMs;
};
// The recording's sample rate (16-bit mono); a millisecond is 16 bytes.
constexpr int kRecordingRate = 8000;
// The stretches of sound in a recording of 16-bit mono samples at kRecordingRate: windows of
// 10 ms with a sample above the noise floor, joined across silences shorter than 100 ms. The
// null sink gives exact zeros while nothing plays.
QList<SoundSpan> soundSpans(const QByteArray& samples);
// The longest silence between the start of the first span and the recording's end (the
// time after the last span included); 0 when there is no sound at all.
qint64 longestSilenceMs(const QList<SoundSpan>& spans, qint64 recordingMs);

// The value of key in the config.dat at configPath, empty when it has none.
QString settingsValue(const QString& configPath, const QString& key);

// A private X server (Xvfb, 1024 x 768) and a private sound server (PulseAudio with a null
// sink, so the kiosk has a real audio output), with the real kiosk running in a demo folder,
// driven with xdotool as an attendant would. Every wait is bounded.
//
// When a test fails, its last screenshot of each name and the kiosk's output are kept in
// build/e2e-artifacts/, named after the test (also after a pass with VELMORA_E2E_KEEP set).
class Desktop {
  public:
    // Which X server: a private Xvfb started here, or one that the test starts itself and
    // names with useDisplay() (the sound server is started either way); or nothing at all,
    // for a test that is going to skip.
    enum class Server { Xvfb, Own, None };
    // screen: the private X server's size (the kiosk's own 1024 x 768 by default).
    explicit Desktop(Server server = Server::Xvfb, QSize screen = QSize(1024, 768));
    ~Desktop();

    bool started() const { return !display_.isEmpty(); }
    // The display of a server the test started (Server::Own).
    void useDisplay(const QString& display);
    const QString& display() const { return display_; }
    // The environment the kiosk (or a session starting it) gets: the display and sound server.
    QProcessEnvironment kioskEnvironment() const { return kioskEnv_; }
    const QString& error() const { return error_; }
    QString folder() const { return dir_.path(); }
    QString file(const QString& name) const { return dir_.filePath(name); }

    // Writes the demo folder and puts the kiosk beside it. velmora-tool writes the demo data
    // once for every test process of the build (build/e2e-demo); each test copies it.
    bool prepareDemoFolder();
    // An environment variable for the kiosks started after this call.
    void setKioskEnvironment(const QString& name, const QString& value);
    // The kiosks started after this call find no audio output at all (their sound server
    // does not exist).
    void withoutAudioOutput();
    // Starts openbox with its own default configuration on this display and waits until it
    // manages windows; false (with error()) when it is not installed or did not start.
    bool startWindowManager();
    // How far the kiosk's dialogs move their controls down: the caption bar it draws where no
    // window manager runs.
    int captionBar() const;
    // Records what the sound server's null sink plays, from its monitor with parec, as
    // 16-bit mono at kRecordingRate, from now until the Desktop ends.
    bool startRecording();
    // The recording so far, and its length.
    QByteArray recording() const;
    qint64 recordedMs() const;
    // The kiosks started after this call run as the only program of cage, a Wayland
    // compositor, drawn by its X11 backend into this desktop's X server (so xdotool's keys
    // and clicks and the screenshots reach the kiosk through it). cage refuses to run as
    // root: it runs as user uid, which gets the demo folder, the sound server and a runtime
    // folder of its own. False (with error()) when cage or Xwayland is not installed.
    bool runKioskUnderCage(uint uid);
    // Starts weston, a Wayland desktop compositor, with its default configuration (the
    // desktop shell, its panel and its keys), drawn by its X11 backend into this desktop's X
    // server, as user uid (as for cage); the kiosks started after this call run as that user
    // with weston's display, as a desktop session starts them. False (with error()) when
    // weston is not installed or did not start.
    bool startWeston(uint uid);
    // Starts the kiosk process only.
    bool launchKiosk();
    // Starts the kiosk and waits until its window has the keyboard focus. The bounds of these
    // waits are for a loaded CI machine, where a start has taken over 15 s.
    bool startKiosk(int timeoutMs = 30000);
    // Waits until the launched kiosk's full-screen window shows, and gives it the focus. A
    // kiosk that another program started (a session) is waited for as long as it takes.
    bool waitForKioskWindow(int timeoutMs = 30000);
    // The kiosk's error boxes on the screen now: visible windows titled "Velmora" smaller
    // than the kiosk's screen.
    QStringList errorBoxes();
    // Waits for the kiosk to end; returns its exit status, or -1 on timeout or crash.
    int waitForExit(int timeoutMs = 15000);
    bool kioskRunning() const;
    // What the kiosk has written to its output and error so far.
    QString kioskOutput();

    // xdotool arguments, e.g. {"key", "Return"}.
    bool xdotool(const QStringList& args);
    // A keypad key by X keycode with a known NumLock state (xdotool's keysyms toggle it).
    bool keycode(int code);
    bool key(const QString& keysym);
    bool type(const QString& text);
    // Gives the main window the keyboard focus again, as after a dialog has closed (with no
    // window manager the focus otherwise falls back to the root window).
    bool focusKiosk();

    // The visible top-level window whose title starts with caption, given the keyboard
    // focus; empty when none appeared within the time.
    QString waitForDialog(const QString& caption, int timeoutMs = 10000);
    bool waitForWindowGone(const QString& windowId, int timeoutMs = 10000);
    // Visible top-level windows whose title matches the regular expression.
    QStringList visibleWindows(const QString& titlePattern);
    QRect windowGeometry(const QString& windowId);
    // A property of a window (or of the root window for "root") as xprop prints its value;
    // empty when the window has none.
    QString windowProperty(const QString& windowId, const QString& property);
    // The title the window shows (_NET_WM_NAME, read with xprop); empty when unknown.
    QString windowTitle(const QString& windowId);
    // A left click at a point of a window's client area; the pointer is then parked where it
    // touches neither the buttons nor the kiosk's picture areas.
    bool clickInWindow(const QString& windowId, QPoint point);
    QString kioskWindow() const { return windowId_; }

    QImage screenshot(const QString& name);
    // Takes screenshots until done accepts one (returned) or the time is over (a null image).
    QImage waitForScreen(const QString& name, const std::function<bool(const QImage&)>& done,
                         int timeoutMs = 10000);

    // The kiosk's error box with text, as a separate program shows it on this display: the
    // window's picture, to compare a box of the kiosk with. Null when it did not appear.
    QImage referenceErrorBox(const QString& text);
    // The picture of the visible window windowId on the screen, once it has been painted.
    QImage windowPicture(const QString& windowId, const QString& name);

    // Runs a program with this display; its standard output.
    QString run(const QString& program, const QStringList& args, int timeoutMs, bool* ok);

  private:
    QSize screen_;
    QTemporaryDir dir_;
    QTemporaryDir shots_;  // this test's screenshots, copied to the artifacts on failure
    QString display_;
    QString error_;
    bool startSoundServer();

    QTemporaryDir sound_;  // the sound server's runtime folder and socket
    QString soundSocket_;
    std::unique_ptr<QProcess> xvfb_;
    std::unique_ptr<QProcess> pulse_;
    std::unique_ptr<QProcess> windowManager_;
    QTemporaryDir windowManagerHome_;
    std::unique_ptr<QProcess> recorder_;
    std::unique_ptr<QProcess> kiosk_;
    bool prepareWaylandUser(uint uid);
    QTemporaryDir waylandRuntime_;
    int kioskUid_ = -1;  // the user the kiosk (and its compositor) runs as; -1: the test's
    bool underCage_ = false;
    std::unique_ptr<QProcess> compositor_;
    QProcessEnvironment kioskEnv_;
    QString windowId_;
    QString kioskLog_;
};

// The base of the whole-program fixtures: a desktop of their own, keys for the main form and
// waiting for the screen.
class DesktopTest : public ::testing::Test {
  protected:
    DesktopTest() = default;
    explicit DesktopTest(Desktop::Server server, QSize screen = QSize(1024, 768))
        : d(server, screen) {}

    // A key for the main form, which gets the focus back first.
    void press(const QString& keysym) {
        ASSERT_TRUE(d.focusKiosk());
        ASSERT_TRUE(d.key(keysym));
    }
    void pressKeycode(int code) {
        ASSERT_TRUE(d.focusKiosk());
        ASSERT_TRUE(d.keycode(code));
    }

    // The first screenshot done accepts, within timeoutMs (0: waitMs); null, and a failure,
    // when none does.
    QImage waitFor(const QString& what, const std::function<bool(const QImage&)>& done,
                   int timeoutMs = 0) {
        const QImage shot = d.waitForScreen(what, done, timeoutMs > 0 ? timeoutMs : waitMs);
        EXPECT_FALSE(shot.isNull()) << "the screen never showed: " << what.toStdString();
        return shot;
    }

    Desktop d;
    int waitMs = 15000;
};
