// The result picture: fitting, blending, words, and the form's compose commands.
#include <cstdlib>
#include <functional>
#include <string>

#include <QDir>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include <gtest/gtest.h>

#include "platform/errors.h"
#include "platform/fonts.h"
#include "platform/jpeg.h"
#include "platform/surface.h"
#include "prediction/compose.h"
#include "prediction/container.h"
#include "support/hostilefiles.h"
#include "tests/support/kioskfixture.h"
#include "tests/support/testutil.h"

namespace {

// --- Pictures built here -----------------------------------------------------------------

QImage patterned(int width, int height, QImage::Format format,
                 const std::function<QColor(int, int)>& colour) {
    QImage image(width, height, format);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const QColor c = colour(x, y);
            EXPECT_TRUE(c.isValid()) << "pattern colour at " << x << ", " << y;
            image.setPixelColor(x, y, c);
        }
    return image;
}

QImage uniform(int width, int height, const QColor& colour,
               QImage::Format format = QImage::Format_BGR888) {
    QImage image(width, height, format);
    image.fill(colour);
    return image;
}

bool near(const QColor& a, const QColor& b, int tolerance = 4) {
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// Empty when the pictures are equal, else where and how they first differ.
std::string firstDifference(const QImage& a, const QImage& b) {
    if (a.size() != b.size())
        return "sizes " + std::to_string(a.width()) + "x" + std::to_string(a.height()) + " and " +
               std::to_string(b.width()) + "x" + std::to_string(b.height());
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixelColor(x, y) != b.pixelColor(x, y))
                return "at " + std::to_string(x) + "," + std::to_string(y) + ": " +
                       a.pixelColor(x, y).name().toStdString() + " and " +
                       b.pixelColor(x, y).name().toStdString();
    return {};
}

int inkPixels(const QImage& image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) != QColor(Qt::white)) ++n;
    return n;
}

// --- An independent reading of the composition rules, pixel by pixel ----------------------

QImage referenceStretch(const QImage& source, int width, int height) {
    const QImage src = source.convertToFormat(QImage::Format_RGB32);
    QImage out(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            out.setPixel(x, y,
                         src.pixel(int(int64_t(x) * src.width() / width),
                                   int(int64_t(y) * src.height() / height)));
    return out;
}

int referenceBlend(int m, int b, int p) {
    const double w = double(m) / 255.0;
    const long double value = (1.0L - (long double)w) * b + (long double)w * p;
    return static_cast<int>(value);
}

void referencePlace(QImage& board, const QImage& mask, const QImage& picture, int left, int top,
                    int width, int height) {
    if (width <= 0 || height <= 0) return;
    const QImage work = referenceStretch(picture, width, height);
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width && left + c < board.width(); ++c) {
            const QColor m = mask.pixelColor(left + c, top + r);
            const QColor b = board.pixelColor(left + c, top + r);
            const QColor p = work.pixelColor(c, r);
            board.setPixelColor(left + c, top + r,
                                QColor(referenceBlend(m.red(), b.red(), p.red()),
                                       referenceBlend(m.green(), b.green(), p.green()),
                                       referenceBlend(m.blue(), b.blue(), p.blue())));
        }
}

// --- FitSize -----------------------------------------------------------------------------

TEST(FitSize, FitsIntoTheResultAreaByTruncation) {
    struct Case {
        int width, height, fittedWidth, fittedHeight;
        double s;
    };
    const Case cases[] = {
        {800, 600, 531, 399, 0.66375},  // 532 with double or rounded arithmetic
        {600, 800, 299, 399, 299.0 / 600}, {1000, 1000, 399, 399, 0.399},
        {2000, 500, 568, 142, 0.284},      {568, 399, 568, 399, 1.0},
        {100, 50, 568, 284, 5.68},  // scaled up as well
    };
    for (const Case& c : cases) {
        int w = c.width, h = c.height;
        FitSize(w, h, 568, 399);
        EXPECT_EQ(w, c.fittedWidth) << c.width << " x " << c.height;
        EXPECT_EQ(h, c.fittedHeight) << c.width << " x " << c.height;
        EXPECT_EQ(scaleFactor(w, c.width), c.s) << c.width << " x " << c.height;
    }
}

TEST(Scaling, PlacementsAndFontSizesAreTruncated) {
    const double s = scaleFactor(531, 800);
    const Rect r = scalePlacement(Placement{100, 201, 150, 199}, s);
    // 66.375, 133.41375, 99.5625, 132.08625
    EXPECT_EQ(r, (Rect{66, 133, 66 + 99, 133 + 132}));
    EXPECT_EQ(scaledFontSize(20, s), 13);
}

// --- The blend ---------------------------------------------------------------------------

