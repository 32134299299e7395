// Whole-program tests of the camera path every real kiosk uses: GStreamer's device monitor and a
// pipeline a camera, fed by the virtual camera plugin (tools/virtualcamera), which the kiosk sees
// as USB webcams that a test plugs in and pulls out through a control file.
#include <cmath>
#include <functional>
#include <iostream>

#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

#include "desktop.h"
#include "support/services.h"
#include "support/testutil.h"

namespace {

const QRect kFacePhotoRect(372, 120, 276, 369);  // the enlarged face on the face screen
const QRect kStartingCrop(406, 145, 239, 319);   // the crop frame at the start of framing
const QPoint kFramingCorner(290, 130);           // inside the photo, outside the frame
const QString kTestCamera = QStringLiteral("Velmora Test Camera");

// The colours of the virtual camera's bars (videotestsrc "smpte"), left to right, as
// high (1) or low (0) red, green and blue.
constexpr int kBars[7][3] = {{1, 1, 1}, {1, 1, 0}, {0, 1, 1}, {0, 1, 0},
                             {1, 0, 1}, {1, 0, 0}, {0, 0, 1}};

bool isColour(QRgb p, const int (&rgb)[3]) {
    const int channels[3] = {qRed(p), qGreen(p), qBlue(p)};
    for (int c = 0; c < 3; ++c)
        if (rgb[c] ? channels[c] < 150 : channels[c] > 90) return false;
    return true;
}

// The bars seen in area (a picture of a whole frame), sampled across, below the frame stamp;
// only shows in which bars are looked at.
bool showsBars(const QImage& image, const QRect& area,
               std::initializer_list<int> which = {0, 1, 2, 3, 4, 5, 6}) {
    const int y = area.top() + int(area.height() * 0.4);
    for (int bar : which) {
        const int x = area.left() + int((bar + 0.5) * area.width() / 7);
        if (!isColour(image.pixel(x, y), kBars[bar])) return false;
    }
    return true;
}

bool showsColour(const QImage& image, const QRect& area, const int (&rgb)[3]) {
    for (double fx : {0.2, 0.5, 0.8})
        for (double fy : {0.3, 0.6, 0.9})
            if (!isColour(image.pixel(area.left() + int(area.width() * fx),
                                      area.top() + int(area.height() * fy)),
                          rgb))
                return false;
    return true;
}
constexpr int kGreen[3] = {0, 1, 0};

// "未连接摄像头" in white on black over the whole work area.
bool showsNoCameraSign(const QImage& s) {
    int black = 0, white = 0;
    for (int y = kWorkRect.top(); y <= kWorkRect.bottom(); y += 2)
        for (int x = kWorkRect.left(); x <= kWorkRect.right(); x += 2) {
            const QRgb p = s.pixel(x, y);
            if ((p & 0xffffff) == 0) ++black;
            if (qRed(p) > 200 && qGreen(p) > 200 && qBlue(p) > 200) ++white;
        }
    const int all = (kWorkRect.width() / 2) * (kWorkRect.height() / 2);
    return black > all * 0.9 && white > 50;
}

// The frame number the virtual camera stamps into the top left corner: 16 squares of 16 x 16
// pixels, most significant bit first, white for 1.
int frameNumber(const QImage& frame) {
    int n = 0;
    for (int bit = 0; bit < 16; ++bit) n = n << 1 | (qGray(frame.pixel(bit * 16 + 8, 8)) > 128);
    return n;
}

// How many sample points of screen within shown disagree with picture drawn stretched into
// shown (source pixel of a screen pixel by its centre), counting only points where the
// picture is even around the source pixel, so resampling at bar edges does not count.
int mismatches(const QImage& screen, const QRect& shown, const QImage& picture, const QRect& source,
               int* compared) {
    int bad = 0;
    *compared = 0;
    for (int y = shown.top() + 4; y < shown.bottom() - 4; y += 9)
        for (int x = shown.left() + 4; x < shown.right() - 4; x += 9) {
            const int sx =
                source.left() + int((x - shown.left() + 0.5) * source.width() / shown.width());
            const int sy =
                source.top() + int((y - shown.top() + 0.5) * source.height() / shown.height());
            const QRgb p = picture.pixel(sx, sy);
            bool even = true;
            for (int dy = -4; dy <= 4 && even; dy += 2)
                for (int dx = -4; dx <= 4 && even; dx += 2) {
                    const QPoint q(sx + dx, sy + dy);
                    if (!picture.rect().contains(q) || picture.pixel(q) != p) even = false;
                }
            if (!even || sy < 24) continue;  // the frame stamp changes under the screenshot
            ++*compared;
            const QRgb s = screen.pixel(x, y);
            if (std::abs(qRed(s) - qRed(p)) > 24 || std::abs(qGreen(s) - qGreen(p)) > 24 ||
                std::abs(qBlue(s) - qBlue(p)) > 24)
                ++bad;
        }
    return bad;
}

// Where the cut of the starting crop frame comes from in a snapshot of size (framing rules:
// screen to snapshot by the ratio of sizes, halves to even).
QRect cropSource(QSize size) {
    const double sx = size.width() / 492.0, sy = size.height() / 369.0;
    const int left = int(std::nearbyint((kStartingCrop.left() - kWorkRect.left()) * sx));
    const int top = int(std::nearbyint((kStartingCrop.top() - kWorkRect.top()) * sy));
    return QRect(left, top, int(std::nearbyint(kStartingCrop.width() * sx)),
                 int(std::nearbyint(kStartingCrop.height() * sy)));
}

// The red crop frame of the framing screen: its left edge, halfway down.
bool framingShown(const QImage& s) {
    for (int x = kStartingCrop.left(); x < kStartingCrop.left() + 3; ++x) {
        const QRgb p = s.pixel(x, kStartingCrop.center().y());
        if (qRed(p) == 255 && qGreen(p) == 0 && qBlue(p) == 0) return true;
    }
    return false;
}

class Camera : public DesktopTest {
  protected:
    // Bounded for a loaded CI machine, where the first 1920x1080 snapshot has taken 19 s.
    Camera() { waitMs = 30000; }

