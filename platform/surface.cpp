/*
 * Paints pictures, fills and dotted focus rectangles into one 32-bit image, and keeps beside it
 * the larger sources of pictures drawn smaller. A drawing changes the pixels first, then goes
 * through notify, which ages or drops the layers it touches and reports the part inside the image
 * to changed. resize has to come before any drawing, since the image has no pixels until then.
 */
#include "platform/surface.h"

#include <cstddef>
#include <cstdint>
#include <vector>

#include <QPainter>

void FormSurface::resize(const QSize& size, const QColor& fill) {
    formColour_ = fill;
    image_ = QImage(size, QImage::Format_RGB32);
    image_.fill(fill);
    layers_.clear();
    notify(image_.rect());
}

void FormSurface::notify(const QRect& rect) {
    const QRect clipped = rect.intersected(image_.rect());
    // A layer drawn over in many small pieces (a dragged frame) is not worth keeping.
    constexpr int kMaxOverdrawnPieces = 32;
    // Runs from the back, so that erasing a layer does not shift those still to be visited. The
    // test uses the unclipped rect: a layer reaching past the image's edge can still be wholly
    // covered.
    for (size_t i = layers_.size(); i-- > 0;) {
        SharpLayer& layer = layers_[i];
        if (!rect.intersects(layer.target)) continue;
        if (!rect.contains(layer.target)) layer.overdrawn += rect.intersected(layer.target);
        if (rect.contains(layer.target) || layer.overdrawn.rectCount() > kMaxOverdrawnPieces)
            layers_.erase(layers_.begin() + std::ptrdiff_t(i));
    }
    if (changed && !clipped.isEmpty()) changed(clipped);
}

void FormSurface::draw(const QPoint& topLeft, const QImage& picture, const QImage& sharper) {
    if (picture.isNull()) return;
    QPainter painter(&image_);
    painter.drawImage(topLeft, picture);
    painter.end();
    const QRect target(topLeft, picture.size());
    notify(target);
    // Comes after notify, whose rectangle covers the whole target and would drop the new layer at
    // once.
    keepSharp(target, sharper);
}

void FormSurface::keepSharp(const QRect& target, const QImage& source) {
    if (source.width() > target.width() || source.height() > target.height())
        layers_.push_back(SharpLayer{target, source, QRegion()});
}

QImage stretchNearest(const QImage& source, const QSize& size) {
    if (source.isNull() || size.isEmpty()) return QImage();
    if (source.size() == size) return source.copy();
    QImage out(size, source.format());
    const int depth = source.depth() / 8;
    const qint64 sw = source.width(), sh = source.height();
    const int dw = size.width(), dh = size.height();
    // Column lookup once; rows are copied byte-wise in the picture's own format.
    std::vector<int> column(static_cast<size_t>(dw));
    // Rounds down: 4 source columns over 3 give 0, 1, 2, stored as byte offsets 0, 4, 8 at 4 bytes
    // a pixel. The 64-bit sw keeps x * sw from overflowing.
    for (int x = 0; x < dw; ++x)
        column[static_cast<size_t>(x)] = static_cast<int>(x * sw / dw) * depth;
    for (int y = 0; y < dh; ++y) {
        const uchar* src = source.constScanLine(static_cast<int>(y * sh / dh));
        uchar* dst = out.scanLine(y);
        for (int x = 0; x < dw; ++x, dst += depth) {
            const uchar* s = src + column[static_cast<size_t>(x)];
            for (int b = 0; b < depth; ++b) dst[b] = s[b];
        }
    }
    return out;
}

void FormSurface::stretchDraw(const QRect& target, const QImage& picture, const QImage& sharper) {
    if (picture.isNull() || target.isEmpty()) return;
    // Passes no sharper picture, so draw adds no layer and the line below decides alone.
    draw(target.topLeft(), stretchNearest(picture, target.size()));
    keepSharp(target, sharper.isNull() ? picture : sharper);
}

void FormSurface::erase(const QRect& rect, const QImage& background) {
    fill(rect, formColour_);
    const QRect covered = rect.intersected(background.rect());
    if (covered.isEmpty()) return;
    QPainter painter(&image_);
    painter.drawImage(covered.topLeft(), background, covered);
    painter.end();
    notify(covered);
}

void FormSurface::fill(const QRect& rect, const QColor& colour) {
    QPainter painter(&image_);
    painter.fillRect(rect, colour);
    painter.end();
    notify(rect);
}

void FormSurface::invertFocusRect(const QRect& rect) {
    if (rect.isEmpty()) return;
    // Every other pixel of the border, as the platform's focus rectangle is dotted.
    const int left = rect.left(), top = rect.top(), right = rect.right(), bottom = rect.bottom();
    auto flip = [&](int x, int y) {
        // Parity is taken from surface coordinates, so a second call flips the same pixels back.
        if (!image_.rect().contains(x, y) || ((x + y) & 1)) return;
        QRgb* line = reinterpret_cast<QRgb*>(image_.scanLine(y));
        line[x] ^= 0x00ffffffu;
    };
    for (int x = left; x <= right; ++x) {
        flip(x, top);
        // In a rectangle one pixel high, a second flip would undo the first.
        if (bottom != top) flip(x, bottom);
    }
    // Leaves out the corners, which the rows above have already flipped.
    for (int y = top + 1; y < bottom; ++y) {
        flip(left, y);
        if (right != left) flip(right, y);
    }
    notify(rect);
}

QColor edgeColour(const QImage& picture) {
    const int w = picture.width(), h = picture.height();
    if (w <= 0 || h <= 0) return Qt::black;
    int64_t red = 0, green = 0, blue = 0, count = 0;
    const auto add = [&](int x, int y) {
        const QRgb c = picture.pixel(x, y);
        red += qRed(c);
        green += qGreen(c);
        blue += qBlue(c);
        ++count;
    };
    for (int x = 0; x < w; ++x) {
        add(x, 0);
        if (h > 1) add(x, h - 1);
    }
    // Skips the first and last rows, so no corner counts twice: a 3 x 3 picture adds 6 + 2 = 8
    // pixels.
    for (int y = 1; y + 1 < h; ++y) {
        add(0, y);
        if (w > 1) add(w - 1, y);
    }
    // Adding half the count rounds to nearest: a sum of 7 over 4 pixels gives 9 / 4 = 2, not 1.
    return QColor(int((red + count / 2) / count), int((green + count / 2) / count),
                  int((blue + count / 2) / count));
}
