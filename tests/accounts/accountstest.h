#pragma once

// The accounts tests' one PostgreSQL cluster (made at the program's start, stopped at its
// end), its tables as `velmora-tool accounts init` makes them, and small helpers.

#include <functional>

#include <QDateTime>
#include <QTest>

#include <gtest/gtest.h>

#include "accounts/journal.h"
#include "accounts/server.h"
#include "tests/support/pgcluster.h"

namespace accountstest {

class ClusterEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        cluster = new PgCluster;
        if (!cluster->started()) return;
        accounts::ServerConnection admin;
        ASSERT_TRUE(admin.connect(cluster->conninfo(), {})) << admin.error().toStdString();
        ASSERT_TRUE(accounts::createTables(admin)) << admin.error().toStdString();
        // The roles as the owner gives them, kiosk names filled in by addKiosk.
        const QString grants = accounts::grantsText();
        for (const QString& statement : grants.split(QLatin1Char('\n'))) {
            if (statement.startsWith(QLatin1String("--")) || statement.trimmed().isEmpty() ||
                statement.contains(QLatin1String("KIOSK-NAME")))
                continue;
            QString s = statement;
            s.replace(QLatin1String("PASSWORD '...'"), QString());
            ASSERT_TRUE(admin.exec(s)) << s.toStdString() << ": " << admin.error().toStdString();
        }
    }
    void TearDown() override {
        delete cluster;
        cluster = nullptr;
    }
    static inline PgCluster* cluster = nullptr;
};

inline PgCluster& cluster() {
    return *ClusterEnvironment::cluster;
}

// Without the cluster a case fails: the test command installs PostgreSQL and runs as root,
// so a cluster that cannot start there is a fault to see, never a case to leave out.
#define REQUIRE_CLUSTER()                                              \
    do {                                                               \
        if (!accountstest::cluster().started())                        \
            FAIL() << "no PostgreSQL cluster for the accounts tests: " \
                   << accountstest::cluster().why().toStdString();     \
    } while (0)

// A statement as the cluster's superuser; its rows.
inline std::vector<std::vector<QString>> asAdmin(const QString& sql) {
    accounts::ServerConnection admin;
    if (!admin.connect(cluster().conninfo(), {})) {
        ADD_FAILURE() << admin.error().toStdString();
        return {};
    }
    const auto rows = admin.query(sql);
    if (!rows) ADD_FAILURE() << sql.toStdString() << ": " << admin.error().toStdString();
    return rows.value_or(std::vector<std::vector<QString>>{});
}

// A kiosk's login role, as the owner makes it; the connection string the kiosk is given.
inline QString addKiosk(const QString& kiosk) {
    asAdmin(QStringLiteral("CREATE ROLE \"%1\" LOGIN IN ROLE velmora_kiosk").arg(kiosk));
    return cluster().conninfo(kiosk);
}

// The seq of every row the server holds for kiosk, in order; duplicates cannot hide as the key
// is (kiosk, seq), so the count of rows is compared too.
inline std::vector<int64_t> serverSeqs(const QString& kiosk) {
    std::vector<int64_t> seqs;
    for (const auto& r : asAdmin(QStringLiteral("SELECT seq FROM velmora_prints WHERE kiosk = "
                                                "'%1' ORDER BY seq")
                                     .arg(kiosk)))
        seqs.push_back(r[0].toLongLong());
    return seqs;
}

inline accounts::PrintRecord printRow(int paper, int jobId = 0) {
    accounts::PrintRecord r;
    r.printedAt = QDateTime::currentDateTime();
    r.paper = paper;
    r.boardLibrary = 1;
    r.babyLibrary = 2;
    r.queue = QStringLiteral("PDF");
    r.jobId = jobId;
    return r;
}

inline std::vector<int64_t> range(int64_t first, int64_t count) {
    std::vector<int64_t> v;
    for (int64_t i = 0; i < count; ++i) v.push_back(first + i);
    return v;
}

}  // namespace accountstest
