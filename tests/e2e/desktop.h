#pragma once

#include <memory>

#include <QImage>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A private X server (Xvfb, 1024 x 768) with the real kiosk running in a demo folder,
// driven with xdotool as an attendant would. Every wait is bounded.
class Desktop {
public:
    Desktop();
    ~Desktop();

    bool started() const { return !display_.isEmpty(); }
    const QString& error() const { return error_; }
    QString folder() const { return dir_.path(); }
    QString file(const QString& name) const { return dir_.filePath(name); }

    // Writes the demo folder and puts the kiosk beside it.
    bool prepareDemoFolder();
    // Starts the kiosk and waits until its window has the keyboard focus.
    bool startKiosk(int timeoutMs = 15000);
    // Waits for the kiosk to end; returns its exit status, or -1 on timeout or crash.
    int waitForExit(int timeoutMs = 15000);
    bool kioskRunning() const;

    // xdotool arguments, e.g. {"key", "Return"}.
    bool xdotool(const QStringList& args);
    // A keypad key by X keycode with a known NumLock state (xdotool's keysyms toggle it).
    bool keycode(int code);
    QImage screenshot(const QString& name);  // also kept beside the test log
    QString kioskOutput() const;

private:
    QString run(const QString& program, const QStringList& args, int timeoutMs, bool* ok);

    QTemporaryDir dir_;
    QString display_;
    QString error_;
    std::unique_ptr<QProcess> xvfb_;
    std::unique_ptr<QProcess> kiosk_;
    QString windowId_;
};