TEST(Blend, ChannelValues) {
    struct Case {
        int mask, board, picture, result;
    };
    const Case cases[] = {
        {255, 17, 200, 200}, {0, 17, 200, 17},
        {128, 0, 255, 127},  {51, 5, 0, 3},      // 4 exactly, 3.99... in floating point
        {100, 10, 200, 84},  {77, 30, 220, 87},  // 84.5 and 87.37
    };
    for (const Case& c : cases)
        EXPECT_EQ(blendChannel(c.mask, c.board, c.picture), c.result)
            << c.mask << " " << c.board << " " << c.picture;
    for (int m = 0; m < 256; ++m)
        for (int v = 0; v < 256; ++v) ASSERT_EQ(blendChannel(m, v, v), v) << "mask " << m;
}

// Every (mask, board, picture) triple through BlendIntoBoard, channel by channel, against
// the floating-point rule: the integer shortcut must never differ from it.
TEST(Blend, BoardBlendMatchesTheRuleForEveryValue) {
    const QImage board0 =
        patterned(256, 256, QImage::Format_BGR888, [](int x, int) { return QColor(x, x, x); });
    const QImage picture =
        patterned(256, 256, QImage::Format_BGR888, [](int, int y) { return QColor(y, y, y); });
    for (int base = 0; base < 256; base += 3) {
        const int mr = base, mg = std::min(base + 1, 255), mb = std::min(base + 2, 255);
        const QImage mask = uniform(256, 256, QColor(mr, mg, mb));
        QImage board = board0;
        BlendIntoBoard(board, picture, Rect{0, 0, 256, 256}, mask);
        for (int y = 0; y < 256; ++y) {
            const uchar* row = board.constScanLine(y);
            for (int x = 0; x < 256; ++x) {
                // Format_BGR888 rows are blue, green, red.
                ASSERT_EQ(row[3 * x + 0], blendChannel(mb, x, y)) << mb << " " << x << " " << y;
                ASSERT_EQ(row[3 * x + 1], blendChannel(mg, x, y)) << mg << " " << x << " " << y;
                ASSERT_EQ(row[3 * x + 2], blendChannel(mr, x, y)) << mr << " " << x << " " << y;
            }
        }
    }
}

TEST(Blend, PlacementStretchesClipsAndRefuses) {
    const QImage mask = patterned(20, 10, QImage::Format_BGR888,
                                  [](int x, int y) { return QColor(x * 13, y * 25, 255 - x * 7); });
    const QImage board0 = patterned(20, 10, QImage::Format_BGR888,
                                    [](int x, int y) { return QColor(200 - x, y * 9, 40); });
    const QImage picture = patterned(3, 2, QImage::Format_RGB32,
                                     [](int x, int y) { return QColor(x * 90, 255, y * 200); });
    struct Case {
        Rect rect;
        bool refused;
    };
    const Case cases[] = {
        {{2, 1, 9, 6}, false},            // stretched 3 x 2 -> 7 x 5
        {{15, 3, 27, 10}, false},         // past the right edge: cut off; bottom edge exactly
        {{25, 0, 30, 4}, false},          // wholly right of the board
        {{12, 2, 12 + 60000, 9}, false},  // far past it: stretched only as far as it shows
        {{4, 4, 4, 9}, false},            // no width
        {{4, 6, 9, 11}, true},            // one row below the board
    };
    for (const Case& c : cases) {
        QImage board = board0;
        QImage expected = board0.convertToFormat(QImage::Format_RGB32);
        if (c.refused) {
            EXPECT_THROW(BlendIntoBoard(board, picture, c.rect, mask), KioskError);
            EXPECT_EQ(board, board0);
            continue;
        }
        BlendIntoBoard(board, picture, c.rect, mask);
        referencePlace(expected, mask, picture, c.rect.Left, c.rect.Top, c.rect.width(),
                       c.rect.height());
        EXPECT_EQ(firstDifference(board, expected), "") << c.rect.Left;
    }
    // Any picture format gives the same pixels as its 24-bit copy.
    for (QImage::Format format : {QImage::Format_RGB32, QImage::Format_Grayscale8,
                                  QImage::Format_RGB888, QImage::Format_Mono}) {
        const QImage source = picture.convertToFormat(format);
        QImage a = board0, b = board0;
        BlendIntoBoard(a, source, Rect{1, 1, 12, 8}, mask);
        BlendIntoBoard(b, source.convertToFormat(QImage::Format_BGR888), Rect{1, 1, 12, 8}, mask);
        EXPECT_EQ(a, b) << format;
    }
}

TEST(Stretch, SamePixelsAsTheSurfaceStretch) {
    const QImage source = patterned(37, 23, QImage::Format_BGR888, [](int x, int y) {
        return QColor(x * 6, y * 11, (x * y) % 256);
    });
    for (const QSize size : {QSize(12, 9), QSize(37, 23), QSize(80, 61), QSize(1, 1), QSize(40, 5)})
        EXPECT_EQ(stretchToBgr(source, size), stretchNearest(source, size)) << size.width();
}

// --- The whole picture -------------------------------------------------------------------

