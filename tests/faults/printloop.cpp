// A kiosk that prints its result again and again, for the test that kills it while it works.
//
//   velmora-print-loop DIR
//
// Starts the main form offscreen on the kiosk folder DIR (whose config.dat sends prints to PDF
// files), composes a result from the folder's templates, then runs the print command in a
// loop with the margin dialog confirmed. Writes "ready" once the result is composed and
// "printed N" after each print command that returned, flushing each line, until killed.
// Exits 2 when a print command fails and 3 when the kiosk does not start.
#include <cstdio>
#include <memory>

#include <QApplication>
#include <QImage>
#include <QPushButton>
#include <QTimer>

#include "app/mainform.h"
#include "platform/errors.h"
#include "platform/kioskapplication.h"
#include "platform/sound.h"
#include "printing/printmargin.h"
#include "tests/support/quietkiosk.h"

namespace {
QImage face(QColor colour) {
    QImage picture(90, 120, QImage::Format_BGR888);
    picture.fill(colour);
    return picture;
}

void say(const char* line) {
    std::fputs(line, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}
}  // namespace

int main(int argc, char** argv) {
    KioskApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: velmora-print-loop DIR\n");
        return 1;
    }
    KioskServices services;
    services.programDir = QString::fromLocal8Bit(argv[1]);
    services.speech = std::make_unique<SilentSpeech>();
    services.clicks = std::make_unique<SilentClicks>();
    services.requestEnd = [](int) {};
    TFrmMain form(std::move(services));
    form.setGeometry(0, 0, 1024, 768);
    form.show();
    QApplication::processEvents();
    if (form.EndRequested) {
        say("start-up refused");
        return 3;
    }

    // The attendant confirms every margin dialog at once.
    QTimer confirm;
    QObject::connect(&confirm, &QTimer::timeout, [] {
        if (auto* dialog = qobject_cast<TFrmPrintMargin*>(QApplication::activeModalWidget()))
            dialog->Button1->click();
    });
    confirm.start(1);

    form.Face1Bitmap = face(QColor(200, 150, 120));
    form.Face2Bitmap = face(QColor(180, 130, 100));
    form.FaceCount = 1;
    form.ComposeResult();
    if (form.ScreenState != ScreenResult || form.ResultBitmap.isNull()) {
        say("compose failed");
        return 3;
    }
    say("ready");
    for (long n = 1;; ++n) {
        try {
            form.PrintResult();
        } catch (const KioskError& error) {
            std::fprintf(stderr, "print %ld failed: %s\n", n, qPrintable(error.text()));
            return 2;
        }
        std::printf("printed %ld\n", n);
        std::fflush(stdout);
    }
}
