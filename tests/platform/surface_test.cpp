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

QImage solidPicture(int w, int h, const QColor& colour) {
    QImage picture(w, h, QImage::Format_RGB32);
    picture.fill(colour);
    return picture;
}

// A picture drawn smaller than its source keeps the source as a sharp layer; a sharper
// version given with it is kept instead; what is drawn over part of it later is noted, and a
// drawing that covers it all, or a picture with no pixels to spare, leaves no layer.
TEST(Surface, SharpLayersKeepTheirSourceUntilCovered) {
    FormSurface s;
    s.resize(QSize(100, 80), Qt::white);
    const QImage large = solidPicture(60, 40, Qt::red);
    const QImage small = solidPicture(20, 20, Qt::green);
    const QImage sharper = solidPicture(90, 60, Qt::blue);

    s.stretchDraw(QRect(10, 10, 30, 20), large);
    s.stretchDraw(QRect(50, 10, 40, 40), small);  // enlarged: nothing sharper to keep
    ASSERT_EQ(s.sharpLayers().size(), 1u);
    EXPECT_EQ(s.sharpLayers()[0].target, QRect(10, 10, 30, 20));
    EXPECT_EQ(s.sharpLayers()[0].source, large);
    EXPECT_TRUE(s.sharpLayers()[0].overdrawn.isEmpty());

    s.invertFocusRect(QRect(8, 8, 6, 6));  // a handle over its corner
    ASSERT_EQ(s.sharpLayers().size(), 1u);
    EXPECT_EQ(s.sharpLayers()[0].overdrawn, QRegion(QRect(10, 10, 4, 4)));

    s.stretchDraw(QRect(50, 50, 30, 20), solidPicture(30, 20, Qt::gray), sharper);
    ASSERT_EQ(s.sharpLayers().size(), 2u);
    EXPECT_EQ(s.sharpLayers()[1].source, sharper);

    s.erase(QRect(0, 0, 45, 35), QImage());  // covers the first
    ASSERT_EQ(s.sharpLayers().size(), 1u);
    EXPECT_EQ(s.sharpLayers()[0].target, QRect(50, 50, 30, 20));
    // A picture drawn at its own size keeps a sharper version given with it, and only that.
    s.draw(QPoint(0, 0), solidPicture(30, 20, Qt::gray), sharper);
    s.draw(QPoint(0, 40), large);
    ASSERT_EQ(s.sharpLayers().size(), 2u);
    EXPECT_EQ(s.sharpLayers()[1].target, QRect(0, 0, 30, 20));
    EXPECT_EQ(s.sharpLayers()[1].source, sharper);
    s.resize(QSize(100, 80), Qt::white);
    EXPECT_TRUE(s.sharpLayers().empty());
}

// A layer drawn over in many small pieces, as a dragged frame's handles do, is dropped
// rather than kept with an ever longer list.
TEST(Surface, ALayerDrawnOverInManyPiecesIsDropped) {
    FormSurface s;
    s.resize(QSize(200, 200), Qt::white);
    s.stretchDraw(QRect(0, 0, 200, 200), solidPicture(400, 400, Qt::red));
    for (int i = 0; i < 100 && !s.sharpLayers().empty(); ++i)
        s.invertFocusRect(QRect(3 * i % 190, 7 * i % 190, 3, 3));
    EXPECT_TRUE(s.sharpLayers().empty());
}

// The colour beyond a picture's edges: the mean of its outermost ring of pixels.
TEST(Surface, EdgeColourIsTheMeanOfTheOutermostRing) {
    QImage picture = solidPicture(4, 3, QColor(100, 0, 0));
    picture.setPixelColor(1, 1, Qt::white);  // inside: not counted
    picture.setPixelColor(2, 1, Qt::white);
    picture.setPixelColor(0, 0, QColor(200, 10, 0));  // one of the ten ring pixels
    EXPECT_EQ(edgeColour(picture), QColor(110, 1, 0));
    EXPECT_EQ(edgeColour(QImage()), QColor(Qt::black));
    EXPECT_EQ(edgeColour(solidPicture(1, 1, Qt::cyan)), QColor(Qt::cyan));
}

}  // namespace
