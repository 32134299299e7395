/*
 * Holds the arithmetic of the crop frame, with no state of its own. A press is matched against the
 * corner handles and the frame to get a drag mode, and that mode then decides which edges a mouse
 * step may change. The finished frame is scaled from photo coordinates to snapshot pixels, and the
 * resulting rectangle is copied out as the face picture. Right and Bottom lie one past the last
 * pixel wherever sizes are computed.
 */
#include "capture/framinggeometry.h"

#include <algorithm>

#include <QImage>

Rect startingCropRect(const Rect& photo) {
    const int left = photo.Left + 126, top = photo.Top + 25;
    return Rect{left, top, left + 239, top + 319};
}

CornerHandles cornerHandles(const Rect& crop) {
    // A frame of 126, 25, 365, 344 gets a top-left handle of 127, 26, 133, 32 and a bottom-right
    // one of 360, 339, 366, 345, which reaches one past the frame.
    const int l = crop.Left, t = crop.Top, r = crop.Right, b = crop.Bottom;
    return CornerHandles{Rect{l + 1, t + 1, l + 7, t + 7}, Rect{r - 5, t + 1, r + 1, t + 7},
                         Rect{r - 5, b - 5, r + 1, b + 1}, Rect{l + 1, b - 5, l + 7, b + 1}};
}

uint8_t dragModeAt(const CornerHandles& handles, const Rect& crop, int x, int y) {
    // Handles come before the frame because they mostly lie inside it, and DragMove would
    // otherwise hide them. In a very small frame they overlap and the earlier test wins.
    if (PointInRect(handles.topLeft, x, y)) return DragTopLeft;
    if (PointInRect(handles.topRight, x, y)) return DragTopRight;
    if (PointInRect(handles.bottomRight, x, y)) return DragBottomRight;
    if (PointInRect(handles.bottomLeft, x, y)) return DragBottomLeft;
    if (PointInRect(crop, x, y)) return DragMove;
    return DragNone;
}

Qt::CursorShape framingCursorAt(const CornerHandles& handles, const Rect& crop, int x, int y) {
    switch (dragModeAt(handles, crop, x, y)) {
        case DragTopLeft:
        case DragBottomRight: return Qt::SizeFDiagCursor;
        case DragTopRight:
        case DragBottomLeft: return Qt::SizeBDiagCursor;
        case DragMove: return Qt::PointingHandCursor;
        default: return Qt::ArrowCursor;
    }
}

namespace {
// Judges the two axes separately, so a frame pushed against one side of the photo still slides
// along it. With a photo from 0 to 480 and a frame from 126 to 365, dx = 200 is refused while a
// fitting dy still applies.
std::optional<Rect> moveStep(const Rect& c, const Rect& p, int dx, int dy) {
    const int nL = c.Left + dx, nR = c.Right + dx, nT = c.Top + dy, nB = c.Bottom + dy;
    const bool across = p.Left <= nL && nL < p.Right && p.Left < nR && nR <= p.Right;
    const bool down = p.Top <= nT && nT < p.Bottom && p.Top < nB && nB <= p.Bottom;
    if (!across && !down) return std::nullopt;
    Rect moved = c;
    if (across) {
        moved.Left = nL;
        moved.Right = nR;
    }
    if (down) {
        moved.Top = nT;
        moved.Bottom = nB;
    }
    return moved;
}
}  // namespace

