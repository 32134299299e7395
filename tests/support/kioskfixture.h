#pragma once

// The one fixture of the tests that make a main form: the stand-ins for what the kiosk takes
// from the machine (KioskServices), and a kiosk folder with a form over it.

#include <functional>
#include <memory>
#include <vector>

#include <QDir>
#include <QImage>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include "app/mainform.h"
#include "capture/capturedevice.h"
#include "capture/democamera.h"
#include "platform/errors.h"
#include "platform/sound.h"
#include "tests/support/testutil.h"

// A player that never sounds: it plays until told otherwise (tests end a clip with finish())
// and counts what it was asked.
class FakeSpeechPlayer : public SpeechPlayer {
  public:
    bool playing = false;
    bool refuse = false;
    QString opened;
    int plays = 0, rewinds = 0, stops = 0;

    bool isPlaying() const override { return playing && !opened.isEmpty(); }
    void open(const QString& path) override {
        playing = false;
        if (refuse) throw KioskError(QStringLiteral("The device refused ") + path);
        opened = path;
    }
    void rewind() override { ++rewinds; }
    void play() override {
        ++plays;
        playing = true;
    }
    void stop() override {
        ++stops;
        playing = false;
    }
    void finish() { playing = false; }
};

// Clicks that never sound; the names of the clips asked for.
class FakeClickSound : public ClickSound {
  public:
    std::vector<QString> played;
    void play(const QString& path) override { played.push_back(QFileInfo(path).fileName()); }
};

// The kiosk's camera device on a machine without a camera, without asking the machine: it
// offers the demo camera alone, as the kiosk's own device does there, and connects to nothing
// else. The stand-ins' camera, so that no test opens a developer's webcam.
class NoCameraDevice : public CaptureDevice {
  public:
    QList<CaptureSource> sources() const override { return {DemoCamera::source()}; }
    bool connectSource(const QString& source, const QString& format) override {
        disconnectSource();
        if (source != QLatin1String(DemoCamera::kSourceId)) return false;
        demo_ = std::make_unique<DemoCamera>();
        demo_->frameReady = [this] { notifyFrame(); };
        if (demo_->connectSource(source, format)) return true;
        demo_.reset();
        return false;
    }
    void disconnectSource() override {
        demo_.reset();
        notifyFrame();
    }
    bool isConnected() const override { return demo_ && demo_->isConnected(); }
    QString currentSource() const override { return demo_ ? demo_->currentSource() : QString(); }
    QList<CaptureFormat> formats() const override {
        return demo_ ? demo_->formats() : QList<CaptureFormat>();
    }
    QString currentFormat() const override { return demo_ ? demo_->currentFormat() : QString(); }
    QImage currentFrame() override { return demo_ ? demo_->currentFrame() : QImage(); }
    QImage previewFrame(QSize panel) override {
        return demo_ ? demo_->previewFrame(panel) : QImage();
    }

  private:
    std::unique_ptr<DemoCamera> demo_;
};

// What a test gives a main form in place of the machine, and what the form asked of it. The
// services it makes point back to it, so it outlives the form that uses them.
class KioskStandIns {
  public:
    KioskStandIns() = default;
    KioskStandIns(const KioskStandIns&) = delete;
    KioskStandIns& operator=(const KioskStandIns&) = delete;

    // Services over the kiosk folder programDir: new fake sounds (speech and clicks point at
    // them), the end requests kept in endRequests, the error boxes' texts in errorBoxes, a
    // camera that never touches the machine's (NoCameraDevice; a test that wants the kiosk's
    // own device gives it virtual cameras, tests/support/virtualcamera.h), the rest (today, the
    // partner photo, the intervals) the form's own. A test changes what it needs before it
    // makes the form.
    KioskServices services(const QString& programDir) {
        KioskServices s;
        s.programDir = programDir;
        auto player = std::make_unique<FakeSpeechPlayer>();
        auto click = std::make_unique<FakeClickSound>();
        speech = player.get();
        clicks = click.get();
        s.speech = std::move(player);
        s.clicks = std::move(click);
        s.requestEnd = [this](int code) { endRequests.push_back(code); };
        s.errorBox = [this](const QString& text) {
            errorBoxes << text;
            if (onErrorBox) onErrorBox(text);
        };
        s.makeCapture = [] { return std::make_unique<NoCameraDevice>(); };
        return s;
    }

