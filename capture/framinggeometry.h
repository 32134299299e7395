#pragma once

#include <cstdint>
#include <optional>

#include <Qt>

#include "platform/rect.h"
#include "platform/rounding.h"

class QImage;

// Drag modes of the crop frame.
enum : uint8_t {
    DragNone = 0,
    DragMove = 2,
    DragTopLeft = 3,
    DragTopRight = 4,
    DragBottomRight = 5,
    DragBottomLeft = 6,
};

struct CornerHandles {
    Rect topLeft, topRight, bottomRight, bottomLeft;
};

// The crop frame where framing starts: 239 x 319, 126 right of and 25 below the photo's corner.
Rect startingCropRect(const Rect& photo);

// The four 6 x 6 corner handles of a crop frame (drawn as focus rectangles; their hit test
// takes all four edges, so each catches 7 x 7 positions).
CornerHandles cornerHandles(const Rect& crop);

// The drag a press at (x, y) starts: the first handle that holds the point (top-left,
// top-right, bottom-right, bottom-left), else DragMove inside the frame, else DragNone.
uint8_t dragModeAt(const CornerHandles& handles, const Rect& crop, int x, int y);

// The form's cursor over (x, y) while no drag runs: the diagonal sizing cursor of a handle,
// the pointing hand inside the frame, the arrow elsewhere.
Qt::CursorShape framingCursorAt(const CornerHandles& handles, const Rect& crop, int x, int y);

// One mouse step of a drag by (dx, dy). Returns the new frame, or nothing when the step is
// rejected (the caller then keeps its last mouse position, so the frame follows again only
// when the mouse comes back to where the edges fit). The result always lies inside photo.
// aspectRatio is height / width kept by corner drags; 0 resizes freely.
std::optional<Rect> dragStep(uint8_t mode, const Rect& crop, const Rect& photo, int dx, int dy,
                             double aspectRatio);

// The part of a snapshot of snapshotWidth x snapshotHeight pixels that a crop frame over the
// photo area shows. An empty snapshot gives a 0 x 0 rectangle.
Rect cropSourceRect(const Rect& crop, const Rect& photo, int snapshotWidth, int snapshotHeight);

// Copies source (a rectangle of snapshot, any size) one to one into a new 24-bit picture
// (Format_BGR888) of the rectangle's size. Parts of the rectangle that lie outside the
// snapshot stay black; rounding can put the last row or column one pixel past its edge.
QImage cutFace(const QImage& snapshot, const Rect& source);
