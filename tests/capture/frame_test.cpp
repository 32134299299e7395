// Camera frames as the kiosk turns them into pictures: at full size against Qt's own
// conversion of the same bytes, for the preview sampled from the full picture, and JPEG frames
// that did not arrive whole.
#include <cstdlib>

#include <QVideoFrame>
#include <QVideoFrameFormat>

#include <gtest/gtest.h>

#include "capture/capturetest.h"
#include "capture/framepicture.h"
#include "platform/jpeg.h"

namespace {

struct LayoutCase {
    FrameLayout layout;
    QVideoFrameFormat::PixelFormat qt;
};

// A frame whose bytes vary across, down and between planes, in a frame of Qt's that also
// lends its planes to a CameraFrame.
QVideoFrame gradientFrame(QVideoFrameFormat::PixelFormat pixelFormat, QSize size) {
    QVideoFrame frame{QVideoFrameFormat(size, pixelFormat)};
    EXPECT_TRUE(frame.map(QVideoFrame::WriteOnly));
    for (int plane = 0; plane < frame.planeCount(); ++plane) {
        const int rows = plane == 0 ? size.height() : size.height() / 2;
        for (int y = 0; y < rows; ++y) {
            uchar* row = frame.bits(plane) + y * frame.bytesPerLine(plane);
            for (int x = 0; x < frame.bytesPerLine(plane); ++x)
                row[x] = static_cast<uchar>(40 + (x * 5 + y * 3 + plane * 50) % 180);
        }
    }
    frame.unmap();
    return frame;
}

CameraFrame viewOf(QVideoFrame& mapped, FrameLayout layout) {
    CameraFrame f;
    f.layout = layout;
    f.size = mapped.size();
    for (int i = 0; i < mapped.planeCount(); ++i) {
        f.planes[i] = mapped.bits(i);
        f.strides[i] = mapped.bytesPerLine(i);
    }
    return f;
}

int worstDifference(const QImage& a, const QImage& b) {
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q))});
        }
    return worst;
}

class FramePictureTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(FramePictureTest, MatchesQtsConversionAndThePreviewSamplesIt) {
    QVideoFrame frame = gradientFrame(GetParam().qt, QSize(64, 48));
    const QImage qts = QVideoFrame(frame).toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_TRUE(frame.map(QVideoFrame::ReadOnly));
    const CameraFrame view = viewOf(frame, GetParam().layout);
    const QImage ours = framePicture(view);
    // A panel neither a divisor nor a multiple of the frame: each of its pixels is the frame's
    // pixel under its centre.
    const QImage preview = framePreview(view, QSize(27, 20));
    frame.unmap();
    ASSERT_EQ(ours.size(), QSize(64, 48));
    ASSERT_EQ(qts.size(), ours.size());
    EXPECT_LE(worstDifference(ours, qts), 4);
    ASSERT_EQ(preview.size(), QSize(27, 20));
    ASSERT_EQ(preview.format(), QImage::Format_RGB32);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 27; ++x)
            ASSERT_EQ(preview.pixel(x, y), ours.pixel((2 * x + 1) * 64 / 54, (2 * y + 1) * 48 / 40))
                << x << "," << y;
}

INSTANTIATE_TEST_SUITE_P(
    CameraLayouts, FramePictureTest,
    ::testing::Values(LayoutCase{FrameLayout::Yuyv, QVideoFrameFormat::Format_YUYV},
                      LayoutCase{FrameLayout::Uyvy, QVideoFrameFormat::Format_UYVY},
                      LayoutCase{FrameLayout::I420, QVideoFrameFormat::Format_YUV420P},
                      LayoutCase{FrameLayout::Nv12, QVideoFrameFormat::Format_NV12},
                      LayoutCase{FrameLayout::Bgrx, QVideoFrameFormat::Format_BGRX8888}));

