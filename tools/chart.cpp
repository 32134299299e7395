/*
 * Turns print counts into bar charts and writes them as PNG or SVG. For one kiosk, chartData reads
 * a year or month from a statistics image, chartGeometry lays out scale and columns, and drawChart
 * paints stacked bars by paper size. For several kiosks the caller supplies the counts, and
 * drawKioskChart lays out and paints bars side by side. Both writers fix the size first and pass
 * it to the drawing function, which goes through the same QPainter code for either file format.
 */
#include "tools/chart.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include <QByteArray>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>

#include "platform/fonts.h"
#include "printing/report.h"
#include "printing/stats.h"

namespace {

// Margins around the plot in pixels. The top one holds the title and one legend row, the left one
// the turned axis title and the scale numbers, the bottom one the bar labels and the axis name.
constexpr int kLeft = 80, kRight = 30, kTop = 84, kBottom = 64;
const char* const kPaperNames[3] = {"A6", "A5", "A4"};

// A scale step of 1, 2 or 5 times a power of ten giving four to eight lines.
int scaleStep(uint64_t largest) {
    // Handles small counts apart, which also keeps zero away from the logarithm. Above 8 the rough
    // step is more than 1, so the power of ten is at least 1 and the step stays whole.
    if (largest <= 8) return 1;
    const double rough = double(largest) / 8;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    // Takes the first round step not below an eighth of the largest value. For 130 the rough step
    // is 16.25 and the power 10: 10 is too small, 20 fits.
    for (double f : {1.0, 2.0, 5.0, 10.0})
        if (f * power >= rough) return int(f * power);
    return int(10 * power);
}

uint64_t barTotal(const ChartBar& bar) {
    // Widening the first count makes the whole sum run in 64 bits.
    return uint64_t(bar.counts[0]) + bar.counts[1] + bar.counts[2];
}

// The Song face by its own name, so an SVG names a family its readers can find.
QFont chartFont(int pixels, bool bold = false) {
    QFont font(songSubstituteFamily());
    // Sized in pixels rather than points, so text keeps its proportion to the fixed pixel layout
    // whatever the resolution of the paint device.
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

}  // namespace

const std::array<QColor, 3>& chartColours() {
    // In the order of kPaperNames and of the counts in a bar, so one index serves all three.
    static const std::array<QColor, 3> colours{QColor(59, 125, 216), QColor(242, 158, 56),
                                               QColor(76, 175, 80)};
    return colours;
}

int latestYear(const QByteArray& image) {
    // Stays 0 when the image has no year rows.
    int latest = 0;
    for (const report::Row& row : report::yearRows(image)) latest = std::max(latest, row.number);
    return latest;
}

// Month 0 means the whole year with a bar for each month; otherwise there is a bar for each day of
// that month. Gives nothing when the year has no record. Periods without prints still get a bar
// with zero counts, so the axis has no holes.
std::optional<ChartData> chartData(const QByteArray& image, int year, int month) {
    const std::optional<int> record = report::findYearRecord(image, year);
    if (!record) return std::nullopt;
    ChartData data;
    data.year = year;
    data.month = month;
    const int count = month == 0 ? 12 : report::daysInMonth(year, month);
    for (int n = 1; n <= count; ++n) {
        ChartBar bar;
        bar.number = n;
        for (int p = 1; p <= 3; ++p) {
            // The statistics number the paper sizes from 1, the arrays here from 0.
            bar.counts[size_t(p - 1)] = month == 0 ? stats::MonthTotal(image, *record, p, n)
                                                   : stats::DayCount(image, *record, p, month, n);
            data.totals[size_t(p - 1)] += bar.counts[size_t(p - 1)];
        }
        data.bars.push_back(bar);
    }
    return data;
}

QSize chartSize(const ChartData& data) {
    // A year has 12 bars and a month up to 31, so the month chart is wider: slots are about 65
    // pixels in the one and 36 in the other.
    return {data.month == 0 ? 900 : 1240, 560};
}

ChartGeometry chartGeometry(const ChartData& data, const QSize& size) {
    ChartGeometry g;
    g.plot = QRectF(kLeft, kTop, size.width() - kLeft - kRight, size.height() - kTop - kBottom);
    uint64_t largest = 0;
    for (const ChartBar& bar : data.bars) largest = std::max(largest, barTotal(bar));
    const int step = scaleStep(largest);
    // Rounds the top up to a whole step: 130 with step 20 gives 7 steps, 140. At least one step is
    // kept, so a period without prints gets a top of 1 and the division below never meets zero.
    g.scaleTop = int(std::max<uint64_t>(1, (largest + step - 1) / step)) * step;
    g.unitPixels = g.plot.height() / g.scaleTop;
    const double slot = g.plot.width() / double(std::max<size_t>(1, data.bars.size()));
    // A bar takes 62 percent of its slot and sits in the middle. In the year chart the slot is
    // 65.8, the bar 40 wide, and the first column runs from 92 to 132.
    const int width = std::max(2, int(slot * 0.62));
    for (size_t i = 0; i < data.bars.size(); ++i) {
        const int left = int(g.plot.left() + slot * double(i) + (slot - width) / 2);
        g.barColumns.emplace_back(left, left + width);
    }
    return g;
}

void drawChart(QPainter& p, const ChartData& data, const QSize& size) {
    const ChartGeometry g = chartGeometry(data, size);
    // Gives the same step chartGeometry used: the top is no smaller than the largest bar and at
    // most 8 steps high. For 130 the top is 140, and both lead to 20.
    const int step = scaleStep(uint64_t(g.scaleTop));
    p.fillRect(QRect(QPoint(0, 0), size), Qt::white);

    // Title and legend with the totals of the period.
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(Qt::black);
    p.setFont(chartFont(22, true));
    const QString title =
        data.month == 0 ? QStringLiteral("%1年 每月打印数量").arg(data.year)
                        : QStringLiteral("%1年%2月 每日打印数量").arg(data.year).arg(data.month);
    p.drawText(QRect(0, 10, size.width(), 30), Qt::AlignHCenter | Qt::AlignVCenter, title);
    p.setFont(chartFont(16));
    const uint64_t all = data.totals[0] + data.totals[1] + data.totals[2];
    int x = kLeft;
    for (int k = 0; k < 3; ++k) {
        p.fillRect(QRect(x, 50, 16, 16), chartColours()[size_t(k)]);
        const QString text =
            QStringLiteral("%1: %2").arg(QLatin1String(kPaperNames[k])).arg(data.totals[size_t(k)]);
        p.drawText(QPoint(x + 22, 64), text);
        // Moves on by the measured text width, so long totals push the next entry along instead of
        // running into it.
        x += 22 + p.fontMetrics().horizontalAdvance(text) + 28;
    }
    p.drawText(QPoint(x, 64), QStringLiteral("合计: %1").arg(all));

    // Scale lines and their numbers.
    p.setFont(chartFont(14));
    const int bottom = int(g.plot.bottom());
    for (int v = 0; v <= g.scaleTop; v += step) {
        // Rows count downwards, so values are subtracted from the bottom. Zero gets a dark line as
        // the axis, the others a light one.
        const int y = bottom - int(std::lround(v * g.unitPixels));
        p.setPen(QColor(v == 0 ? 90 : 225, v == 0 ? 90 : 225, v == 0 ? 90 : 225));
        p.drawLine(int(g.plot.left()), y, int(g.plot.right()), y);
        p.setPen(Qt::black);
        p.drawText(QRect(0, y - 10, kLeft - 8, 20), Qt::AlignRight | Qt::AlignVCenter,
                   QString::number(v));
    }
    p.save();
    // Moves the origin to the spot where the text belongs before turning, so the rectangle around
    // zero stays centred on the plot's height.
    p.translate(18, g.plot.center().y());
    p.rotate(-90);
    p.drawText(QRect(-100, -10, 200, 20), Qt::AlignCenter, QStringLiteral("打印张数"));
    p.restore();

    // The bars: whole pixels, no smoothing, so every print shows as the same height.
    for (size_t i = 0; i < data.bars.size(); ++i) {
        const ChartBar& bar = data.bars[i];
        const auto [left, right] = g.barColumns[i];
        uint64_t below = 0;
        for (size_t k = 0; k < 3; ++k) {
            // Rounds the running sums, not each part, so the parts meet without gaps and the bar's
            // top matches its total. With 0.412 pixels a print, three counts of 1 end at 0, 1 and
            // 1 pixels; rounded one by one, all three would vanish.
            const uint64_t above = below + bar.counts[k];
            const int yLow = bottom - int(std::lround(double(below) * g.unitPixels));
            const int yHigh = bottom - int(std::lround(double(above) * g.unitPixels));
            if (yLow > yHigh)
                p.fillRect(QRect(left, yHigh, right - left, yLow - yHigh), chartColours()[k]);
            below = above;
        }
        p.setPen(Qt::black);
        // An empty bar gets no number on top, though its label under the axis is still drawn. Both
        // text boxes reach 20 pixels past the bar on each side to fit longer numbers.
        if (below > 0) {
            const int top = bottom - int(std::lround(double(below) * g.unitPixels));
            p.drawText(QRect(left - 20, top - 20, right - left + 40, 18),
                       Qt::AlignHCenter | Qt::AlignBottom, QString::number(below));
        }
        p.drawText(QRect(left - 20, bottom + 4, right - left + 40, 20),
                   Qt::AlignHCenter | Qt::AlignTop, QString::number(bar.number));
    }
    p.drawText(QRect(int(g.plot.left()), size.height() - 28, int(g.plot.width()), 22),
               Qt::AlignHCenter | Qt::AlignVCenter,
               data.month == 0 ? QStringLiteral("月份") : QStringLiteral("日期"));
}

namespace {

// PNG, or SVG when the path ends in ".svg".
bool writePicture(const QString& path, const QSize& size,
                  const std::function<void(QPainter&)>& draw, QString* error) {
    if (path.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive)) {
        QSvgGenerator svg;
        svg.setFileName(path);
        svg.setSize(size);
        // With the view box equal to the size, one drawing unit is one pixel, as in the PNG.
        svg.setViewBox(QRect(QPoint(0, 0), size));
        svg.setTitle(QStringLiteral("Velmora prints"));
        QPainter painter;
        if (!painter.begin(&svg)) {
            *error = QStringLiteral("cannot write %1").arg(path);
            return false;
        }
        draw(painter);
        // Ending the painter completes the SVG document, so it must happen before success is
        // reported.
        painter.end();
        return true;
    }
    // The new picture's pixels are not initialised. Both drawing functions begin by filling the
    // whole area white, and any other one passed in must cover it too.
    QImage picture(size, QImage::Format_RGB32);
    QPainter painter(&picture);
    draw(painter);
    // The painter must let go of the picture before it is saved.
    painter.end();
    if (!picture.save(path, "PNG")) {
        *error = QStringLiteral("cannot write %1").arg(path);
        return false;
    }
    return true;
}

}  // namespace

