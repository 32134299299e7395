#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>

// The head outline the kiosk carries: 932 x 1356, white with red lines (238, 28, 37) — a
// border 8 pixels wide on the left, top and right (the rightmost column stays white) and 14
// at the bottom, and a centred head-and-shoulders line drawing 9 pixels wide: the top of the
// head at 15 % of the height, the head widest (20 % to 82 % of the width) at a third of the
// height, chin and neck at 60 %, the shoulders leaving the neck at 67 % and meeting the side
// borders at 73 %. Drawn without smoothing, so every pixel is either white or line red.
QImage drawHeadOutline();  // Format_BGR888

inline QColor headOutlineRed() {
    return QColor(238, 28, 37);
}

// The outline as the kiosk's resource holds it: a baseline JPEG, three components without
// subsampling, 150 dots per inch. The encoding is deterministic, so the committed file is
// exactly what `velmora-tool head-outline` writes.
QByteArray headOutlineJpeg();
