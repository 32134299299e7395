/*
 * Paints the tinted head outline over the stretched snapshot, in a 24-bit target and a 32-bit
 * screen copy kept in step. The slow work is cached in stages: the stretched photo, the outline's
 * line runs at its own size, and those runs scaled to the crop frame. Cache keys tell whether the
 * two pictures are still as the last render left them. If so, the photo is put back under the old
 * lines alone; otherwise both pictures are copied afresh. The spans painted last time drive that
 * repair, so they must match the pictures exactly.
 */
#include "capture/framingrenderer.h"

#include <algorithm>
#include <cstring>

#include "capture/framinggeometry.h"
#include "platform/surface.h"

HeadOutline reduceHeadOutline(const QImage& picture) {
    HeadOutline result;
    QImage reduced = picture;
    // A 600 x 800 outline becomes 300 x 400 with a fixed ratio; one exactly 400 high is left at
    // its size with ratio 0.
    if (picture.height() > 400) {
        const int width = static_cast<int>(Nearest(picture.width() * 400.0 / picture.height()));
        reduced = stretchNearest(picture, QSize(width, 400));
        result.aspectRatio = 4.0 / 3.0;
    }
    result.picture = reduced.convertToFormat(QImage::Format_BGR888);
    return result;
}

bool FramingRenderer::prepareSnapshot(const QImage& snapshot, const QSize& size) {
    // Nothing is rebuilt for the same size and the same picture. An empty snapshot is matched by
    // the flag instead of its key, and the first call builds because stretched_ is still null.
    if (!stretched_.isNull() && stretched_.size() == size && snapshotNull_ == snapshot.isNull() &&
        (snapshot.isNull() || snapshotKey_ == snapshot.cacheKey()))
        return false;
    snapshotKey_ = snapshot.cacheKey();
    snapshotNull_ = snapshot.isNull();
    if (snapshot.isNull() || snapshot.width() == 0 || snapshot.height() == 0) {
        stretched_ = QImage(size, QImage::Format_BGR888);
        stretched_.fill(Qt::white);
    } else {
        const QImage pixels = snapshot.format() == QImage::Format_BGR888
                                  ? snapshot
                                  : snapshot.convertToFormat(QImage::Format_BGR888);
        stretched_ = stretchNearest(pixels, size);
    }
    // Made together with stretched_, since render restores the same spans from both.
    stretchedScreen_ = stretched_.convertToFormat(QImage::Format_RGB32);
    return true;
}

void FramingRenderer::prepareRuns(const QImage& outline, const QSize& size) {
    // First stage, which depends on the outline alone. Resetting runsSize_ forces the second stage
    // to follow, even when the frame's size has not changed.
    if (outlineKey_ != outline.cacheKey() || outlineSize_ != outline.size()) {
        outlineKey_ = outline.cacheKey();
        outlineSize_ = outline.size();
        runsSize_ = QSize();
        const QImage pixels = outline.format() == QImage::Format_BGR888
                                  ? outline
                                  : outline.convertToFormat(QImage::Format_BGR888);
        outlineRuns_.clear();
        // Row y owns the runs from outlineRows_[y] up to outlineRows_[y + 1]. Rows with 2, 0 and 1
        // runs give 0, 2, 2, 3.
        outlineRows_.assign(1, 0);
        for (int y = 0; y < pixels.height(); ++y) {
            const uchar* row = pixels.constScanLine(y);
            auto line = [row](int x) {
                return isOutlineLine(row[3 * x], row[3 * x + 1], row[3 * x + 2]);
            };
            // The loop has no step of its own: x moves on by one over a clear pixel, or past the
            // whole run over a line.
            for (int x = 0; x < pixels.width();) {
                if (!line(x)) {
                    ++x;
                    continue;
                }
                const int start = x;
                while (x < pixels.width() && line(x)) ++x;
                outlineRuns_.push_back(Run{y, start, x - start});
            }
            // Also stored for rows without lines, or the following rows would look up the wrong
            // runs.
            outlineRows_.push_back(outlineRuns_.size());
        }
    }
    // Moving the frame keeps its size and stops here, because the runs are relative to the frame's
    // corner.
    if (runsSize_ == size) return;
    runsSize_ = size;
    runs_.clear();
    const qint64 sw = outline.width(), sh = outline.height();
    const qint64 dw = size.width(), dh = size.height();
    if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return;
    // Target pixel x shows source column x * sw / dw (rounded down), as stretchNearest picks,
    // so source columns [a, b) cover target columns [ceil(a * dw / sw), ceil(b * dw / sw)).
    auto firstTarget = [sw, dw](qint64 a) { return static_cast<int>((a * dw + sw - 1) / sw); };
    for (qint64 y = 0; y < dh; ++y) {
        // When the outline is enlarged, several target rows pick the same source row and repeat
        // its runs.
        const auto source = static_cast<size_t>(y * sh / dh);
        for (size_t r = outlineRows_[source]; r < outlineRows_[source + 1]; ++r) {
            const Run& run = outlineRuns_[r];
            // With 300 source columns on 239, a run of columns 10 to 12 gives from = 8 and to =
            // 11, so target columns 8 to 10.
            const int from = firstTarget(run.column), to = firstTarget(run.column + run.length);
            // Shrinking can pass over a thin line: column 1 of 300 on 100 target columns gives
            // from = to = 1, and nothing is stored.
            if (from < to) runs_.push_back(Run{static_cast<int>(y), from, to - from});
        }
    }
}

