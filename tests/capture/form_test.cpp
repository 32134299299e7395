// Capture and framing on the main form: snapshots, the crop frame under the mouse, the cut
// faces, the live preview and the source and format dialogs.
#include <QApplication>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "capture/capturedialog.h"
#include "capture/capturetest.h"
#include "capture/democamera.h"
#include "capture/formfixture.h"
#include "capture/framinggeometry.h"
#include "capture/framingrenderer.h"
#include "capture/stillcamera.h"
#include "platform/keymap.h"
#include "platform/profilefile.h"
#include "platform/surface.h"
#include "support/services.h"
#include "support/testutil.h"
#include "support/virtualcamera.h"

namespace {

// The face screen's photo area is 276 by 369 pixels: as tall as kWork but narrower, close to the
// 3:4 shape of a face. The enlargement checked at the end of the face tests uses the same two
// numbers.
constexpr Rect kFaceScreen{372, 120, 648, 489};

// The still camera the form owns, reachable from the test.
struct StillKiosk : CaptureKiosk {
    // Borrowed: the form owns the device. It is null until the form calls the factory given in
    // createWith, and it dangles once the form drops its device, so use it only while that form
    // stays connected.
    StillFrameCamera* camera = nullptr;
    TFrmMain& createWith(const QImage& frame) {
        // The factory captures the frame by value, so the caller's picture may go away, but it
        // also captures this, so the kiosk must stay where it is while the form may still call it.
        return create([this, frame] {
            auto c = std::make_unique<StillFrameCamera>(frame);
            camera = c.get();
            return c;
        });
    }
};

// The picture the framing screen should show: the framing picture with the four handles
// inverted at the frame's corners.
QImage framingWithHandles(const QImage& framing, const Rect& crop) {
    // Replays the drawing on a second surface of the kiosk's size. The picture has to go down
    // before the handles, because inverting works on the pixels already there. The black ground
    // does not reach the result, since only kWork is copied out.
    FormSurface expected;
    expected.resize(QSize(1024, 768), Qt::black);
    expected.draw(QPoint(kWork.Left, kWork.Top), framing);
    const CornerHandles h = cornerHandles(crop);
    for (const Rect& r : {h.topLeft, h.topRight, h.bottomRight, h.bottomLeft})
        expected.invertFocusRect(r.toQRect());
    // QImage comparison also compares the pixel format, so both this picture and
    // CaptureKiosk::screen() are brought to RGB32.
    return expected.image().copy(kWork.toQRect()).convertToFormat(QImage::Format_RGB32);
}

// Renders the form's present photo, frame and tint with a new renderer that remembers nothing from
// earlier drawing. A FramingBitmap left stale after a drag therefore differs from it. A wrong
// CropRect or PhotoRect would go into both pictures, so the tests check the rectangles separately.
QImage freshFraming(const TFrmMain& form) {
    FramingRenderer renderer;
    QImage framing;
    renderer.render(framing, form.CaptureBitmap, form.HeadOutlineBitmap, form.PhotoRect,
                    form.CropRect, form.TintColour);
    return framing;
}

TEST(CaptureForm, HeadOutlineIsPreparedAtCreation) {
    StillKiosk kiosk;
    TFrmMain& form = kiosk.createWith(patternPicture(640, 480));
    EXPECT_EQ(form.HeadOutlineBitmap.size(), QSize(275, 400));
    EXPECT_EQ(form.HeadOutlineBitmap.format(), QImage::Format_BGR888);
    EXPECT_EQ(form.AspectRatio, 4.0 / 3.0);
}

TEST(CaptureForm, SnapshotStartsFramingOnTheFrame) {
    StillKiosk kiosk;
    const QImage frame = patternPicture(640, 480);
    TFrmMain& form = kiosk.createWith(frame);
    form.ShowLiveVideo();
    // The fixture does not show the form, so isVisible() would be false for every child;
    // isVisibleTo() asks whether the panel would appear if the form did.
    ASSERT_TRUE(form.PnlVideo->isVisibleTo(&form));
    kiosk.key(vk::Return);

    EXPECT_EQ(bitmapDepth(kiosk.path(QStringLiteral("tmpvideo.bmp"))), 24);
    EXPECT_EQ(form.CaptureBitmap, frame);
    EXPECT_EQ(form.ScreenState, ScreenFraming);
    EXPECT_FALSE(form.PnlVideo->isVisibleTo(&form));
    EXPECT_EQ(form.PhotoRect, kWork);
    EXPECT_EQ(form.CropRect, kStart);
    // Red sits in the low byte of the tint, so 255 is the pure red that the pixel check below
    // expects.
    EXPECT_EQ(form.TintColour, 255u);
    EXPECT_EQ(form.FramingBitmap, freshFraming(form));
    // The frame's left border is tinted pure red; inside the head the photo shows untouched.
    EXPECT_EQ(form.FramingBitmap.pixelColor(126, 200), QColor(255, 0, 0));
    // Positions in the framing picture count from the corner of kWork: x 126 above is the frame's
    // left edge, 406 - 280, and (246, 150) is screen point (526, 270), well inside the frame.
    EXPECT_EQ(form.FramingBitmap.pixelColor(246, 150),
              stretchNearest(frame, QSize(492, 369)).pixelColor(246, 150));
    // A handle reaches from 5 pixels before its corner to 1 past it: the corner (645, 464) gives
    // 640 to 646 across and 459 to 465 down.
    EXPECT_EQ(form.HandleBottomRight, (Rect{640, 459, 646, 465}));
    EXPECT_EQ(kiosk.screen(kWork), framingWithHandles(form.FramingBitmap, kStart));
    // Inverting handles: drawn a second time they are gone.
    form.DrawCornerHandles();
    EXPECT_EQ(kiosk.screen(kWork), asScreen(form.FramingBitmap));
}

TEST(CaptureForm, CornerDragRebuildsTheFramingAndKeepsTheLastAcceptedMouse) {
    StillKiosk kiosk;
    TFrmMain& form = kiosk.createWith(patternPicture(640, 480));
    form.ShowLiveVideo();
    kiosk.key(vk::Return);

    form.FramingMouseDown(644, 463);  // on the bottom-right handle
    EXPECT_EQ(form.DragMode, DragBottomRight);
    form.FramingMouseMove(645, 463);
    // The height follows the width at 4:3 although the mouse moved only sideways: the frame is now
    // 646 - 406 = 240 wide, so it is 320 tall and the bottom goes to 145 + 320 = 465.
    EXPECT_EQ(form.CropRect, (Rect{406, 145, 646, 465}));
    EXPECT_TRUE(form.FrameChanged);
    EXPECT_EQ(form.FramingBitmap, freshFraming(form));
    EXPECT_EQ(kiosk.screen(kWork), asScreen(form.FramingBitmap));  // handles hidden while dragging

    // A step of 255 pixels would put the right edge at 901, past the photo's edge at 772. The
    // rejected move must also leave the remembered mouse position alone. If 900 were stored, the
    // next move to 650 would count as 250 to the left and pull the right edge to 396, beyond the
    // left edge at 406.
    form.FramingMouseMove(900, 463);  // beyond the photo: rejected
    EXPECT_EQ(form.CropRect, (Rect{406, 145, 646, 465}));
    EXPECT_EQ(form.LastMouseX, 645);
    EXPECT_EQ(form.LastMouseY, 463);
    form.FramingMouseMove(650, 470);  // 5 right of the last accepted place
    // The right edge goes to 646 + 5 = 651. The width of 245 asks for a height of 326.7, which is
    // rounded to 327, so the bottom is 145 + 327 = 472 rather than following the mouse's 7 pixels
    // down.
    EXPECT_EQ(form.CropRect, (Rect{406, 145, 651, 472}));
    EXPECT_EQ(form.LastMouseX, 650);
    EXPECT_EQ(form.FramingBitmap, freshFraming(form));

    form.FramingMouseUp();
    EXPECT_EQ(form.DragMode, DragNone);
    // Releasing the button recomputes the handles for the new corner (651, 472) and draws them
    // again, which ends the handle-free picture shown during the drag.
    EXPECT_EQ(form.HandleBottomRight, (Rect{646, 467, 652, 473}));
    EXPECT_EQ(kiosk.screen(kWork), framingWithHandles(form.FramingBitmap, form.CropRect));

    // Once the frame has changed a press repaints the photo, which hides the handles.
    form.FramingMouseDown(500, 300);
    EXPECT_EQ(form.DragMode, DragMove);
    EXPECT_EQ(kiosk.screen(kWork), asScreen(form.FramingBitmap));
    form.FramingMouseUp();

    // Esc drops the snapshot; the next one starts from the starting frame again.
    kiosk.key(vk::Escape);
    EXPECT_EQ(form.ScreenState, ScreenLiveVideo);
    kiosk.key(vk::Return);
    EXPECT_EQ(form.CropRect, kStart);
    EXPECT_EQ(form.PhotoRect, kWork);
}

TEST(CaptureForm, CursorFollowsHandlesAndOnlyTheHandCuts) {
    StillKiosk kiosk;
    TFrmMain& form = kiosk.createWith(patternPicture(640, 480));
    form.ShowLiveVideo();
    kiosk.key(vk::Return);
    // One point inside each handle of the starting frame, one inside the frame and one in the
    // photo left of the frame. Opposite corners share a diagonal cursor.
    const struct {
        int x, y;
        Qt::CursorShape cursor;
    } cases[] = {{410, 149, Qt::SizeFDiagCursor},    {643, 149, Qt::SizeBDiagCursor},
                 {643, 462, Qt::SizeFDiagCursor},    {410, 462, Qt::SizeBDiagCursor},
                 {500, 300, Qt::PointingHandCursor}, {300, 300, Qt::ArrowCursor}};
    for (const auto& c : cases) {
        form.FramingMouseMove(c.x, c.y);
        EXPECT_EQ(form.FormCursor, c.cursor) << c.x << "," << c.y;
    }
    // A double click carries no position: the cursor left by the last move decides whether it
    // cuts. Over a handle it must do nothing, so each double click here needs its own move first.
    form.FramingMouseMove(410, 149);
    form.FramingDblClick();
    EXPECT_EQ(form.ScreenState, ScreenFraming);
    EXPECT_EQ(form.FaceCount, 0);
    form.FramingMouseMove(500, 300);
    form.FramingDblClick();
    EXPECT_EQ(form.ScreenState, ScreenFace);
    EXPECT_EQ(form.FaceCount, 1);
    EXPECT_EQ(form.FormCursor, Qt::ArrowCursor);
}

// One step of a run. Steps share one form, so each starts on the screen and with the count that
// the step before it left behind.
struct FaceStep {
    const char* what;
    int seed;     // frame shown when the step's keys run, -1 to leave it
    int keys[2];  // virtual keys, 0 for none
    int faceCount;
    int face1Seed, face2Seed;  // frames whose cut each face holds, -1 for the placeholder
};

// The last step of a run must end on the face screen, because the drawing checks after the loop
// depend on it.
struct FaceRun {
    const char* name;
    bool twoPeople;
    std::vector<FaceStep> steps;
};

class FaceChoiceTest : public ::testing::TestWithParam<FaceRun> {};

TEST_P(FaceChoiceTest, FaceCountChoosesTheFace) {
    const FaceRun& run = GetParam();
    StillKiosk kiosk;
    TFrmMain& form = kiosk.createWith(patternPicture(640, 480, 1));
    form.TestTwoed = run.twoPeople;
    // A plain blue thumbnail marks a face that has not been cut; no cut of the test pattern looks
    // like it, so a cut written to the wrong face is noticed.
    QImage placeholder(90, 120, QImage::Format_BGR888);
    placeholder.fill(QColor(0, 0, 255));
    form.Face1Bitmap = form.Face2Bitmap = placeholder;
    // The rectangle is kStart in pixels of the 640 by 480 frame. Its left edge, 406 - 280 = 126,
    // times 640/492 is 163.9, so 164; its width of 239 becomes 310.9, so 311, which puts the right
    // edge at 475. It holds only while the runs leave the crop frame unmoved.
    auto cut = [](int seed) {
        if (seed < 0) return QImage();
        return cutFace(patternPicture(640, 480, seed), Rect{164, 33, 475, 448});
    };
    form.ShowLiveVideo();
    for (const FaceStep& step : run.steps) {
        // The frame must change before the keys run, since the snapshot is taken while they are
        // handled. A later step with seed -1 photographs whatever was set last, as "cut again"
        // does with frame 6.
        if (step.seed >= 0) kiosk.camera->setFrame(patternPicture(640, 480, step.seed));
        for (int k : step.keys)
            if (k) kiosk.key(k);
        EXPECT_EQ(form.FaceCount, step.faceCount) << step.what;
        EXPECT_EQ(form.Face1Bitmap, step.face1Seed < 0 ? placeholder : cut(step.face1Seed))
            << step.what;
        EXPECT_EQ(form.Face2Bitmap, step.face2Seed < 0 ? placeholder : cut(step.face2Seed))
            << step.what;
    }
    // The face screen: the last cut enlarged into the narrow photo area, the thumbnails left.
    ASSERT_EQ(form.ScreenState, ScreenFace);
    EXPECT_EQ(form.PhotoRect, kFaceScreen);
    // On the face screen FramingBitmap holds the last cut instead of the tinted photo, so it is
    // compared after enlargement to the narrow area.
    EXPECT_EQ(kiosk.screen(kFaceScreen),
              asScreen(stretchNearest(form.FramingBitmap, QSize(276, 369))));
    EXPECT_EQ(kiosk.screen(form.Face1Rect),
              asScreen(stretchNearest(form.Face1Bitmap, QSize(90, 120))));
    const QImage second = kiosk.screen(form.Face2Rect);
    if (run.twoPeople) {
        EXPECT_EQ(second, asScreen(stretchNearest(form.Face2Bitmap, QSize(90, 120))));
    } else {
        // With one person the place of the second thumbnail stays empty: its middle point still
        // has the surface's background colour.
        EXPECT_EQ(second.pixelColor(45, 60), CaptureKiosk::backgroundColour());
    }
}

// On the face screen F7 lowers the count by one and goes to framing with a new snapshot; the cut
// raises the count again and writes the face with that number. In TwoPeople the count goes 2, 1,
// 2, so the second face is replaced and the first kept. In OnePerson, Esc after F7 leaves the
// count at 0, and the next cut fills face 1.
const FaceRun kFaceRuns[] = {
    {"TwoPeople",
     true,
     {{"first cut", 2, {vk::Return, vk::Return}, 1, 2, -1},
      {"back to live video", -1, {vk::Return, 0}, 1, 2, -1},
      {"second cut", 3, {vk::Return, vk::Return}, 2, 2, 3},
      {"retake replaces the second face", 4, {vk::F(7), vk::Return}, 2, 2, 4}}},
    {"OnePerson",
     false,
     {{"first cut", 2, {vk::Return, vk::Return}, 1, 2, -1},
      {"retake replaces the only face", 5, {vk::F(7), vk::Return}, 1, 5, -1},
      {"framing, then Esc keeps the count", 6, {vk::F(7), vk::Escape}, 0, 5, -1},
      {"cut again", -1, {vk::Return, vk::Return}, 1, 6, -1}}},
};
// GoogleTest puts the returned name into the test's name, so each run's name must be unique and
// made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Runs, FaceChoiceTest, ::testing::ValuesIn(kFaceRuns),
                         [](const auto& run) { return std::string(run.param.name); });

