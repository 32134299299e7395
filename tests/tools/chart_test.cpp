// velmora-tool stats --chart: the bars read back from the picture it writes.
#include <QDate>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "printing/stats.h"
#include "tests/support/testutil.h"
#include "tests/tools/toolrun.h"
#include "tools/chart.h"

namespace {

// One entry stands for count prints of one paper (1 to 3) on one day.
struct Prints {
    QDate date;
    int paper;
    int count;
};

// Counts print by print through stats::countPrint, so the tests chart an image filled by the same
// code that counts prints, not bytes laid out by hand.
QByteArray countedImage(const std::vector<Prints>& prints) {
    QByteArray image = stats::newImage();
    for (const Prints& p : prints)
        for (int i = 0; i < p.count; ++i) stats::countPrint(image, p.paper, p.date);
    return image;
}

// Pixels of each paper colour in the middle column of every bar.
std::vector<std::array<int, 3>> barPixels(const QImage& picture, const ChartGeometry& g,
                                          int tolerance) {
    std::vector<std::array<int, 3>> bars;
    for (const auto& [left, right] : g.barColumns) {
        std::array<int, 3> pixels{};
        // The middle column stays clear of the bar's side edges, where a renderer may blend
        // colours.
        const int x = (left + right) / 2;
        for (int y = int(g.plot.top()); y <= int(g.plot.bottom()); ++y) {
            const QColor c = picture.pixelColor(x, y);
            for (size_t k = 0; k < 3; ++k) {
                // Index k is paper k + 1, in the order of chartColours(). A pixel counts when each
                // of its three channels lies within the tolerance; 0 asks for the exact colour.
                const QColor& want = chartColours()[k];
                if (std::abs(c.red() - want.red()) <= tolerance &&
                    std::abs(c.green() - want.green()) <= tolerance &&
                    std::abs(c.blue() - want.blue()) <= tolerance)
                    ++pixels[k];
            }
        }
        bars.push_back(pixels);
    }
    return bars;
}

// Days with two papers give stacked bars, and the one entry of 2025 shows whether years are kept
// apart. Over both years the papers add up to 4 + 10 + 3 = 17, 5 + 7 + 2 = 14 and 1 + 20 = 21, the
// totals the CSV test expects.
const std::vector<Prints> kPrints = {
    {QDate(2025, 6, 1), 1, 4},   {QDate(2026, 1, 5), 1, 10}, {QDate(2026, 1, 20), 2, 5},
    {QDate(2026, 1, 20), 3, 1},  {QDate(2026, 3, 12), 1, 3}, {QDate(2026, 3, 12), 2, 7},
    {QDate(2026, 3, 31), 3, 20}, {QDate(2026, 12, 1), 2, 2},
};

}  // namespace

