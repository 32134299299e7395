#include "app/mainform.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>

#include "accounts/sender.h"
#include "capture/capturedevice.h"
#include "platform/bitmap.h"
#include "platform/errorbox.h"
#include "platform/errors.h"
#include "platform/scenescaling.h"
#include "platform/screenlayout.h"
#include "platform/sound.h"

uint8_t PaperType = 1;

namespace {
// The replay timer looks twice a second. The end of the clip reaches the kiosk, and the
// replay the listener, each later by the sound server's latency (from a tenth to half a second
// measured at a null sink on a busy machine), so a look once a second left a pause of one
// second and that latency whenever the clip's length fell just short of whole seconds: over a
// second after most plays of a 930 ms clip, once 2.1 s. Twice a second keeps the pause within a
// second for a latency up to half a second.
constexpr int kReplayInterval = 500;

// An error must not leave a slot through Qt's signal emission, so a timer's command shows
// its error in the standard box here, as the event dispatch does for every other command.
// While that box is open the timers' commands wait, so a repeating error asks once.
bool timerErrorShown = false;

template <typename Command>
auto showingErrors(Command command) {
    return [command] {
        if (timerErrorShown) return;
        try {
            command();
        } catch (const std::exception& error) {
            timerErrorShown = true;
            showErrorBox(error);
            timerErrorShown = false;
        }
    };
}
}  // namespace

TFrmMain::TFrmMain(KioskServices services, QWidget* parent)
    : QWidget(parent, Qt::FramelessWindowHint), services_(std::move(services)) {
    setWindowTitle(QStringLiteral("Velmora"));
    // Every error box from here on stands in front of the form, those of its own start too.
    setErrorBoxOwner(this);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    Surface.changed = [this](const QRect& rect) { update(rect.translated(SceneOrigin)); };
    Timer2.setInterval(services_.idleInterval);
    Timer3.setInterval(kReplayInterval);
    connect(&Timer2, &QTimer::timeout, this, showingErrors([this] { Timer2Timer(); }));
    connect(&Timer3, &QTimer::timeout, this, showingErrors([this] { Timer3Timer(); }));
    PnlVideo = new QWidget(this);
    PnlVideo->setObjectName(QStringLiteral("PnlVideo"));
    PnlVideo->hide();
    qApp->installEventFilter(this);
    FormCreate();
}

TFrmMain::~TFrmMain() {
    qApp->removeEventFilter(this);
    FormDestroy();
}

QDate TFrmMain::Today() const {
    return services_.today ? services_.today() : QDate::currentDate();
}

void TFrmMain::FormCreate() {
    ProgramDir = services_.programDir;
    if (ProgramDir.isEmpty()) ProgramDir = QCoreApplication::applicationDirPath();
    if (!ProgramDir.endsWith(QLatin1Char('/'))) ProgramDir += QLatin1Char('/');

    // Moving a date back by whole years keeps day and month; QDate::addYears turns a
    // 29 February that the target year lacks into 28 February.
    const QDate today = Today();
    RunInputs start;  // a man, a boy infant wished
    start.TestTwoed = true;
    start.Birthday1 = today.addYears(-20);
    start.Birthday2 = today.addYears(-19);
    SetInputs(start);
    FaceCount = 0;

    const QString background = ProgramDir + QStringLiteral("main.bmp");
    if (QFileInfo::exists(background))
        BackgroundBitmap = readBitmapFile(background).convertToFormat(QImage::Format_RGB32);

    ScreenState = ScreenStart;
    PaperType = 1;
    PrepareHeadOutline();
    LoadWordLists();
    ScanBabyLibraries();
    ScanBoardLibraries();

    SoundPlayer = std::move(services_.speech);
    if (!SoundPlayer) SoundPlayer = makeMediaSpeechPlayer();
    ShortSounds = std::move(services_.clicks);
    if (!ShortSounds) ShortSounds = makeMediaClickSound();
    // The last step: a clip the device refuses is reported and the kiosk runs without it.
    try {
        StartSpeech();
    } catch (const KioskError& error) {
        showErrorBox(error.text());
    }
}

void TFrmMain::FormShow() {
    Face1Rect = kFace1Rect;
    Face2Rect = kFace2Rect;
    WorkRect = kWorkRect;
    ResultRect = kResultRect;
    try {
        LoadSettings();
    } catch (const KioskError& error) {
        // A settings file the kiosk refuses to read (far too large) ends the start like the
        // other start-up failures: nothing half-started, nothing saved.
        showErrorBox(error.text());
        RequestEnd(1);
        return;
    }
    for (int i = 1; i <= 10; ++i) ButtonPos[static_cast<size_t>(i)] = QPoint(10, 65 + 50 * (i - 1));
    if (!LoadStats()) {
        showErrorBox(QStringLiteral("程序已被损坏,不能启动！"));
        RequestEnd(1);
        return;
    }
    LoadButtonPictures();
    if (!EndRequested) OpenJournal();  // a kiosk that refuses to start makes no journal
    PlaceScene();
    ConnectCapture();
    Timer3.start();
}

