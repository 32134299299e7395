/*
 * Turns a statistics image into report rows, from years down to months and days. findYearRecord
 * maps a year to a record index, which is the r that monthRows and dayRows take; it is not a
 * position in the ring. Nothing is kept between calls, so each result reflects the image passed
 * in.
 */
#include "printing/report.h"

#include "printing/stats.h"

namespace report {

int daysInMonth(int y, int m) {
    switch (m) {
        case 1:
        case 3:
        case 5:
        case 7:
        case 8:
        case 10:
        case 12: return 31;
        case 4:
        case 6:
        case 9:
        case 11: return 30;
        // Century years need divisibility by 400: 2000 has 29 days, 1900 has 28.
        case 2: return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0 ? 29 : 28;
        default: return 0;
    }
}

std::vector<Row> yearRows(const QByteArray& image) {
    std::vector<Row> rows;
    if (!stats::isValidImage(image)) return rows;
    for (int i = 0; i < stats::RecordCount; ++i) {
        const int r = stats::ringRecord(image, i);
        const uint16_t year = stats::Year(image, r);
        // Year 0 marks a free record and ends the list. A used year is listed even when its totals
        // are all zero, unlike empty months and days.
        if (year == 0) break;
        Row row;
        row.number = year;
        for (int p = 1; p <= stats::PaperCount; ++p)
            row.counts[size_t(p - 1)] = stats::YearTotal(image, r, p);
        rows.push_back(row);
    }
    return rows;
}

std::optional<int> findYearRecord(const QByteArray& image, int y) {
    // Free records hold year 0, so without the y <= 0 test a search for 0 would return one of
    // them.
    if (!stats::isValidImage(image) || y <= 0) return std::nullopt;
    for (int i = 0; i < stats::RecordCount; ++i) {
        const int r = stats::ringRecord(image, i);
        if (stats::Year(image, r) == y) return r;
    }
    return std::nullopt;
}

std::vector<Row> monthRows(const QByteArray& image, int r) {
    std::vector<Row> rows;
    for (int m = 1; m <= 12; ++m) {
        Row row;
        row.number = m;
        bool any = false;
        for (int p = 1; p <= stats::PaperCount; ++p) {
            row.counts[size_t(p - 1)] = stats::MonthTotal(image, r, p, m);
            any = any || row.counts[size_t(p - 1)] != 0;
        }
        if (any) rows.push_back(row);
    }
    return rows;
}

std::vector<Row> dayRows(const QByteArray& image, int r, int y, int m) {
    std::vector<Row> rows;
    // A month outside 1 to 12 gives n = 0 and so no rows; February 2023 stops at 28.
    const int n = daysInMonth(y, m);
    for (int d = 1; d <= n; ++d) {
        Row row;
        row.number = d;
        bool any = false;
        for (int p = 1; p <= stats::PaperCount; ++p) {
            row.counts[size_t(p - 1)] = stats::DayCount(image, r, p, m, d);
            any = any || row.counts[size_t(p - 1)] != 0;
        }
        if (any) rows.push_back(row);
    }
    return rows;
}

QString totalsLine(const QByteArray& image) {
    return QStringLiteral("[总打印数量] A6:%1  A5:%2  A4:%3")
        .arg(stats::Total(image, 1))
        .arg(stats::Total(image, 2))
        .arg(stats::Total(image, 3));
}

}  // namespace report