    void SetUp() override {
        REQUIRE_SERVICE(d.started(), d.error().toStdString());
        REQUIRE_SERVICE(
            QFile::exists(kBuildDir + QStringLiteral("/gstplugins/libgstvelmoracamera.so")),
            "the virtual camera plugin was not built (tools/virtualcamera)");
        ASSERT_TRUE(d.prepareDemoFolder()) << d.error().toStdString();
        d.setKioskEnvironment(QStringLiteral("GST_PLUGIN_PATH"),
                              kBuildDir + QStringLiteral("/gstplugins"));
        // The provider's rank is kept in the registry: a registry of our own sees this build.
        d.setKioskEnvironment(QStringLiteral("GST_REGISTRY"),
                              d.file(QStringLiteral("gst-registry.bin")));
        d.setKioskEnvironment(QStringLiteral("VELMORA_VIRTUAL_CAMERAS"),
                              d.file(QStringLiteral("cameras.txt")));
    }

    // The cameras plugged in, one a line ("NAME" or "NAME | PATTERN").
    // Replaced at once: the camera plugin reads the file ten times a second, and a file read
    // between its truncation and its write would unplug every camera for a moment.
    void plug(const QString& lines) {
        ASSERT_TRUE(replaceFile(d.file(QStringLiteral("cameras.txt")), lines.toUtf8()));
    }

