#pragma once

#include <QPoint>
#include <QSize>

#include "platform/rect.h"

// The kiosk's screen is a scene of 1024 x 768 pixels. Every place below, and every dialog's
// place, is in scene pixels. The form places its pictures by them, and velmora-tool fits its
// previews into the same result area, so a preview is what the screen shows.
//
// On another screen the whole scene is scaled uniformly to fill the screen's width or height
// and centred ([Screen] Fit in config.dat, on by default): the application is scaled by
// sceneScale before it connects to its display (Qt's own scaling, so fonts, dialogs, mouse
// and touch follow), and in the scaled coordinates the scene stands at sceneOrigin of the
// full-screen form. Unfitted, it stands unscaled at the top left, as on the original screen.
inline constexpr QSize kSceneSize{1024, 768};

// The uniform scale that fits the scene into a screen of that size, in the screen's own
// pixels: the smaller of the two ratios, so the whole scene shows.
inline double sceneScale(const QSize& screen) {
    const double sx = double(screen.width()) / kSceneSize.width();
    const double sy = double(screen.height()) / kSceneSize.height();
    return sx < sy ? sx : sy;
}

// Where the scene's top-left corner stands in a full-screen window of that size (in the
// window's coordinates): centred when fitted, with the odd pixel on the right and bottom;
// at the corner when not.
inline QPoint sceneOrigin(const QSize& window, bool fitted) {
    if (!fitted) return QPoint(0, 0);
    return QPoint((window.width() - kSceneSize.width()) / 2,
                  (window.height() - kSceneSize.height()) / 2);
}

// The two face thumbnails.
inline constexpr Rect kFace1Rect{185, 120, 275, 240};
inline constexpr Rect kFace2Rect{185, 250, 275, 370};
// The live picture and the framing picture.
inline constexpr Rect kWorkRect{280, 120, 772, 489};
// The result: every composed picture on the screen (and so every print) is fitted into it.
inline constexpr Rect kResultRect{193, 107, 761, 506};
