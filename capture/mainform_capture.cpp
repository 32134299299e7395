// The video capture of the main form: the device, its live preview in PnlVideo, snapshots to
// "tmpvideo.bmp" and the source and format dialogs.
#include <QStringList>

#include "app/mainform.h"
#include "capture/capturedevice.h"
#include "capture/capturedialog.h"
#include "capture/kioskcapture.h"
#include "capture/livepreview.h"
#include "platform/bitmap.h"
#include "platform/errors.h"
#include "platform/profilefile.h"

namespace {
const QString kSection = QStringLiteral("Camera");
const QString kSourceKey = QStringLiteral("Source");
const QString kFormatKey = QStringLiteral("Format");

// Connects to the chosen source and format; when the device refuses, it goes back to what it
// had, so a bad choice never leaves the kiosk without video.
bool switchCapture(CaptureDevice& device, const QString& source, const QString& format) {
    const QString oldSource = device.currentSource(), oldFormat = device.currentFormat();
    if (device.connectSource(source, format)) return true;
    device.connectSource(oldSource, oldFormat);
    return false;
}

void rememberCapture(const QString& path, const CaptureDevice& device) {
    ProfileFile config = ProfileFile::load(path);
    config.writeString(kSection, kSourceKey, device.currentSource());
    config.writeString(kSection, kFormatKey, device.currentFormat());
    config.save();
}
}  // namespace

void TFrmMain::ConnectCapture() {
    DisconnectCapture();
    CaptureWindow = Services().makeCapture ? Services().makeCapture() : makeKioskCapture();
    if (!CaptureWindow) return;
    auto* preview = new LivePreview(*CaptureWindow, PnlVideo);
    preview->setGeometry(0, 0, PnlVideo->width(), PnlVideo->height());
    preview->show();
    VideoPreview = preview;
    // Without a [Camera] section the first camera is used. A camera that is not there (or goes
    // away later) leaves the kiosk without video until it or another camera is plugged in.
    const ProfileFile config = ProfileFile::load(ProgramDir + QStringLiteral("config.dat"));
    CaptureWindow->connectSource(config.readString(kSection, kSourceKey, QString()),
                                 config.readString(kSection, kFormatKey, QString()));
}

void TFrmMain::DisconnectCapture() {
    if (!CaptureWindow) return;
    CaptureWindow->disconnectSource();
    delete VideoPreview;
    VideoPreview = nullptr;
    CaptureWindow.reset();
}

void TFrmMain::TakeSnapshot() {
    const QString path = ProgramDir + QStringLiteral("tmpvideo.bmp");
    // A failed snapshot (no camera, or its frames stopped) frames the empty picture, never the
    // picture of an earlier customer.
    if (CaptureWindow && saveFrameAsBitmap(*CaptureWindow, path)) {
        CaptureBitmap = readBitmapFile(path);
    } else {
        CaptureBitmap = QImage();
    }
    PnlVideo->hide();  // the preview itself keeps running
    StartFraming();
}

void TFrmMain::ShowVideoSourceDialog() {
    if (!CaptureWindow || !CaptureWindow->isConnected()) return;
    const QList<CaptureSource> sources = CaptureWindow->sources();
    QStringList lines;
    int current = -1;
    for (const CaptureSource& s : sources) {
        if (s.id == CaptureWindow->currentSource()) current = static_cast<int>(lines.size());
        lines << s.name;
    }
    TFrmCaptureChoice dialog(QStringLiteral("视频源"), lines, current, this);
    if (dialog.exec() != QDialog::Accepted || dialog.choice() < 0) return;
    const QString chosen = sources[dialog.choice()].id;
    if (chosen != CaptureWindow->currentSource() &&
        !switchCapture(*CaptureWindow, chosen, QString()))
        return;
    rememberCapture(ProgramDir + QStringLiteral("config.dat"), *CaptureWindow);
}

void TFrmMain::ShowVideoFormatDialog() {
    if (!CaptureWindow || !CaptureWindow->isConnected()) return;
    const QList<CaptureFormat> formats = CaptureWindow->formats();
    QStringList lines;
    int current = -1;
    for (const CaptureFormat& f : formats) {
        if (f.key() == CaptureWindow->currentFormat()) current = static_cast<int>(lines.size());
        lines << QStringLiteral("%1 x %2, %3 帧/秒")
                     .arg(f.resolution.width())
                     .arg(f.resolution.height())
                     .arg(f.framesPerSecond);
    }
    TFrmCaptureChoice dialog(QStringLiteral("视频格式"), lines, current, this);
    if (dialog.exec() != QDialog::Accepted || dialog.choice() < 0) return;
    const QString chosen = formats[dialog.choice()].key();
    if (chosen != CaptureWindow->currentFormat() &&
        !switchCapture(*CaptureWindow, CaptureWindow->currentSource(), chosen))
        return;
    rememberCapture(ProgramDir + QStringLiteral("config.dat"), *CaptureWindow);
}
