// velmora-tool accounts: the owner's side of the accounts server. `init` makes the tables and
// prints the roles to give; `report` shows the prints of every kiosk by day, month and year.
#include <array>
#include <cstdio>
#include <map>
#include <optional>

#include <QDate>
#include <QString>
#include <QStringList>

#include "accounts/journal.h"
#include "accounts/server.h"
#include "printing/supplies.h"
#include "tools/chart.h"
#include "tools/command.h"

namespace {

// Implements two subcommands on the accounts database. runAccounts picks one by its first word,
// and wrong arguments end with the usage text and exit code 2 before a connection is tried. A
// report flows one way: parsed options, the server's day counts, a map by kiosk and day, and from
// that map both the printed table and the optional chart. Months, years and totals are summed here
// from the days, and the maps do the sorting, so the order of the server's rows does not matter.
const char* const kUsage =
    "usage: velmora-tool accounts init CONNINFO\n"
    "       velmora-tool accounts report CONNINFO [--from YYYY-MM-DD] [--to YYYY-MM-DD] [--csv]\n"
    "                                    [--chart OUT.png|OUT.svg]\n";

using Counts = std::array<uint64_t, 3>;  // A6, A5, A4

uint64_t sum(const Counts& c) {
    return c[0] + c[1] + c[2];
}

void add(Counts& to, const Counts& c) {
    for (size_t p = 0; p < 3; ++p) to[p] += c[p];
}

// Reports the reason itself, so a caller has only to return its exit code.
bool connectTo(accounts::ServerConnection& connection, const QString& conninfo) {
    if (connection.connect(conninfo, accounts::CallBounds{10, 600000})) return true;
    fail(QStringLiteral("cannot reach the accounts server: %1").arg(connection.error()));
    return false;
}

int runInit(const QStringList& args) {
    if (args.size() != 1) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    accounts::ServerConnection connection;
    if (!connectTo(connection, args[0])) return 1;
    // The grants below are printed as text and not run here. They appear only after the tables
    // were made, so a failed run shows none.
    if (!accounts::createTables(connection))
        return fail(QStringLiteral("cannot make the tables: %1").arg(connection.error()));
    std::printf(
        "velmora_prints, velmora_print_outcomes and velmora_supplies are ready. Give the roles "
        "with:\n\n%s",
        qPrintable(accounts::grantsText()));
    return 0;
}

// A QDate that was not set is invalid, which stands for an open end of the period: dayCounts
// receives it as it is, and kioskChart works the end out from the data. An empty chart path means
// that no chart is written.
struct ReportOptions {
    QString conninfo;
    QDate from, to;
    bool csv = false;
    QString chart;
};

// Options and the connection string may come in any order, and a repeated option keeps its last
// value. An unknown option, a missing value, an invalid date, a second bare word or no connection
// string gives an empty result, for which the caller prints the usage.
std::optional<ReportOptions> parseReport(const QStringList& args) {
    ReportOptions o;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        // Moves i on to the value, so the loop does not look at it again as an argument of its
        // own.
        auto value = [&]() -> std::optional<QString> {
            if (i + 1 >= args.size()) return std::nullopt;
            return args[++i];
        };
        // Fails both without a value and with one that is no real date: 2023-02-30 parses to an
        // invalid QDate.
        auto date = [&](QDate* to) {
            const std::optional<QString> v = value();
            if (!v) return false;
            *to = QDate::fromString(*v, Qt::ISODate);
            return to->isValid();
        };
        if (a == QLatin1String("--from")) {
            if (!date(&o.from)) return std::nullopt;
        } else if (a == QLatin1String("--to")) {
            if (!date(&o.to)) return std::nullopt;
        } else if (a == QLatin1String("--csv")) {
            o.csv = true;
        } else if (a == QLatin1String("--chart")) {
            const std::optional<QString> v = value();
            if (!v) return std::nullopt;
            o.chart = *v;
        } else if (a.startsWith(QLatin1String("--")) || !o.conninfo.isEmpty()) {
            return std::nullopt;
        } else {
            // A second bare word was refused above, since conninfo is then no longer empty. A
            // connection string with spaces therefore has to be quoted as one argument.
            o.conninfo = a;
        }
    }
    if (o.conninfo.isEmpty()) return std::nullopt;
    return o;
}

// A day's prints per paper (counted when the queue accepted them), and what became of them.
struct DayFigures {
    // The braces set the counts to zero. Without them a local DayFigures, such as the totals in
    // printReport, would start with undefined numbers.
    Counts papers{};
    accounts::OutcomeTotals outcomes;
};

// Carries every step of the summing in printReport: days into months, years and the kiosk's total,
// and those totals into the chain's.
void add(DayFigures& to, const DayFigures& f) {
    add(to.papers, f.papers);
    to.outcomes.add(f.outcomes);
}

// Per kiosk, per day.
using Days = std::map<QString, std::map<QDate, DayFigures>>;

