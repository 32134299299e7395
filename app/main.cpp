// Program entry: the application titled "Velmora", the main form, the message loop.
#include <chrono>
#include <cstdio>
#include <memory>
#include <utility>

#include <QScreen>
#include <QTimer>

#include "app/mainform.h"
#include "capture/capturedevice.h"
#include "platform/captionbar.h"
#include "platform/errorbox.h"
#include "platform/errors.h"
#include "platform/kioskapplication.h"
#include "platform/logging.h"
#include "platform/scenescaling.h"
#include "platform/version.h"
#include "platform/windowhold.h"

int main(int argc, char** argv) {
    // Answered before the application connects to a display, so it works from any shell.
    if (askedForVersion(argc, argv)) {
        std::printf("velmora %s\n", velmoraVersion());
        return 0;
    }
    // Before the application exists: Qt's scale factor is fixed when it connects to the display.
    keepQtTitleBarsOff();
    prepareSceneScaling(argc, argv);
    KioskApplication app(argc, argv);  // the command line is not read otherwise
    drawCaptionsWhereNoWindowManager(app);
    KioskServices services;
    // A test hook, not a setting: the whole-program tests shorten the idle minutes. A kiosk
    // never has the variable and keeps the fixed interval.
    bool ok = false;
    const int idleMs = qEnvironmentVariableIntValue("VELMORA_TEST_IDLE_MS", &ok);
    if (ok && idleMs > 0) services.idleInterval = std::chrono::milliseconds(idleMs);
    std::unique_ptr<TFrmMain> form;
    try {
        form = std::make_unique<TFrmMain>(std::move(services));
    } catch (const KioskError& error) {
        // The later steps of start-up did not run: end, as the other start-up failures do.
        showErrorBox(error.text());
        return 1;
    }
    auto hold = std::make_unique<ScreenHold>(*form);
    // Shown from inside the loop, so an end requested while it is first shown is kept.
    QTimer::singleShot(0, form.get(), [&form, &hold] {
        // Full screen rather than maximised: a window manager keeps a full-screen window above
        // its panels. Without one, the geometry is what covers the screen.
        // A compositor sizes a full-screen window itself.
        if (windowsPlacedByKiosk()) form->setGeometry(form->screen()->geometry());
        form->showFullScreen();
        form->activateWindow();
        form->setFocus();
        hold->start();
    });
    qCDebug(lcApp, "velmora %s runs in %s", velmoraVersion(), qPrintable(form->ProgramDir));
    const int status = app.exec();
    qCDebug(lcApp, "velmora ends with status %d", status);
    hold.reset();  // before the form it holds
    form.reset();
    return status;
}
