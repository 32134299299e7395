// The kiosk's camera device over GStreamer, in process, fed by the virtual camera plugin
// (tools/virtualcamera), which announces its cameras as GStreamer's v4l2 provider does and is
// plugged and unplugged through its control file.
#include <iostream>

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

#include "capture/capturedevice.h"
#include "capture/kioskcapture.h"
#include "support/services.h"
#include "support/testutil.h"
#include "support/virtualcamera.h"

namespace {

QStringList names(const QList<CaptureSource>& sources) {
    QStringList list;
    for (const CaptureSource& s : sources) list << s.name;
    return list;
}

// The smpte bars' first two, white and yellow, a third of the way down.
bool showsBars(const QImage& picture) {
    if (picture.isNull()) return false;
    const int y = picture.height() / 3;
    const QRgb white = picture.pixel(picture.width() / 14, y);
    const QRgb yellow = picture.pixel(picture.width() * 3 / 14, y);
    return qRed(white) > 150 && qBlue(white) > 150 && qRed(yellow) > 150 && qBlue(yellow) < 90;
}

// The log while it lives: "category: text" a message.
class CaughtLog {
  public:
    CaughtLog() : previous_(qInstallMessageHandler(&CaughtLog::keep)) { lines().clear(); }
    ~CaughtLog() { qInstallMessageHandler(previous_); }
    CaughtLog(const CaughtLog&) = delete;
    CaughtLog& operator=(const CaughtLog&) = delete;
    static QStringList& lines() {
        static QStringList kept;
        return kept;
    }

  private:
    static void keep(QtMsgType, const QMessageLogContext& context, const QString& text) {
        lines() << QString::fromUtf8(context.category) + QStringLiteral(": ") + text;
    }
    QtMessageHandler previous_;
};

class Camera : public ::testing::Test {
  protected:
    void SetUp() override {
        REQUIRE_SERVICE(QFile::exists(virtualCameraPlugin()),
                        "the virtual camera plugin was not built (tools/virtualcamera)");
        plug(QString());
    }

    void plug(const QString& lines) { ASSERT_TRUE(plugVirtualCameras(lines)); }

    // Bounded for a loaded machine; the kiosk's own bound is two seconds.
    bool waitFor(const std::function<bool()>& done, int timeoutMs = 15000) {
        return QTest::qWaitFor(done, hangBoundMs(timeoutMs));
    }

