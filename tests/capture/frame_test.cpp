// Camera frames as the kiosk's capture device turns them into pictures, against Qt's own
// conversion of the same frames.
#include <cstdlib>

#include <QVideoFrame>
#include <QVideoFrameFormat>

#include <gtest/gtest.h>

#include "capture/kioskcapture.h"

namespace {

// A frame whose bytes vary across, down and between planes.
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

class FramePictureTest : public ::testing::TestWithParam<QVideoFrameFormat::PixelFormat> {};

TEST_P(FramePictureTest, MatchesQtsConversion) {
    const QVideoFrame frame = gradientFrame(GetParam(), QSize(64, 48));
    const QImage ours = pictureOfFrame(frame);
    const QImage qts = QVideoFrame(frame).toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(ours.size(), QSize(64, 48));
    ASSERT_EQ(qts.size(), ours.size());
    int worst = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            const QRgb a = ours.pixel(x, y), b = qts.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                              std::abs(qBlue(a) - qBlue(b))});
        }
    EXPECT_LE(worst, 4);
}

INSTANTIATE_TEST_SUITE_P(WebcamLayouts, FramePictureTest,
                         ::testing::Values(QVideoFrameFormat::Format_YUYV,
                                           QVideoFrameFormat::Format_UYVY,
                                           QVideoFrameFormat::Format_YUV420P,
                                           QVideoFrameFormat::Format_NV12));

TEST(FramePicture, OtherLayoutsAreLeftToQt) {
    QVideoFrame frame{QVideoFrameFormat(QSize(8, 8), QVideoFrameFormat::Format_BGRX8888)};
    ASSERT_TRUE(frame.map(QVideoFrame::WriteOnly));
    std::fill_n(frame.bits(0), frame.mappedBytes(0), uchar(200));
    frame.unmap();
    const QImage picture = pictureOfFrame(frame);
    ASSERT_EQ(picture.size(), QSize(8, 8));
    EXPECT_EQ(qRed(picture.pixel(3, 3)), 200);
    EXPECT_TRUE(pictureOfFrame(QVideoFrame()).isNull());
}

}  // namespace
