#pragma once

#include "platform/rect.h"

// The fixed areas of the kiosk's 1024 x 768 screen, in form client pixels; nothing is scaled
// to the screen size. The form places its pictures by them, and velmora-tool fits its
// previews into the same result area, so a preview is what the screen shows.

// The two face thumbnails.
inline constexpr Rect kFace1Rect{185, 120, 275, 240};
inline constexpr Rect kFace2Rect{185, 250, 275, 370};
// The live picture and the framing picture.
inline constexpr Rect kWorkRect{280, 120, 772, 489};
// The result: every composed picture on the screen (and so every print) is fitted into it.
inline constexpr Rect kResultRect{193, 107, 761, 506};
