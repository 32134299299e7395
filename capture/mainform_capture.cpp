// The video capture of the main form: the device, its live preview in PnlVideo, snapshots to
// "tmpvideo.bmp" and the source and format dialogs.
#include <optional>

#include <QList>
#include <QStringList>

#include "app/mainform.h"
#include "capture/capturedevice.h"
#include "capture/capturedialog.h"
#include "capture/kioskcapture.h"
#include "capture/livepreview.h"
#include "platform/atomicfile.h"
#include "platform/errors.h"
#include "platform/profilefile.h"
#include "platform/settings.h"

namespace {

// Connects to the chosen source and format; when the device refuses, it goes back to what it
// had, so a bad choice never leaves the kiosk without video.
bool switchCapture(CaptureDevice& device, const QString& source, const QString& format) {
    const QString oldSource = device.currentSource(), oldFormat = device.currentFormat();
    if (device.connectSource(source, format)) return true;
    device.connectSource(oldSource, oldFormat);
    return false;
}

void rememberCapture(const QString& programDir, const QString& source, const QString& format) {
    ProfileFile config = ProfileFile::load(settingsFilePath(programDir));
    KioskSettings chosen;
    chosen.cameraSource = source;
    chosen.cameraFormat = format;
    chosen.writeCamera(config);
    config.save();
}

// One line of the source or format dialog, and the key the device knows that choice by.
struct CaptureChoice {
    QString key;
    QString line;
};

// The source and format dialogs: one line a choice, the line whose key is `current`
// preselected (the first line when none is). Returns the key of the confirmed line; nothing
// when the attendant cancels or there is no line to choose.
std::optional<QString> askCaptureChoice(const QString& title, const QList<CaptureChoice>& choices,
                                        const QString& current, QWidget* parent) {
    QStringList lines;
    int currentRow = -1;
    for (const CaptureChoice& choice : choices) {
        if (choice.key == current) currentRow = static_cast<int>(lines.size());
        lines << choice.line;
    }
    TFrmCaptureChoice dialog(title, lines, currentRow, parent);
    if (dialog.exec() != QDialog::Accepted || dialog.choice() < 0) return std::nullopt;
    return choices[dialog.choice()].key;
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
    // Without a [Camera] section the first camera is used. A camera that is not there gives way
    // to another one; with none, the kiosk is without video until a camera is plugged in.
    const KioskSettings settings = KioskSettings::load(ProgramDir);
    CaptureWindow->connectSource(settings.cameraSource, settings.cameraFormat);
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
    // The picture is the file's, kept as it was written rather than read back: reading a 4K
    // frame's 25 MB back took most of the time from Enter to the framing screen.
    QImage written;
    bool writeFailed = false;
    if (CaptureWindow && saveFrameAsBitmap(*CaptureWindow, path, &written, &writeFailed)) {
        CaptureBitmap = written;
    } else {
        CaptureBitmap = QImage();
    }
    PnlVideo->hide();  // the preview itself keeps running
    StartFraming();
    // The camera gave a picture the disk would not take (full, or made read-only after a
    // fault): the attendant learns it now, at the blank framing, not at the print.
    if (writeFailed) showErrorBox(writeRefusal(path).text());
}

void TFrmMain::ShowVideoSourceDialog() {
    // Also while no camera works: it is the way to another camera or to the demo camera.
    if (!CaptureWindow) return;
    QList<CaptureChoice> choices;
    for (const CaptureSource& s : CaptureWindow->sources()) choices.append({s.id, s.name});
    const std::optional<QString> chosen =
        askCaptureChoice(QStringLiteral("视频源"), choices, CaptureWindow->currentSource(), this);
    if (!chosen) return;
    // A newly chosen source starts in its own choice of format.
    if ((*chosen != CaptureWindow->currentSource() || !CaptureWindow->isConnected()) &&
        !switchCapture(*CaptureWindow, *chosen, QString()))
        return;
    rememberCapture(ProgramDir, CaptureWindow->currentSource(), CaptureWindow->currentFormat());
}

void TFrmMain::ShowVideoFormatDialog() {
    if (!CaptureWindow || !CaptureWindow->isConnected()) return;
    QList<CaptureChoice> choices;
    for (const CaptureFormat& f : CaptureWindow->formats())
        choices.append({f.key(), QStringLiteral("%1 x %2, %3 帧/秒")
                                     .arg(f.resolution.width())
                                     .arg(f.resolution.height())
                                     .arg(f.framesPerSecond)});
    const std::optional<QString> chosen =
        askCaptureChoice(QStringLiteral("视频格式"), choices, CaptureWindow->currentFormat(), this);
    if (!chosen) return;
    if (*chosen != CaptureWindow->currentFormat() &&
        !switchCapture(*CaptureWindow, CaptureWindow->currentSource(), *chosen))
        return;
    rememberCapture(ProgramDir, CaptureWindow->currentSource(), CaptureWindow->currentFormat());
}