bool writeChart(const QString& path, const ChartData& data, QString* error) {
    const QSize size = chartSize(data);
    return writePicture(
        path, size, [&](QPainter& painter) { drawChart(painter, data, size); }, error);
}

QColor kioskColour(int kiosk) {
    if (kiosk < 3) return chartColours()[size_t(kiosk)];
    // Beyond the paper colours: hues a golden angle apart, so neighbours never look alike.
    return QColor::fromHsv((kiosk * 137 + 200) % 360, 170, 200);
}

QSize kioskChartSize(const KioskChartData& data) {
    const int bars = int(data.groups.size()) * std::max<int>(1, int(data.kiosks.size()));
    // Each bar asks for 22 pixels and each group for 14 more: 12 groups of 4 kiosks need 110 +
    // 1056 + 168 = 1334. The height grows by 24 for each extra legend row, by the same division
    // drawKioskChart uses, so the plot stays 412 pixels high. Change both together.
    return {std::clamp(kLeft + kRight + bars * 22 + int(data.groups.size()) * 14, 900, 4000),
            560 + 24 * (int(data.kiosks.size()) / 6)};
}

void drawKioskChart(QPainter& p, const KioskChartData& data, const QSize& size) {
    const int legendRows = 1 + int(data.kiosks.size()) / 6;
    const int top = kTop + 24 * (legendRows - 1);
    const QRectF plot(kLeft, top, size.width() - kLeft - kRight, size.height() - top - kBottom);
    // Bars stand side by side here, so the scale follows the largest single count and not a sum as
    // in the stacked chart.
    uint64_t largest = 0;
    for (const KioskChartData::Group& g : data.groups)
        for (uint64_t c : g.counts) largest = std::max(largest, c);
    const int step = scaleStep(largest);
    const int scaleTop = int(std::max<uint64_t>(1, (largest + step - 1) / step)) * step;
    const double unit = plot.height() / scaleTop;
    p.fillRect(QRect(QPoint(0, 0), size), Qt::white);

    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(Qt::black);
    p.setFont(chartFont(22, true));
    p.drawText(QRect(0, 10, size.width(), 30), Qt::AlignHCenter | Qt::AlignVCenter, data.title);
    p.setFont(chartFont(16));
    for (int k = 0; k < int(data.kiosks.size()); ++k) {
        uint64_t total = 0;
        // Every group must hold a count for each kiosk, in the order of data.kiosks.
        for (const KioskChartData::Group& g : data.groups) total += g.counts[size_t(k)];
        // Six legend entries a row in equal columns, so entries line up across rows.
        const int x = kLeft + (k % 6) * ((size.width() - kLeft) / 6);
        const int y = 50 + 24 * (k / 6);
        p.fillRect(QRect(x, y, 16, 16), kioskColour(k));
        p.drawText(QPoint(x + 22, y + 14), QStringLiteral("%1: %2").arg(data.kiosks[k]).arg(total));
    }

    p.setFont(chartFont(14));
    const int bottom = int(plot.bottom());
    for (int v = 0; v <= scaleTop; v += step) {
        const int y = bottom - int(std::lround(v * unit));
        p.setPen(QColor(v == 0 ? 90 : 225, v == 0 ? 90 : 225, v == 0 ? 90 : 225));
        p.drawLine(int(plot.left()), y, int(plot.right()), y);
        p.setPen(Qt::black);
        p.drawText(QRect(0, y - 10, kLeft - 8, 20), Qt::AlignRight | Qt::AlignVCenter,
                   QString::number(v));
    }
    p.save();
    p.translate(18, plot.center().y());
    p.rotate(-90);
    p.drawText(QRect(-100, -10, 200, 20), Qt::AlignCenter, QStringLiteral("打印张数"));
    p.restore();

    const double slot = plot.width() / double(std::max<size_t>(1, data.groups.size()));
    const int kiosks = std::max<int>(1, int(data.kiosks.size()));
    // Bars share 80 percent of the group's slot. In the example of 12 groups and 4 kiosks the slot
    // is 102 and a bar 20.4 wide, which leaves about 10 pixels free on each side of the group.
    const double barWidth = std::max(2.0, slot * 0.8 / kiosks);
    for (size_t i = 0; i < data.groups.size(); ++i) {
        const KioskChartData::Group& g = data.groups[i];
        const double groupLeft = plot.left() + slot * double(i) + (slot - barWidth * kiosks) / 2;
        for (int k = 0; k < int(g.counts.size()); ++k) {
            // Both edges are cut to whole pixels from the exact position, so rounding errors don't
            // add up across a group. The fill stops one pixel short to part neighbours, but stays
            // at least one pixel wide.
            const int left = int(groupLeft + barWidth * k);
            const int right = int(groupLeft + barWidth * (k + 1));
            const int height = int(std::lround(double(g.counts[size_t(k)]) * unit));
            if (height > 0)
                p.fillRect(QRect(left, bottom - height, std::max(1, right - left - 1), height),
                           kioskColour(k));
        }
        p.setPen(Qt::black);
        p.drawText(QRect(int(plot.left() + slot * double(i)), bottom + 4, int(slot), 20),
                   Qt::AlignHCenter | Qt::AlignTop, g.label);
    }
    p.drawText(QRect(int(plot.left()), size.height() - 28, int(plot.width()), 22),
               Qt::AlignHCenter | Qt::AlignVCenter, data.axis);
}

bool writeKioskChart(const QString& path, const KioskChartData& data, QString* error) {
    const QSize size = kioskChartSize(data);
    return writePicture(
        path, size, [&](QPainter& painter) { drawKioskChart(painter, data, size); }, error);
}