// Qt has no 24-bit RGB frames: the bytes are red, green, blue.
TEST(FramePicture, TwentyFourBitRgb) {
    const QImage picture = patternPicture(30, 20).convertToFormat(QImage::Format_RGB888);
    CameraFrame f;
    f.layout = FrameLayout::Rgb;
    f.size = picture.size();
    f.planes[0] = picture.constBits();
    f.strides[0] = static_cast<int>(picture.bytesPerLine());
    EXPECT_EQ(framePicture(f), picture.convertToFormat(QImage::Format_RGB32));
    const QImage preview = framePreview(f, QSize(15, 10));
    EXPECT_EQ(preview.pixel(3, 4), picture.pixel(7, 9));
    f.planes[0] = nullptr;
    EXPECT_TRUE(framePicture(f).isNull());
}

CameraFrame jpegView(const QByteArray& jpeg, QSize size) {
    CameraFrame f;
    f.layout = FrameLayout::Jpeg;
    f.size = size;
    f.planes[0] = reinterpret_cast<const uchar*>(jpeg.constData());
    f.bytes = jpeg.size();
    return f;
}

// A JPEG frame decodes whole at full size; the preview decodes at a smaller scale still
// covering the panel and shows the same picture; a frame cut short is never a picture.
TEST(FramePicture, JpegFramesWholeAndCutShort) {
    QImage scene(1920, 1080, QImage::Format_RGB32);
    for (int y = 0; y < scene.height(); ++y)
        for (int x = 0; x < scene.width(); ++x)
            scene.setPixel(x, y, qRgb(x * 255 / 1920, y * 255 / 1080, (x / 240) % 2 ? 220 : 30));
    const QByteArray jpeg = encodeJpeg(scene, 90);
    const CameraFrame whole = jpegView(jpeg, scene.size());
    EXPECT_TRUE(jpegFrameEnds(whole.planes[0], whole.bytes));
    const QImage full = framePicture(whole);
    ASSERT_EQ(full.size(), scene.size());
    // JPEG's own loss, on average over the picture.
    const QImage fullRgb = full.convertToFormat(QImage::Format_RGB32);
    qint64 sum = 0;
    for (int y = 0; y < scene.height(); y += 7)
        for (int x = 0; x < scene.width(); x += 7)
            sum += std::abs(qRed(fullRgb.pixel(x, y)) - qRed(scene.pixel(x, y))) +
                   std::abs(qBlue(fullRgb.pixel(x, y)) - qBlue(scene.pixel(x, y)));
    EXPECT_LE(sum / ((scene.height() / 7 + 1) * (scene.width() / 7 + 1)), 4);
    const QImage preview = framePreview(whole, QSize(492, 369));
    ASSERT_EQ(preview.size(), QSize(492, 369));
    int worst = 0;
    for (int y = 5; y < 369; y += 23)
        for (int x = 5; x < 492; x += 23) {
            const QRgb p = preview.pixel(x, y);
            const QRgb s = scene.pixel((2 * x + 1) * 1920 / 984, (2 * y + 1) * 1080 / 738);
            // Bar edges move by a pixel or two with the scale; compare inside the bars only.
            if ((((2 * x + 1) * 1920 / 984) % 240) < 8 || (((2 * x + 1) * 1920 / 984) % 240) > 232)
                continue;
            worst = std::max({worst, std::abs(qRed(p) - qRed(s)), std::abs(qGreen(p) - qGreen(s)),
                              std::abs(qBlue(p) - qBlue(s))});
        }
    EXPECT_LE(worst, 16);

    QByteArray padded = jpeg + QByteArray(6, '\0');  // cameras pad frames
    EXPECT_TRUE(jpegFrameEnds(reinterpret_cast<const uchar*>(padded.constData()), padded.size()));
    const QByteArray cut = jpeg.left(jpeg.size() * 6 / 10);
    const CameraFrame shortFrame = jpegView(cut, scene.size());
    EXPECT_FALSE(jpegFrameEnds(shortFrame.planes[0], shortFrame.bytes));
    EXPECT_TRUE(framePicture(shortFrame).isNull());
    EXPECT_TRUE(framePreview(shortFrame, QSize(492, 369)).isNull());
    // The end marker put back on a frame cut short: it still does not decode whole.
    const QByteArray mended = cut + QByteArray("\xff\xd9", 2);
    const CameraFrame mendedFrame = jpegView(mended, scene.size());
    EXPECT_TRUE(jpegFrameEnds(mendedFrame.planes[0], mendedFrame.bytes));
    EXPECT_TRUE(framePicture(mendedFrame).isNull());
}

}  // namespace
