// Crop frame geometry: starting place, handles, drag steps, cursors and the cut.
#include <optional>

#include <QImage>

#include <gtest/gtest.h>

#include "capture/capturetest.h"
#include "capture/framinggeometry.h"

namespace {

// Height over width: a frame 240 wide becomes 240 * 4 / 3 = 320 high.
constexpr double k43 = 4.0 / 3.0;

TEST(FramingGeometry, StartingFrameAndHandles) {
    EXPECT_EQ(startingCropRect(kWork), kStart);
    // Each handle spans 6 px. From kStart, 406,145 to 645,464, it begins 1 px inside the left and
    // top edges but reaches 1 px beyond the right and bottom ones, so handles and frame overlap
    // without coinciding.
    const CornerHandles h = cornerHandles(kStart);
    EXPECT_EQ(h.topLeft, (Rect{407, 146, 413, 152}));
    EXPECT_EQ(h.topRight, (Rect{640, 146, 646, 152}));
    EXPECT_EQ(h.bottomRight, (Rect{640, 459, 646, 465}));
    EXPECT_EQ(h.bottomLeft, (Rect{407, 459, 413, 465}));
}

struct DragCase {
    const char* name;
    uint8_t mode;
    Rect crop;
    int dx, dy;
    // Height over width that the drag must keep; 0 lets width and height change independently.
    double ratio;
    std::optional<Rect> expected;  // nullopt: rejected
};

class DragStepTest : public ::testing::TestWithParam<DragCase> {};

TEST_P(DragStepTest, GivesTheNewFrameOrRejects) {
    const DragCase& c = GetParam();
    const std::optional<Rect> got = dragStep(c.mode, c.crop, kWork, c.dx, c.dy, c.ratio);
    // Stops here when only one side has a value, so the comparison below never dereferences an
    // empty optional.
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.name;
    if (got) {
        EXPECT_EQ(*got, *c.expected) << c.name;
    }
}

// With a ratio, the corner drags take the width from dx and derive the height, ignoring dy: dx 19
// gives 258 wide and 344 high, bottom 145 + 344 = 489, the photo's last place; dx 20 gives 345 and
// is rejected, not clamped. A move differs: if one axis would leave the photo, the other still
// applies, and only leaving on both is rejected. In free mode zero height is accepted, but one
// pixel further is not.
const DragCase kDragCases[] = {
    {"bottom-right 1 px right keeps 4:3", DragBottomRight, kStart, 1, 0, k43,
     Rect{406, 145, 646, 465}},
    {"bottom-right straight down only re-applies the ratio", DragBottomRight, kStart, 0, 6, k43,
     kStart},
    {"bottom-right past the photo's right edge", DragBottomRight, kStart, 128, 0, k43,
     std::nullopt},
    {"bottom-right one step too high for the photo", DragBottomRight, kStart, 20, 0, k43,
     std::nullopt},
    {"bottom-right grows to the photo's bottom", DragBottomRight, kStart, 19, 0, k43,
     Rect{406, 145, 664, 489}},
    {"top-left keeps the bottom-right corner", DragTopLeft, kStart, -10, 0, k43,
     Rect{396, 132, 645, 464}},
    {"top-left straight up changes nothing", DragTopLeft, kStart, 0, -7, k43, kStart},
    {"top-left whose top would leave the photo", DragTopLeft, kStart, -126, 0, k43, std::nullopt},
    {"top-left across the right edge", DragTopLeft, kStart, 239, 0, k43, std::nullopt},
    {"top-right 1 px right", DragTopRight, kStart, 1, 0, k43, Rect{406, 144, 646, 464}},
    {"bottom-left 1 px left", DragBottomLeft, kStart, -1, 0, k43, Rect{405, 145, 645, 465}},
    {"move inside the photo", DragMove, kStart, -20, 10, k43, Rect{386, 155, 625, 474}},
    {"move onto the left edge", DragMove, kStart, -126, 0, k43, Rect{280, 145, 519, 464}},
    {"move against the left edge keeps the vertical part", DragMove, Rect{280, 145, 519, 464}, -1,
     3, k43, Rect{280, 148, 519, 467}},
    {"move out on both axes", DragMove, Rect{280, 120, 519, 439}, -1, -1, k43, std::nullopt},
    {"move down onto the bottom edge", DragMove, kStart, 0, 25, k43, Rect{406, 170, 645, 489}},
    {"free top-left follows both axes", DragTopLeft, kStart, -5, 7, 0, Rect{401, 152, 645, 464}},
    {"free bottom-right down to zero height", DragBottomRight, kStart, 0, -319, 0,
     Rect{406, 145, 645, 145}},
    {"free bottom-right above the top", DragBottomRight, kStart, 0, -320, 0, std::nullopt},
    {"free top-right down to the bottom", DragTopRight, kStart, 0, 319, 0,
     Rect{406, 464, 645, 464}},
    {"free bottom-left below the photo", DragBottomLeft, kStart, 0, 26, 0, std::nullopt},
    {"no drag", DragNone, kStart, 3, 3, k43, std::nullopt},
};
// Test names carry only the row's index, so a row inserted in the middle renumbers those after it;
// the name printed on failure identifies the case.
INSTANTIATE_TEST_SUITE_P(Table, DragStepTest, ::testing::ValuesIn(kDragCases));

// Handles win over the frame and include their far edges: 413,152 still resizes while 414,153
// moves. 407,465 lies below the frame yet resizes, because the handle sticks out there.
TEST(FramingGeometry, CursorAndDragModeByPlace) {
    const CornerHandles h = cornerHandles(kStart);
    const struct {
        int x, y;
        uint8_t mode;
        Qt::CursorShape cursor;
    } cases[] = {
        {407, 146, DragTopLeft, Qt::SizeFDiagCursor},
        {413, 152, DragTopLeft, Qt::SizeFDiagCursor},
        {640, 146, DragTopRight, Qt::SizeBDiagCursor},
        {646, 152, DragTopRight, Qt::SizeBDiagCursor},
        {646, 465, DragBottomRight, Qt::SizeFDiagCursor},
        {645, 464, DragBottomRight, Qt::SizeFDiagCursor},
        {407, 465, DragBottomLeft, Qt::SizeBDiagCursor},
        {414, 153, DragMove, Qt::PointingHandCursor},
        {406, 145, DragMove, Qt::PointingHandCursor},
        {500, 300, DragMove, Qt::PointingHandCursor},
        {405, 300, DragNone, Qt::ArrowCursor},
        {647, 466, DragNone, Qt::ArrowCursor},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dragModeAt(h, kStart, c.x, c.y), c.mode) << c.x << "," << c.y;
        EXPECT_EQ(framingCursorAt(h, kStart, c.x, c.y), c.cursor) << c.x << "," << c.y;
    }
}