struct SmallBuild {
    QImage board = patterned(50, 40, QImage::Format_BGR888,
                             [](int x, int y) { return QColor(x * 5, y * 6, (x + y) * 3 % 256); });
    // Half the board's size: stretched to the fitted board like the board itself.
    QImage mask = patterned(25, 20, QImage::Format_BGR888, [](int x, int y) {
        return QColor((x * 37 + y * 11) % 256, x < 12 ? 255 : 0, (y * 50 + x) % 256);
    });
    QImage face1 = patterned(12, 9, QImage::Format_RGB32,
                             [](int x, int y) { return QColor(255 - x * 9, 30, y * 20); });
    QImage face2 = patterned(7, 13, QImage::Format_BGR888,
                             [](int x, int y) { return QColor(10, x * 30, 250 - y * 7); });
    QImage baby = patterned(10, 10, QImage::Format_RGB32,
                            [](int x, int y) { return QColor(x * 25, y * 25, 128); });

    CompositionInput input(bool twoFaces, bool twins) const {
        CompositionInput in;
        in.board = board;
        in.mask = mask;
        in.face1 = face1;
        in.face2 = face2;
        in.baby = baby;
        in.layout.Face1Place = {5, 5, 20, 15};
        in.layout.Face2Place = {20, 10, 15, 20};
        in.layout.BabyPlace = {30, 20, 18, 18};
        in.layout.TwinPlace = {40, 5, 25, 10};  // reaches past the right edge
        in.twoFaces = twoFaces;
        in.twins = twins;
        return in;
    }
};

// One builder for every box: the screen's, and print rectangles that scale the board up,
// where only the parts of the mask under the places are stretched.
TEST(BuildResultPicture, MatchesAnIndependentComputation) {
    const SmallBuild b;
    const struct {
        int boxWidth, boxHeight;
        QSize fitted;
    } boxes[] = {{30, 30, {30, 24}}, {150, 200, {150, 120}}, {333, 250, {312, 250}}};
    for (const auto& box : boxes)
        for (bool twoFaces : {false, true})
            for (bool twins : {false, true}) {
                const QImage result =
                    composeResultPicture(b.input(twoFaces, twins), box.boxWidth, box.boxHeight);
                // 50 x 40 into 30 x 30: 30 x 24, s = 0.6 (as a double, a little under 0.6, so
                // that 5 x s truncates to 2).
                const double s = scaleFactor(box.fitted.width(), 50);
                auto at = [s](int v) { return static_cast<int>(static_cast<long double>(v) * s); };
                auto place = [&](QImage& board, const QImage& mask, const QImage& picture,
                                 const Placement& p) {
                    referencePlace(board, mask, picture, at(p.Left), at(p.Top), at(p.Width),
                                   at(p.Height));
                };
                const BoardLayout layout = b.input(false, false).layout;
                if (box.boxWidth == 30) {
                    EXPECT_EQ(at(layout.Face1Place.Left), 2);
                }
                const int w = box.fitted.width(), h = box.fitted.height();
                QImage expected = referenceStretch(b.board, w, h);
                const QImage mask = referenceStretch(b.mask, w, h);
                place(expected, mask, b.face1, layout.Face1Place);
                if (twoFaces) place(expected, mask, b.face2, layout.Face2Place);
                place(expected, mask, b.baby, layout.BabyPlace);
                if (twins) place(expected, mask, b.baby, layout.TwinPlace);
                EXPECT_EQ(result.format(), QImage::Format_BGR888);
                EXPECT_EQ(firstDifference(result, expected), "")
                    << box.boxWidth << " " << twoFaces << " " << twins;
            }
}

// At print size every place is exactly its scaled placement: solid pictures through a white
// mask fill the rectangle trunc(Left x s), trunc(Top x s), trunc(Width x s), trunc(Height x s)
// and nothing around it.
TEST(BuildResultPicture, PlacesLandWhereTheScaledLayoutSaysAtAnySize) {
    const QColor boardColour(230, 200, 40), faceColour(255, 0, 0), babyColour(0, 0, 250);
    CompositionInput in;
    in.board = uniform(1600, 1200, boardColour);
    in.mask = uniform(400, 300, Qt::white);
    in.face1 = uniform(90, 120, faceColour, QImage::Format_RGB32);
    in.baby = uniform(60, 60, babyColour);
    in.layout.Face1Place = {101, 203, 447, 601};
    in.layout.BabyPlace = {863, 251, 577, 579};
    in.twins = true;
    in.layout.TwinPlace = {1207, 907, 293, 211};
    for (const QSize box : {QSize(568, 399), QSize(1339, 1004), QSize(6600, 4950)}) {
        const QImage result = composeResultPicture(in, box.width(), box.height());
        int w = 1600, h = 1200;
        FitSize(w, h, box.width(), box.height());
        ASSERT_EQ(result.size(), QSize(w, h));
        const double s = scaleFactor(w, 1600);
        const struct {
            Placement place;
            QColor colour;
        } items[] = {{in.layout.Face1Place, faceColour},
                     {in.layout.BabyPlace, babyColour},
                     {in.layout.TwinPlace, babyColour}};
        for (const auto& item : items) {
            const QRect r = scalePlacement(item.place, s).toQRect();
            const std::string where = std::to_string(box.width()) + " at " + std::to_string(r.x()) +
                                      "," + std::to_string(r.y());
            // Every row's ends and middle, and the rows and columns just outside.
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x : {r.left(), r.center().x(), r.right()})
                    ASSERT_EQ(result.pixelColor(x, y), item.colour) << where << " row " << y;
            for (int x = r.left(); x <= r.right(); ++x) {
                ASSERT_EQ(result.pixelColor(x, r.top()), item.colour) << where;
                ASSERT_EQ(result.pixelColor(x, r.bottom()), item.colour) << where;
                ASSERT_EQ(result.pixelColor(x, r.top() - 1), boardColour) << where;
                ASSERT_EQ(result.pixelColor(x, r.bottom() + 1), boardColour) << where;
            }
            for (int y = r.top(); y <= r.bottom(); ++y) {
                ASSERT_EQ(result.pixelColor(r.left() - 1, y), boardColour) << where;
                ASSERT_EQ(result.pixelColor(r.right() + 1, y), boardColour) << where;
            }
        }
    }
}

