// The framing picture: stretch, tint rule, caches that never change a pixel.
#include <QImage>

#include <gtest/gtest.h>

#include "capture/capturetest.h"
#include "capture/framingrenderer.h"
#include "capture/headoutline.h"
#include "platform/surface.h"

namespace {

constexpr Rect kPhoto{280, 120, 772, 489};

// The framing picture written out the slow way: stretch, then walk the outline's rows.
QImage referenceFraming(const QImage& snapshot, const QImage& outline, const Rect& photo,
                        const Rect& crop, uint32_t tint) {
    QImage framing = snapshot.isNull()
                         ? QImage(photo.width(), photo.height(), QImage::Format_BGR888)
                         : stretchNearest(snapshot, QSize(photo.width(), photo.height()));
    if (snapshot.isNull()) framing.fill(Qt::white);
    const QImage over = stretchNearest(outline, QSize(crop.width(), crop.height()));
    for (int r = 0; r < over.height(); ++r) {
        const int t = crop.Top - photo.Top + r;
        if (t < 0 || t >= framing.height()) continue;
        for (int c = 0; c < over.width(); ++c) {
            const int x = crop.Left - photo.Left + c;
            if (x < 0 || x >= framing.width()) continue;
            const uchar* o = over.constScanLine(r) + 3 * c;
            if (o[0] < 200 || o[1] < 200 || o[2] < 200) {
                uchar* p = framing.scanLine(t) + 3 * x;
                p[0] = static_cast<uchar>(tint >> 16);
                p[1] = static_cast<uchar>(tint >> 8);
                p[2] = static_cast<uchar>(tint);
            }
        }
    }
    return framing;
}

// A small outline whose pixels sit on both sides of the 200 threshold in every channel.
QImage syntheticOutline() {
    const QColor values[] = {QColor(255, 255, 255), QColor(200, 200, 200), QColor(199, 255, 255),
                             QColor(255, 199, 255), QColor(255, 255, 199), QColor(238, 28, 37),
                             QColor(250, 210, 201), QColor(0, 0, 0)};
    QImage outline(7, 9, QImage::Format_BGR888);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 7; ++x) outline.setPixelColor(x, y, values[(x * 3 + y * 5) % 8]);
    return outline;
}

TEST(TintRule, OnlyPixelsWithAChannelBelow200AreLines) {
    EXPECT_FALSE(isOutlineLine(255, 255, 255));
    EXPECT_FALSE(isOutlineLine(200, 200, 200));
    EXPECT_TRUE(isOutlineLine(199, 255, 255));
    EXPECT_TRUE(isOutlineLine(255, 199, 255));
    EXPECT_TRUE(isOutlineLine(255, 255, 199));
    EXPECT_TRUE(isOutlineLine(37, 28, 238));  // the outline's red, blue first
}

