#pragma once

#include <QRect>

// A rectangle as the kiosk's geometry is written: Left, Top, Right, Bottom in form client
// pixels, Right and Bottom exclusive for sizes and drawing.
struct Rect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;

    constexpr int width() const { return Right - Left; }
    constexpr int height() const { return Bottom - Top; }
    QRect toQRect() const { return QRect(Left, Top, width(), height()); }
    friend bool operator==(const Rect& a, const Rect& b) {
        return a.Left == b.Left && a.Top == b.Top && a.Right == b.Right && a.Bottom == b.Bottom;
    }
};

// Hit test with all four edges inside (Left <= x <= Right, Top <= y <= Bottom).
inline bool PointInRect(const Rect& r, int x, int y) {
    return r.Left <= x && x <= r.Right && r.Top <= y && y <= r.Bottom;
}