    FakeSpeechPlayer* speech = nullptr;
    FakeClickSound* clicks = nullptr;
    std::vector<int> endRequests;
    QStringList errorBoxes;                          // every box's text, in order
    std::function<void(const QString&)> onErrorBox;  // told of each box too, while set
};

// Distinct colours so tests can tell from the screen which picture of which button shows.
inline QColor buttonColour(int button, int look) {
    return QColor(20 * button, 60 * look, 100);
}
inline QColor backgroundColour() {
    return QColor(30, 160, 90);
}

struct KioskOptions {
    bool background = true;
    bool buttons = true;
    QString missingButton;  // e.g. "c-2.bmp"
    bool speech = false;    // write a speak.wav
};

inline KioskOptions withoutBackground() {
    KioskOptions o;
    o.background = false;
    return o;
}
inline KioskOptions withoutButtonPicture(const QString& name) {
    KioskOptions o;
    o.missingButton = name;
    return o;
}
inline KioskOptions withSpeech() {
    KioskOptions o;
    o.speech = true;
    return o;
}

// A kiosk folder in a temporary directory and a main form over it with the stand-ins.
struct TestKiosk : KioskStandIns {
    QTemporaryDir dir;
    std::unique_ptr<TFrmMain> form;

    QString path(const QString& name) const { return dir.filePath(name); }

    void writeFolder(const KioskOptions& options) {
        if (options.background) {
            QImage bg(1024, 768, QImage::Format_RGB888);
            bg.fill(backgroundColour());
            bg.save(path(QStringLiteral("main.bmp")), "BMP");
        }
        if (options.buttons) {
            QDir(dir.path()).mkpath(QStringLiteral("button"));
            for (int i = 1; i <= 10; ++i)
                for (int k = 1; k <= 3; ++k) {
                    const QString name = QStringLiteral("%1-%2.bmp").arg(QChar('a' + i - 1)).arg(k);
                    if (name == options.missingButton) continue;
                    QImage picture(135, 47, QImage::Format_RGB888);
                    picture.fill(buttonColour(i, k));
                    picture.save(path(QStringLiteral("button/") + name), "BMP");
                }
        }
        if (options.speech) {
            QFile f(path(QStringLiteral("speak.wav")));
            f.open(QIODevice::WriteOnly);
            f.write("RIFF\x24\0\0\0WAVE", 12);
        }
    }

    // Writes the folder, then makes the form; adjust changes the services first.
    void create(const KioskOptions& options = {},
                const std::function<void(KioskServices&)>& adjust = {}) {
        writeFolder(options);
        KioskServices s = services(dir.path());
        if (adjust) adjust(s);
        form = std::make_unique<TFrmMain>(std::move(s));
    }

    void show() {
        form->setGeometry(0, 0, 1024, 768);
        form->show();
        (void)QTest::qWaitForWindowExposed(form.get(), hangBoundMs(5000));
        form->repaint();
    }

    QColor at(int x, int y) const { return form->Surface.pixel(x, y); }

    // The result screen with a plain result of the given size and grey faces and baby, as a
    // composed run leaves it, ready to print.
    void putResult(int width, int height) {
        QImage picture(width, height, QImage::Format_BGR888);
        picture.fill(QColor(220, 20, 30));
        form->ResultBitmap = picture;
        QImage face(90, 120, QImage::Format_BGR888);
        face.fill(Qt::gray);
        form->Face1Bitmap = form->Face2Bitmap = form->BabyBitmap = face;
        form->ScreenState = ScreenResult;
    }
};
