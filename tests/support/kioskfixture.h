#pragma once

#include <memory>
#include <vector>

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include "app/mainform.h"
#include "platform/errors.h"
#include "platform/sound.h"

// A player that sounds until told otherwise; tests end a clip with finish().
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

class FakeClickSound : public ClickSound {
  public:
    std::vector<QString> played;
    void play(const QString& path) override { played.push_back(QFileInfo(path).fileName()); }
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

// A kiosk folder in a temporary directory and a shown main form with stand-in services.
struct TestKiosk {
    QTemporaryDir dir;
    FakeSpeechPlayer* speech = nullptr;
    FakeClickSound* clicks = nullptr;
    std::vector<int> endRequests;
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

    void create(const KioskOptions& options = {}) {
        writeFolder(options);
        KioskServices services;
        services.programDir = dir.path();
        auto s = std::make_unique<FakeSpeechPlayer>();
        auto c = std::make_unique<FakeClickSound>();
        speech = s.get();
        clicks = c.get();
        services.speech = std::move(s);
        services.clicks = std::move(c);
        services.requestEnd = [this](int code) { endRequests.push_back(code); };
        form = std::make_unique<TFrmMain>(std::move(services));
    }

    void show() {
        form->setGeometry(0, 0, 1024, 768);
        form->show();
        (void)QTest::qWaitForWindowExposed(form.get());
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
