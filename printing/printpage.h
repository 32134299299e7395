#pragma once

#include <cstdint>
#include <functional>

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <QTransform>

#include "prediction/compose.h"
#include "printing/printlayout.h"

class QPdfWriter;

// The printed page: the picture it holds and the PDF document drawn from it. No printer and
// no widget; the form chooses the picture and the target, this draws, the target delivers.

// The result the customer sees, as it was composed for the screen: taken when the result is
// shown (a compose, a new board, a recall), so that a print composes what is shown whatever
// the form's fields have become since. Its pictures are shared with the form's.
struct ShownResult {
    CompositionInput input;  // wordsAsIn empty: composed for `box`
    QSize box;               // the screen's box the picture was composed in
    QImage picture;          // what was composed, the screen's result picture
};

// Larger print rectangles (A4 from a 1200 dpi queue) are built at this size and stretched.
constexpr int64_t kMaxFullResolutionPixels = int64_t(40) * 1000 * 1000;

// The picture drawn into a print rectangle of `rectangle` device pixels at full resolution:
// the shown result composed again at the rectangle's size (boxWithinPixels with
// kMaxFullResolutionPixels), so the faces, the baby and the board keep the detail of their
// sources instead of the screen picture's, with the words in the screen's proportions.
// Throws KioskError when it cannot be composed at that size.
QImage composePrintPicture(const ShownResult& shown, QSize rectangle);

// The one page as a PDF document (titled "Velmora", at dpi): the picture stretched smoothly
// into the layout's rectangle and the disclaimer under it. preparePage sets the writer's page
// and returns the transform from the layout's pixels to the writer's (PrintTarget's
// preparePage). Throws KioskError naming destination when the page cannot be drawn.
QByteArray renderPrintDocument(const QImage& picture, const PrintLayout& layout, int dpi,
                               const std::function<QTransform(QPdfWriter&)>& preparePage,
                               const QString& destination);