std::optional<Rect> dragStep(uint8_t mode, const Rect& crop, const Rect& photo, int dx, int dy,
                             double aspectRatio) {
    const double k = aspectRatio;
    const int L = crop.Left, T = crop.Top, R = crop.Right, B = crop.Bottom;
    const int PL = photo.Left, PT = photo.Top, PR = photo.Right, PB = photo.Bottom;
    Rect next = crop;
    switch (mode) {
        case DragMove: return moveStep(crop, photo, dx, dy);
        case DragTopLeft: {
            const int nL = L + dx;
            // The bottom-right corner stays fixed. With a ratio the height follows the width and
            // dy is ignored: for 126, 25, 365, 344 at 4:3, dx = -10 gives width 249, height 332
            // and a new top of 12.
            const int nT = k != 0 ? B - static_cast<int>(Nearest((R - nL) * k)) : T + dy;
            // Unlike a move, a corner step is refused whole when either edge fails. The width
            // stays at least one pixel, while the height may reach zero.
            if (!(PL <= nL && nL < R && PT <= nT && nT <= B)) return std::nullopt;
            next.Left = nL;
            next.Top = nT;
            return next;
        }
        case DragTopRight: {
            const int nR = R + dx;
            const int nT = k != 0 ? B - static_cast<int>(Nearest((nR - L) * k)) : T + dy;
            if (!(L < nR && nR <= PR && PT <= nT && nT <= B)) return std::nullopt;
            next.Right = nR;
            next.Top = nT;
            return next;
        }
        case DragBottomRight: {
            const int nR = R + dx;
            // The top edge is the anchor here, so the height is added to it: width 249 at 4:3 puts
            // the bottom at T + 332.
            const int nB = k != 0 ? T + static_cast<int>(Nearest((nR - L) * k)) : B + dy;
            if (!(L < nR && nR <= PR && T <= nB && nB <= PB)) return std::nullopt;
            next.Right = nR;
            next.Bottom = nB;
            return next;
        }
        case DragBottomLeft: {
            const int nL = L + dx;
            const int nB = k != 0 ? T + static_cast<int>(Nearest((R - nL) * k)) : B + dy;
            if (!(PL <= nL && nL < R && T <= nB && nB <= PB)) return std::nullopt;
            next.Left = nL;
            next.Bottom = nB;
            return next;
        }
        default: return std::nullopt;
    }
}

Rect cropSourceRect(const Rect& crop, const Rect& photo, int snapshotWidth, int snapshotHeight) {
    // The axes scale separately and the photo must not be empty. A 480 x 360 photo of a 1920 x
    // 1080 snapshot gives factors 4 and 3, so a 239 x 319 frame at offset 126, 25 becomes 956 x
    // 957 at 504, 75.
    const double sx = static_cast<double>(snapshotWidth) / photo.width();
    const double sy = static_cast<double>(snapshotHeight) / photo.height();
    // The size is rounded by itself rather than taken between two rounded edges, so moving the
    // frame never changes the size of the cut.
    const int w = static_cast<int>(Nearest(crop.width() * sx));
    const int h = static_cast<int>(Nearest(crop.height() * sy));
    const int left = static_cast<int>(Nearest((crop.Left - photo.Left) * sx));
    const int top = static_cast<int>(Nearest((crop.Top - photo.Top) * sy));
    return Rect{left, top, left + w, top + h};
}

QImage cutFace(const QImage& snapshot, const Rect& source) {
    if (source.width() <= 0 || source.height() <= 0) return QImage();
    QImage face(source.width(), source.height(), QImage::Format_BGR888);
    face.fill(Qt::black);
    const QRect inside = source.toQRect().intersected(snapshot.rect());
    if (inside.isEmpty()) return face;
    const QImage pixels = snapshot.format() == QImage::Format_BGR888
                              ? snapshot
                              : snapshot.convertToFormat(QImage::Format_BGR888);
    // Where the copied part starts inside the face: a source starting at -3 leaves three black
    // columns on the left.
    const int x0 = inside.left() - source.Left, y0 = inside.top() - source.Top;
    const auto rowBytes = static_cast<size_t>(inside.width()) * 3;
    for (int y = 0; y < inside.height(); ++y) {
        // Rows are copied one by one because scan lines may be padded and differ in length between
        // the two pictures; only the pixel bytes are moved.
        const uchar* from = pixels.constScanLine(inside.top() + y) + inside.left() * 3;
        std::copy(from, from + rowBytes, face.scanLine(y0 + y) + x0 * 3);
    }
    return face;
}