// Zero gives an empty cell. Year, month and total lines pass 0 for the columns that do not apply
// to them.
QByteArray number(int n) {
    return n == 0 ? QByteArray() : QByteArray::number(n);
}

// Every kiosk's years, each followed by its months and their days, as the stats command
// lists out.dat; then the kiosk's total, and at the end the chain's. Each line ends with how
// many of its prints were printed, failed (canceled or aborted) or are unknown (no outcome
// on the server, or trouble its last word).
void printReport(const Days& days, bool csv) {
    if (csv)
        std::printf("kiosk,year,month,day,A6,A5,A4,total,printed,failed,unknown\n");
    else
        std::printf("%-16s %-6s %5s %4s %10s %10s %10s %10s %10s %10s %10s\n", "Kiosk", "Year",
                    "Month", "Day", "A6", "A5", "A4", "Total", "Printed", "Failed", "Unknown");
    // Both formats take the same eleven arguments in the same order, so a new column has to go
    // into both of them, both header lines and the argument list. The casts are there because
    // uint64_t is not unsigned long long on every platform, and %llu requires it.
    auto line = [csv](const QString& kiosk, const QByteArray& year, int month, int day,
                      const DayFigures& f) {
        const Counts& c = f.papers;
        const char* const format =
            csv ? "%s,%s,%s,%s,%llu,%llu,%llu,%llu,%llu,%llu,%llu\n"
                : "%-16s %-6s %5s %4s %10llu %10llu %10llu %10llu %10llu %10llu %10llu\n";
        // The byte arrays behind these pointers are temporaries that live until the end of this
        // call; a pointer stored in a variable beforehand would dangle.
        std::printf(format, qPrintable(kiosk), year.constData(), number(month).constData(),
                    number(day).constData(), (unsigned long long)c[0], (unsigned long long)c[1],
                    (unsigned long long)c[2], (unsigned long long)sum(c),
                    (unsigned long long)f.outcomes.printed, (unsigned long long)f.outcomes.failed,
                    (unsigned long long)f.outcomes.unknown());
    };
    DayFigures chain;
    for (const auto& [kiosk, byDay] : days) {
        std::map<int, DayFigures> years;
        std::map<std::pair<int, int>, DayFigures> months;
        DayFigures total;
        for (const auto& [day, f] : byDay) {
            add(years[day.year()], f);
            add(months[{day.year(), day.month()}], f);
            add(total, f);
        }
        // The maps are in ascending order, so filtering the inner loops by year and month is
        // enough to print a year, its first month, that month's days, then the next month.
        for (const auto& [year, yf] : years) {
            line(kiosk, QByteArray::number(year), 0, 0, yf);
            for (const auto& [ym, mf] : months) {
                if (ym.first != year) continue;
                line(kiosk, QByteArray::number(year), ym.second, 0, mf);
                for (const auto& [day, df] : byDay)
                    if (day.year() == year && day.month() == ym.second)
                        line(kiosk, QByteArray::number(year), ym.second, day.day(), df);
            }
        }
        line(kiosk, "total", 0, 0, total);
        add(chain, total);
    }
    // Printed even when there is no kiosk at all, so the table does not end without a total line.
    line(csv ? QStringLiteral("all") : QStringLiteral("All kiosks"), "total", 0, 0, chain);
}

