#pragma once

#include <cstdint>
#include <vector>

#include <QImage>
#include <QSize>

#include "platform/rect.h"

// The tint rule of the head outline: a pixel belongs to a line when any of its channels is
// below 200; every other pixel has all three at 200 or more and leaves the photo unchanged.
inline bool isOutlineLine(uint8_t blue, uint8_t green, uint8_t red) {
    return blue < 200 || green < 200 || red < 200;
}

// The head outline as the framing uses it: a picture higher than 400 pixels is reduced to 400
// high (width Nearest(width x 400 / height)) and then keeps the frame at 4:3 (height to
// width); a smaller one keeps its size and leaves the frame free (ratio 0).
struct HeadOutline {
    QImage picture;  // Format_BGR888
    double aspectRatio = 0;
};
HeadOutline reduceHeadOutline(const QImage& picture);

// Builds the framing picture: the snapshot stretched over the photo area (nearest pixel) and
// the head outline stretched over the crop frame, whose line pixels paint the photo in the
// tint colour. Every call gives the same pixels as a fresh stretch and tint. Between calls it
// keeps the stretched snapshot and the outline's line runs for the frame's size; when the
// target comes back untouched (QImage::cacheKey unchanged) it only puts back the photo under
// the previous lines before tinting the new ones, because a drag step moves nothing else
// (see bench_framing).
class FramingRenderer {
  public:
    // target becomes photo's size in Format_BGR888. An empty snapshot gives a white photo.
    // tint is 0x00BBGGRR (red in the low byte). Rows and columns of the frame that fall
    // outside the photo are skipped.
    void render(QImage& target, const QImage& snapshot, const QImage& outline, const Rect& photo,
                const Rect& crop, uint32_t tint);
    // The last rendering in the screen's own format (Format_RGB32), the same pixels as the
    // target: drawing it is a plain copy, where the 24-bit picture would be converted on
    // every step.
    const QImage& screenPicture() const { return screen_; }

  private:
    struct Run {
        int row, column, length;
    };
    // Returns true when the stretched snapshot had to be made again.
    bool prepareSnapshot(const QImage& snapshot, const QSize& size);
    void prepareRuns(const QImage& outline, const QSize& size);

    QImage stretched_, stretchedScreen_;
    QImage screen_;
    qint64 targetKey_ = 0, screenKey_ = 0;  // of the pictures as the last render left them
    std::vector<Run> painted_;              // tinted spans of the last render, in photo pixels
    qint64 snapshotKey_ = 0;
    bool snapshotNull_ = true;

    qint64 outlineKey_ = 0;
    QSize outlineSize_;
    std::vector<Run> outlineRuns_;     // line pixels of the outline itself, row by row
    std::vector<size_t> outlineRows_;  // first run of each outline row, and one past the end

    QSize runsSize_;
    std::vector<Run> runs_;  // line pixels of the outline stretched to runsSize_
};