TEST(BuildResultPicture, BoxWithinPixels) {
    const struct {
        QSize rectangle;
        int64_t maxPixels;
        QSize box;
    } rows[] = {
        {{1339, 1004}, 40'000'000, {1339, 1004}},   // A6 at 300 dpi: as it is
        {{6543, 4488}, 40'000'000, {6543, 4488}},   // A4 at 600 dpi
        {{13086, 8976}, 40'000'000, {7636, 5238}},  // A4 at 1200 dpi: 39.998 M pixels
        {{1000, 10}, 100, {100, 1}},                // the ratio kept, cut toward zero
        {{0, 10}, 100, {0, 10}},                    // nothing to build stays nothing
    };
    for (const auto& r : rows) {
        const QSize box = boxWithinPixels(r.rectangle, r.maxPixels);
        EXPECT_EQ(box, r.box) << r.rectangle.width();
        EXPECT_LE(int64_t(box.width()) * box.height(), std::max<int64_t>(r.maxPixels, 0));
    }
}

TEST(BuildResultPicture, PlacementBelowTheBoardIsRefused) {
    const SmallBuild b;
    CompositionInput in = b.input(false, false);
    in.layout.BabyPlace = {30, 30, 10, 20};  // rows 18 to 29 of a 24-row board
    EXPECT_THROW(composeResultPicture(in, 30, 30), KioskError);
    in.layout.BabyPlace = {30, 30, 10, 10};  // ends on the last row
    EXPECT_NO_THROW(composeResultPicture(in, 30, 30));
    // Face 2 is only checked when it is drawn.
    in.layout.Face2Place = {0, 39, 5, 5};
    EXPECT_NO_THROW(composeResultPicture(in, 30, 30));
    in.twoFaces = true;
    EXPECT_THROW(composeResultPicture(in, 30, 30), KioskError);
}

// --- Words -------------------------------------------------------------------------------

struct WordsCase {
    const char* word1;
    const char* word2;
    bool twoFaces;
};

// The words drawn by hand: the Song face at the pixel size of (size x s) points at 96 dpi,
// each text's cell top at the scaled position, Word2's tail one text height + 2 lower.
QImage referenceWords(QImage picture, const CompositionInput& in, int pixels1, QPoint at1,
                      int pixels2, QPoint at2) {
    QPainter p(&picture);
    p.setPen(Qt::black);
    auto draw = [&](int pixels, QPoint at, const QString& text) {
        const QFont font = songFont(pixels);
        p.setFont(font);
        if (!text.isEmpty()) p.drawText(at + QPoint(0, QFontMetrics(font).ascent()), text);
        return QFontMetrics(font).height();
    };
    draw(pixels1, at1, in.word1);
    if (!in.twoFaces) {
        const qsizetype tab = in.word2.indexOf(QLatin1Char('\t'));
        if (tab < 0) {
            draw(pixels2, at2, in.word2);
        } else {
            const int h = draw(pixels2, at2, in.word2.left(tab));
            draw(pixels2, at2 + QPoint(0, h + 2), in.word2.mid(tab + 1));
        }
    }
    return picture;
}

