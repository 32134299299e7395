#pragma once

// The virtual camera plugin (tools/virtualcamera) for tests that run the kiosk's own camera
// device (makeKioskCapture) in process: GStreamer finds the plugin in build/gstplugins, and
// which cameras are plugged in is the control file's text. No camera of the machine is ever
// opened through it: a test that wants the kiosk's device asks for these cameras.

#include <functional>
#include <memory>

#include <QString>
#include <QTemporaryDir>

#include "capture/capturedevice.h"
#include "capture/kioskcapture.h"
#include "tests/support/testutil.h"

inline QString virtualCameraPlugin() {
    return QStringLiteral(VELMORA_BUILD_DIR "/gstplugins/libgstvelmoracamera.so");
}

// The control file, the environment set for it at the first call. GStreamer reads its
// environment once, when the first camera device (or sound) starts it in the process, so a
// test calls this before it makes one.
inline QString virtualCameraControl() {
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString control = dir.filePath(QStringLiteral("cameras.txt"));
        qputenv("GST_PLUGIN_PATH", QStringLiteral(VELMORA_BUILD_DIR "/gstplugins").toLocal8Bit());
        // The provider's rank is kept in the registry: a registry of our own sees this build.
        qputenv("GST_REGISTRY", dir.filePath(QStringLiteral("registry.bin")).toLocal8Bit());
        qputenv("VELMORA_VIRTUAL_CAMERAS", control.toLocal8Bit());
        return control;
    }();
    return path;
}

// The cameras plugged in from now on, one line each ("NAME", "NAME | PATTERN | WORDS"; see
// tools/virtualcamera/velmoracamera.c). Replaced at once: the plugin reads the file ten times
// a second, and a file read between its truncation and its write would unplug every camera
// for a moment.
inline bool plugVirtualCameras(const QString& lines) {
    return replaceFile(virtualCameraControl(), lines.toUtf8());
}

// The kiosk's own camera device over the cameras `lines` plugs in, for KioskServices::
// makeCapture. Called before the form is made: it sets GStreamer's environment at once.
inline std::function<std::unique_ptr<CaptureDevice>()> virtualCameraCapture(const QString& lines) {
    virtualCameraControl();
    return [lines] {
        if (!plugVirtualCameras(lines)) qFatal("the virtual cameras' control file was not written");
        return makeKioskCapture();
    };
}
