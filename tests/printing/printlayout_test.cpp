/*
 * Checks the pixel geometry of a picture on a sheet, the spot for the disclaimer text and the
 * paper lookup table. A row of paper type, margins, resolution and picture size goes through
 * paperFor into computePrintLayout, and the result is compared field by field with fixed whole
 * numbers. The rows pin down edge behaviour such as rounding, ties and overhang, so a small change
 * in the arithmetic shows up as a difference of a pixel. The tests share no state and can run in
 * any order.
 */
#include <climits>

#include <QString>

#include <gtest/gtest.h>

#include "platform/errors.h"
#include "printing/printlayout.h"

namespace {

// One row of the table: the inputs come first, then the expected layout. The rows use positional
// aggregate initialisation, so reordering or inserting a field shifts every value after it.
struct LayoutCase {
    const char* what;
    // Type 1 is expected to give A6 and type 2 A5; the rows with 0, 3 and 200 all expect A4.
    uint8_t paperType;
    // Whole millimetres, signed, measured on the sheet as oriented for the picture. On landscape
    // A6 at 300 dpi, left and right margins of 10 leave 148 - 20 = 128 mm, and 128 * 300 / 25.4 =
    // 1511.8 rounds to an availW of 1512.
    PrintMargins margins;  // left, top, right, bottom
    int dpi;
    QSize picture;
    // True only when the picture is wider than it is high, so a square stays portrait. Landscape
    // takes the width from the long side of the sheet, portrait from the short side.
    bool landscape;
    int availW, availH;
    // True when the picture fills availH and its width follows from that. This is not a plain
    // comparison of the two fits: the 251x363 row ties at 4 because 1512 / (363 + 15) = 4, while
    // 1512 / 363 is about 4.17. The drawn size leaves those 15 out, so 400x600 becomes 400 * 1512
    // / 600 = 1008 wide in a box of 1004.
    bool heightLimits;
    // Right and Bottom are exclusive: Left plus the drawn width gives Right. The origin is the
    // margin less 3 mm, so a margin of 10 gives 7 * 300 / 25.4 = 82.7, rounded to 83, and a margin
    // below 3 gives a negative origin. For 600x400 on A6 the drawn width is 1506, centring adds
    // (1512 - 1506) / 2 = 3, and Left becomes 86.
    Rect picturePlace;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's description when a case
// fails; without it the struct would be dumped as raw bytes.
std::ostream& operator<<(std::ostream& os, const LayoutCase& c) {
    return os << c.what;
}

class PrintLayoutTest : public ::testing::TestWithParam<LayoutCase> {};

// EXPECT rather than ASSERT lets one run report every field that differs, which helps tell a wrong
// orientation from a rounding slip.
TEST_P(PrintLayoutTest, PlacesThePicture) {
    const LayoutCase& c = GetParam();
    const PrintLayout layout =
        computePrintLayout(paperFor(c.paperType), c.margins, c.dpi, c.picture);
    EXPECT_EQ(layout.landscape, c.landscape);
    EXPECT_EQ(layout.availW, c.availW);
    EXPECT_EQ(layout.availH, c.availH);
    EXPECT_EQ(layout.heightLimits, c.heightLimits);
    EXPECT_EQ(layout.picture.Left, c.picturePlace.Left);
    EXPECT_EQ(layout.picture.Top, c.picturePlace.Top);
    EXPECT_EQ(layout.picture.Right, c.picturePlace.Right);
    EXPECT_EQ(layout.picture.Bottom, c.picturePlace.Bottom);
}

// Expected values worked out by hand with exact fractions (25.4 = 127/5).
INSTANTIATE_TEST_SUITE_P(
    Sheets, PrintLayoutTest,
    ::testing::Values(LayoutCase{"A6 landscape, the height limits",
                                 1,
                                 {10, 10, 10, 10},
                                 300,
                                 {600, 400},
                                 true,
                                 1512,
                                 1004,
                                 true,
                                 {86, 83, 1592, 1087}},
                      LayoutCase{"A6 portrait, 4 pixels wider than the box",
                                 1,
                                 {10, 10, 10, 10},
                                 300,
                                 {400, 600},
                                 false,
                                 1004,
                                 1512,
                                 true,
                                 {81, 83, 1089, 1595}},
                      LayoutCase{"A5 square is portrait, the width limits",
                                 2,
                                 {10, 10, 10, 10},
                                 300,
                                 {500, 500},
                                 false,
                                 1512,
                                 2244,
                                 false,
                                 {83, 449, 1595, 1961}},
                      LayoutCase{"A4 for paper type 3",
                                 3,
                                 {10, 10, 10, 10},
                                 300,
                                 {500, 500},
                                 false,
                                 2244,
                                 3272,
                                 false,
                                 {83, 597, 2327, 2841}},
                      LayoutCase{"A4 for paper type 0",
                                 0,
                                 {10, 10, 10, 10},
                                 300,
                                 {500, 500},
                                 false,
                                 2244,
                                 3272,
                                 false,
                                 {83, 597, 2327, 2841}},
                      LayoutCase{"A4 for paper type 200",
                                 200,
                                 {10, 10, 10, 10},
                                 300,
                                 {500, 500},
                                 false,
                                 2244,
                                 3272,
                                 false,
                                 {83, 597, 2327, 2841}},
                      // ratioW = ratioH = 4 exactly: equality goes to the width branch.
                      LayoutCase{"equal ratios, the width limits",
                                 1,
                                 {10, 10, 10, 10},
                                 300,
                                 {251, 363},
                                 false,
                                 1004,
                                 1512,
                                 false,
                                 {83, 113, 1087, 1565}},
                      // drawW = nearest(1020.53) = 1021; (1004 - 1021) / 2 truncates to -8, not -9.
                      LayoutCase{"centring truncates toward zero",
                                 1,
                                 {10, 10, 10, 10},
                                 300,
                                 {380, 563},
                                 false,
                                 1004,
                                 1512,
                                 true,
                                 {75, 83, 1096, 1595}},
                      // drawW = nearest(5 * 969 / 2) = nearest(2422.5) = 2422, the even neighbour.
                      LayoutCase{"a half goes to even",
                                 1,
                                 {10, 10, 10, 13},
                                 300,
                                 {5, 2},
                                 true,
                                 1512,
                                 969,
                                 true,
                                 {-372, 83, 2050, 1052}},
                      LayoutCase{"negative margins",
                                 1,
                                 {-5, -5, -5, -5},
                                 300,
                                 {600, 400},
                                 true,
                                 1866,
                                 1358,
                                 false,
                                 {-94, -37, 1772, 1207}},
                      LayoutCase{"A6 at 1200 dpi",
                                 1,
                                 {10, 10, 10, 10},
                                 1200,
                                 {600, 400},
                                 true,
                                 6047,
                                 4016,
                                 true,
                                 {342, 331, 6366, 4347}},
                      LayoutCase{"A5 landscape, mixed margins, 600 dpi",
                                 2,
                                 {0, 3, 7, 12},
                                 600,
                                 {1024, 768},
                                 true,
                                 4795,
                                 3142,
                                 true,
                                 {232, 0, 4421, 3142}},
                      LayoutCase{"a 12-pixel-wide box",
                                 1,
                                 {74, 10, 73, 10},
                                 300,
                                 {600, 400},
                                 true,
                                 12,
                                 1004,
                                 false,
                                 {839, 581, 851, 589}}));

TEST(PrintLayout, DisclaimerSitsUnderThePictureFlushRight) {
    const PrintLayout layout =
        computePrintLayout(paperFor(1), PrintMargins{10, 10, 10, 10}, 300, QSize(600, 400));
    // The text starts at y = 1087, the picture's exclusive bottom edge and so the first row
    // beneath it, and 300 pixels left of the picture's right edge at 1592.
    EXPECT_EQ(disclaimerTopLeft(layout, 300), QPoint(1592 - 300, 1087));
}

// Each input here must end in a KioskError instead of a layout. Margins of 74 + 74 use up all 148
// mm of landscape A6, whereas 74 + 73 in the table above leaves 1 mm and is still accepted as 12
// pixels.
TEST(PrintLayout, RefusesWhatWouldPrintNothing) {
    struct Refusal {
        const char* what;
        PrintMargins margins;
        // The INT_MIN and INT_MAX rows guard the arithmetic itself. Adding two INT_MIN margins as
        // int overflows, and on wrapping hardware the sum would be 0, which looks like a sheet
        // without margins. A 0x0 picture would otherwise become a divisor when the scale is
        // computed.
        QSize picture;
    } const refusals[] = {
        {"no printable width", {74, 10, 74, 10}, {600, 400}},
        {"negative printable height", {10, 60, 10, 60}, {600, 400}},
        {"empty picture", {10, 10, 10, 10}, {0, 0}},
        {"margins far beyond any sheet", {INT_MIN, 10, INT_MIN, 10}, {600, 400}},
        {"right margin at the top of the range", {10, 10, INT_MAX, 10}, {600, 400}},
    };
    for (const Refusal& r : refusals)
        EXPECT_THROW(computePrintLayout(paperFor(1), r.margins, 300, r.picture), KioskError)
            << r.what;
}

// Types 0, 4 and 255 must match the A4 row in every column, including a printedPaper of 3, so an
// unknown type never reaches the caller as its own number.
TEST(PrintLayout, PaperTable) {
    struct Row {
        uint8_t paperType;
        double longSide, shortSide;
        uint8_t printedPaper;
        // In each row length is ten times the long side plus 100, as in 148 * 10 + 100 = 1580,
        // while width is ten times the short side with nothing added.
        int length, width;
        const char* caption;
    } const rows[] = {
        {1, 148, 105, 1, 1580, 1050, "当前纸张:A6"}, {2, 210, 148, 2, 2200, 1480, "当前纸张:A5"},
        {3, 297, 210, 3, 3070, 2100, "当前纸张:A4"}, {0, 297, 210, 3, 3070, 2100, "当前纸张:A4"},
        {4, 297, 210, 3, 3070, 2100, "当前纸张:A4"}, {255, 297, 210, 3, 3070, 2100, "当前纸张:A4"},
    };
    for (const Row& r : rows) {
        const PaperSpec paper = paperFor(r.paperType);
        // Exact comparison of doubles works here because the sides are whole numbers. The cast to
        // int makes the failure message show a number, since uint8_t would be streamed as a
        // character.
        EXPECT_EQ(paper.longSide, r.longSide) << int(r.paperType);
        EXPECT_EQ(paper.shortSide, r.shortSide) << int(r.paperType);
        EXPECT_EQ(paper.printedPaper, r.printedPaper) << int(r.paperType);
        EXPECT_EQ(paper.paperLength, r.length) << int(r.paperType);
        EXPECT_EQ(paper.paperWidth, r.width) << int(r.paperType);
        // The caption is decoded explicitly as UTF-8, so the literals match only if the compiler
        // also stores them as UTF-8.
        EXPECT_EQ(paperCaption(r.paperType), QString::fromUtf8(r.caption)) << int(r.paperType);
    }
}

}  // namespace