// Runs at the end of the next event-loop turn, so it catches a dialog a command opens and is
// cancelled with the test when none opens.
struct ModalWatch {
    QObject context;
    QStringList opened;
    // Call it before the command that may open a dialog: a modal dialog blocks its caller, and the
    // timer then fires inside the dialog's own event loop. Closing the dialog there lets the
    // command return. Each call answers at most one dialog.
    void arm() {
        QTimer::singleShot(0, &context, [this] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                opened << modal->windowTitle();
                modal->close();
            }
        });
    }
};

TEST(CaptureForm, WithoutACameraNothingBreaks) {
    StillKiosk kiosk;
    TFrmMain& form = kiosk.createWith(QImage());  // a camera that never connects
    ASSERT_TRUE(form.CaptureWindow);
    EXPECT_FALSE(form.CaptureWindow->isConnected());
    form.ShowLiveVideo();
    kiosk.key(vk::Return);
    EXPECT_FALSE(QFile::exists(kiosk.path(QStringLiteral("tmpvideo.bmp"))));
    EXPECT_TRUE(form.CaptureBitmap.isNull());
    EXPECT_EQ(form.ScreenState, ScreenFraming);
    // The framing picture keeps the size of kWork, 492 by 369, even with no photo: white where the
    // photo would be, with the tint still drawn over it.
    ASSERT_EQ(form.FramingBitmap.size(), QSize(492, 369));
    EXPECT_EQ(form.FramingBitmap.pixelColor(10, 10), QColor(Qt::white));
    EXPECT_EQ(form.FramingBitmap.pixelColor(126, 200), QColor(255, 0, 0));
    kiosk.key(vk::Return);
    EXPECT_EQ(form.ScreenState, ScreenFace);
    // Cutting an empty picture still counts as a face and moves on, so the order of screens is the
    // same as with a camera; the face itself has no pixels.
    EXPECT_EQ(form.FaceCount, 1);
    EXPECT_EQ(form.Face1Bitmap.width(), 0);
    EXPECT_EQ(form.Face1Bitmap.height(), 0);

    // The source dialog stays the way to another camera; there is no format to choose.
    ModalWatch watch;
    // Armed once for two commands: the source dialog uses it up, so the format command has to
    // return without opening a dialog. processEvents() gives the timer its turn in case neither
    // command ran an event loop.
    watch.arm();
    kiosk.key(vk::Prior);
    form.ShowVideoFormatDialog();
    QCoreApplication::processEvents();
    EXPECT_EQ(watch.opened, QStringList{QStringLiteral("视频源")});
}

