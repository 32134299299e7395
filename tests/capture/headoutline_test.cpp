// The head outline picture the kiosk carries.
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include "capture/framingrenderer.h"
#include "capture/headoutline.h"
#include "platform/jpeg.h"

namespace {

const QString kResource = QStringLiteral(VELMORA_TEST_SOURCE_DIR "/../resources/headoutline.jpg");

bool lineAt(const QImage& picture, int x, int y) {
    const uchar* p = picture.constScanLine(y) + 3 * x;
    return isOutlineLine(p[0], p[1], p[2]);
}

QByteArray committedJpeg() {
    QFile file(kResource);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(HeadOutlinePicture, CommittedFileIsWhatTheToolWrites) {
    const QByteArray committed = committedJpeg();
    ASSERT_FALSE(committed.isEmpty()) << qPrintable(kResource);
    EXPECT_EQ(committed, headOutlineJpeg());
    // Baseline (SOF0), 1356 x 932, three components sampled 1 x 1; JFIF at 150 dots per inch.
    const QByteArray sof = QByteArray::fromHex("ffc0001108054c03a403011100021101031101");
    EXPECT_TRUE(committed.contains(sof));
    EXPECT_FALSE(committed.contains(QByteArray::fromHex("ffc2")));
    EXPECT_EQ(committed.mid(6, 12), QByteArray::fromHex("4a4649460001010100960096"));
}

TEST(HeadOutlinePicture, DecodedJpegKeepsTheTintRuleOfEveryPixel) {
    const QImage drawn = drawHeadOutline();
    const QImage decoded = decodeJpeg(committedJpeg());
    ASSERT_EQ(decoded.size(), QSize(932, 1356));
    ASSERT_EQ(drawn.size(), decoded.size());
    // The drawing has only white and line red; after JPEG every pixel must still fall on the
    // same side of the 200 threshold, or the tint would grow specks or lose line pixels.
    long mismatches = 0;
    for (int y = 0; y < decoded.height(); ++y)
        for (int x = 0; x < decoded.width(); ++x) {
            const uchar* d = drawn.constScanLine(y) + 3 * x;
            const bool white = d[0] == 255 && d[1] == 255 && d[2] == 255;
            const bool red = d[0] == 37 && d[1] == 28 && d[2] == 238;
            ASSERT_TRUE(white || red) << x << "," << y;
            if (lineAt(decoded, x, y) != red) ++mismatches;
        }
    EXPECT_EQ(mismatches, 0);
    const QColor mid = decoded.pixelColor(3, 600);
    EXPECT_NEAR(mid.red(), 238, 6);
    EXPECT_NEAR(mid.green(), 28, 6);
    EXPECT_NEAR(mid.blue(), 37, 6);
}

TEST(HeadOutlinePicture, BorderAndProportions) {
    const QImage p = drawHeadOutline();
    const int w = p.width(), h = p.height();
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < 8; ++x) ASSERT_TRUE(lineAt(p, x, y)) << x << "," << y;
        for (int x = w - 9; x < w - 1; ++x) ASSERT_TRUE(lineAt(p, x, y)) << x << "," << y;
        ASSERT_FALSE(lineAt(p, w - 1, y)) << "rightmost column, row " << y;
    }
    for (int x = 0; x < w - 1; ++x) {
        for (int y = 0; y < 8; ++y) ASSERT_TRUE(lineAt(p, x, y));
        for (int y = h - 14; y < h; ++y) ASSERT_TRUE(lineAt(p, x, y));
        EXPECT_FALSE(lineAt(p, x, 8) && x > 8 && x < w - 10) << "top border is 8 high, " << x;
        EXPECT_FALSE(lineAt(p, x, h - 15) && x > 8 && x < w - 10)
            << "bottom border is 14 high, " << x;
    }
    EXPECT_FALSE(lineAt(p, 8, h / 2 + 200));

    // Inside the border: first and last line pixel of a row, skipping the border.
    auto firstLine = [&](int y) {
        for (int x = 8; x < w - 9; ++x)
            if (lineAt(p, x, y)) return x;
        return -1;
    };
    auto lastLine = [&](int y) {
        for (int x = w - 10; x >= 8; --x)
            if (lineAt(p, x, y)) return x;
        return -1;
    };
    const int axis = 475;
    int top = -1;
    for (int y = 8; y < h && top < 0; ++y)
        if (lineAt(p, axis, y)) top = y;
    EXPECT_NEAR(top, 0.15 * h, 0.01 * h);
    const int third = h / 3;
    EXPECT_NEAR(firstLine(third), 0.20 * w, 0.01 * w);
    EXPECT_NEAR(lastLine(third), 0.82 * w, 0.01 * w);
    // Chin and neck at 60 %: far narrower than the head.
    EXPECT_LT(lastLine(static_cast<int>(0.62 * h)) - firstLine(static_cast<int>(0.62 * h)), w / 4);
    // Shoulders reach the side borders at about 73 %; white below.
    EXPECT_TRUE(lineAt(p, 9, static_cast<int>(0.73 * h)) ||
                lineAt(p, 10, static_cast<int>(0.73 * h)));
    EXPECT_TRUE(lineAt(p, w - 10, static_cast<int>(0.73 * h)) ||
                lineAt(p, w - 11, static_cast<int>(0.73 * h)));
    for (int y = static_cast<int>(0.76 * h); y < h - 14; ++y) ASSERT_EQ(firstLine(y), -1) << y;
}

}  // namespace
