// A kiosk that prints its result again and again, for the tests that kill it while it works.
//
//   velmora-print-loop DIR [FIRST [COUNT]]
//
// Starts the main form offscreen on the kiosk folder DIR (whose config.dat sends prints to PDF
// files), composes a result from the folder's templates, then runs the print command in a
// loop with the margin dialog confirmed. Every print is told apart: print number FIRST + n - 1
// (FIRST 1 when not given) archives two faces and a baby picture filled with printColour(id)
// and the words "print <id>". Writes "ready" once the result is composed and
// "printed N id ID slot S" after each print command that returned (S the archive slot it was
// stored in), flushing each line, until killed or COUNT prints are made (exit 0).
// Exits 2 when a print command fails and 3 when the kiosk does not start.
#include <cstdio>
#include <cstdlib>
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
#include "tests/support/kioskfixture.h"

namespace {
// The colour that names a print: its number in 24 bits (kept in the test that reads it back).
QColor printColour(long id) {
    return QColor(int(id & 0xFF), int((id >> 8) & 0xFF), int((id >> 16) & 0xFF));
}

QImage picture(int width, int height, QColor colour) {
    QImage picture(width, height, QImage::Format_BGR888);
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
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "usage: velmora-print-loop DIR [FIRST [COUNT]]\n");
        return 1;
    }
    const long first = argc > 2 ? std::atol(argv[2]) : 1;
    const long count = argc > 3 ? std::atol(argv[3]) : 0;
    KioskStandIns standIns;
    // Nothing waits for a click: the box's text goes to the test that reads the output.
    standIns.onErrorBox = [](const QString& text) {
        std::fprintf(stderr, "error box: %s\n", qPrintable(text));
    };
    TFrmMain form(standIns.services(QString::fromLocal8Bit(argv[1])));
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

    form.Face1Bitmap = picture(90, 120, QColor(200, 150, 120));
    form.Face2Bitmap = picture(90, 120, QColor(180, 130, 100));
    form.FaceCount = 1;
    form.ComposeResult();
    if (form.ScreenState != ScreenResult || form.ResultBitmap.isNull()) {
        say("compose failed");
        return 3;
    }
    say("ready");
    for (long n = 1; count <= 0 || n <= count; ++n) {
        const long id = first + n - 1;
        form.Face1Bitmap = picture(90, 120, printColour(id));
        form.Face2Bitmap = picture(90, 120, printColour(id));
        form.BabyBitmap = picture(60, 80, printColour(id));
        form.Word1 = QStringLiteral("print %1").arg(id);
        try {
            form.PrintResult();
        } catch (const KioskError& error) {
            std::fprintf(stderr, "print %ld failed: %s\n", n, qPrintable(error.text()));
            return 2;
        }
        std::printf("printed %ld id %ld slot %d\n", n, id, (form.PostPrintId + 9) % 10);
        std::fflush(stdout);
    }
    return 0;
}
