#pragma once

#include <ostream>

#include <QImage>

#include "platform/rect.h"

// The kiosk screen's work area, and the crop frame framing starts with in it.
constexpr Rect kWork{280, 120, 772, 489};
constexpr Rect kStart{406, 145, 645, 464};

// Lets GoogleTest print rectangles in failure messages.
inline void PrintTo(const Rect& r, std::ostream* out) {
    *out << "(" << r.Left << ", " << r.Top << ")-(" << r.Right << ", " << r.Bottom << ")";
}

// A photo-like test picture in which every pixel differs from its neighbours, so a shifted or
// stretched copy shows.
inline QImage patternPicture(int width, int height, int seed = 0) {
    QImage picture(width, height, QImage::Format_BGR888);
    for (int y = 0; y < height; ++y) {
        uchar* p = picture.scanLine(y);
        for (int x = 0; x < width; ++x, p += 3) {
            p[0] = static_cast<uchar>(x * 7 + seed);
            p[1] = static_cast<uchar>(y * 5 + seed * 3);
            p[2] = static_cast<uchar>((x + y) * 3 + 64);
        }
    }
    return picture;
}