// The scale is picture size over photo area, 640 / 492 across. Origin and size are rounded
// separately, then added: at 640 x 480 the top is 25 * 480 / 369 = 33 and the height 319 * 480 /
// 369 = 415, giving bottom 448. Scaling the bottom edge directly would give 447.
TEST(FramingGeometry, CropSourceRectangles) {
    const struct {
        int width, height;
        Rect crop;
        Rect expected;
    } cases[] = {
        {640, 480, kStart, Rect{164, 33, 475, 448}},
        {720, 576, kStart, Rect{184, 39, 534, 537}},
        {492, 369, kStart, Rect{126, 25, 365, 344}},
        {0, 0, kStart, Rect{0, 0, 0, 0}},
        {640, 480, Rect{280, 120, 772, 489}, Rect{0, 0, 640, 480}},
    };
    for (const auto& c : cases) {
        const Rect got = cropSourceRect(c.crop, kWork, c.width, c.height);
        EXPECT_EQ(got, c.expected) << c.width << "x" << c.height;
    }
}

TEST(FramingGeometry, CutCopiesOneToOneAndStaysInsideTheSnapshot) {
    QImage snapshot(6, 4, QImage::Format_BGR888);
    // Every pixel gets its own colour, and blue 7 keeps them all from being black, so a shifted
    // copy or a wrongly blackened pixel shows up.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) snapshot.setPixelColor(x, y, QColor(40 * x, 60 * y, 7));

    // Right and bottom are exclusive here: 5 - 2 by 3 - 1 gives 3 x 2.
    const QImage face = cutFace(snapshot, Rect{2, 1, 5, 3});
    ASSERT_EQ(face.size(), QSize(3, 2));
    EXPECT_EQ(face.format(), QImage::Format_BGR888);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(face.pixelColor(x, y), snapshot.pixelColor(x + 2, y + 1));

    // Rounding may reach one pixel past the snapshot; that part is black, nothing is read.
    const QImage edge = cutFace(snapshot, Rect{4, 2, 7, 5});
    ASSERT_EQ(edge.size(), QSize(3, 3));
    EXPECT_EQ(edge.pixelColor(0, 0), snapshot.pixelColor(4, 2));
    // The snapshot's last pixel, 5,3, must still be copied; column 2 and row 2 of the cut fall on
    // x 6 and y 4, just outside.
    EXPECT_EQ(edge.pixelColor(1, 1), snapshot.pixelColor(5, 3));
    EXPECT_EQ(edge.pixelColor(2, 0), QColor(Qt::black));
    EXPECT_EQ(edge.pixelColor(0, 2), QColor(Qt::black));

    // An empty snapshot goes with the all-zero rectangle that cropSourceRect gives for a 0 x 0
    // picture, and must yield an empty picture.
    const QImage none = cutFace(QImage(), Rect{0, 0, 0, 0});
    EXPECT_EQ(none.width(), 0);
    EXPECT_EQ(none.height(), 0);
}

}  // namespace