TEST(Words, DrawnInTheSongFaceAtTheScaledPlaces) {
    CompositionInput in;
    in.board = uniform(800, 600, Qt::white);  // fits as 531 x 399, s = 0.66375
    in.mask = uniform(8, 6, Qt::black);
    in.layout.Word1Pos = {100, 50};   // (66, 33)
    in.layout.Word1Size = 20;         // 13 points: 17 pixels
    in.layout.Word2Pos = {120, 300};  // (79, 199)
    in.layout.Word2Size = 30;         // 19 points: 25 pixels
    const WordsCase cases[] = {
        {"宝宝健康", "聪明伶俐", false},
        {"宝宝健康", "聪明伶俐", true},           // two faces: no second line
        {"宝宝健康", "聪明\t可爱\t活泼", false},  // second TAB stays in the second line
        {"", "", false},
    };
    const QImage blank = uniform(531, 399, Qt::white);
    for (const WordsCase& c : cases) {
        in.word1 = QString::fromUtf8(c.word1);
        in.word2 = QString::fromUtf8(c.word2);
        in.twoFaces = c.twoFaces;
        const QImage result = composeResultPicture(in, 568, 399);
        const QImage expected = referenceWords(blank, in, 17, QPoint(66, 33), 25, QPoint(79, 199));
        EXPECT_EQ(firstDifference(result, expected), "") << c.word2;
        EXPECT_EQ(inkPixels(result) == 0, in.word1.isEmpty() && in.word2.isEmpty()) << c.word2;
    }
    // The TAB really moves the tail down: the two-line picture has ink below the one-line one.
    in.word1.clear();
    in.twoFaces = false;
    in.word2 = QStringLiteral("聪明\t可爱");
    const QImage split = composeResultPicture(in, 568, 399);
    const int lineBottom = 199 + 25;
    EXPECT_GT(inkPixels(split.copy(0, lineBottom + 2, 531, 399 - lineBottom - 2)), 0);
    in.word2 = QStringLiteral("聪明");
    const QImage single = composeResultPicture(in, 568, 399);
    EXPECT_EQ(inkPixels(single.copy(0, lineBottom + 2, 531, 399 - lineBottom - 2)), 0);
}

// The columns holding ink, first to last (0 when there is none).
int inkWidth(const QImage& image) {
    int left = image.width(), right = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    return right < left ? 0 : right - left + 1;
}

// A picture composed again at print size with the screen's box given keeps the words'
// proportions: a line is as wide against the picture as on the screen. Sized afresh at the
// print's scale, the point size is cut at another place (59 points at s = 0.33 give 19, at
// 0.84 give 49) and the words come out a few percent wider.
TEST(Words, OnPaperTheyKeepTheScreensProportions) {
    CompositionInput in;
    in.board = uniform(1600, 1200, Qt::white);
    in.mask = uniform(16, 12, Qt::black);
    in.layout.Word1Pos = {100, 100};
    in.layout.Word1Size = 59;
    in.layout.Word2Pos = {100, 600};
    in.layout.Word2Size = 44;
    in.word1 = QStringLiteral("宝宝聪明又可爱，全家笑开怀！");
    in.word2 = QStringLiteral("健康快乐每一天");
    const QSize screen(568, 399);
    const QImage onScreen = composeResultPicture(in, screen.width(), screen.height());
    ASSERT_EQ(onScreen.width(), 531);
    for (const QSize paper : {QSize(1336, 1004), QSize(2480, 1864), QSize(4960, 3728)}) {
        SCOPED_TRACE(paper.width());
        in.wordsAsIn = screen;
        const QImage onPaper = composeResultPicture(in, paper.width(), paper.height());
        const double grow = double(onPaper.width()) / onScreen.width();
        for (const QRect line : {QRect(0, 0, 1600, 500), QRect(0, 500, 1600, 700)}) {
            const auto part = [&line](const QImage& picture, double k) {
                return picture.copy(QRect(int(line.left() * k), int(line.top() * k),
                                          int(line.width() * k), int(line.height() * k)));
            };
            const int screenWidth = inkWidth(part(onScreen, 531.0 / 1600));
            const int paperWidth = inkWidth(part(onPaper, onPaper.width() / 1600.0));
            ASSERT_GT(screenWidth, 100);
            // Within the screen pixel or two that the ink of small glyphs rounds to at each end
            // (sized afresh, the first line is 11 screen pixels wider).
            EXPECT_NEAR(paperWidth / grow, screenWidth, 2.5) << line.top();
        }
        // The screen itself is drawn as before: the screen's box gives the same picture.
        in.wordsAsIn = screen;
        EXPECT_EQ(composeResultPicture(in, screen.width(), screen.height()), onScreen);
        in.wordsAsIn = QSize();
    }
}

// --- The form's commands -----------------------------------------------------------------

const QColor kBoardColours[] = {QColor(230, 200, 40), QColor(40, 200, 230), QColor(200, 60, 160)};
const QColor kBabyColour(250, 160, 120);
const QColor kFace1Colour(255, 0, 0), kFace2Colour(0, 160, 0);

// A 400 x 300 board (fits as 531 x 399, s = 1.3275), white mask, places apart.
BoardLayout testLayout() {
    BoardLayout layout;
    layout.Face1Place = {20, 20, 80, 100};
    layout.Face2Place = {120, 20, 80, 100};
    layout.BabyPlace = {220, 20, 70, 70};
    layout.TwinPlace = {300, 20, 70, 70};
    layout.Word1Pos = {20, 200};
    layout.Word1Size = 20;
    layout.Word2Pos = {20, 250};
    layout.Word2Size = 20;
    return layout;
}

QByteArray boardContainer(const QColor& colour, const BoardLayout& layout = testLayout()) {
    return packBoardContainer(layout, encodeJpeg(uniform(400, 300, colour), 95),
                              encodeJpeg(uniform(400, 300, Qt::white), 95));
}

QByteArray babyContainer() {
    return packBabyContainer(encodeJpeg(uniform(60, 60, kBabyColour), 95));
}

