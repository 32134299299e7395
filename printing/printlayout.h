#pragma once

#include <cstdint>

#include <QPoint>
#include <QSize>

#include "platform/rect.h"
#include "platform/rounding.h"

class QString;

// Where the result picture and the disclaimer land on the printed page. Pure arithmetic in
// device pixels: no printer, no widget.

// A sheet of paper as the print job knows it: 1 = A6, 2 = A5, anything else = A4.
struct PaperSpec {
    double longSide = 0;       // millimetres
    double shortSide = 0;      // millimetres
    uint8_t printedPaper = 0;  // 1 = A6, 2 = A5, 3 = A4
    int paperLength = 0;       // tenths of a millimetre, the long side plus 10 mm
    int paperWidth = 0;        // tenths of a millimetre, the short side
};

PaperSpec paperFor(uint8_t paperType);

// The current-paper text of the paper and margin dialogs: "当前纸张:A6" and so on.
QString paperCaption(uint8_t paperType);

struct PrintMargins {
    int32_t left = 10, top = 10, right = 10, bottom = 10;  // millimetres
};

struct PrintLayout {
    bool landscape = false;
    int availW = 0, availH = 0;  // printable box in device pixels
    double ratioW = 0, ratioH = 0;
    bool heightLimits = false;  // the picture fills the printable height
    Rect picture;               // right and bottom exclusive
};

// Lays the picture out on the sheet at dpi pixels per inch (one value for both axes).
// Throws KioskError when the picture is empty, when the margins leave no printable width
// or height, or when a coordinate would not fit the page's integer pixels: such a print
// would come out blank or garbled, and must not be counted as made.
PrintLayout computePrintLayout(const PaperSpec& paper, const PrintMargins& margins, int dpi,
                               QSize picture);

// The disclaimer's top-left corner for a text textWidth pixels wide: its right edge flush
// with the picture's right edge, its top on the picture's bottom edge.
QPoint disclaimerTopLeft(const PrintLayout& layout, int textWidth);
