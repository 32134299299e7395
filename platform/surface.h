#pragma once

#include <functional>

#include <QColor>
#include <QImage>
#include <QRect>

// The form's drawing surface. The kiosk's operations draw on it straight away, outside any
// paint event, as they would on a window's device context; the window's paint event only
// shows it. Keeping the picture here makes the drawing rules exact (inverting handles,
// erasing with the background) and lets tests read the pixels a person would see.
class FormSurface {
  public:
    // Called with every rectangle that changed, so the window can schedule a repaint.
    std::function<void(const QRect&)> changed;

    void resize(const QSize& size, const QColor& fill);
    const QImage& image() const { return image_; }
    QColor pixel(int x, int y) const { return QColor(image_.pixel(x, y)); }

    // Draws a picture at its own size with its top-left corner at topLeft.
    void draw(const QPoint& topLeft, const QImage& picture);
    // Stretches a picture over target, taking the nearest source pixel (no smoothing).
    void stretchDraw(const QRect& target, const QImage& picture);
    // Copies the same rectangle of background onto the surface; where the background
    // does not reach, the form's own colour shows.
    void erase(const QRect& rect, const QImage& background);
    void fill(const QRect& rect, const QColor& colour);
    // A dotted focus rectangle drawn by inversion: drawing the same rectangle twice leaves
    // the surface as it was.
    void invertFocusRect(const QRect& rect);

    const QColor& formColour() const { return formColour_; }

  private:
    void notify(const QRect& rect);

    QImage image_;
    QColor formColour_;
};

// Nearest-pixel stretch of source into a new picture of the given size and source's format.
QImage stretchNearest(const QImage& source, const QSize& size);