// A camera that stopped delivering must not hand the next customer the earlier picture.
TEST(CaptureForm, AFailedSnapshotFramesTheEmptyPicture) {
    StillKiosk kiosk;
    const QImage frame = patternPicture(640, 480, 7);
    TFrmMain& form = kiosk.createWith(frame);
    form.ShowLiveVideo();
    kiosk.key(vk::Return);
    kiosk.key(vk::Escape);
    // Esc leaves the earlier photo in CaptureBitmap. That makes the rest of the test meaningful:
    // there is an old picture that the failed snapshot has to clear.
    ASSERT_EQ(form.CaptureBitmap, frame);
    kiosk.camera->setFrame(QImage());  // the camera stops delivering
    kiosk.key(vk::Return);
    EXPECT_EQ(form.ScreenState, ScreenFraming);
    EXPECT_TRUE(form.CaptureBitmap.isNull());
    EXPECT_EQ(form.FramingBitmap.pixelColor(10, 10), QColor(Qt::white));
}

TEST(CaptureForm, PreviewShowsTheDemoCameraChosenInTheSettings) {
    CaptureKiosk kiosk;
    // The settings must be on disk before create(), which connects the camera as its last step.
    ASSERT_TRUE(writeFile(kiosk.path(QStringLiteral("config.dat")),
                          "[Print]\r\nPaperType=2\r\n[Camera]\r\nSource=demo\r\n"));
    TFrmMain& form = kiosk.create([] { return std::make_unique<DemoCamera>(); });
    ASSERT_TRUE(form.CaptureWindow->isConnected());
    ASSERT_NE(form.VideoPreview, nullptr);
    EXPECT_EQ(form.VideoPreview->parentWidget(), form.PnlVideo);
    EXPECT_EQ(form.VideoPreview->geometry(), QRect(0, 0, 492, 369));
    form.ShowLiveVideo();
    // grab() paints the widget into a picture without showing the window.
    const QImage shown = form.VideoPreview->grab().toImage();
    ASSERT_EQ(shown.size(), QSize(492, 369));
    // The middle of the preview, (246, 184), is about (320, 239) in the 640 by 480 frame.
    // Comparing red with blue by a margin of 40 tolerates the small colour changes of scaling.
    const QColor face = shown.pixelColor(246, 184);  // the portrait's cheek, scaled
    EXPECT_GT(face.red(), face.blue() + 40);

    // Ending the capture must remove both the device and the preview inside the panel and clear
    // both pointers; the second call below relies on them being null.
    form.DisconnectCapture();
    EXPECT_EQ(form.CaptureWindow, nullptr);
    EXPECT_EQ(form.VideoPreview, nullptr);
    EXPECT_TRUE(form.PnlVideo->findChildren<QWidget*>().isEmpty());
    form.DisconnectCapture();  // nothing left to end
}