    bool showing(CaptureDevice& device, const QString& source) {
        return waitFor([&] {
            return device.isConnected() && device.currentSource() == source &&
                   !device.previewFrame(QSize(492, 369)).isNull();
        });
    }
};

// Each camera once although the provider both lists and announces it; the camera named but
// absent gives way to another at once; a pulled camera is never opened again; a camera plugged
// in (new, re-plugged, or swapped for the one pulled) is taken by itself.
TEST_F(Camera, FollowsAnnouncedCamerasThroughSwapsAndReplugs) {
    plug(QStringLiteral("Camera B\n"));
    const auto device = makeKioskCapture();
    EXPECT_EQ(names(device->sources()),
              (QStringList{QStringLiteral("Camera B"), QStringLiteral("演示摄像头 (demo)")}));
    EXPECT_FALSE(device->connectSource(QStringLiteral("Camera A"), QString()));
    EXPECT_TRUE(showing(*device, QStringLiteral("Camera B"))) << "the fallback at start";

    ASSERT_NO_FATAL_FAILURE(plug(QStringLiteral("Camera B\nCamera A\n")));
    ASSERT_TRUE(waitFor([&] { return device->sources().size() == 3; }));
    EXPECT_EQ(device->currentSource(), QStringLiteral("Camera B")) << "the one shown stays";

    QElapsedTimer recovery;
    ASSERT_NO_FATAL_FAILURE(plug(QStringLiteral("Camera A\n")));
    recovery.start();
    EXPECT_TRUE(showing(*device, QStringLiteral("Camera A")));
    std::cout << "[ figure   ] camera pulled to the named one shown: " << recovery.elapsed()
              << " ms\n";
    EXPECT_EQ(names(device->sources()),
              (QStringList{QStringLiteral("Camera A"), QStringLiteral("演示摄像头 (demo)")}));

    {
        // The owner's log names the camera that went away while shown.
        const CaughtLog log;
        ASSERT_NO_FATAL_FAILURE(plug(QString()));
        ASSERT_TRUE(waitFor([&] { return !device->isConnected(); }));
        EXPECT_TRUE(waitFor([] {
            return CaughtLog::lines().indexOf(QRegularExpression(
                       QStringLiteral(R"(velmora\.capture: camera Camera A: .+)"))) >= 0;
        })) << CaughtLog::lines().join(QLatin1Char('\n')).toStdString();
    }
    EXPECT_EQ(device->sources().size(), 1);
    EXPECT_TRUE(device->previewFrame(QSize(492, 369)).isNull());
    // Long enough for the kiosk to have reopened a camera it still believed in.
    QTest::qWait(600);
    EXPECT_FALSE(device->isConnected());

    ASSERT_NO_FATAL_FAILURE(plug(QStringLiteral("Camera A\n")));
    recovery.start();
    EXPECT_TRUE(showing(*device, QStringLiteral("Camera A"))) << "re-plugged";
    std::cout << "[ figure   ] camera re-plugged to shown: " << recovery.elapsed() << " ms\n";

    ASSERT_NO_FATAL_FAILURE(plug(QStringLiteral("Camera C | green\n")));
    recovery.start();
    EXPECT_TRUE(showing(*device, QStringLiteral("Camera C"))) << "swapped";
    std::cout << "[ figure   ] camera swapped to the new one shown: " << recovery.elapsed()
              << " ms\n";

    // While the demo camera runs, the list still follows the cameras for the source dialog.
    ASSERT_TRUE(device->connectSource(QStringLiteral("demo"), QString()));
    ASSERT_NO_FATAL_FAILURE(plug(QStringLiteral("Camera D\n")));
    EXPECT_TRUE(waitFor([&] {
        return names(device->sources()) ==
               QStringList{QStringLiteral("Camera D"), QStringLiteral("演示摄像头 (demo)")};
    }));
    EXPECT_EQ(device->currentSource(), QStringLiteral("demo"));
}

// Without a format the camera runs its largest size up to 1920x1080 at 30 frames a second;
// a chosen size and rate are what the camera runs, also in 24-bit RGB; raw beats JPEG for the
// same size and rate; only formats the kiosk can show are offered.
TEST_F(Camera, RunsTheChosenSizeAndRate) {
    plug(QStringLiteral("Webcam | smpte | uvc\nRaw RGB | smpte | rgb\nUltra HD | smpte | 4k\n"));
    const auto device = makeKioskCapture();
    struct Case {
        QString source, format, runs;
        QSize size;
    };
    const Case cases[] = {
        {QStringLiteral("Webcam"), QString(), QStringLiteral("1920x1080@30"), QSize(1920, 1080)},
        {QStringLiteral("Webcam"), QStringLiteral("640x480@15"), QStringLiteral("640x480@15"),
         QSize(640, 480)},
        {QStringLiteral("Webcam"), QStringLiteral("1920x1080@5"), QStringLiteral("1920x1080@5"),
         QSize(1920, 1080)},
        {QStringLiteral("Webcam"), QStringLiteral("800x600@30"), QStringLiteral("1920x1080@30"),
         QSize(1920, 1080)},
        {QStringLiteral("Raw RGB"), QStringLiteral("1280x720@15"), QStringLiteral("1280x720@15"),
         QSize(1280, 720)},
        {QStringLiteral("Raw RGB"), QStringLiteral("640x480@30"), QStringLiteral("640x480@30"),
         QSize(640, 480)},
        {QStringLiteral("Ultra HD"), QString(), QStringLiteral("1920x1080@30"), QSize(1920, 1080)},
        {QStringLiteral("Ultra HD"), QStringLiteral("3840x2160@30"), QStringLiteral("3840x2160@30"),
         QSize(3840, 2160)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.source + QLatin1Char(' ') + c.format).toStdString());
        EXPECT_TRUE(device->connectSource(c.source, c.format));
        ASSERT_TRUE(showing(*device, c.source));
        // The format read from what the camera agreed to, once its frames come.
        EXPECT_EQ(device->currentFormat(), c.runs);
        const QImage picture = device->currentFrame();
        EXPECT_EQ(picture.size(), c.size);
        EXPECT_TRUE(showsBars(picture));
        EXPECT_TRUE(showsBars(device->previewFrame(QSize(492, 369))));
    }
    ASSERT_TRUE(device->connectSource(QStringLiteral("Webcam"), QString()));
    QStringList keys;
    for (const CaptureFormat& f : device->formats()) keys << f.key();
    EXPECT_EQ(keys, (QStringList{QStringLiteral("640x480@30"), QStringLiteral("640x480@15"),
                                 QStringLiteral("1920x1080@5"), QStringLiteral("1280x720@30"),
                                 QStringLiteral("1280x720@15"), QStringLiteral("1920x1080@30"),
                                 QStringLiteral("1920x1080@15")}));
}

// Every third MJPEG frame cut short: no snapshot is ever one of them.
TEST_F(Camera, ACorruptFrameIsNeverTheSnapshot) {
    plug(QStringLiteral("Flaky | smpte | uvc corrupt\n"));
    const auto device = makeKioskCapture();
    ASSERT_TRUE(device->connectSource(QStringLiteral("Flaky"), QStringLiteral("1280x720@30")));
    ASSERT_TRUE(showing(*device, QStringLiteral("Flaky")));
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        const QImage picture = device->currentFrame();
        ASSERT_EQ(picture.size(), QSize(1280, 720));
        // The lowest rows are what a cut frame lacks: smpte's bottom band, not decoder grey.
        const QRgb bottom = picture.pixel(20, 710);
        EXPECT_FALSE(qAbs(qRed(bottom) - 128) < 8 && qAbs(qGreen(bottom) - 128) < 8 &&
                     qAbs(qBlue(bottom) - 128) < 8);
        EXPECT_TRUE(showsBars(picture));
        QTest::qWait(37);
    }
}

}  // namespace
