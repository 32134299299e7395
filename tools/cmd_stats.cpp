// velmora-tool stats: the print counts of an out.dat, for the owner, without the kiosk.
#include <array>
#include <cstdio>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include "accounts/journal.h"
#include "printing/report.h"
#include "printing/stats.h"
#include "tools/chart.h"
#include "tools/command.h"

namespace {

// One output row. A year row has month and day 0, a month row has day 0, and a day row has all
// three set.
struct Line {
    int year = 0, month = 0, day = 0;  // 0: not part of this line
    // In the order A6, A5, A4. The stats calls number the papers from 1, so paper 1 is counts[0].
    std::array<uint32_t, 3> counts{};
};

// Every year in ring order with its months and their days. Records are walked directly, so a
// damaged file holding a year twice shows both records.
std::vector<Line> statsLines(const QByteArray& image) {
    std::vector<Line> lines;
    for (int i = 0; i < stats::RecordCount; ++i) {
        // Step i counts from the start of the ring, not from the start of the file; ringRecord()
        // turns it into the record's index.
        const int r = stats::ringRecord(image, i);
        const int year = stats::Year(image, r);
        // A year of 0 marks an unused record and ends the listing; records after it are not looked
        // at.
        if (year == 0) break;
        // The year's row goes in before its months, and each month before its days, so the order
        // of the list is the printed order: 2024, then 2024/3, then 2024/3/5.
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

// Turns the 0 of a Line into a blank column. The result is a temporary, so callers may use its
// constData() only inside the same printf call; a pointer kept longer would dangle.
QByteArray field(int n) {
    return n == 0 ? QByteArray() : QByteArray::number(n);
}

void printCsv(const QByteArray& image) {
    std::printf("year,month,day,A6,A5,A4\n");
    // A year row comes out as "2024,,,5,3,1" and a day row as "2024,3,5,1,0,0", so a reader must
    // pick one level before adding rows up.
    for (const Line& l : statsLines(image))
        std::printf("%s,%s,%s,%u,%u,%u\n", field(l.year).constData(), field(l.month).constData(),
                    field(l.day).constData(), l.counts[0], l.counts[1], l.counts[2]);
    // Asked of the file instead of added up from the rows, because a print shows in its day's, its
    // month's and its year's row and would be counted three times.
    std::printf("total,,,%u,%u,%u\n", stats::Total(image, 1), stats::Total(image, 2),
                stats::Total(image, 3));
}

void printTable(const QByteArray& image) {
    // The widths here must match those of the rows and the total below, or the columns drift
    // apart.
    std::printf("%-6s %5s %4s %10s %10s %10s\n", "Year", "Month", "Day", "A6", "A5", "A4");
    for (const Line& l : statsLines(image))
        std::printf("%-6s %5s %4s %10u %10u %10u\n", field(l.year).constData(),
                    field(l.month).constData(), field(l.day).constData(), l.counts[0], l.counts[1],
                    l.counts[2]);
    std::printf("%-6s %5s %4s %10u %10u %10u\n", "Total", "", "", stats::Total(image, 1),
                stats::Total(image, 2), stats::Total(image, 3));
}

// What became of the prints the journal beside out.dat holds, per paper: counted (each
// when its queue accepted it), printed, failed (canceled or aborted), unknown. Nothing when
// there is no journal; a journal that cannot be read is said on standard error.
using OutcomesPerPaper = std::array<accounts::OutcomeTotals, 3>;

// A missing journal and an unreadable one both give nullopt, so runStats() still succeeds with the
// counts alone; the difference is the message on standard error.
std::optional<OutcomesPerPaper> journalOutcomes(const QString& outDat) {
    const QString path = QFileInfo(outDat).dir().filePath(accounts::kJournalFileName);
    if (!QFileInfo::exists(path)) return std::nullopt;
    accounts::Journal journal;
    std::optional<accounts::JournalSummary> sum;
    // The summary stays empty when opening fails, so the one test below covers that and a summary
    // that could not be made.
    if (journal.openExisting(path, true)) sum = journal.summary();
    if (!sum) {
        std::fprintf(stderr, "velmora-tool: %s cannot be read (%s): printed prints not shown\n",
                     qPrintable(path), qPrintable(journal.error()));
        return std::nullopt;
    }
    return sum->outcomes;
}

// One outcome with its name for either output form. A function is used to fetch the number because
// unknown() is computed by a call while the other three are plain fields.
struct OutcomeLine {
    const char* table;
    const char* csv;
    uint64_t (*of)(const accounts::OutcomeTotals&);
};
// The order here is the order printed, in the table and in the CSV alike.
const OutcomeLine kOutcomeLines[] = {
    {"Counted", "counted", [](const accounts::OutcomeTotals& t) { return t.counted; }},
    {"Printed", "printed", [](const accounts::OutcomeTotals& t) { return t.printed; }},
    {"Failed", "failed", [](const accounts::OutcomeTotals& t) { return t.failed; }},
    {"Unknown", "unknown", [](const accounts::OutcomeTotals& t) { return t.unknown(); }},
};

void printOutcomes(const OutcomesPerPaper& o, bool csv) {
    // The explanation is left out of the CSV, where it would be read as a data row.
    if (!csv)
        std::printf(
            "\nprints.db: counted when the queue accepted them; printed, failed "
            "(canceled or aborted) or unknown as the print service told\n");
    for (const OutcomeLine& line : kOutcomeLines) {
        // uint64_t is a different basic type from platform to platform; the cast makes it fit %llu
        // on each of them.
        const auto a6 = static_cast<unsigned long long>(line.of(o[0]));
        const auto a5 = static_cast<unsigned long long>(line.of(o[1]));
        const auto a4 = static_cast<unsigned long long>(line.of(o[2]));
        if (csv)
            std::printf("%s,,,%llu,%llu,%llu\n", line.csv, a6, a5, a4);
        else
            std::printf("%-16s %10llu %10llu %10llu\n", line.table, a6, a5, a4);
    }
}

const char* const kStatsUsage =
    "usage: velmora-tool stats [--csv] out.dat\n"
    "       velmora-tool stats --chart OUT.png|OUT.svg out.dat [--year Y] [--month M]\n";

// Zero and the empty string mean "not given". The checks at the end of parseStats() and the
// defaults in writeStatsChart() rely on that.
struct StatsOptions {
    bool csv = false;
    QString chart;
    int year = 0, month = 0;
    QString file;
};

// Gives nullopt for a mistake of whatever kind, without a message of its own; runStats() answers
// with the usage text.
std::optional<StatsOptions> parseStats(const QStringList& args) {
    StatsOptions o;
    QStringList files;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        // Takes the next argument as a number and moves the loop's index past it. A missing
        // argument, text that is no number and a value out of range all return false; "--month 13"
        // fails on the range.
        auto number = [&](int lowest, int highest, int& into) {
            bool ok = false;
            into = i + 1 < args.size() ? args[++i].toInt(&ok) : 0;
            return ok && into >= lowest && into <= highest;
        };
        if (a == QLatin1String("--csv")) {
            o.csv = true;
        } else if (a == QLatin1String("--chart") && i + 1 < args.size()) {
            // A --chart with nothing after it does not reach this branch; it falls through to the
            // test for unknown options and is refused there.
            o.chart = args[++i];
        } else if (a == QLatin1String("--year")) {
            // The lowest year is 1 because 0 stands for "no year given".
            if (!number(1, 65535, o.year)) return std::nullopt;
        } else if (a == QLatin1String("--month")) {
            if (!number(1, 12, o.month)) return std::nullopt;
        } else if (a.startsWith(QLatin1String("--"))) {
            return std::nullopt;
        } else {
            files << a;
        }
    }
    if (files.size() != 1) return std::nullopt;
    // A year or month narrows a chart and has no effect on the tables, so it is refused without
    // --chart.
    if (o.chart.isEmpty() && (o.year != 0 || o.month != 0)) return std::nullopt;
    if (!o.chart.isEmpty() && o.csv) return std::nullopt;
    o.file = files[0];
    return o;
}

int writeStatsChart(const StatsOptions& o, const QByteArray& image) {
    // Without --year the latest counted year is drawn; 0 from latestYear() means there is none.
    const int year = o.year != 0 ? o.year : latestYear(image);
    if (year == 0) {
        std::fprintf(stderr, "velmora-tool: %s counts no prints yet\n", qPrintable(o.file));
        return 1;
    }
    // Month 0 asks for the months of the year, another month for its days.
    const std::optional<ChartData> data = chartData(image, year, o.month);
    if (!data) {
        // The counted years are listed so that the user can choose one that exists.
        QStringList years;
        for (const report::Row& row : report::yearRows(image)) years << QString::number(row.number);
        std::fprintf(stderr, "velmora-tool: %s counts no prints in %d (years counted: %s)\n",
                     qPrintable(o.file), year, qPrintable(years.join(QStringLiteral(", "))));
        return 1;
    }
    QString error;
    if (!writeChart(o.chart, *data, &error)) {
        std::fprintf(stderr, "velmora-tool: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("%s: %s %d, A6 %llu, A5 %llu, A4 %llu\n", qPrintable(o.chart),
                o.month == 0 ? "months of" : "days of", year,
                static_cast<unsigned long long>(data->totals[0]),
                static_cast<unsigned long long>(data->totals[1]),
                static_cast<unsigned long long>(data->totals[2]));
    return 0;
}

// Returns 2 for a wrong command line, 1 when the file or chart fails, and 0 otherwise. Messages go
// to standard error, so redirected CSV holds nothing but rows.
int runStats(const QStringList& args) {
    const std::optional<StatsOptions> options = parseStats(args);
    if (!options) {
        std::fputs(kStatsUsage, stderr);
        return 2;
    }
    // Held in a variable because the messages below use its constData().
    const QByteArray path = options->file.toLocal8Bit();
    const stats::LoadResult loaded = stats::readStatsFile(options->file);
    // The other cases return, so the image is used below only after a complete load.
    switch (loaded.status) {
        case stats::LoadResult::Loaded: break;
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
    // Ring starts run from 0 to RecordCount - 1. A larger one gets a warning and the listing goes
    // on from the start that ringStart() gives, so a damaged file can still be shown.
    if (oldest >= stats::RecordCount)
        std::fprintf(stderr, "velmora-tool: %s: damaged ring start %d, read as %d\n",
                     path.constData(), oldest, stats::ringStart(loaded.image));
    // A chart replaces the printed counts, and the journal is not consulted for it.
    if (!options->chart.isEmpty()) return writeStatsChart(*options, loaded.image);
    if (options->csv)
        printCsv(loaded.image);
    else
        printTable(loaded.image);
    if (const std::optional<OutcomesPerPaper> outcomes = journalOutcomes(options->file))
        printOutcomes(*outcomes, options->csv);
    return 0;
}

const ToolCommandRegistrar statsCommand(
    {"stats",
     "[--csv] FILE | --chart OUT.png|OUT.svg FILE [--year Y] [--month M]  the counts of an "
     "out.dat per year, month and day, as a table or a bar chart; with the prints.db beside "
     "it, how many of the counted prints were printed",
     runStats});

}  // namespace