TEST(CaptureForm, ASourceTheDeviceRefusesShowsNoVideo) {
    CaptureKiosk kiosk;
    ASSERT_TRUE(writeFile(kiosk.path(QStringLiteral("config.dat")), "[Camera]\r\nSource=demo\r\n"));
    TFrmMain& form =
        kiosk.create([] { return std::make_unique<StillFrameCamera>(patternPicture(64, 48)); });
    // The still camera has a picture to give but does not accept the name "demo". The black
    // preview therefore comes from the refused connection and not from an empty frame.
    EXPECT_FALSE(form.CaptureWindow->isConnected());
    form.ShowLiveVideo();
    EXPECT_EQ(form.VideoPreview->grab().toImage().pixelColor(100, 100), QColor(Qt::black));
}

TEST(CaptureForm, TheKiosksOwnDeviceOffersTheDemoCamera) {
    REQUIRE_SERVICE(QFile::exists(virtualCameraPlugin()),
                    "the virtual camera plugin was not built (tools/virtualcamera)");
    CaptureKiosk kiosk;
    ASSERT_TRUE(writeFile(kiosk.path(QStringLiteral("config.dat")), "[Camera]\r\nSource=demo\r\n"));
    // The device of a real kiosk, on a machine whose one camera is a virtual one.
    TFrmMain& form = kiosk.create(virtualCameraCapture(QStringLiteral("Camera V\n")));
    ASSERT_TRUE(form.CaptureWindow);
    // The demo camera comes last in the list, so asking for the first camera finds the real one
    // whenever there is one.
    EXPECT_EQ(form.CaptureWindow->sources().last().id, QStringLiteral("demo"));
    EXPECT_TRUE(form.CaptureWindow->isConnected());
    EXPECT_EQ(form.CaptureWindow->currentFormat(), QStringLiteral("640x480@15"));
    EXPECT_EQ(form.CaptureWindow->currentFrame().size(), QSize(640, 480));
    // A camera named that is not there gives way to the one that is.
    EXPECT_FALSE(form.CaptureWindow->connectSource(QStringLiteral("no-such-camera"), QString()));
    // connectSource() returned false although a camera is connected: false means the requested one
    // was not used. A caller must look at currentSource() or isConnected() to learn what it got.
    EXPECT_EQ(form.CaptureWindow->currentSource(), QStringLiteral("Camera V"));
    // Without a choice the first camera is used.
    EXPECT_TRUE(form.CaptureWindow->connectSource(QString(), QString()));
    EXPECT_EQ(form.CaptureWindow->currentSource(), QStringLiteral("Camera V"));
}

