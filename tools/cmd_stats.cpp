// velmora-tool stats: the print counts of an out.dat, for the owner, without the kiosk.
#include <array>
#include <cstdio>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "printing/report.h"
#include "printing/stats.h"
#include "tools/command.h"

namespace {

struct Line {
    int year = 0, month = 0, day = 0;  // 0: not part of this line
    std::array<uint32_t, 3> counts{};
};

// Every year in ring order with its months and their days. Records are walked directly, so a
// damaged file holding a year twice shows both records.
std::vector<Line> statsLines(const QByteArray& image) {
    std::vector<Line> lines;
    for (int i = 0; i < stats::RecordCount; ++i) {
        const int r = stats::ringRecord(image, i);
        const int year = stats::Year(image, r);
        if (year == 0) break;
        lines.push_back({year,
                         0,
                         0,
                         {stats::YearTotal(image, r, 1), stats::YearTotal(image, r, 2),
                          stats::YearTotal(image, r, 3)}});
        for (const report::Row& month : report::monthRows(image, r)) {
            lines.push_back({year, month.number, 0, month.counts});
            for (const report::Row& day : report::dayRows(image, r, year, month.number))
                lines.push_back({year, month.number, day.number, day.counts});
        }
    }
    return lines;
}

QByteArray field(int n) {
    return n == 0 ? QByteArray() : QByteArray::number(n);
}

void printCsv(const QByteArray& image) {
    std::printf("year,month,day,A6,A5,A4\n");
    for (const Line& l : statsLines(image))
        std::printf("%s,%s,%s,%u,%u,%u\n", field(l.year).constData(), field(l.month).constData(),
                    field(l.day).constData(), l.counts[0], l.counts[1], l.counts[2]);
    std::printf("total,,,%u,%u,%u\n", stats::Total(image, 1), stats::Total(image, 2),
                stats::Total(image, 3));
}

void printTable(const QByteArray& image) {
    std::printf("%-6s %5s %4s %10s %10s %10s\n", "Year", "Month", "Day", "A6", "A5", "A4");
    for (const Line& l : statsLines(image))
        std::printf("%-6s %5s %4s %10u %10u %10u\n", field(l.year).constData(),
                    field(l.month).constData(), field(l.day).constData(), l.counts[0], l.counts[1],
                    l.counts[2]);
    std::printf("%-6s %5s %4s %10u %10u %10u\n", "Total", "", "", stats::Total(image, 1),
                stats::Total(image, 2), stats::Total(image, 3));
}

int runStats(const QStringList& args) {
    QStringList files = args;
    const bool csv = files.removeAll(QStringLiteral("--csv")) > 0;
    if (files.size() != 1) {
        std::fprintf(stderr, "usage: velmora-tool stats [--csv] out.dat\n");
        return 2;
    }
    const QByteArray path = files[0].toLocal8Bit();
    const stats::LoadResult loaded = stats::readStatsFile(files[0]);
    switch (loaded.status) {
        case stats::LoadResult::Loaded:
            break;
        case stats::LoadResult::Missing:
            std::fprintf(stderr, "velmora-tool: %s: no such file\n", path.constData());
            return 1;
        case stats::LoadResult::WrongSize:
            std::fprintf(stderr, "velmora-tool: %s: %lld bytes, a statistics file has %lld\n",
                         path.constData(), static_cast<long long>(loaded.fileSize),
                         static_cast<long long>(stats::FileSize));
            return 1;
        case stats::LoadResult::Unreadable:
            std::fprintf(stderr, "velmora-tool: %s: cannot be read\n", path.constData());
            return 1;
    }
    const int oldest = stats::OldestYear(loaded.image);
    if (oldest >= stats::RecordCount)
        std::fprintf(stderr, "velmora-tool: %s: damaged ring start %d, read as %d\n",
                     path.constData(), oldest, stats::ringStart(loaded.image));
    if (csv)
        printCsv(loaded.image);
    else
        printTable(loaded.image);
    return 0;
}

const ToolCommandRegistrar reg(
    {"stats", "[--csv] FILE  print the counts of an out.dat per year, month and day", runStats});

}  // namespace