namespace {
// Copies a picture's pixels into another of the same size and format without reallocating
// (a drag step would otherwise allocate two pictures every time).
void copyPixels(QImage& target, const QImage& source) {
    if (target.size() != source.size() || target.format() != source.format())
        target = QImage(source.size(), source.format());
    if (target.bytesPerLine() == source.bytesPerLine()) {
        std::memcpy(target.bits(), source.constBits(), static_cast<size_t>(source.sizeInBytes()));
        return;
    }
    // Line lengths can differ even for equal sizes and formats, for instance when the target wraps
    // memory with its own stride. Then only the pixel bytes of a row are copied.
    const auto rowBytes =
        static_cast<size_t>(source.width()) * static_cast<size_t>(source.depth() / 8);
    for (int y = 0; y < source.height(); ++y)
        std::memcpy(target.scanLine(y), source.constScanLine(y), rowBytes);
}
}  // namespace

void FramingRenderer::render(QImage& target, const QImage& snapshot, const QImage& outline,
                             const Rect& photo, const Rect& crop, uint32_t tint) {
    const QSize size(photo.width(), photo.height());
    if (size.isEmpty()) {
        target = QImage();
        screen_ = QImage();
        painted_.clear();
        return;
    }
    // Has to come before the test below: a newly stretched photo makes the old pixels useless even
    // where both keys still match.
    const bool fresh = prepareSnapshot(snapshot, size);
    // A different target, or one written to since the last render, fails the key test and gets the
    // full copy.
    const bool untouched = !fresh && target.size() == size &&
                           target.format() == QImage::Format_BGR888 &&
                           target.cacheKey() == targetKey_ && screen_.size() == size &&
                           screen_.cacheKey() == screenKey_;
    if (!untouched) {
        copyPixels(target, stretched_);
        copyPixels(screen_, stretchedScreen_);
    }
    // Row addresses once per picture: every scanLine() call would check for sharing again.
    uchar* const bgr = target.bits();
    // Should someone hold a copy of the last picture, bits() separates the pixels first, so that
    // copy keeps its old lines.
    uchar* const rgb = screen_.bits();
    const qsizetype bgrLine = target.bytesPerLine(), rgbLine = screen_.bytesPerLine();
    const uchar* const photoBgr = stretched_.constBits();
    const uchar* const photoRgb = stretchedScreen_.constBits();
    // painted_ still describes the previous render at this point, which is why it is cleared only
    // afterwards. After a full copy no old lines are left to remove.
    if (untouched) {
        // Only the last lines differ from the photo.
        for (const Run& span : painted_) {
            std::memcpy(bgr + span.row * bgrLine + span.column * 3,
                        photoBgr + span.row * stretched_.bytesPerLine() + span.column * 3,
                        static_cast<size_t>(span.length) * 3);
            std::memcpy(rgb + span.row * rgbLine + span.column * 4,
                        photoRgb + span.row * stretchedScreen_.bytesPerLine() + span.column * 4,
                        static_cast<size_t>(span.length) * 4);
        }
    }
    painted_.clear();

    prepareRuns(outline, QSize(crop.width(), crop.height()));
    // A tint of 0x000080FF gives red 255, green 128 and blue 0.
    const uint8_t blue = static_cast<uint8_t>(tint >> 16), green = static_cast<uint8_t>(tint >> 8),
                  red = static_cast<uint8_t>(tint);
    const QRgb screenTint = qRgb(red, green, blue);
    // The frame's position enters only here, as an offset added to the stored runs.
    const int dx = crop.Left - photo.Left, dy = crop.Top - photo.Top;
    for (const Run& run : runs_) {
        const int t = dy + run.row;
        if (t < 0 || t >= size.height()) continue;
        // Clips the span to the photo: with dx = -5, a run at column 3 of length 10 covers -2 to 8
        // and is cut to 0 to 8. The writes below go through plain pointers and rely on this.
        const int from = std::max(0, dx + run.column);
        const int to = std::min(size.width(), dx + run.column + run.length);
        if (from >= to) continue;
        uchar* p = bgr + t * bgrLine + from * 3;
        for (int c = from; c < to; ++c, p += 3) {
            p[0] = blue;
            p[1] = green;
            p[2] = red;
        }
        QRgb* q = reinterpret_cast<QRgb*>(rgb + t * rgbLine) + from;
        std::fill(q, q + (to - from), screenTint);
        // The clipped span is kept, not the run, so the next render can restore it without
        // checking bounds again.
        painted_.push_back(Run{t, from, to - from});
    }
    // The writing accesses above changed the keys; these are the pictures as left here.
    targetKey_ = target.cacheKey();
    screenKey_ = screen_.cacheKey();
}