// The stand-ins' camera is a machine without one: the demo camera is all it offers, and no
// device of the machine is asked.
TEST(CaptureForm, TheStandInsCameraIsAMachineWithoutOne) {
    CaptureKiosk kiosk;
    TFrmMain& form = kiosk.create({});
    ASSERT_TRUE(form.CaptureWindow);
    EXPECT_EQ(form.CaptureWindow->sources().size(), 1);
    EXPECT_FALSE(form.CaptureWindow->isConnected()) << "no [Camera] section: the first camera";
    EXPECT_FALSE(form.CaptureWindow->connectSource(QString(), QString()));
    // The demo camera has to be asked for by name; an empty source means the first real camera,
    // and here there is none.
    EXPECT_TRUE(form.CaptureWindow->connectSource(QStringLiteral("demo"), QString()));
    EXPECT_EQ(form.CaptureWindow->currentFrame().size(), QSize(640, 480));
}

// --- The source and format dialogs ---------------------------------------------------

// Two sources with formats of their own; remembers every connection asked for.
struct CameraLog {
    QStringList connects;  // "source|format"
    // Empty refuses nothing, because connectSource() replaces an empty source with "cam-a" before
    // it compares.
    QString refuse;        // a source that will not connect
};

// The log is shared with the test, so the record of connections outlives the device when the form
// is destroyed and built again.
class TwoSourceCamera : public CaptureDevice {
  public:
    explicit TwoSourceCamera(std::shared_ptr<CameraLog> log) : log_(std::move(log)) {}