TEST(StatsChart, BarsOfTheMonthsHaveTheHeightsOfTheCounts) {
    QTemporaryDir dir;
    const QString outDat = dir.filePath(QStringLiteral("out.dat"));
    const QByteArray image = countedImage(kPrints);
    ASSERT_TRUE(writeFile(outDat, image));
    struct Case {
        const char* file;
        QStringList extra;
        int month;
        std::vector<std::pair<int, std::array<int, 3>>> bars;  // bar number, counts
    };
    const Case cases[] = {
        // The latest year by default; January 10 + 5 + 1, March 3 + 7 + 20, December 0 + 2.
        {"months.png", {}, 0, {{1, {10, 5, 1}}, {2, {0, 0, 0}}, {3, {3, 7, 20}}, {12, {0, 2, 0}}}},
        {"year.png", {QStringLiteral("--year"), QStringLiteral("2025")}, 0, {{6, {4, 0, 0}}}},
        {"days.png",
         {QStringLiteral("--month"), QStringLiteral("3")},
         3,
         {{12, {3, 7, 0}}, {31, {0, 0, 20}}, {1, {0, 0, 0}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const QString out = dir.filePath(QLatin1String(c.file));
        const ToolRun run = runTool(
            QStringList{QStringLiteral("stats"), QStringLiteral("--chart"), out, outDat} + c.extra);
        ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
        // The expected data must be for the year the tool chose: 2025 only where the case asks for
        // it, else the latest one counted.
        const int year = c.extra.contains(QStringLiteral("2025")) ? 2025 : 2026;
        const std::optional<ChartData> data = chartData(image, year, c.month);
        ASSERT_TRUE(data);
        const QImage picture(out);
        // The geometry below is computed, not read from the picture, so it fits only a picture of
        // exactly this size.
        ASSERT_EQ(picture.size(), chartSize(*data));
        const ChartGeometry g = chartGeometry(*data, picture.size());
        ASSERT_EQ(g.barColumns.size(), c.month == 0 ? 12u : 31u);
        const std::vector<std::array<int, 3>> read = barPixels(picture, g, 0);
        // The scale runs a little above the tallest bar.
        uint64_t tallest = 0;
        // Each case has to list its chart's tallest bar, or these bounds mean nothing. March has 3
        // + 7 + 20 = 30 prints, so the top of the scale must lie from 30 to 61.
        for (const auto& [number, counts] : c.bars)
            tallest = std::max<uint64_t>(tallest, uint64_t(counts[0]) + counts[1] + counts[2]);
        EXPECT_GE(uint64_t(g.scaleTop), tallest);
        EXPECT_LT(uint64_t(g.scaleTop), 2 * tallest + 2);
        // Bars are numbered from 1 like months and days, the vector from 0. One pixel of slack
        // allows for bar edges rounded to whole pixels.
        for (const auto& [number, counts] : c.bars)
            for (size_t k = 0; k < 3; ++k)
                EXPECT_NEAR(read[size_t(number - 1)][k], counts[k] * g.unitPixels, 1.0)
                    << "bar " << number << " paper " << k;
    }
}

// Renders the SVG at the size chartSize gives, so that the geometry used for the PNG also finds
// the bars here.
TEST(StatsChart, SvgDrawsTheSameBars) {
    QTemporaryDir dir;
    const QString outDat = dir.filePath(QStringLiteral("out.dat"));
    const QByteArray image = countedImage(kPrints);
    ASSERT_TRUE(writeFile(outDat, image));
    const QString out = dir.filePath(QStringLiteral("chart.svg"));
    const ToolRun run = runTool({QStringLiteral("stats"), QStringLiteral("--chart"), out, outDat});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    QSvgRenderer svg(out);
    ASSERT_TRUE(svg.isValid());
    const ChartData data = *chartData(image, 2026, 0);
    QImage picture(chartSize(data), QImage::Format_RGB32);
    QPainter painter(&picture);
    svg.render(&painter);
    painter.end();
    const ChartGeometry g = chartGeometry(data, picture.size());
    // Rendering a vector picture can shift colours and soften edges, hence a tolerance of 8 a
    // channel here and two pixels of height below.
    const std::vector<std::array<int, 3>> read = barPixels(picture, g, 8);
    // Index [2][2] is March, paper 3, with 20 prints; [0][0] is January, paper 1, with 10.
    // February has none, so no pixel of its column may come near a paper colour.
    EXPECT_NEAR(read[2][2], 20 * g.unitPixels, 2.0);
    EXPECT_NEAR(read[0][0], 10 * g.unitPixels, 2.0);
    EXPECT_EQ(read[1][0] + read[1][1] + read[1][2], 0);
}

// A refused chart must leave no picture behind, and the same statistics file must still give its
// table afterwards.
TEST(StatsChart, RefusesAYearWithoutPrintsAndKeepsTheTable) {
    QTemporaryDir dir;
    const QString outDat = dir.filePath(QStringLiteral("out.dat"));
    ASSERT_TRUE(writeFile(outDat, countedImage(kPrints)));
    const QString out = dir.filePath(QStringLiteral("none.png"));
    const ToolRun none = runTool({QStringLiteral("stats"), QStringLiteral("--chart"), out, outDat,
                                  QStringLiteral("--year"), QStringLiteral("2019")});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_TRUE(
        none.errors.contains(QStringLiteral("no prints in 2019 (years counted: 2025, 2026)")))
        << none.errors.toStdString();
    EXPECT_FALSE(QFile::exists(out));
    const ToolRun csv = runTool({QStringLiteral("stats"), QStringLiteral("--csv"), outDat});
    ASSERT_EQ(csv.exitCode, 0);
    // The last row sums each paper over both years, so the 4 prints of 2025 are in the 17.
    EXPECT_EQ(csv.lines.last(), QStringLiteral("total,,,17,14,21"));
}
