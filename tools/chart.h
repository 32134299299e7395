#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include <QColor>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QStringList>

class QByteArray;
class QPainter;

// The print counts as a bar chart: one bar per month of a year (or per day of a month), the
// A6, A5 and A4 prints stacked from the bottom in that order, each in its own colour.

struct ChartBar {
    int number = 0;                    // month 1..12 or day 1..31
    std::array<uint32_t, 3> counts{};  // A6, A5, A4
};

struct ChartData {
    int year = 0;
    int month = 0;  // 0: the months of the year
    std::vector<ChartBar> bars;
    std::array<uint64_t, 3> totals{};  // of the bars, per paper
};

// The paper colours, A6 first.
const std::array<QColor, 3>& chartColours();

// Every month of `year` (or every day of `month` in it) from a statistics image, zero bars
// included. Empty when no record holds the year.
std::optional<ChartData> chartData(const QByteArray& statsImage, int year, int month);
// The latest year the image counts, 0 for none.
int latestYear(const QByteArray& statsImage);

// Where the chart puts things in a picture of `size`: the plot area (its bottom is the zero
// line), the pixels one print stands for, and the left and right edge of each bar.
struct ChartGeometry {
    QRectF plot;
    double unitPixels = 0;
    int scaleTop = 0;  // the count at the plot's top edge
    std::vector<std::pair<int, int>> barColumns;
};
ChartGeometry chartGeometry(const ChartData& data, const QSize& size);
QSize chartSize(const ChartData& data);

void drawChart(QPainter& painter, const ChartData& data, const QSize& size);

// Writes the chart as PNG, or as SVG when the path ends in ".svg". False with `error` set when
// the file cannot be written.
bool writeChart(const QString& path, const ChartData& data, QString* error);

// The chain's chart (`velmora-tool accounts report --chart`): the kiosks side by side, one
// group of bars per period (a day, month or year), one bar per kiosk in its own colour.
struct KioskChartData {
    QString title;
    QString axis;  // what the groups are: 日期, 月份, 年份
    QStringList kiosks;
    struct Group {
        QString label;
        std::vector<uint64_t> counts;  // one per kiosk
    };
    std::vector<Group> groups;
};
QColor kioskColour(int kiosk);
QSize kioskChartSize(const KioskChartData& data);
void drawKioskChart(QPainter& painter, const KioskChartData& data, const QSize& size);
bool writeKioskChart(const QString& path, const KioskChartData& data, QString* error);
