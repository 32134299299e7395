#include "capture/framingrenderer.h"

#include <algorithm>
#include <cstring>

#include "capture/framinggeometry.h"
#include "platform/surface.h"

HeadOutline reduceHeadOutline(const QImage& picture) {
    HeadOutline result;
    QImage reduced = picture;
    if (picture.height() > 400) {
        const int width = Nearest(picture.width() * 400.0 / picture.height());
        reduced = stretchNearest(picture, QSize(width, 400));
        result.aspectRatio = 4.0 / 3.0;
    }
    result.picture = reduced.convertToFormat(QImage::Format_BGR888);
    return result;
}

void FramingRenderer::prepareSnapshot(const QImage& snapshot, const QSize& size) {
    if (!stretched_.isNull() && stretched_.size() == size && snapshotNull_ == snapshot.isNull() &&
        (snapshot.isNull() || snapshotKey_ == snapshot.cacheKey()))
        return;
    snapshotKey_ = snapshot.cacheKey();
    snapshotNull_ = snapshot.isNull();
    if (snapshot.isNull() || snapshot.width() == 0 || snapshot.height() == 0) {
        stretched_ = QImage(size, QImage::Format_BGR888);
        stretched_.fill(Qt::white);
        return;
    }
    const QImage pixels = snapshot.format() == QImage::Format_BGR888
                              ? snapshot
                              : snapshot.convertToFormat(QImage::Format_BGR888);
    stretched_ = stretchNearest(pixels, size);
}

void FramingRenderer::prepareRuns(const QImage& outline, const QSize& size) {
    if (outlineKey_ != outline.cacheKey() || outlineSize_ != outline.size()) {
        outlineKey_ = outline.cacheKey();
        outlineSize_ = outline.size();
        runsSize_ = QSize();
        const QImage pixels = outline.format() == QImage::Format_BGR888
                                  ? outline
                                  : outline.convertToFormat(QImage::Format_BGR888);
        outlineLines_.assign(static_cast<size_t>(outline.width()) * static_cast<size_t>(outline.height()), 0);
        for (int y = 0; y < pixels.height(); ++y) {
            const uchar* p = pixels.constScanLine(y);
            uint8_t* line = outlineLines_.data() + static_cast<size_t>(y) * static_cast<size_t>(pixels.width());
            for (int x = 0; x < pixels.width(); ++x, p += 3) line[x] = isOutlineLine(p[0], p[1], p[2]);
        }
    }
    if (runsSize_ == size) return;
    runsSize_ = size;
    runs_.clear();
    const int sw = outline.width(), sh = outline.height();
    const int dw = size.width(), dh = size.height();
    if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return;
    // The same source pixel for each target pixel as stretchNearest picks.
    std::vector<int> column(static_cast<size_t>(dw));
    for (int x = 0; x < dw; ++x) column[static_cast<size_t>(x)] = static_cast<int>(qint64(x) * sw / dw);
    for (int y = 0; y < dh; ++y) {
        const uint8_t* line =
            outlineLines_.data() + static_cast<size_t>(qint64(y) * sh / dh) * static_cast<size_t>(sw);
        int x = 0;
        while (x < dw) {
            if (!line[column[static_cast<size_t>(x)]]) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < dw && line[column[static_cast<size_t>(x)]]) ++x;
            runs_.push_back(Run{y, start, x - start});
        }
    }
}

void FramingRenderer::render(QImage& target, const QImage& snapshot, const QImage& outline,
                             const Rect& photo, const Rect& crop, uint32_t tint) {
    const QSize size(photo.width(), photo.height());
    if (size.isEmpty()) {
        target = QImage();
        return;
    }
    prepareSnapshot(snapshot, size);
    if (target.size() != size || target.format() != QImage::Format_BGR888)
        target = QImage(size, QImage::Format_BGR888);
    const auto bytes = static_cast<size_t>(stretched_.sizeInBytes());
    if (target.bytesPerLine() == stretched_.bytesPerLine()) {
        std::memcpy(target.bits(), stretched_.constBits(), bytes);
    } else {
        for (int y = 0; y < size.height(); ++y)
            std::memcpy(target.scanLine(y), stretched_.constScanLine(y), static_cast<size_t>(size.width()) * 3);
    }

    prepareRuns(outline, QSize(crop.width(), crop.height()));
    const uint8_t blue = static_cast<uint8_t>(tint >> 16), green = static_cast<uint8_t>(tint >> 8),
                  red = static_cast<uint8_t>(tint);
    const int dx = crop.Left - photo.Left, dy = crop.Top - photo.Top;
    for (const Run& run : runs_) {
        const int t = dy + run.row;
        if (t < 0 || t >= size.height()) continue;
        const int from = std::max(0, dx + run.column);
        const int to = std::min(size.width(), dx + run.column + run.length);
        uchar* p = target.scanLine(t) + from * 3;
        for (int c = from; c < to; ++c, p += 3) {
            p[0] = blue;
            p[1] = green;
            p[2] = red;
        }
    }
}