    // config.dat with the camera settings given (a missing value: no key).
    void setCamera(const QString& source, const QString& format) {
        const QString path = d.file(QStringLiteral("config.dat"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        QString text = QString::fromUtf8(f.readAll());
        f.close();
        text.remove(QRegularExpression(QStringLiteral("^(Source|Format)=.*\\r?\\n"),
                                       QRegularExpression::MultilineOption));
        QString lines;
        if (!source.isEmpty()) lines += QStringLiteral("Source=") + source + QStringLiteral("\r\n");
        if (!format.isEmpty()) lines += QStringLiteral("Format=") + format + QStringLiteral("\r\n");
        text.replace(QStringLiteral("[Camera]\r\n"), QStringLiteral("[Camera]\r\n") + lines);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.toUtf8());
    }

    QString setting(const QString& key) {
        return settingsValue(d.file(QStringLiteral("config.dat")), key);
    }

    // Keypad + and Enter in the input dialog: the live video screen.
    void startRun() {
        ASSERT_TRUE(d.focusKiosk());
        ASSERT_TRUE(d.keycode(kKeypadAdd));
        const QString dialog = d.waitForDialog(QStringLiteral("输入信息"));
        ASSERT_FALSE(dialog.isEmpty()) << "no input dialog";
        ASSERT_TRUE(d.key(QStringLiteral("Return")));
        ASSERT_TRUE(d.waitForWindowGone(dialog));
    }

    // Enter on the live video; the framing screen and the snapshot file. The framing screen
    // must show the file's picture.
    QImage snapshot(const QString& what, QImage* framing) {
        const QString path = d.file(QStringLiteral("tmpvideo.bmp"));
        QFile::remove(path);
        [&] { ASSERT_NO_FATAL_FAILURE(press(QStringLiteral("Return"))); }();
        *framing =
            waitFor(what, [&](const QImage& s) { return QFile::exists(path) && framingShown(s); });
        if (framing->isNull()) return QImage();
        EXPECT_EQ(bitmapDepth(path), 24) << what.toStdString();
        QImage picture(path);
        EXPECT_FALSE(picture.isNull());
        if (picture.isNull()) return picture;
        picture = picture.convertToFormat(QImage::Format_RGB32);
        // Left of the crop frame the framing screen is the snapshot, stretched.
        const QRect left(kWorkRect.left(), kWorkRect.top(), kStartingCrop.left() - kWorkRect.left(),
                         kWorkRect.height());
        const QRect leftSource(0, 0, int(picture.width() * left.width() / 492.0), picture.height());
        int compared = 0;
        EXPECT_EQ(mismatches(*framing, left, picture, leftSource, &compared), 0)
            << what.toStdString();
        EXPECT_GT(compared, 100);
        return picture;
    }

    // Enter on an empty framing: the framing shows the empty (white) picture.
    void emptySnapshot(const QString& what) {
        ASSERT_NO_FATAL_FAILURE(press(QStringLiteral("Return")));
        ASSERT_FALSE(waitFor(what, [](const QImage& s) {
                         return framingShown(s) && (s.pixel(kFramingCorner) & 0xffffff) == 0xffffff;
                     }).isNull());
    }

    // A choice dialog ("视频源", "视频格式") opened with key, worked with keys, confirmed.
    void choose(const QString& key, const QString& caption, const QStringList& keys) {
        ASSERT_NO_FATAL_FAILURE(press(key));
        const QString dialog = d.waitForDialog(caption);
        ASSERT_FALSE(dialog.isEmpty()) << "no dialog " << caption.toStdString();
        for (const QString& k : keys) ASSERT_TRUE(d.key(k));
        ASSERT_TRUE(d.key(QStringLiteral("Return")));
        ASSERT_TRUE(d.waitForWindowGone(dialog));
    }

    void waitForSetting(const QString& key, const QString& value) {
        ASSERT_FALSE(waitFor(key + QStringLiteral("-setting"),
                             [&](const QImage&) { return setting(key) == value; })
                         .isNull())
            << key.toStdString() << " is " << setting(key).toStdString();
    }

    void exitKiosk() {
        ASSERT_TRUE(d.focusKiosk());
        ASSERT_TRUE(d.keycode(kKeypadMultiply));
        const QString question = d.waitForDialog(QStringLiteral("Sorvani"));
        ASSERT_FALSE(question.isEmpty()) << "no exit question";
        ASSERT_TRUE(d.key(QStringLiteral("Return")));
        EXPECT_EQ(d.waitForExit(), 0) << d.kioskOutput().toStdString();
    }
};

// With no camera named, the first camera is used at the camera's own best format; the source
// and format dialogs list and choose; 1280x720 snapshots frame and cut; the choice is kept.
TEST_F(Camera, ListedPreviewedSnappedAtTheChosenFormatAndKept) {
    ASSERT_NO_FATAL_FAILURE(plug(kTestCamera));
    ASSERT_NO_FATAL_FAILURE(setCamera(QString(), QString()));
    ASSERT_TRUE(d.startKiosk()) << d.kioskOutput().toStdString();
    ASSERT_NO_FATAL_FAILURE(startRun());
    ASSERT_FALSE(waitFor(QStringLiteral("live-bars"), [](const QImage& s) {
                     return showsBars(s, kWorkRect);
                 }).isNull());

    // Keys stay quick while 1920x1080 at 30 frames a second streams (a figure for the log:
    // it includes xdotool and the screenshots of the wait).
    QElapsedTimer keyToScreen;
    keyToScreen.start();
    QImage framing;
    const QImage first = snapshot(QStringLiteral("framing-1080"), &framing);
    std::cout << "[ figure   ] Enter to framing screen at 1920x1080 (upper bound): "
              << keyToScreen.elapsed() << " ms\n";
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(first.size(), QSize(1920, 1080)) << "the largest size at 30 frames a second";
    EXPECT_TRUE(showsBars(first, first.rect()));
    ASSERT_NO_FATAL_FAILURE(press(QStringLiteral("Escape")));
    const QImage second = snapshot(QStringLiteral("framing-1080-again"), &framing);
    ASSERT_FALSE(second.isNull());
    EXPECT_GT(frameNumber(second), frameNumber(first)) << "a live frame, not a kept one";
    ASSERT_NO_FATAL_FAILURE(press(QStringLiteral("Escape")));

    // The source dialog lists the camera, then the demo camera; cameras are kept by name.
    ASSERT_NO_FATAL_FAILURE(
        choose(QStringLiteral("Prior"), QStringLiteral("视频源"), {QStringLiteral("Down")}));
    ASSERT_NO_FATAL_FAILURE(waitForSetting(QStringLiteral("Source"), QStringLiteral("demo")));
    ASSERT_FALSE(waitFor(QStringLiteral("demo-camera"), [](const QImage& s) {
                     return !showsBars(s, kWorkRect, {0, 2}) &&
                            (s.pixel(kWorkRect.center()) & 0xffffff) != 0;
                 }).isNull());
    ASSERT_NO_FATAL_FAILURE(
        choose(QStringLiteral("Prior"), QStringLiteral("视频源"), {QStringLiteral("Up")}));
    ASSERT_NO_FATAL_FAILURE(waitForSetting(QStringLiteral("Source"), kTestCamera));
    ASSERT_FALSE(waitFor(QStringLiteral("camera-again"), [](const QImage& s) {
                     return showsBars(s, kWorkRect);
                 }).isNull());

    // The format dialog: 640x480, 1280x720 and 1920x1080, each at 30 and 15 frames a second.
    ASSERT_NO_FATAL_FAILURE(
        choose(QStringLiteral("Next"), QStringLiteral("视频格式"), {QStringLiteral("End")}));
    ASSERT_NO_FATAL_FAILURE(
        waitForSetting(QStringLiteral("Format"), QStringLiteral("1920x1080@15")));
    ASSERT_NO_FATAL_FAILURE(choose(QStringLiteral("Next"), QStringLiteral("视频格式"),
                                   {QStringLiteral("Home"), QStringLiteral("Down")}));
    ASSERT_NO_FATAL_FAILURE(waitForSetting(QStringLiteral("Format"), QStringLiteral("640x480@15")));
    ASSERT_FALSE(waitFor(QStringLiteral("live-640"), [](const QImage& s) {
                     return showsBars(s, kWorkRect);
                 }).isNull());
    const QImage small = snapshot(QStringLiteral("framing-640"), &framing);
    EXPECT_EQ(small.size(), QSize(640, 480));
    ASSERT_NO_FATAL_FAILURE(press(QStringLiteral("Escape")));
    ASSERT_NO_FATAL_FAILURE(
        choose(QStringLiteral("Next"), QStringLiteral("视频格式"), {QStringLiteral("Down")}));
    ASSERT_NO_FATAL_FAILURE(
        waitForSetting(QStringLiteral("Format"), QStringLiteral("1280x720@30")));

    // 1280x720: the snapshot frames and cuts at its own resolution.
    const QImage wide = snapshot(QStringLiteral("framing-720"), &framing);
    ASSERT_EQ(wide.size(), QSize(1280, 720));
    EXPECT_TRUE(showsBars(wide, wide.rect()));
    ASSERT_NO_FATAL_FAILURE(press(QStringLiteral("Return")));
    const QRect source = cropSource(wide.size());
    // The face screen shows the cut enlarged: the starting frame's part of the snapshot.
    int compared = 0;
    const QImage face = waitFor(QStringLiteral("face-720"), [&](const QImage& s) {
        return !framingShown(s) && mismatches(s, kFacePhotoRect, wide, source, &compared) == 0 &&
               compared > 200;
    });
    EXPECT_FALSE(face.isNull()) << "face cut from " << source.x() << "," << source.y() << " "
                                << source.width() << "x" << source.height();

    // Kept through a restart.
    ASSERT_NO_FATAL_FAILURE(exitKiosk());
    EXPECT_EQ(setting(QStringLiteral("Source")), kTestCamera);
    EXPECT_EQ(setting(QStringLiteral("Format")), QStringLiteral("1280x720@30"));
    ASSERT_TRUE(d.startKiosk()) << d.kioskOutput().toStdString();
    ASSERT_NO_FATAL_FAILURE(startRun());
    ASSERT_FALSE(waitFor(QStringLiteral("live-after-restart"), [](const QImage& s) {
                     return showsBars(s, kWorkRect);
                 }).isNull());
    EXPECT_EQ(snapshot(QStringLiteral("framing-after-restart"), &framing).size(), QSize(1280, 720));
    ASSERT_NO_FATAL_FAILURE(press(QStringLiteral("Escape")));
    ASSERT_NO_FATAL_FAILURE(exitKiosk());
}

// Cameras come and go while the kiosk runs: no camera at the start, the named one plugged in,
// pulled out, another one, the named one back, then hung and working again. The kiosk never
// stops, shows the sign while it has no working camera, never frames an earlier picture and
// picks the video up by itself.
TEST_F(Camera, FollowsCamerasPluggedInAndPulledOut) {
    ASSERT_NO_FATAL_FAILURE(plug(QString()));
    ASSERT_NO_FATAL_FAILURE(setCamera(QStringLiteral("Camera A"), QStringLiteral("640x480@30")));
    ASSERT_TRUE(d.startKiosk()) << d.kioskOutput().toStdString();
    ASSERT_NO_FATAL_FAILURE(startRun());
    ASSERT_FALSE(waitFor(QStringLiteral("no-camera-at-start"), showsNoCameraSign).isNull());
    ASSERT_NO_FATAL_FAILURE(emptySnapshot(QStringLiteral("empty-at-start")));
    ASSERT_NO_FATAL_FAILURE(press(QStringLiteral("Escape")));

    ASSERT_NO_FATAL_FAILURE(plug(QStringLiteral("Camera A\n")));
    ASSERT_FALSE(waitFor(QStringLiteral("camera-a"), [](const QImage& s) {
                     return showsBars(s, kWorkRect);
                 }).isNull());
    QImage framing;
    const QImage taken = snapshot(QStringLiteral("framing-a"), &framing);
    EXPECT_EQ(taken.size(), QSize(640, 480)) << "the format of config.dat";
    ASSERT_NO_FATAL_FAILURE(press(QStringLiteral("Escape")));

    ASSERT_NO_FATAL_FAILURE(plug(QString()));
    ASSERT_FALSE(waitFor(QStringLiteral("camera-a-gone"), showsNoCameraSign).isNull());
    ASSERT_TRUE(d.kioskRunning());
    ASSERT_NO_FATAL_FAILURE(emptySnapshot(QStringLiteral("empty-after-a")));
    ASSERT_NO_FATAL_FAILURE(press(QStringLiteral("Escape")));

    ASSERT_NO_FATAL_FAILURE(plug(QStringLiteral("Camera B | green\n")));
    ASSERT_FALSE(waitFor(QStringLiteral("camera-b"), [](const QImage& s) {
                     return showsColour(s, kWorkRect, kGreen);
                 }).isNull());
    // The named camera back while another one shows: the picture stays with the one shown.
    ASSERT_NO_FATAL_FAILURE(plug(QStringLiteral("Camera B | green\nCamera A\n")));
    QThread::msleep(1500);
    EXPECT_TRUE(showsColour(d.screenshot(QStringLiteral("both")), kWorkRect, kGreen));
    ASSERT_NO_FATAL_FAILURE(plug(QStringLiteral("Camera A\n")));
    ASSERT_FALSE(waitFor(QStringLiteral("camera-a-again"), [](const QImage& s) {
                     return showsBars(s, kWorkRect);
                 }).isNull());
    EXPECT_EQ(snapshot(QStringLiteral("framing-a-again"), &framing).size(), QSize(640, 480));
    ASSERT_NO_FATAL_FAILURE(press(QStringLiteral("Escape")));

    // A camera that hangs (still listed, no more frames) counts as gone, then comes back.
    ASSERT_NO_FATAL_FAILURE(plug(QStringLiteral("Camera A | smpte\n")));
    ASSERT_FALSE(waitFor(QStringLiteral("camera-a-smpte"), [](const QImage& s) {
                     return showsBars(s, kWorkRect);
                 }).isNull());
    ASSERT_NO_FATAL_FAILURE(plug(QStringLiteral("Camera A | smpte | stalled\n")));
    ASSERT_FALSE(waitFor(QStringLiteral("camera-a-stalled"), showsNoCameraSign).isNull());
    ASSERT_NO_FATAL_FAILURE(emptySnapshot(QStringLiteral("empty-while-stalled")));
    ASSERT_NO_FATAL_FAILURE(press(QStringLiteral("Escape")));
    ASSERT_NO_FATAL_FAILURE(plug(QStringLiteral("Camera A | smpte\n")));
    ASSERT_FALSE(waitFor(QStringLiteral("camera-a-unstalled"), [](const QImage& s) {
                     return showsBars(s, kWorkRect);
                 }).isNull());
    ASSERT_NO_FATAL_FAILURE(exitKiosk());
    EXPECT_EQ(setting(QStringLiteral("Source")), QStringLiteral("Camera A"))
        << "only a choice is kept";
}

// The cameras as a real provider announces them, with the kiosk's settings naming one that is
// not there: the other camera is used from the start; the format dialog keeps the running
// format when Format= is empty; a camera re-plugged, and a new one, are taken by themselves;
// Page Up still offers the sources while no camera is there.
TEST_F(Camera, FallsBackAtStartKeepsTheRunningFormatAndTakesReplugs) {
    ASSERT_NO_FATAL_FAILURE(plug(QStringLiteral("Camera B | green\n")));
    ASSERT_NO_FATAL_FAILURE(setCamera(QStringLiteral("Camera A"), QString()));
    ASSERT_TRUE(d.startKiosk()) << d.kioskOutput().toStdString();
    ASSERT_NO_FATAL_FAILURE(startRun());
    auto green = [](const QImage& s) { return showsColour(s, kWorkRect, kGreen); };
    ASSERT_FALSE(waitFor(QStringLiteral("fallback-at-start"), green).isNull());

    // Enter on the format dialog as it opens: the camera keeps its 1920x1080 at 30.
    ASSERT_NO_FATAL_FAILURE(choose(QStringLiteral("Next"), QStringLiteral("视频格式"), {}));
    ASSERT_NO_FATAL_FAILURE(
        waitForSetting(QStringLiteral("Format"), QStringLiteral("1920x1080@30")));
    QImage framing;
    EXPECT_EQ(snapshot(QStringLiteral("framing-fallback"), &framing).size(), QSize(1920, 1080));
    ASSERT_NO_FATAL_FAILURE(press(QStringLiteral("Escape")));

    ASSERT_NO_FATAL_FAILURE(plug(QString()));
    ASSERT_FALSE(waitFor(QStringLiteral("b-pulled"), showsNoCameraSign).isNull());
    QElapsedTimer replug;
    ASSERT_NO_FATAL_FAILURE(plug(QStringLiteral("Camera B | green\n")));
    replug.start();
    ASSERT_FALSE(waitFor(QStringLiteral("b-replugged"), green).isNull());
    std::cout << "[ figure   ] camera re-plugged to live video (upper bound): " << replug.elapsed()
              << " ms\n";

    ASSERT_NO_FATAL_FAILURE(plug(QString()));
    ASSERT_FALSE(waitFor(QStringLiteral("b-pulled-again"), showsNoCameraSign).isNull());
    ASSERT_NO_FATAL_FAILURE(press(QStringLiteral("Prior")));
    const QString dialog = d.waitForDialog(QStringLiteral("视频源"));
    ASSERT_FALSE(dialog.isEmpty()) << "Page Up without a camera";
    ASSERT_TRUE(d.key(QStringLiteral("Escape")));
    ASSERT_TRUE(d.waitForWindowGone(dialog));

    QElapsedTimer plugged;
    ASSERT_NO_FATAL_FAILURE(plug(QStringLiteral("Camera A\n")));
    plugged.start();
    ASSERT_FALSE(waitFor(QStringLiteral("a-plugged"), [](const QImage& s) {
                     return showsBars(s, kWorkRect);
                 }).isNull());
    std::cout << "[ figure   ] new camera to live video (upper bound): " << plugged.elapsed()
              << " ms\n";
    ASSERT_NO_FATAL_FAILURE(exitKiosk());
}

}  // namespace