// A shown kiosk with board and baby libraries, a face cut, on the face screen.
struct ComposeKiosk : TestKiosk {
    explicit ComposeKiosk(int boards = 1, const char* boardFolder = "board1") {
        for (int i = 0; i < boards; ++i)
            writeFile(path(QStringLiteral("%1/b%2.dat").arg(QLatin1String(boardFolder)).arg(i)),
                      boardContainer(kBoardColours[i]));
        writeFile(path(QStringLiteral("data1/a.dat")), babyContainer());
        writeFile(path(QStringLiteral("word.dat")), QByteArray("w1\r\n"));
        writeFile(path(QStringLiteral("word1.dat")), QByteArray("w2\r\n"));
        create();
        show();
        form->TestTwoed = false;
        form->Sexed1 = true;
        form->TestSex = true;
        form->Babyed = true;
        form->Face1Bitmap = uniform(90, 120, kFace1Colour, QImage::Format_RGB32);
        form->Face2Bitmap = uniform(90, 120, kFace2Colour, QImage::Format_RGB32);
        form->FaceCount = 1;
        form->ScreenState = ScreenFace;
        form->Surface.fill(form->Face1Rect.toQRect(), kFace1Colour);  // the thumbnails
        form->Surface.fill(form->Face2Rect.toQRect(), kFace2Colour);
    }

    // A pixel of the result at a board position, read from the screen (531 x 399 at x 211).
    QColor shown(int boardX, int boardY) const {
        const int x = Trunc(boardX * static_cast<long double>(scaleFactor(531, 400)));
        const int y = Trunc(boardY * static_cast<long double>(scaleFactor(531, 400)));
        const QImage stretched = stretchNearest(form->ResultBitmap, QSize(532, 399));
        EXPECT_EQ(QColor(stretched.pixel(x, y)), at(211 + x, 107 + y));
        return at(211 + x, 107 + y);
    }
};

TEST(ShowResult, CentresTheResultAndStretchesOddDifferences) {
    TestKiosk kiosk;
    kiosk.create();
    kiosk.show();
    TFrmMain& form = *kiosk.form;
    form.ResultBitmap = patterned(531, 399, QImage::Format_BGR888, [](int x, int y) {
        return QColor(x % 256, y % 256, x / 256 * 100);
    });
    form.Surface.fill(form.ResultRect.toQRect(), Qt::magenta);
    form.ShowResult();
    const QImage stretched = stretchNearest(form.ResultBitmap, QSize(532, 399));
    for (int y : {107, 300, 505})
        for (int x = 193; x < 761; ++x) {
            const QColor want = x >= 211 && x < 743 ? QColor(stretched.pixel(x - 211, y - 107))
                                                    : backgroundColour();
            ASSERT_EQ(kiosk.at(x, y), want) << x << " " << y;
        }
    // The buttons are drawn again.
    EXPECT_EQ(kiosk.at(15, 70), buttonColour(1, 1));
}

TEST(ComposeResult, BuildsShowsAndEntersTheResultScreen) {
    ComposeKiosk kiosk;
    kiosk.errorBoxes.clear();
    TFrmMain& form = *kiosk.form;
    form.ComposeResult();
    EXPECT_TRUE(kiosk.errorBoxes.isEmpty());
    EXPECT_EQ(form.ScreenState, ScreenResult);
    EXPECT_EQ(form.ResultBitmap.size(), QSize(531, 399));
    EXPECT_EQ(form.BabyId1, 1);
    EXPECT_EQ(form.Word1, QStringLiteral("w1"));
    EXPECT_EQ(form.Word2, QStringLiteral("w2"));
    EXPECT_EQ(kiosk.at(200, 150), backgroundColour());  // thumbnails erased
    EXPECT_EQ(kiosk.at(200, 300), backgroundColour());
    EXPECT_TRUE(near(kiosk.shown(5, 5), kBoardColours[0]));
    EXPECT_TRUE(near(kiosk.shown(50, 60), kFace1Colour));
    EXPECT_TRUE(near(kiosk.shown(250, 50), kBabyColour));
    EXPECT_TRUE(near(kiosk.shown(150, 60), kBoardColours[0]));  // no second face
    // Both lines of words: ink at Word1Pos and Word2Pos.
    const QImage built = form.ResultBitmap;
    for (const QPoint at : {QPoint(26, 265), QPoint(26, 331)}) {
        int dark = 0;
        for (int y = at.y(); y < at.y() + 20; ++y)
            for (int x = at.x(); x < at.x() + 40; ++x) dark += qGray(built.pixel(x, y)) < 100;
        EXPECT_GT(dark, 5) << at.y();
    }
}

