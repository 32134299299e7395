#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QString>

// What the print report shows, read from a statistics image (printing/stats.h) that it
// never changes. Every function accepts any image; one of the wrong size reads as empty.
namespace report {

// One line of a report grid: the year, month or day number and the A6, A5, A4 counts.
struct Row {
    int number = 0;
    std::array<uint32_t, 3> counts{};
};

// Days of month m in year y, Gregorian leap years; 0 for a month outside 1..12.
int daysInMonth(int y, int m);

// Used year records in ring order, oldest first, up to the first free one.
std::vector<Row> yearRows(const QByteArray& image);
// The first record in ring order that holds year y (never the free ones).
std::optional<int> findYearRecord(const QByteArray& image, int y);
// Months of record r with a print of any paper, in calendar order.
std::vector<Row> monthRows(const QByteArray& image, int r);
// Days 1..daysInMonth(y, m) of month m in record r with a print of any paper. Days a month
// does not have are never listed, whatever the file holds there.
std::vector<Row> dayRows(const QByteArray& image, int r, int y, int m);

// "[总打印数量] A6:<n>  A5:<n>  A4:<n>", the all-time totals.
QString totalsLine(const QByteArray& image);

}  // namespace report