TEST(FramingRenderer, MatchesAFreshStretchAndTintOverASequenceOfFrames) {
    const QImage outline = syntheticOutline();
    QImage snapshot = patternPicture(640, 480);
    const uint32_t tint = 0x00112233;  // blue 0x11, green 0x22, red 0x33
    const Rect frames[] = {
        {406, 145, 645, 464},  // start
        {406, 145, 646, 465},  // corner drag
        {380, 150, 620, 470},  // move with the same size
        {280, 120, 772, 489},  // the whole photo
        {300, 200, 303, 204},  // tiny
        {500, 300, 600, 300},  // zero high: nothing tinted
        {700, 100, 800, 140},  // reaching past the photo: rows and columns skipped
    };
    FramingRenderer renderer;
    QImage framing;
    for (const Rect& crop : frames) {
        renderer.render(framing, snapshot, outline, kPhoto, crop, tint);
        EXPECT_EQ(framing.format(), QImage::Format_BGR888);
        EXPECT_EQ(framing, referenceFraming(snapshot, outline, kPhoto, crop, tint));
        EXPECT_EQ(renderer.screenPicture(), framing.convertToFormat(QImage::Format_RGB32));
    }
    // A new snapshot, and the same one changed in place, are taken up at once.
    snapshot = patternPicture(720, 576, 9);
    renderer.render(framing, snapshot, outline, kPhoto, frames[0], tint);
    EXPECT_EQ(framing, referenceFraming(snapshot, outline, kPhoto, frames[0], tint));
    snapshot.setPixelColor(0, 0, QColor(1, 2, 3));
    renderer.render(framing, snapshot, outline, kPhoto, frames[0], tint);
    EXPECT_EQ(framing, referenceFraming(snapshot, outline, kPhoto, frames[0], tint));
    // A target changed by somebody else, and a new tint colour, still give fresh pixels.
    framing.fill(Qt::black);
    renderer.render(framing, snapshot, outline, kPhoto, frames[1], tint);
    EXPECT_EQ(framing, referenceFraming(snapshot, outline, kPhoto, frames[1], tint));
    renderer.render(framing, snapshot, outline, kPhoto, frames[2], 0x00ff00);
    EXPECT_EQ(framing, referenceFraming(snapshot, outline, kPhoto, frames[2], 0x00ff00));
    EXPECT_EQ(renderer.screenPicture(), framing.convertToFormat(QImage::Format_RGB32));
    // A rendering handed on (a face copy) is not written over by the next one.
    const QImage kept = framing;
    const QImage keptPixels = kept.copy();
    renderer.render(framing, snapshot, outline, kPhoto, frames[2], tint);
    EXPECT_EQ(kept, keptPixels);
}

TEST(FramingRenderer, TheKiosksOutlineAtSmallerAndLargerSizes) {
    const QImage outline = reduceHeadOutline(drawHeadOutline()).picture;
    const QImage snapshot = patternPicture(640, 480, 2);
    FramingRenderer renderer;
    QImage framing;
    for (const Rect& crop : {Rect{406, 145, 645, 464}, Rect{300, 130, 400, 263},
                             Rect{281, 121, 557, 489}, Rect{500, 200, 775, 600}}) {
        renderer.render(framing, snapshot, outline, kPhoto, crop, 255);
        EXPECT_EQ(framing, referenceFraming(snapshot, outline, kPhoto, crop, 255));
    }
}

TEST(FramingRenderer, EmptySnapshotGivesAWhitePhotoWithTheRedOutline) {
    const QImage outline = syntheticOutline();
    FramingRenderer renderer;
    QImage framing;
    renderer.render(framing, QImage(), outline, kPhoto, Rect{406, 145, 645, 464}, 255);
    ASSERT_EQ(framing.size(), QSize(492, 369));
    EXPECT_EQ(framing, referenceFraming(QImage(), outline, kPhoto, Rect{406, 145, 645, 464}, 255));
    EXPECT_EQ(framing.pixelColor(0, 0), QColor(Qt::white));
}

TEST(HeadOutlineReduction, TallPicturesBecome400HighAndKeep4To3) {
    const struct {
        QSize size;
        QSize expected;
        double ratio;
    } cases[] = {
        {QSize(932, 1356), QSize(275, 400), 4.0 / 3.0},
        {QSize(100, 401), QSize(100, 400), 4.0 / 3.0},
        {QSize(300, 400), QSize(300, 400), 0},
        {QSize(50, 20), QSize(50, 20), 0},
    };
    for (const auto& c : cases) {
        QImage picture(c.size, QImage::Format_RGB32);
        picture.fill(Qt::white);
        const HeadOutline outline = reduceHeadOutline(picture);
        EXPECT_EQ(outline.picture.size(), c.expected) << c.size.width() << "x" << c.size.height();
        EXPECT_EQ(outline.picture.format(), QImage::Format_BGR888);
        EXPECT_EQ(outline.aspectRatio, c.ratio);
    }
}

}  // namespace