    QList<CaptureSource> sources() const override {
        return {{QStringLiteral("cam-a"), QStringLiteral("Camera A")},
                {QStringLiteral("demo"), QStringLiteral("Demo")}};
    }
    bool connectSource(const QString& source, const QString& format) override {
        // Logged as asked, before the defaults are filled in: a request without any settings
        // appears as "|".
        log_->connects << source + QLatin1Char('|') + format;
        // Cleared before the checks, so a refused request also ends the old connection. The form
        // must reconnect by itself, which ARefusedSourceGoesBackToTheOldOne depends on.
        source_.clear();
        const QString s = source.isEmpty() ? QStringLiteral("cam-a") : source;
        if (s == log_->refuse || (s != QLatin1String("cam-a") && s != QLatin1String("demo")))
            return false;
        // Must be set before formats() is called, which answers for the connected source and is
        // empty without one; first() on an empty list is not allowed.
        source_ = s;
        const QList<CaptureFormat> list = formats();
        // An unknown or empty format falls back to the source's first one and the connection still
        // succeeds: "demo" with "1280x720@15" gives "640x480@15".
        format_ = list.first().key();
        for (const CaptureFormat& f : list)
            if (f.key() == format) format_ = format;
        return true;
    }
    void disconnectSource() override { source_.clear(); }
    bool isConnected() const override { return !source_.isEmpty(); }
    QString currentSource() const override { return source_; }
    QList<CaptureFormat> formats() const override {
        if (source_ == QLatin1String("cam-a"))
            return {{QSize(640, 480), 30}, {QSize(1280, 720), 15}};
        if (source_ == QLatin1String("demo")) return {{QSize(640, 480), 15}};
        return {};
    }
    QString currentFormat() const override { return isConnected() ? format_ : QString(); }
    QImage currentFrame() override { return isConnected() ? patternPicture(64, 48) : QImage(); }

