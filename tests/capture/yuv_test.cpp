// Camera frames turned into pictures by the kiosk itself.
#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

#include "capture/yuvpicture.h"

namespace {

// Feeds tiny hand-built camera frames to yuvPicture and checks the pictures that come back. A
// table of known colours runs through one parameterised test, which lays the same colour out in
// four byte layouts and expects the same result from each. Two plain tests cover what a frame of
// one colour cannot show: where each pixel is read when rows are padded, and which sizes and plane
// sets give a null picture.
struct ColourCase {
    const char* name;
    // The first flag is set in the 709 rows of the table, the second in the Full rows.
    YuvColours colours;
    int y, u, v;
    QRgb expected;
};

// Reference colours of the standards (75% bars and the extremes), each within 2 of each
// channel's exact value.
const ColourCase kColours[] = {
    {"White601", {false, false}, 235, 128, 128, qRgb(255, 255, 255)},
    {"Black601", {false, false}, 16, 128, 128, qRgb(0, 0, 0)},
    {"Red601", {false, false}, 81, 90, 240, qRgb(255, 0, 0)},
    {"Green601", {false, false}, 145, 54, 34, qRgb(0, 255, 0)},
    {"Blue601", {false, false}, 41, 240, 110, qRgb(0, 0, 255)},
    {"Red709", {true, false}, 63, 102, 240, qRgb(255, 0, 0)},
    {"Blue709", {true, false}, 32, 240, 118, qRgb(0, 0, 255)},
    {"RedFull601", {false, true}, 76, 85, 255, qRgb(255, 0, 0)},
    {"GreyFull709", {true, true}, 128, 128, 128, qRgb(128, 128, 128)},
    {"BelowBlackClamps", {false, false}, 0, 128, 128, qRgb(0, 0, 0)},
};

class YuvColourTest : public ::testing::TestWithParam<ColourCase> {};

TEST_P(YuvColourTest, MatchesTheStandard) {
    const ColourCase& c = GetParam();
    // The same colour in every layout: a 2 x 2 frame.
    const uchar yuyv[8] = {uchar(c.y), uchar(c.u), uchar(c.y), uchar(c.v),
                           uchar(c.y), uchar(c.u), uchar(c.y), uchar(c.v)};
    // The same samples with chroma ahead of luma: Red601 is 81 90 81 240 above and 90 81 240 81
    // here.
    const uchar uyvy[8] = {uchar(c.u), uchar(c.y), uchar(c.v), uchar(c.y),
                           uchar(c.u), uchar(c.y), uchar(c.v), uchar(c.y)};
    const uchar luma[4] = {uchar(c.y), uchar(c.y), uchar(c.y), uchar(c.y)};
    // One chroma sample serves the whole 2 x 2 block; NV12 interleaves both in a single plane.
    const uchar u[1] = {uchar(c.u)}, v[1] = {uchar(c.v)}, uv[2] = {uchar(c.u), uchar(c.v)};
    const uchar* packed1[3] = {yuyv, nullptr, nullptr};
    const uchar* packed2[3] = {uyvy, nullptr, nullptr};
    const uchar* i420[3] = {luma, u, v};
    const uchar* nv12[3] = {luma, uv, nullptr};
    // Strides are in bytes: two packed pixels take 4, a luma row 2, an I420 chroma row 1 and an
    // NV12 chroma row 2.
    const int packedStrides[3] = {4, 0, 0}, i420Strides[3] = {2, 1, 1}, nv12Strides[3] = {2, 2, 0};
    const QImage pictures[] = {
        yuvPicture(YuvLayout::Yuyv, QSize(2, 2), packed1, packedStrides, c.colours),
        yuvPicture(YuvLayout::Uyvy, QSize(2, 2), packed2, packedStrides, c.colours),
        yuvPicture(YuvLayout::I420, QSize(2, 2), i420, i420Strides, c.colours),
        yuvPicture(YuvLayout::Nv12, QSize(2, 2), nv12, nv12Strides, c.colours),
    };
    for (const QImage& picture : pictures) {
        // Size and format are asserted before pixels are read, so a null picture ends the test
        // here.
        ASSERT_EQ(picture.size(), QSize(2, 2));
        ASSERT_EQ(picture.format(), QImage::Format_RGB32);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x) {
                const QRgb p = picture.pixel(x, y);
                // The margin absorbs rounding: Red601 works out to a red of about 254.4, not 255.
                EXPECT_LE(std::abs(qRed(p) - qRed(c.expected)), 2) << x << "," << y;
                EXPECT_LE(std::abs(qGreen(p) - qGreen(c.expected)), 2) << x << "," << y;
                EXPECT_LE(std::abs(qBlue(p) - qBlue(c.expected)), 2) << x << "," << y;
            }
    }
}

