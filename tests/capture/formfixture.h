#pragma once

#include <functional>
#include <memory>

#include <QColor>
#include <QImage>
#include <QSize>
#include <QTemporaryDir>

#include "app/mainform.h"
#include "capture/capturedevice.h"
#include "platform/sound.h"
#include "tests/support/kioskfixture.h"

// A main form over a temporary kiosk folder with the capture device a test gives. It sets up
// what the first show would for capture and framing (rectangles, surface, PnlVideo over the
// work area, ConnectCapture) without the rest of the shell's start-up.
struct CaptureKiosk {
    QTemporaryDir dir;
    KioskStandIns standIns;
    std::unique_ptr<TFrmMain> form;

    QString path(const QString& name) const { return dir.filePath(name); }

    TFrmMain& create(std::function<std::unique_ptr<CaptureDevice>()> makeCapture) {
        KioskServices services = standIns.services(dir.path());
        if (makeCapture) services.makeCapture = std::move(makeCapture);  // else NoCameraDevice
        form = std::make_unique<TFrmMain>(std::move(services));
        form->Face1Rect = Rect{185, 120, 275, 240};
        form->Face2Rect = Rect{185, 250, 275, 370};
        form->WorkRect = Rect{280, 120, 772, 489};
        form->ResultRect = Rect{193, 107, 761, 506};
        form->Surface.resize(QSize(1024, 768), backgroundColour());
        form->PnlVideo->setGeometry(form->WorkRect.toQRect());
        form->ConnectCapture();
        return *form;
    }

    // A key of the kiosk's key map (Windows virtual-key code).
    void key(int code) {
        int k = code;
        form->FormKeyDown(k);
    }

    // The surface inside a rectangle, to compare with what should be drawn there.
    QImage screen(const Rect& r) const {
        return form->Surface.image().copy(r.toQRect()).convertToFormat(QImage::Format_RGB32);
    }

    static QColor backgroundColour() { return QColor(90, 140, 90); }
};

inline QImage asScreen(const QImage& picture) {
    return picture.convertToFormat(QImage::Format_RGB32);
}