  private:
    std::shared_ptr<CameraLog> log_;
    QString source_, format_;
};

struct DialogKiosk : CaptureKiosk {
    std::shared_ptr<CameraLog> log = std::make_shared<CameraLog>();
    // May be called again after form.reset(): the folder with its settings and the log belong to
    // the kiosk, so a second call acts as a restart.
    TFrmMain& start() {
        auto shared = log;
        return create([shared] { return std::make_unique<TwoSourceCamera>(shared); });
    }
    QString setting(const QString& key) const {
        return ProfileFile::load(path(QStringLiteral("config.dat")))
            .readString(QStringLiteral("Camera"), key, QStringLiteral("<none>"));
    }
};

// Answers the next dialog: picks a row, gives focus to a control and presses a key.
void answerChoice(int row, int key, bool focusCancel, QStringList* lines = nullptr) {
    // Must be set up before the command that opens the dialog, because that command does not
    // return until the dialog closes. The values are captured by copy, but lines is a pointer, so
    // the caller's list must live until then.
    whenModalOpens([=](QWidget* modal) {
        auto* dialog = qobject_cast<QDialog*>(modal);
        // An unchecked cast: the next modal window has to be the choice dialog, which serves both
        // sources and formats.
        auto* choice = static_cast<TFrmCaptureChoice*>(dialog);
        if (lines)
            for (int i = 0; i < choice->ListBox1->count(); ++i)
                *lines << choice->ListBox1->item(i)->text();
        choice->ListBox1->setCurrentRow(row);
        QWidget* target = focusCancel ? static_cast<QWidget*>(choice->Button2)
                                      : static_cast<QWidget*>(choice->ListBox1);
        QTest::keyClick(target, static_cast<Qt::Key>(key));
    });
}