// Days when the period holds at most 31 of them, months up to 24, else years.
KioskChartData kioskChart(const Days& days, const QDate& from, const QDate& to) {
    KioskChartData data;
    // An end that was given stays, even where no prints lie near it. An open end becomes the
    // earliest or latest day found in any kiosk.
    QDate first = from, last = to;
    for (const auto& [kiosk, byDay] : days) {
        data.kiosks << kiosk;
        if (byDay.empty()) continue;
        if (!from.isValid() && (!first.isValid() || byDay.begin()->first < first))
            first = byDay.begin()->first;
        if (!to.isValid() && (!last.isValid() || byDay.rbegin()->first > last))
            last = byDay.rbegin()->first;
    }
    // Without a given start and without a single day there is no period to divide, so the kiosks
    // go back without groups.
    if (!first.isValid()) return data;
    enum { ByDay, ByMonth, ByYear } by = ByYear;
    // Both spans include their two ends: 1 to 31 January is 31 days, and November 2023 to February
    // 2024 is 12 + 2 - 11 + 1 = 4 months.
    const int64_t span = first.daysTo(last) + 1;
    const int monthSpan = (last.year() - first.year()) * 12 + last.month() - first.month() + 1;
    if (span <= 31)
        by = ByDay;
    else if (monthSpan <= 24)
        by = ByMonth;
    // The key names a group and is also how a day finds it. Leaving the year out of the daily form
    // is unambiguous, because such a chart covers at most 31 days.
    auto key = [by](const QDate& d) {
        return by == ByDay     ? d.toString(QStringLiteral("MM-dd"))
               : by == ByMonth ? d.toString(QStringLiteral("yyyy-MM"))
                               : QString::number(d.year());
    };
    // The groups are made for the whole period before anything is counted, so a day, month or year
    // without prints keeps its place with zeros.
    std::map<QString, size_t> index;
    for (QDate d = first; d <= last; d = by == ByDay     ? d.addDays(1)
                                         : by == ByMonth ? d.addMonths(1)
                                                         : d.addYears(1)) {
        index[key(d)] = data.groups.size();
        data.groups.push_back({key(d), std::vector<uint64_t>(size_t(data.kiosks.size()), 0)});
    }
    // Steps of a month or year start from the first day and can jump over the last period. From 20
    // January to 5 March they reach 20 January and 20 February, and 20 March is too late. Without
    // this group the prints of March would be left out.
    if (by != ByDay && !index.count(key(last))) {
        index[key(last)] = data.groups.size();
        data.groups.push_back({key(last), std::vector<uint64_t>(size_t(data.kiosks.size()), 0)});
    }
    // Follows the same map order in which the names went into data.kiosks, so position k means the
    // same kiosk in both. It also moves on for a kiosk without days.
    int k = 0;
    for (const auto& [kiosk, byDay] : days) {
        for (const auto& [day, f] : byDay) {
            const auto at = index.find(key(day));
            if (at != index.end()) data.groups[at->second].counts[size_t(k)] += sum(f.papers);
        }
        ++k;
    }
    const QString period =
        QStringLiteral("%1 至 %2").arg(first.toString(Qt::ISODate), last.toString(Qt::ISODate));
    data.title = by == ByDay     ? QStringLiteral("各店每日打印数量 (%1)").arg(period)
                 : by == ByMonth ? QStringLiteral("各店每月打印数量 (%1)").arg(period)
                                 : QStringLiteral("各店每年打印数量 (%1)").arg(period);
    data.axis = by == ByDay     ? QStringLiteral("日期")
                : by == ByMonth ? QStringLiteral("月份")
                                : QStringLiteral("年份");
    return data;
}

int runReport(const QStringList& args) {
    const std::optional<ReportOptions> o = parseReport(args);
    if (!o) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    accounts::ServerConnection connection;
    if (!connectTo(connection, o->conninfo)) return 1;
    const auto counts = accounts::dayCounts(connection, o->from, o->to);
    if (!counts) return fail(QStringLiteral("cannot read the prints: %1").arg(connection.error()));
    Days days;
    // Rows for the same kiosk and day can differ in paper or outcome, so they are added up and not
    // assigned. Papers 1 to 3 go to index 0 to 2, that is A6, A5 and A4; other numbers enter
    // neither the table nor the chart.
    for (const accounts::DayCount& c : *counts)
        if (c.paper >= 1 && c.paper <= 3) {
            DayFigures& f = days[c.kiosk][c.day];
            f.papers[size_t(c.paper - 1)] += uint64_t(c.count);
            f.outcomes.add(c.outcome, uint64_t(c.count));
        }
    // The table goes out before the supplies are read and the chart is written, so a failure in
    // either still leaves the figures printed.
    printReport(days, o->csv);
    // CSV output ends with the table, so all its lines keep the same columns.
    if (!o->csv) {
        // The supplies last heard, whatever the period: what to bring to which kiosk.
        const auto supplies = accounts::latestSupplies(connection);
        if (!supplies)
            return fail(
                QStringLiteral("cannot read the printers' supplies: %1").arg(connection.error()));
        if (!supplies->empty()) std::printf("\nSupplies as last heard:\n");
        for (const accounts::KioskSupplies& k : *supplies)
            std::printf("%-16s %s, %s: %s\n", qPrintable(k.kiosk), qPrintable(k.queue.queue),
                        qPrintable(k.queue.learnedAt.toString(Qt::ISODate)),
                        qPrintable(supplyLevelsText(k.queue.supplies)));
    }
    if (!o->chart.isEmpty()) {
        QString error;
        if (!writeKioskChart(o->chart, kioskChart(days, o->from, o->to), &error))
            return fail(error);
    }
    return 0;
}

int runAccounts(const QStringList& args) {
    // value(0) gives an empty string when there are no arguments, where args[0] would be out of
    // range. Neither name matches then, and the usage is shown.
    const QString sub = args.value(0);
    if (sub == QLatin1String("init")) return runInit(args.mid(1));
    if (sub == QLatin1String("report")) return runReport(args.mid(1));
    std::fputs(kUsage, stderr);
    return 2;
}

// Defining this object is what makes the command known: runAccounts sits in an unnamed namespace,
// so other files cannot call it by name.
const ToolCommandRegistrar accountsCommand(
    {"accounts",
     "init CONNINFO | report CONNINFO [--from D] [--to D] [--csv] [--chart OUT]  the chain's "
     "accounts server: make its tables; prints per kiosk by day, month and year, how many "
     "of them were printed, and the printers' supplies as last heard",
     runAccounts});

}  // namespace