TEST(ComposeResult, FlagsChooseFacesBabiesAndWords) {
    struct Case {
        bool testTwoed, selInamoratoed, testtwins;
        const char* folder;
        bool face2, twin, word2;
    };
    const Case cases[] = {
        {false, false, false, "board1", false, false, true},
        {false, true, false, "board2", true, false, false},  // partner photo
        {false, false, true, "board1", false, true, true},   // twins in a one-person run
        {true, false, false, "board2", true, false, false},
        {true, false, true, "board3", true, true, false},
    };
    for (const Case& c : cases) {
        ComposeKiosk kiosk(1, c.folder);
        TFrmMain& form = *kiosk.form;
        form.TestTwoed = c.testTwoed;
        form.SelInamoratoed = c.selInamoratoed;
        form.Testtwins = c.testtwins;
        form.FaceCount = c.testTwoed ? 2 : 1;
        form.ComposeResult();
        ASSERT_EQ(form.ScreenState, ScreenResult) << c.folder;
        EXPECT_TRUE(near(kiosk.shown(160, 60), c.face2 ? kFace2Colour : kBoardColours[0]))
            << c.folder;
        EXPECT_TRUE(near(kiosk.shown(330, 50), c.twin ? kBabyColour : kBoardColours[0]))
            << c.folder;
        int dark = 0;
        for (int y = 331; y < 351; ++y)
            for (int x = 26; x < 66; ++x) dark += qGray(form.ResultBitmap.pixel(x, y)) < 100;
        EXPECT_EQ(dark > 5, c.word2) << c.folder;
    }
}

TEST(NextBoard, StepsThroughTheLibraryKeepingBabyAndWords) {
    ComposeKiosk kiosk(3);
    TFrmMain& form = *kiosk.form;
    form.ComposeResult();
    ASSERT_EQ(form.ScreenState, ScreenResult);
    const QImage baby = form.BabyBitmap;
    const QString word1 = form.Word1, word2 = form.Word2;
    // Words can be told apart only if they differ from what a new pick would give.
    form.Word1 = QStringLiteral("kept1");
    form.Word2 = QStringLiteral("kept2");
    EXPECT_TRUE(near(kiosk.shown(5, 5), kBoardColours[0]));
    const int expected[] = {1, 2, 0, 1};
    for (int step = 0; step < 4; ++step) {
        form.NextBoard();
        EXPECT_EQ(form.BoardId1, expected[step]);
        EXPECT_TRUE(near(kiosk.shown(5, 5), kBoardColours[expected[step]])) << step;
        EXPECT_TRUE(near(kiosk.shown(250, 50), kBabyColour)) << step;
        EXPECT_EQ(form.BabyId1, 1);
        EXPECT_EQ(form.Word1, QStringLiteral("kept1"));
        EXPECT_EQ(form.Word2, QStringLiteral("kept2"));
        EXPECT_EQ(form.ScreenState, ScreenResult);
    }
    // The 16-bit index wraps.
    form.BoardId1 = 65535;
    form.NextBoard();
    EXPECT_EQ(form.BoardId1, 0);
    EXPECT_TRUE(near(kiosk.shown(5, 5), kBoardColours[0]));
}

TEST(NextBoard, OneBoardDoesNothing) {
    ComposeKiosk kiosk(1);
    kiosk.errorBoxes.clear();
    TFrmMain& form = *kiosk.form;
    form.ComposeResult();
    const QImage result = form.ResultBitmap;
    const QImage screen = form.Surface.image();
    form.NextBoard();
    EXPECT_EQ(form.BoardId1, 0);
    EXPECT_EQ(form.ResultBitmap, result);
    EXPECT_EQ(form.Surface.image(), screen);
    EXPECT_TRUE(kiosk.errorBoxes.isEmpty());
}

// What a failed compose leaves: the result, the screen and the screen state as they were.
struct Snapshot {
    QImage result, screen;
    uint8_t state;
    explicit Snapshot(const TFrmMain& form)
        : result(form.ResultBitmap), screen(form.Surface.image()), state(form.ScreenState) {}
    void expectSame(const TFrmMain& form, const char* what) const {
        EXPECT_EQ(form.ResultBitmap, result) << what;
        EXPECT_EQ(form.Surface.image(), screen) << what;
        EXPECT_EQ(form.ScreenState, state) << what;
    }
};

TEST(ComposeResult, MissingBoardShowsTheTemplateMessageAndChangesNothing) {
    ComposeKiosk kiosk(0);
    kiosk.errorBoxes.clear();
    TFrmMain& form = *kiosk.form;
    form.Word1 = QStringLiteral("old");
    const Snapshot before(form);
    form.ComposeResult();
    EXPECT_EQ(kiosk.errorBoxes, QStringList{QStringLiteral("模板文件出错！")});
    before.expectSame(form, "compose");
    EXPECT_EQ(form.BabyId1, 0);
    EXPECT_EQ(form.Word1, QStringLiteral("old"));
    EXPECT_EQ(kiosk.at(200, 150), kFace1Colour);  // the thumbnails stay
}