void TFrmMain::FormClose() {
    SaveSettings();
}

void TFrmMain::FormDestroy() {
    DisconnectCapture();
    FreeButtonPictures();
    if (SoundPlayer) SoundPlayer->stop();
}

void TFrmMain::RequestEnd(int exitCode) {
    EndRequested = true;
    EndExitCode = exitCode;
    if (services_.requestEnd) {
        services_.requestEnd(exitCode);
        return;
    }
    // Queued, so the handler that asks returns first and a request made before the loop
    // runs is not lost.
    QMetaObject::invokeMethod(
        qApp, [exitCode] { QCoreApplication::exit(exitCode); }, Qt::QueuedConnection);
}

QColor TFrmMain::ButtonFaceColour() const {
    return palette().color(QPalette::Button);
}

void TFrmMain::SetFormCursor(Qt::CursorShape shape) {
    FormCursor = shape;
    setCursor(shape);
}

// --- Window events -------------------------------------------------------------------

void TFrmMain::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (shown_) return;
    shown_ = true;
    Surface.resize(kSceneSize, ButtonFaceColour());
    needsFullPaint_ = true;
    FormShow();
}

void TFrmMain::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (shown_) PlaceScene();
}

void TFrmMain::PlaceScene() {
    const QPoint origin = sceneOrigin(size(), sceneFitted());
    PnlVideo->setGeometry(WorkRect.toQRect().translated(origin));
    if (origin == SceneOrigin) return;
    SceneOrigin = origin;
    update();
}

QColor TFrmMain::SceneBorderColour() const {
    // Unfitted, the form keeps its own colour around the scene, as it always had.
    if (!sceneFitted()) return ButtonFaceColour();
    if (ScreenBlackBorder || BackgroundBitmap.isNull()) return Qt::black;
    return edgeColour(BackgroundBitmap);
}

bool TFrmMain::event(QEvent* event) {
    // Coming back from a dialog the platform repaints the whole form, as FormPaint expects.
    if (event->type() == QEvent::WindowActivate && shown_) {
        needsFullPaint_ = true;
        update();
    }
    // A command's error is shown at the edge of the form's own event, in the box the
    // application's dispatch would show, so it never unwinds through Qt's event delivery: Qt's
    // widget code is built without exception handling, and the frames it skipped kept what
    // they held (QApplication::notify's weak pointer to the form, for a key event).
    try {
        return QWidget::event(event);
    } catch (const std::exception& error) {
        showErrorBox(error);
        return false;
    }
}

bool TFrmMain::eventFilter(QObject* watched, QEvent* event) {
    // A dialog or popup closing over the form makes the platform repaint the whole form, as
    // FormPaint expects (with or without a window manager to send activation events).
    if (event->type() == QEvent::Hide && watched != this && watched->isWidgetType() && shown_) {
        if (static_cast<QWidget*>(watched)->isWindow()) {
            needsFullPaint_ = true;
            ++windowsClosed_;
            update();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TFrmMain::paintEvent(QPaintEvent* event) {
    if (needsFullPaint_ && !EndRequested) {
        needsFullPaint_ = false;
        FormPaint();
    }
    QPainter painter(this);
    const QRect scene(SceneOrigin, kSceneSize);
    const QRegion sides = QRegion(event->rect()).subtracted(scene);
    if (!sides.isEmpty()) {
        const QColor border = SceneBorderColour();
        for (const QRect& side : sides) painter.fillRect(side, border);
    }
    const QRect shown = event->rect().intersected(scene);
    if (shown.isEmpty()) return;
    // Scaled to the screen, the scene's pixels are smoothed rather than repeated.
    if (devicePixelRatioF() != 1.0) painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(shown, Surface.image(), shown.translated(-SceneOrigin));
    if (devicePixelRatioF() <= 1.0) return;
    // Enlarged, a picture with pixels of its own to spare is drawn from them; what was drawn
    // over it since comes from the scene again.
    for (const FormSurface::SharpLayer& layer : Surface.sharpLayers()) {
        const QRect target = layer.target.translated(SceneOrigin);
        if (!target.intersects(event->rect())) continue;
        painter.save();
        painter.setClipRect(event->rect());
        painter.drawImage(target, layer.source);
        for (const QRect& over : layer.overdrawn)
            painter.drawImage(over.translated(SceneOrigin), Surface.image(), over);
        painter.restore();
    }
}

void TFrmMain::closeEvent(QCloseEvent* event) {
    // A close request of the window manager (its close key or menu) is the attendant's exit
    // command: it asks first. Only the confirmed question closes the form, from here.
    if (event->spontaneous()) {
        event->ignore();
        ConfirmExit();
        return;
    }
    try {
        FormClose();
    } catch (...) {
        // A refused save keeps the kiosk running; the error still reaches the error box.
        event->ignore();
        throw;
    }
    event->accept();
}