// One key press: the key, whether Cancel has the focus instead of the list, and whether the choice
// should be taken. Enter on the focused Cancel button still confirms, which a plain dialog would
// not do.
struct KeyCase {
    int key;
    bool focusCancel;
    bool confirms;
};

class ChoiceKeysTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(ChoiceKeysTest, EnterConfirmsFromAnyControlF7AndEscCancel) {
    const KeyCase& c = GetParam();
    DialogKiosk kiosk;
    TFrmMain& form = kiosk.start();
    ASSERT_EQ(kiosk.log->connects, QStringList{QStringLiteral("|")});  // no settings: first camera
    QStringList lines;
    answerChoice(1, c.key, c.focusCancel, &lines);
    kiosk.key(vk::Prior);
    EXPECT_EQ(lines, (QStringList{QStringLiteral("Camera A"), QStringLiteral("Demo")}));
    if (c.confirms) {
        EXPECT_EQ(form.CaptureWindow->currentSource(), QStringLiteral("demo"));
        EXPECT_EQ(kiosk.setting(QStringLiteral("Source")), QStringLiteral("demo"));
        // Only a source was picked, yet its format is saved too: the one the camera settled on,
        // the first of "demo".
        EXPECT_EQ(kiosk.setting(QStringLiteral("Format")), QStringLiteral("640x480@15"));
    } else {
        // The one connection is that of the start. A cancelled dialog must neither reconnect the
        // camera nor create the settings file.
        EXPECT_EQ(kiosk.log->connects.size(), 1);
        EXPECT_FALSE(QFile::exists(kiosk.path(QStringLiteral("config.dat"))));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ChoiceKeysTest,
    ::testing::Values(KeyCase{Qt::Key_Return, false, true}, KeyCase{Qt::Key_Enter, false, true},
                      KeyCase{Qt::Key_Return, true, true}, KeyCase{Qt::Key_Escape, false, false},
                      KeyCase{Qt::Key_F7, false, false}, KeyCase{Qt::Key_F7, true, false}));

TEST(CaptureDialogs, TheChoiceSurvivesARestart) {
    DialogKiosk kiosk;
    TFrmMain& form = kiosk.start();
    QStringList lines;
    answerChoice(1, Qt::Key_Return, false, &lines);
    kiosk.key(vk::Next);
    EXPECT_EQ(lines, (QStringList{QStringLiteral("640 x 480, 30 帧/秒"),
                                  QStringLiteral("1280 x 720, 15 帧/秒")}));
    EXPECT_EQ(form.CaptureWindow->currentFormat(), QStringLiteral("1280x720@15"));
    EXPECT_EQ(kiosk.setting(QStringLiteral("Source")), QStringLiteral("cam-a"));
    EXPECT_EQ(kiosk.setting(QStringLiteral("Format")), QStringLiteral("1280x720@15"));

    // The next start connects to what was chosen.
    kiosk.form.reset();
    // Cleared after the old form is gone, so the check below sees just the connections of the
    // restart.
    kiosk.log->connects.clear();
    kiosk.start();
    EXPECT_EQ(kiosk.log->connects, QStringList{QStringLiteral("cam-a|1280x720@15")});
}

TEST(CaptureDialogs, ARefusedSourceGoesBackToTheOldOne) {
    DialogKiosk kiosk;
    TFrmMain& form = kiosk.start();
    // Set after start(), so the first connection to "cam-a" is already made and there is an old
    // source to return to.
    kiosk.log->refuse = QStringLiteral("demo");
    answerChoice(1, Qt::Key_Return, false);
    form.ShowVideoSourceDialog();
    EXPECT_TRUE(form.CaptureWindow->isConnected());
    EXPECT_EQ(form.CaptureWindow->currentSource(), QStringLiteral("cam-a"));
    // The way back names the old format as well as the old source, so a format chosen earlier is
    // not lost; the refused choice is not saved either.
    EXPECT_EQ(kiosk.log->connects.last(), QStringLiteral("cam-a|640x480@30"));
    EXPECT_FALSE(QFile::exists(kiosk.path(QStringLiteral("config.dat"))));
}

}  // namespace
