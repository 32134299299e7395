#pragma once

#include <functional>
#include <vector>

#include <QColor>
#include <QImage>
#include <QRect>
#include <QRegion>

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

    // Draws a picture at its own size with its top-left corner at topLeft; a sharper version
    // of it (the same picture made at a larger size) is kept as a sharp layer.
    void draw(const QPoint& topLeft, const QImage& picture, const QImage& sharper = {});
    // Stretches a picture over target, taking the nearest source pixel (no smoothing).
    // Where the picture has more pixels than target, or a sharper version of it is given
    // (the same picture made at a larger size), that source is kept as a sharp layer.
    void stretchDraw(const QRect& target, const QImage& picture, const QImage& sharper = {});
    // Copies the same rectangle of background onto the surface; where the background
    // does not reach, the form's own colour shows.
    void erase(const QRect& rect, const QImage& background);
    void fill(const QRect& rect, const QColor& colour);
    // A dotted focus rectangle drawn by inversion: drawing the same rectangle twice leaves
    // the surface as it was.
    void invertFocusRect(const QRect& rect);

    const QColor& formColour() const { return formColour_; }

    // A picture on the surface that has more pixels than the surface gave it. A window shown
    // larger than the surface (a scaled screen) draws it from source over target, then the
    // surface's own pixels over what was drawn on top of it since (overdrawn). A drawing that
    // covers the whole target ends the layer.
    struct SharpLayer {
        QRect target;
        QImage source;
        QRegion overdrawn;
    };
    const std::vector<SharpLayer>& sharpLayers() const { return layers_; }

  private:
    void notify(const QRect& rect);
    // Keeps source as the sharp layer over target when it has more pixels than target.
    void keepSharp(const QRect& target, const QImage& source);

    QImage image_;
    std::vector<SharpLayer> layers_;
    QColor formColour_;
};

// Nearest-pixel stretch of source into a new picture of the given size and source's format.
QImage stretchNearest(const QImage& source, const QSize& size);

// The mean colour of a picture's outermost ring of pixels: what continues a picture calmly
// beyond its edges. Black for an empty picture.
QColor edgeColour(const QImage& picture);
