// Helper of the whole-program tests, run on the test's X display (DISPLAY):
//   velmora-grab FILE.png          saves a picture of the whole screen as PNG
//   velmora-grab --error-box TEXT  shows the kiosk's error box with TEXT until it is closed,
//                                  so a test can compare the kiosk's box with the one expected
#include <cstdio>
#include <cstring>

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include "platform/captionbar.h"
#include "platform/errorbox.h"
#include "platform/kioskapplication.h"

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--error-box") == 0) {
        KioskApplication app(argc, argv);       // the kiosk's title and fonts
        drawCaptionsWhereNoWindowManager(app);  // and its caption bar, as the kiosk's boxes
        showErrorBox(QString::fromUtf8(argv[2]));
        return 0;
    }
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: velmora-grab FILE.png | --error-box TEXT\n");
        return 2;
    }
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
    return shot.save(QString::fromLocal8Bit(argv[1]), "PNG") ? 0 : 1;
}
