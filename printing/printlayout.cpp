/*
 * Computes where the picture lands on a sheet, in device pixels, from paper, margins, resolution
 * and picture size. PrintResult gets a PaperSpec from paperFor and hands it to computePrintLayout;
 * drawPage then places the text with disclaimerTopLeft. Layout sums run in 64-bit integers or long
 * double and are narrowed to int only after fitsInt, so extreme margins end in a KioskError
 * instead of a wrapped coordinate.
 */
#include "printing/printlayout.h"

#include <limits>

#include <QString>

#include "platform/errors.h"

namespace {

constexpr long double kMillimetresPerInch = 25.4L;
constexpr int kOriginInset = 3;           // mm taken off the left and top margins
// Counted in the picture's own pixels, so it scales with the picture. It sways only the choice of
// the limiting axis and is not taken off the drawn height.
constexpr int kDisclaimerAllowance = 15;  // pixels added to the height in the fit test

bool fitsInt(int64_t v) {
    return v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max();
}

// Printable extent of one axis: nearest((side - margin1 - margin2) * dpi / 25.4), in
// extended precision. Margins are any 32-bit values, so the result can be far beyond a page.
int64_t printableExtent(double side, int32_t margin1, int32_t margin2, int dpi) {
    // Subtracting in floating point keeps two large margins from overflowing an int.
    const long double mm = static_cast<long double>(side) - margin1 - margin2;
    return Nearest(mm * dpi / kMillimetresPerInch);
}

// nearest(((margin - 3) * dpi) / 25.4), the product in integers (64 bits, so no margin wraps).
int64_t pictureOffset(int32_t margin, int dpi) {
    // At 300 dpi a margin of 10 gives 2100 / 25.4, rounded to 83, and a margin of 0 gives -35.
    const int64_t product = (static_cast<int64_t>(margin) - kOriginInset) * dpi;
    return Nearest(static_cast<long double>(product) / kMillimetresPerInch);
}

}  // namespace

PaperSpec paperFor(uint8_t paperType) {
    PaperSpec paper;
    switch (paperType) {
        case 1: paper = {148.0, 105.0, 1, 0, 0}; break;
        case 2: paper = {210.0, 148.0, 2, 0, 0}; break;
        default: paper = {297.0, 210.0, 3, 0, 0}; break;
    }
    // The printer is asked for 10 mm more than the sheet's length.
    paper.paperLength =
        static_cast<int>(Nearest((static_cast<long double>(paper.longSide) + 10) * 10));
    // A6 comes out as 1580 by 1050. The extra length reaches only the printer request, as the
    // layout measures from longSide.
    paper.paperWidth = static_cast<int>(Nearest(static_cast<long double>(paper.shortSide) * 10));
    return paper;
}

QString paperCaption(uint8_t paperType) {
    switch (paperType) {
        case 1: return QStringLiteral("当前纸张:A6");
        case 2: return QStringLiteral("当前纸张:A5");
        default: return QStringLiteral("当前纸张:A4");
    }
}

PrintLayout computePrintLayout(const PaperSpec& paper, const PrintMargins& margins, int dpi,
                               QSize picture) {
    const int64_t bmpW = picture.width();
    const int64_t bmpH = picture.height();
    if (bmpW <= 0 || bmpH <= 0)
        throw KioskError(QStringLiteral("There is no result picture to print."));
    if (dpi <= 0)
        throw KioskError(QStringLiteral("The printer reports a resolution of %1 dpi.").arg(dpi));

    PrintLayout layout;
    layout.landscape = bmpW > bmpH;
    const double across = layout.landscape ? paper.longSide : paper.shortSide;
    const double down = layout.landscape ? paper.shortSide : paper.longSide;

    const int64_t availW = printableExtent(across, margins.left, margins.right, dpi);
    const int64_t availH = printableExtent(down, margins.top, margins.bottom, dpi);
    if (availW <= 0 || availH <= 0)
        throw KioskError(QStringLiteral("The print margins leave no room for the picture "
                                        "(printable area %1 x %2 pixels).")
                             .arg(availW)
                             .arg(availH));
    // With both extents inside int, the products of extent and picture size below cannot overflow
    // 64 bits.
    if (!fitsInt(availW) || !fitsInt(availH))
        throw KioskError(QStringLiteral("The print margins are out of range."));
    layout.availW = static_cast<int>(availW);
    layout.availH = static_cast<int>(availH);

    layout.ratioW = static_cast<double>(availW) / static_cast<double>(bmpW);
    layout.ratioH = static_cast<double>(availH) / static_cast<double>(bmpH + kDisclaimerAllowance);

    const int64_t offsetX = pictureOffset(margins.left, dpi);
    const int64_t offsetY = pictureOffset(margins.top, dpi);
    int64_t x0, y0, drawW, drawH;
    // A 568 x 399 picture in a 1512 x 1004 box has ratios 1512 / 568 = 2.66 and 1004 / 414 = 2.43,
    // so the height limits: it is drawn 1429 x 1004 and moved right by 83 / 2 = 41. Equal ratios
    // take the width branch.
    layout.heightLimits = layout.ratioW > layout.ratioH;
    if (layout.heightLimits) {
        drawH = availH;
        drawW = Nearest(static_cast<long double>(bmpW * availH) / bmpH);
        x0 = offsetX + (availW - drawW) / 2;  // C++ division truncates toward zero
        y0 = offsetY;
    } else {
        drawW = availW;
        drawH = Nearest(static_cast<long double>(bmpH * availW) / bmpW);
        x0 = offsetX;
        y0 = offsetY + (availH - drawH) / 2;
    }
    // Huge margins of opposite sign can cancel out in the extent and still push the offset out of
    // range, so the final edges are tested too.
    if (!fitsInt(x0) || !fitsInt(y0) || !fitsInt(x0 + drawW) || !fitsInt(y0 + drawH))
        throw KioskError(QStringLiteral("The print margins are out of range."));
    layout.picture = Rect{static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x0 + drawW),
                          static_cast<int>(y0 + drawH)};
    return layout;
}

QPoint disclaimerTopLeft(const PrintLayout& layout, int textWidth) {
    return QPoint(layout.picture.Right - textWidth, layout.picture.Bottom);
}
