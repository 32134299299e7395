// Program entry: the application titled "Velmora", the main form, the message loop.
#include <cstdio>
#include <memory>

#include <QScreen>
#include <QTimer>

#include "app/mainform.h"
#include "capture/capturedevice.h"
#include "platform/errorbox.h"
#include "platform/errors.h"
#include "platform/kioskapplication.h"
#include "platform/version.h"

int main(int argc, char** argv) {
    // Answered before the application connects to a display, so it works from any shell.
    if (askedForVersion(argc, argv)) {
        std::printf("velmora %s\n", velmoraVersion());
        return 0;
    }
    KioskApplication app(argc, argv);  // the command line is not read otherwise
    std::unique_ptr<TFrmMain> form;
    try {
        form = std::make_unique<TFrmMain>(KioskServices{});
    } catch (const KioskError& error) {
        // The later steps of start-up did not run: end, as the other start-up failures do.
        showErrorBox(error.text());
        return 1;
    }
    // Shown from inside the loop, so an end requested while it is first shown is kept.
    QTimer::singleShot(0, form.get(), [&form] {
        // Without a window manager "maximised" means nothing: cover the screen ourselves.
        form->setGeometry(form->screen()->geometry());
        form->showMaximized();
        form->activateWindow();
        form->setFocus();
    });
    const int status = app.exec();
    form.reset();
    return status;
}
