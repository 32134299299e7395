// The accounts server under a chain's load, against a private PostgreSQL cluster
// (tests/support/pgcluster.h; needs root and postgresql): a kiosk's backlog of 10,000 prints
// (a week and more offline) sent in one catch-up, and 200 kiosks at once sending 50 prints
// each, one transaction a print as they come. Each checks afterwards that the server holds
// every row once and that every journal row is marked sent; a loss or a duplicate is an error.
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QTemporaryDir>

#include "accounts/journal.h"
#include "accounts/sender.h"
#include "accounts/server.h"
#include "tests/support/pgcluster.h"

namespace {

// One cluster for both benchmarks, with the tables and the roles as the owner makes them.
PgCluster* benchCluster(benchmark::State& state) {
    static PgCluster* cluster = [] {
        auto* c = new PgCluster;
        qAddPostRoutine([] { delete cluster; });
        if (!c->started()) return c;
        accounts::ServerConnection admin;
        if (admin.connect(c->conninfo(), {})) {
            accounts::createTables(admin);
            admin.exec(
                QStringLiteral("CREATE ROLE velmora_kiosk NOLOGIN; GRANT INSERT ON "
                               "velmora_prints, velmora_print_outcomes TO velmora_kiosk"));
        }
        return c;
    }();
    if (!cluster->started()) state.SkipWithError(qPrintable(cluster->why()));
    return cluster->started() ? cluster : nullptr;
}

bool addKioskRole(PgCluster& cluster, const QString& kiosk) {
    accounts::ServerConnection admin;
    return admin.connect(cluster.conninfo(), {}) &&
           admin.exec(QStringLiteral("CREATE ROLE \"%1\" LOGIN IN ROLE velmora_kiosk").arg(kiosk));
}

accounts::PrintRecord benchRow(int i) {
    accounts::PrintRecord r;
    r.printedAt = QDateTime::currentDateTime().addSecs(-60 * (10000 - i));
    r.paper = 1 + i % 3;
    r.boardLibrary = 1 + i % 3;
    r.boardIndex = i % 40;
    r.babyLibrary = 1 + i % 4;
    r.babyIndex = i % 25;
    r.queue = QStringLiteral("Kiosk_Printer");
    r.jobId = 1000 + i;
    r.outcome = QStringLiteral("completed");
    r.outcomeAt = r.printedAt.addSecs(70);
    return r;
}

// Rows, distinct seqs and the lowest and highest seq the server holds for the kiosks whose
// names start with prefix.
std::vector<int64_t> serverFigures(PgCluster& cluster, const QString& prefix) {
    accounts::ServerConnection admin;
    if (!admin.connect(cluster.conninfo(), {})) return {};
    const auto rows = admin.query(
        QStringLiteral("SELECT count(*), count(DISTINCT (kiosk, seq)), count(DISTINCT kiosk) "
                       "FROM velmora_prints WHERE kiosk LIKE $1"),
        {prefix + QLatin1Char('%')});
    if (!rows || rows->empty()) return {};
    return {(*rows)[0][0].toLongLong(), (*rows)[0][1].toLongLong(), (*rows)[0][2].toLongLong()};
}

// 10,000 prints waiting in one journal, sent in batches of 500 as the sender does.
void BM_AccountsCatchUp10000(benchmark::State& state) {
    PgCluster* cluster = benchCluster(state);
    if (!cluster) return;
    constexpr int kRows = 10000;
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString kiosk = QStringLiteral("backlog-%1").arg(++run);
        QTemporaryDir dir;
        accounts::Journal journal;
        journal.openForKiosk(dir.filePath(accounts::kJournalFileName), {});
        std::vector<accounts::PrintRecord> rows;
        for (int i = 0; i < kRows; ++i) rows.push_back(benchRow(i));
        journal.append(rows);
        addKioskRole(*cluster, kiosk);
        accounts::SenderOptions options;
        options.kiosk = kiosk;
        state.ResumeTiming();

        accounts::ServerConnection connection;
        if (!connection.connect(cluster->conninfo(kiosk), options.bounds)) {
            state.SkipWithError(qPrintable(connection.error()));
            return;
        }
        const accounts::SendResult sent = accounts::sendPending(journal, connection, options);
        if (!sent.done() || sent.sent != kRows) {
            state.SkipWithError(qPrintable(QStringLiteral("sending failed: ") + sent.error));
            return;
        }

        state.PauseTiming();
        const std::vector<int64_t> figures = serverFigures(*cluster, kiosk);
        if (figures != std::vector<int64_t>{kRows, kRows, 1} || journal.summary()->unsent != 0) {
            state.SkipWithError("the server does not hold every row once");
            return;
        }
        state.ResumeTiming();
    }
    state.counters["rows_per_s"] =
        benchmark::Counter(double(kRows) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AccountsCatchUp10000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// 200 kiosks, each with its own journal, role and the kiosk's own sender thread, printing 50
// prints as fast as they can, each written to the journal and the sender woken, as the
// after-print step does: 10,000 rows from 200 connections at once. A kiosk that cannot get
// through at once (the server forks a backend per connection) tries again after the sender's
// pause, as it would in a mall; the retries are counted.
void BM_Accounts200Kiosks(benchmark::State& state) {
    PgCluster* cluster = benchCluster(state);
    if (!cluster) return;
    constexpr int kKiosks = 200, kPrints = 50;
    int run = 0;
    int64_t retries = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ++run;
        std::vector<std::unique_ptr<QTemporaryDir>> dirs;
        std::vector<std::unique_ptr<accounts::Journal>> journals;
        QStringList names;
        for (int k = 0; k < kKiosks; ++k) {
            names << QStringLiteral("chain%1-%2").arg(run).arg(k, 3, 10, QLatin1Char('0'));
            addKioskRole(*cluster, names.back());
            dirs.push_back(std::make_unique<QTemporaryDir>());
            journals.push_back(std::make_unique<accounts::Journal>());
            journals.back()->openForKiosk(dirs.back()->filePath(accounts::kJournalFileName), {});
        }
        std::atomic<int> failed{0};
        state.ResumeTiming();

        std::vector<std::unique_ptr<accounts::AccountsSender>> senders;
        for (int k = 0; k < kKiosks; ++k) {
            accounts::SenderOptions options;
            options.journalPath = dirs[size_t(k)]->filePath(accounts::kJournalFileName);
            options.server = cluster->conninfo(names[k]);
            options.kiosk = names[k];
            senders.push_back(std::make_unique<accounts::AccountsSender>(options));
        }
        std::vector<std::thread> kiosks;
        for (int k = 0; k < kKiosks; ++k)
            kiosks.emplace_back([&, k] {
                for (int i = 0; i < kPrints; ++i) {
                    std::vector<accounts::PrintRecord> one{benchRow(i)};
                    try {
                        journals[size_t(k)]->append(one);
                    } catch (...) {
                        ++failed;
                    }
                    senders[size_t(k)]->wake();
                }
            });
        for (std::thread& t : kiosks) t.join();
        // Done when every journal has marked every row sent (after the server's commit).
        const QDateTime deadline = QDateTime::currentDateTime().addSecs(600);
        for (;;) {
            int64_t unsent = 0;
            for (auto& j : journals) unsent += j->summary()->unsent;
            if (unsent == 0 || QDateTime::currentDateTime() > deadline) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }

        state.PauseTiming();
        for (auto& s : senders) retries += s->failures();
        senders.clear();
        const std::vector<int64_t> figures =
            serverFigures(*cluster, QStringLiteral("chain%1-").arg(run));
        int64_t unsent = 0;
        for (auto& j : journals) unsent += j->summary()->unsent;
        if (failed > 0 ||
            figures != std::vector<int64_t>{kKiosks * kPrints, kKiosks * kPrints, kKiosks} ||
            unsent != 0) {
            state.SkipWithError("a kiosk failed, or the server does not hold every row once");
            return;
        }
        state.ResumeTiming();
    }
    state.counters["rows_per_s"] = benchmark::Counter(
        double(kKiosks * kPrints) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["retries"] = double(retries);
}
BENCHMARK(BM_Accounts200Kiosks)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// What a year of one chain takes on the server: the table and its indexes per row.
void BM_AccountsBytesPerRow(benchmark::State& state) {
    PgCluster* cluster = benchCluster(state);
    if (!cluster) return;
    for (auto _ : state) {
        accounts::ServerConnection admin;
        admin.connect(cluster->conninfo(), {});
        admin.exec(QStringLiteral("VACUUM ANALYZE velmora_prints"));
        const auto rows = admin.query(QStringLiteral(
            "SELECT pg_total_relation_size('velmora_prints'), count(*) FROM velmora_prints"));
        if (!rows || (*rows)[0][1].toLongLong() == 0) {
            state.SkipWithError("no rows to measure: run the other accounts benchmarks first");
            return;
        }
        state.counters["bytes_per_row"] =
            double((*rows)[0][0].toLongLong()) / double((*rows)[0][1].toLongLong());
        state.counters["rows"] = double((*rows)[0][1].toLongLong());
    }
}
BENCHMARK(BM_AccountsBytesPerRow)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
