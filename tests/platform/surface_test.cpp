#include <gtest/gtest.h>

#include "platform/surface.h"

namespace {

TEST(Surface, FocusRectangleInvertsAndRestores) {
    FormSurface s;
    s.resize(QSize(40, 30), QColor(10, 20, 30));
    s.fill(QRect(5, 5, 10, 10), QColor(200, 100, 50));
    const QImage before = s.image();
    s.invertFocusRect(QRect(4, 4, 6, 6));
    EXPECT_NE(s.image(), before);
    // Dotted: alternate border pixels are inverted, the inside is untouched.
    EXPECT_EQ(s.pixel(4, 4), QColor(255 - 10, 255 - 20, 255 - 30));
    EXPECT_EQ(s.pixel(5, 4), QColor(10, 20, 30));
    EXPECT_EQ(s.pixel(6, 6), QColor(200, 100, 50));
    s.invertFocusRect(QRect(4, 4, 6, 6));
    EXPECT_EQ(s.image(), before);
}

TEST(Surface, EraseShowsBackgroundAndFormColourBeyondIt) {
    FormSurface s;
    s.resize(QSize(20, 20), QColor(240, 240, 240));
    s.fill(s.image().rect(), Qt::red);
    QImage background(10, 10, QImage::Format_RGB32);
    background.fill(Qt::blue);
    s.erase(QRect(5, 5, 10, 10), background);
    EXPECT_EQ(s.pixel(5, 5), QColor(Qt::blue));
    EXPECT_EQ(s.pixel(9, 9), QColor(Qt::blue));
    EXPECT_EQ(s.pixel(12, 12), QColor(240, 240, 240));
    EXPECT_EQ(s.pixel(2, 2), QColor(Qt::red));
}

TEST(Surface, NearestStretchRepeatsAndDropsPixels) {
    QImage src(3, 1, QImage::Format_BGR888);
    src.setPixelColor(0, 0, QColor(10, 0, 0));
    src.setPixelColor(1, 0, QColor(20, 0, 0));
    src.setPixelColor(2, 0, QColor(30, 0, 0));
    const QImage up = stretchNearest(src, QSize(6, 2));
    const int expectedUp[6] = {10, 10, 20, 20, 30, 30};
    for (int x = 0; x < 6; ++x) {
        EXPECT_EQ(up.pixelColor(x, 0).red(), expectedUp[x]);
        EXPECT_EQ(up.pixelColor(x, 1).red(), expectedUp[x]);
    }
    const QImage down = stretchNearest(src, QSize(2, 1));
    EXPECT_EQ(down.pixelColor(0, 0).red(), 10);
    EXPECT_EQ(down.pixelColor(1, 0).red(), 20);
    EXPECT_TRUE(stretchNearest(src, QSize(0, 5)).isNull());
}

}  // namespace
