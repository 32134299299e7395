// Capture devices without a window: the still stand-in, the demo camera, bitmap snapshots.
#include <QDataStream>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "capture/capturetest.h"
#include "capture/democamera.h"
#include "capture/stillcamera.h"
#include "platform/bitmap.h"
#include "support/testutil.h"

namespace {

TEST(SnapshotFile, IsA24BitWindowsBitmapOfTheFrame) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tmpvideo.bmp"));
    const QImage frame = patternPicture(64, 48);
    StillFrameCamera camera(frame);
    ASSERT_TRUE(camera.connectSource(QString(), QString()));
    QImage written;
    ASSERT_TRUE(saveFrameAsBitmap(camera, path, &written));
    EXPECT_EQ(bitmapDepth(path), 24);
    QImage back;
    ASSERT_TRUE(back.load(path, "BMP"));
    EXPECT_EQ(back.convertToFormat(QImage::Format_BGR888), frame);
    // What the kiosk frames instead of reading the file back: the file's picture exactly.
    EXPECT_EQ(written, readBitmapFile(path));
    EXPECT_EQ(written.format(), QImage::Format_BGR888);

    // A frame of 32 bits a pixel (a raw camera's) is written, and kept, as 24.
    camera.setFrame(patternPicture(64, 48, 3).convertToFormat(QImage::Format_RGB32));
    ASSERT_TRUE(saveFrameAsBitmap(camera, path, &written));
    EXPECT_EQ(written, readBitmapFile(path));
    EXPECT_EQ(written, patternPicture(64, 48, 3));

    // The next snapshot overwrites the file.
    camera.setFrame(patternPicture(32, 24, 5));
    ASSERT_TRUE(saveFrameAsBitmap(camera, path));
    ASSERT_TRUE(back.load(path, "BMP"));
    EXPECT_EQ(back.size(), QSize(32, 24));
}

// Rows are padded to four bytes and stored bottom-up; a reader of bitmaps gets the frame back.
TEST(SnapshotFile, RowsOfEveryWidthReadBackExactly) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tmpvideo.bmp"));
    for (const QSize size : {QSize(1, 1), QSize(5, 3), QSize(6, 2), QSize(7, 4)}) {
        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
        const QImage frame = patternPicture(size.width(), size.height(), size.width());
        StillFrameCamera camera(frame);
        ASSERT_TRUE(camera.connectSource(QString(), QString()));
        ASSERT_TRUE(saveFrameAsBitmap(camera, path));
        const qint64 stride = (size.width() * 3 + 3) / 4 * 4;
        EXPECT_EQ(QFileInfo(path).size(), 54 + stride * size.height());
        EXPECT_EQ(bitmapDepth(path), 24);
        QImage back;
        ASSERT_TRUE(back.load(path, "BMP"));
        EXPECT_EQ(back.convertToFormat(QImage::Format_BGR888), frame);
    }
}

TEST(SnapshotFile, FailsWithoutAFrame) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tmpvideo.bmp"));
    StillFrameCamera none{QImage()};
    EXPECT_FALSE(none.connectSource(QString(), QString()));
    EXPECT_FALSE(saveFrameAsBitmap(none, path));
    StillFrameCamera unplugged(patternPicture(8, 8));  // never connected
    EXPECT_FALSE(saveFrameAsBitmap(unplugged, path));
    EXPECT_FALSE(QFile::exists(path));
    StillFrameCamera camera(patternPicture(8, 8));
    camera.connectSource(QString(), QString());
    EXPECT_FALSE(saveFrameAsBitmap(camera, dir.filePath(QStringLiteral("missing/tmpvideo.bmp"))));
}

TEST(DemoCamera, DrawsAMovingPortrait) {
    const QImage a = drawDemoFrame(0.0), b = drawDemoFrame(1.0);
    ASSERT_EQ(a.size(), QSize(640, 480));
    EXPECT_EQ(a, drawDemoFrame(0.0));  // the same moment, the same pixels
    EXPECT_NE(a, b);                   // it sways
    // The face lies where the starting crop frame looks: skin-toned around the middle of the
    // frame's source rectangle (164, 33)-(475, 448), the wall outside it.
    const QColor face = a.pixelColor(300, 240);
    EXPECT_GT(face.red(), face.blue() + 40);
    const QColor wall = a.pixelColor(20, 20);
    EXPECT_GT(wall.blue(), wall.red());
}

TEST(DemoCamera, ConnectsOnlyToItself) {
    DemoCamera camera;
    EXPECT_FALSE(camera.isConnected());
    EXPECT_TRUE(camera.currentFrame().isNull());
    EXPECT_FALSE(camera.connectSource(QStringLiteral("/dev/video0"), QString()));
    EXPECT_FALSE(camera.isConnected());
    int frames = 0;
    camera.frameReady = [&frames] { ++frames; };
    ASSERT_TRUE(camera.connectSource(QStringLiteral("demo"), QString()));
    EXPECT_GT(frames, 0);
    EXPECT_EQ(camera.currentSource(), QStringLiteral("demo"));
    ASSERT_EQ(camera.formats().size(), 1);
    EXPECT_EQ(camera.currentFormat(), QStringLiteral("640x480@15"));
    EXPECT_EQ(camera.currentFrame().size(), QSize(640, 480));
    camera.disconnectSource();
    EXPECT_TRUE(camera.currentFrame().isNull());
    EXPECT_TRUE(camera.connectSource(QString(), QString()));  // its only source
}

}  // namespace