INSTANTIATE_TEST_SUITE_P(Colours, YuvColourTest, ::testing::ValuesIn(kColours),
                         [](const ::testing::TestParamInfo<ColourCase>& row) {
                             // The row's name becomes the test's suffix, so names must be unique
                             // and made of letters, digits or underscores.
                             return std::string(row.param.name);
                         });

// Each pixel takes its own luma and the colour of its pair (packed) or 2 x 2 block (planar);
// rows step by the stride, not by the width.
TEST(YuvPicture, PlacesEveryPixelByItsStride) {
    const int w = 4, h = 2, stride = 12;  // padded rows
    // Four pixels fill 8 of the 12 bytes; stepping by the width would start row 1 in the 0xee
    // padding instead of at byte 12.
    std::vector<uchar> yuyv(stride * h, 0xee);
    // The second row mirrors the first, so swapped rows or pixels show up.
    const int lumas[2][4] = {{16, 60, 120, 235}, {235, 120, 60, 16}};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; x += 2) {
            uchar* p = &yuyv[y * stride + x * 2];
            p[0] = uchar(lumas[y][x]);
            p[2] = uchar(lumas[y][x + 1]);
            // Neutral chroma leaves grey, so the result depends on luma alone.
            p[1] = p[3] = 128;
        }
    const uchar* planes[3] = {yuyv.data(), nullptr, nullptr};
    const int strides[3] = {stride, 0, 0};
    const QImage picture = yuvPicture(YuvLayout::Yuyv, QSize(w, h), planes, strides, {});
    ASSERT_EQ(picture.size(), QSize(w, h));
    // Luma 16 to 235 spreads over 0 to 255: 60 gives 44 * 255 / 219 = 51.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            EXPECT_NEAR(qGray(picture.pixel(x, y)), (lumas[y][x] - 16) * 255 / 219, 2)
                << x << "," << y;
}

TEST(YuvPicture, RefusesOddSizesAndMissingPlanes) {
    const uchar bytes[64] = {};
    const uchar* one[3] = {bytes, nullptr, nullptr};
    const uchar* none[3] = {nullptr, nullptr, nullptr};
    const int strides[3] = {8, 4, 4};
    EXPECT_TRUE(yuvPicture(YuvLayout::Yuyv, QSize(3, 2), one, strides, {}).isNull());
    EXPECT_TRUE(yuvPicture(YuvLayout::I420, QSize(2, 3), one, strides, {}).isNull());
    // An even size, refused because only the first plane is given.
    EXPECT_TRUE(yuvPicture(YuvLayout::I420, QSize(2, 2), one, strides, {}).isNull());
    EXPECT_TRUE(yuvPicture(YuvLayout::Nv12, QSize(2, 2), one, strides, {}).isNull());
    EXPECT_TRUE(yuvPicture(YuvLayout::Yuyv, QSize(2, 2), none, strides, {}).isNull());
    EXPECT_TRUE(yuvPicture(YuvLayout::Yuyv, QSize(0, 0), one, strides, {}).isNull());
    // The same buffer and strides are accepted here, so they are not what caused the refusals
    // above.
    EXPECT_FALSE(yuvPicture(YuvLayout::Yuyv, QSize(2, 2), one, strides, {}).isNull());
}

}  // namespace