TEST(ComposeResult, MissingBabyShowsTheProgramMessageAfterReadingTheBoard) {
    ComposeKiosk kiosk(1);
    kiosk.errorBoxes.clear();
    TFrmMain& form = *kiosk.form;
    ASSERT_TRUE(QFile::remove(kiosk.path(QStringLiteral("data1/a.dat"))));  // listed, then gone
    form.Word1 = QStringLiteral("old");
    const Snapshot before(form);
    form.ComposeResult();
    EXPECT_EQ(kiosk.errorBoxes, QStringList{QStringLiteral("程序出错！")});
    before.expectSame(form, "compose");
    EXPECT_EQ(form.BabyId1, 1);
    EXPECT_EQ(form.BoardBitmap.size(), QSize(400, 300));
    EXPECT_EQ(form.Layout.BabyPlace.Left, 220);
    EXPECT_EQ(form.Word1, QStringLiteral("old"));
}

TEST(ComposeResult, PlacementBelowTheBoardEndsWithAnErrorBeforeAnythingIsShown) {
    ComposeKiosk kiosk(0);
    BoardLayout layout = testLayout();
    layout.BabyPlace = {220, 250, 70, 70};  // reaches row 320 of 300
    writeFile(kiosk.path(QStringLiteral("board1/low.dat")),
              boardContainer(kBoardColours[0], layout));
    kiosk.form->Board1List << kiosk.path(QStringLiteral("board1/low.dat"));
    TFrmMain& form = *kiosk.form;
    const Snapshot before(form);
    EXPECT_THROW(form.ComposeResult(), KioskError);
    before.expectSame(form, "compose");
}

// The three pictures are decoded side by side, yet a compose stores what the board-then-baby
// order stores: a picture that does not decode, or a baby file over the size cap, throws its
// own message, nothing decoded after the failure is stored, and the first failure in that
// order is the one reported.
TEST(ComposeResult, UndecodablePicturesStoreWhatTheBoardThenBabyOrderStores) {
    const QByteArray notJpeg = QByteArray(60, 'B'), alsoNotJpeg = QByteArray(60, 'C');
    const QByteArray goodBoard = encodeJpeg(uniform(400, 300, kBoardColours[0]), 95);
    const QByteArray goodMask = encodeJpeg(uniform(400, 300, Qt::white), 95);
    const struct {
        const char* what;
        QByteArray board, mask, baby;
        const char* message;  // the decoder's, naming the first bytes it saw, or the read's
        bool boardStored;
        bool babyOverCap = false;  // data1/a.dat one byte over kMaxContainerBytes
    } cases[] = {
        {"board", notJpeg, goodMask, {}, "0x42 0x42", false},
        {"mask", goodBoard, notJpeg, {}, "0x42 0x42", false},
        {"baby", goodBoard, goodMask, alsoNotJpeg, "0x43 0x43", true},
        {"board and baby", notJpeg, goodMask, alsoNotJpeg, "0x42 0x42", false},
        {"baby file", goodBoard, goodMask, {}, "a.dat: the file is 33554433 bytes", true, true},
        {"board and baby file", notJpeg, goodMask, {}, "0x42 0x42", false, true},
    };
    for (const auto& c : cases) {
        ComposeKiosk kiosk(0);
        TFrmMain& form = *kiosk.form;
        writeFile(kiosk.path(QStringLiteral("board1/x.dat")),
                  packBoardContainer(testLayout(), c.board, c.mask));
        form.Board1List << kiosk.path(QStringLiteral("board1/x.dat"));
        if (!c.baby.isEmpty())
            writeFile(kiosk.path(QStringLiteral("data1/a.dat")), packBabyContainer(c.baby));
        if (c.babyOverCap) {
            ASSERT_TRUE(
                makeSparseFile(kiosk.path(QStringLiteral("data1/a.dat")), kMaxContainerBytes + 1));
        }
        const QImage board = uniform(8, 6, Qt::black), baby = uniform(5, 5, Qt::black);
        form.BoardBitmap = form.BoardMaskBitmap = board;
        form.BabyBitmap = baby;
        const Snapshot before(form);
        try {
            form.ComposeResult();
            ADD_FAILURE() << c.what << ": no error";
        } catch (const KioskError& e) {
            EXPECT_TRUE(e.text().contains(QLatin1String(c.message))) << c.what << ": " << e.what();
        }
        before.expectSame(form, c.what);
        EXPECT_EQ(form.BoardBitmap.size(), c.boardStored ? QSize(400, 300) : QSize(8, 6)) << c.what;
        EXPECT_EQ(form.Layout.BabyPlace.Left, c.boardStored ? 220 : 0) << c.what;
        EXPECT_EQ(form.BabyId1, c.boardStored ? 1 : 0) << c.what;
        EXPECT_EQ(form.BabyBitmap, baby) << c.what;
    }
}

TEST(RecomposeResult, MissingBoardLeavesTheResultAsItWas) {
    ComposeKiosk kiosk(2);
    kiosk.errorBoxes.clear();
    TFrmMain& form = *kiosk.form;
    form.ComposeResult();
    ASSERT_TRUE(QFile::remove(kiosk.path(QStringLiteral("board1/b1.dat"))));
    const Snapshot before(form);
    form.NextBoard();
    EXPECT_EQ(kiosk.errorBoxes, QStringList{QStringLiteral("模板文件出错！")});
    before.expectSame(form, "next board");
    EXPECT_EQ(form.BoardId1, 1);
}

}  // namespace
