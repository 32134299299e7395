// The sender against a real PostgreSQL: rows arrive once, whatever happens to the server or
// the kiosk on the way; the kiosk's role can only add its own rows.
#include <atomic>

#include <QProcess>
#include <QTemporaryDir>

#include "accounts/sender.h"
#include "platform/settings.h"
#include "tests/accounts/accountstest.h"
#include "tests/support/testutil.h"
#include "tests/tools/toolrun.h"

using namespace accountstest;

namespace {

const auto* const clusterEnvironment = ::testing::AddGlobalTestEnvironment(new ClusterEnvironment);

// A journal in a folder of its own holding `rows` prints.
struct JournalFolder {
    QTemporaryDir dir;
    accounts::Journal journal;
    QString path() const { return dir.filePath(accounts::kJournalFileName); }
    explicit JournalFolder(int rows = 0) {
        EXPECT_EQ(journal.openForKiosk(path(), {}), accounts::Journal::Opened::Created);
        add(rows);
    }
    void add(int rows) {
        std::vector<accounts::PrintRecord> batch;
        for (int i = 0; i < rows; ++i) batch.push_back(printRow(1 + i % 3, 100 + i));
        journal.append(batch);
    }
    int64_t unsent() { return journal.summary().value().unsent; }
};

accounts::SenderOptions senderOptions(const JournalFolder& f, const QString& kiosk) {
    accounts::SenderOptions o;
    o.journalPath = f.path();
    o.server = cluster().conninfo(kiosk);
    o.kiosk = kiosk;
    o.batchRows = 20;
    return o;
}

TEST(AccountsServer, PrintsArriveOnceWithTheirOutcomes) {
    REQUIRE_CLUSTER();
    const QString kiosk = QStringLiteral("mall-arrive");
    addKiosk(kiosk);
    JournalFolder f(45);  // three batches
    accounts::AccountsSender sender(senderOptions(f, kiosk));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return serverSeqs(kiosk).size() == 45; }, hangBoundMs(15000)));
    EXPECT_EQ(serverSeqs(kiosk), range(1, 45));
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.unsent() == 0; }, hangBoundMs(5000)));

    // A row written later, and an outcome learned after its row went.
    f.add(1);
    ASSERT_TRUE(f.journal.recordOutcome(QStringLiteral("PDF"), 101, QStringLiteral("completed"),
                                        QDateTime::currentDateTime()));
    sender.wake();
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return serverSeqs(kiosk).size() == 46; }, hangBoundMs(15000)));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const auto rows = asAdmin(QStringLiteral(
                "SELECT seq, outcome FROM velmora_print_outcomes WHERE kiosk = 'mall-arrive'"));
            return rows.size() == 1 && rows[0][0] == QLatin1String("2") &&
                   rows[0][1] == QLatin1String("completed");
        },
        15000));
    // An outcome that changes after it went (trouble, then the page came out) arrives too.
    const auto outcomesOf3 = [] {
        return asAdmin(
            QStringLiteral("SELECT outcome FROM velmora_print_outcomes WHERE kiosk = "
                           "'mall-arrive' AND seq = 3 ORDER BY learned_at"));
    };
    const QDateTime jammed = QDateTime::currentDateTime();
    ASSERT_TRUE(f.journal.recordOutcome(QStringLiteral("PDF"), 102,
                                        QStringLiteral("fault: Paper jam."), jammed));
    sender.wake();
    EXPECT_TRUE(QTest::qWaitFor([&] { return outcomesOf3().size() == 1; }, hangBoundMs(15000)));
    ASSERT_TRUE(f.journal.recordOutcome(QStringLiteral("PDF"), 102, QStringLiteral("completed"),
                                        jammed.addSecs(20)));
    sender.wake();
    EXPECT_TRUE(QTest::qWaitFor([&] { return outcomesOf3().size() == 2; }, hangBoundMs(15000)));
    EXPECT_EQ(outcomesOf3(),
              (std::vector<std::vector<QString>>{{QStringLiteral("fault: Paper jam.")},
                                                 {QStringLiteral("completed")}}));

    const auto row = asAdmin(QStringLiteral(
        "SELECT paper, queue, job_id, utc_offset_minutes FROM velmora_prints WHERE kiosk = "
        "'mall-arrive' AND seq = 3"));
    ASSERT_EQ(row.size(), 1u);
    EXPECT_EQ(row[0][0], QStringLiteral("3"));
    EXPECT_EQ(row[0][1], QStringLiteral("PDF"));
    EXPECT_EQ(row[0][2], QStringLiteral("102"));
    EXPECT_EQ(row[0][3].toInt(), QDateTime::currentDateTime().offsetFromUtc() / 60);
}

// A server made when a print kept one outcome gets the key that keeps every one at the next
// `accounts init`; its rows stay.
TEST(AccountsServer, InitAgainKeepsEveryOutcomeOfAPrint) {
    REQUIRE_CLUSTER();
    asAdmin(QStringLiteral("CREATE SCHEMA one_outcome"));
    asAdmin(QStringLiteral(
        "CREATE TABLE one_outcome.velmora_print_outcomes (kiosk text NOT NULL, seq bigint NOT "
        "NULL, outcome text NOT NULL, learned_at timestamptz NOT NULL, received_at timestamptz "
        "NOT NULL DEFAULT now(), PRIMARY KEY (kiosk, seq))"));
    asAdmin(
        QStringLiteral("INSERT INTO one_outcome.velmora_print_outcomes VALUES ('old', 1, "
                       "'fault: Paper jam.', now())"));
    accounts::ServerConnection owner;
    ASSERT_TRUE(owner.connect(cluster().conninfo(), {})) << owner.error().toStdString();
    ASSERT_TRUE(owner.exec(QStringLiteral("SET search_path = one_outcome")));
    ASSERT_TRUE(accounts::createTables(owner)) << owner.error().toStdString();
    ASSERT_TRUE(accounts::createTables(owner)) << "again: " << owner.error().toStdString();
    asAdmin(
        QStringLiteral("INSERT INTO one_outcome.velmora_print_outcomes VALUES ('old', 1, "
                       "'completed', now() + interval '1 minute')"));
    EXPECT_EQ(asAdmin(QStringLiteral("SELECT count(*) FROM one_outcome.velmora_print_outcomes")),
              (std::vector<std::vector<QString>>{{QStringLiteral("2")}}));
}

// The supplies a kiosk heard reach the server once each time they change; the owner's report
// shows each kiosk's last ones.
TEST(AccountsServer, SuppliesAsLastHeardReachTheReport) {
    REQUIRE_CLUSTER();
    const QString kiosk = QStringLiteral("mall-supplies");
    addKiosk(kiosk);
    JournalFolder f(1);
    const auto ribbon = [](int level) {
        SupplyLevel s;
        s.name = QStringLiteral("Ribbon");
        s.type = QStringLiteral("ribbonWax");
        s.level = level;
        s.lowLevel = 10;
        return QList<SupplyLevel>{s};
    };
    const QDateTime first = QDateTime::currentDateTime().addSecs(-60);
    ASSERT_TRUE(f.journal.recordSupplies(QStringLiteral("Selphy"), ribbon(40), first));
    accounts::AccountsSender sender(senderOptions(f, kiosk));
    const auto sentAll = [&] { return f.journal.unsentSupplies().empty(); };
    EXPECT_TRUE(QTest::qWaitFor(sentAll, hangBoundMs(15000)));
    ASSERT_TRUE(f.journal.recordSupplies(QStringLiteral("Selphy"), ribbon(8), first.addSecs(30)));
    sender.wake();
    EXPECT_TRUE(QTest::qWaitFor(sentAll, hangBoundMs(15000)));
    EXPECT_EQ(asAdmin(QStringLiteral("SELECT level FROM velmora_supplies WHERE kiosk = "
                                     "'mall-supplies' ORDER BY learned_at")),
              (std::vector<std::vector<QString>>{{QStringLiteral("40")}, {QStringLiteral("8")}}));

    const ToolRun report =
        runTool({QStringLiteral("accounts"), QStringLiteral("report"), cluster().conninfo()});
    ASSERT_EQ(report.exitCode, 0) << report.errors.toStdString();
    const QString said = report.lines.join(QLatin1Char('\n'));
    EXPECT_TRUE(said.contains(QStringLiteral("mall-supplies    Selphy, ") +
                              first.addSecs(30).toUTC().toString(Qt::ISODate) +
                              QStringLiteral(": Ribbon (ribbonWax) 8%, low at 10%: LOW")))
        << said.toStdString();
    EXPECT_FALSE(said.contains(QLatin1String("40%"))) << "only the last levels";
}

TEST(AccountsServer, ServerDownAtPrintTimeThenBackAndKilledInTheMiddleOfABatch) {
    REQUIRE_CLUSTER();
    const QString kiosk = QStringLiteral("mall-down");
    addKiosk(kiosk);
    JournalFolder f(5);
    ASSERT_TRUE(cluster().stop());
    accounts::SenderOptions options = senderOptions(f, kiosk);
    options.firstPauseMs = 200;
    std::atomic<bool> killed{false};
    // The server dies after the rows went in and before the commit of the first batch.
    options.hook = [&](accounts::SendStage stage) {
        if (stage == accounts::SendStage::BeforeCommit && !killed) {
            cluster().stop(QStringLiteral("immediate"));
            killed = true;
        }
    };
    {
        accounts::AccountsSender sender(options);
        EXPECT_TRUE(QTest::qWaitFor([&] { return sender.failures() >= 2; }, hangBoundMs(10000)));
        f.add(30);  // printed while the server is down
        sender.wake();
        ASSERT_TRUE(cluster().start());
        // The first batch dies with the server; nothing of it is on the server or marked.
        EXPECT_TRUE(QTest::qWaitFor([&] { return killed.load(); }, hangBoundMs(15000)));
        EXPECT_EQ(f.unsent(), 35);
        ASSERT_TRUE(cluster().start());
        const QDateTime back = QDateTime::currentDateTime();
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return serverSeqs(kiosk).size() == 35; }, hangBoundMs(30000)))
            << "after the server came back";
        EXPECT_LT(back.msecsTo(QDateTime::currentDateTime()), 30000);
        EXPECT_EQ(serverSeqs(kiosk), range(1, 35));
        EXPECT_TRUE(QTest::qWaitFor([&] { return f.unsent() == 0; }, hangBoundMs(5000)));
    }
}

TEST(AccountsServer, KioskKilledBetweenCommitAndMarkingSendsNothingTwice) {
    REQUIRE_CLUSTER();
    const QString kiosk = QStringLiteral("mall-killed");
    addKiosk(kiosk);
    JournalFolder f(120);
    const QString sendOnce = QStringLiteral(VELMORA_BUILD_DIR "/velmora-accounts-send-once");
    QProcess killedRun;
    killedRun.start(sendOnce, {f.path(), cluster().conninfo(kiosk), kiosk,
                               QStringLiteral("--kill-after-commit")});
    ASSERT_TRUE(killedRun.waitForFinished(hangBoundMs(30000)));
    EXPECT_EQ(killedRun.exitStatus(), QProcess::CrashExit)
        << killedRun.readAllStandardError().constData();
    // The first batch of 50 is on the server, and still unsent in the journal.
    EXPECT_EQ(serverSeqs(kiosk), range(1, 50));
    EXPECT_EQ(f.unsent(), 120);

    QProcess run;
    run.start(sendOnce, {f.path(), cluster().conninfo(kiosk), kiosk});
    ASSERT_TRUE(run.waitForFinished(hangBoundMs(30000)));
    EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().constData();
    EXPECT_EQ(run.readAllStandardOutput().trimmed(), "120") << "every row went (again)";
    EXPECT_EQ(serverSeqs(kiosk), range(1, 120)) << "the first 50 once, the rest once";
    const auto count =
        asAdmin(QStringLiteral("SELECT count(*) FROM velmora_prints WHERE kiosk = 'mall-killed'"));
    EXPECT_EQ(count.at(0).at(0), QStringLiteral("120"));
    EXPECT_EQ(f.unsent(), 0);
}

TEST(AccountsServer, KioskRoleMayOnlyAddItsOwnRows) {
    REQUIRE_CLUSTER();
    const QString mine = QStringLiteral("mall-own");
    addKiosk(mine);
    addKiosk(QStringLiteral("mall-other"));
    JournalFolder other(2);
    {
        accounts::ServerConnection owner;
        ASSERT_TRUE(owner.connect(cluster().conninfo(), {}));
        ASSERT_TRUE(
            accounts::sendPrints(owner, QStringLiteral("mall-other"), other.journal.unsent(10)));
    }
    accounts::ServerConnection kiosk;
    ASSERT_TRUE(kiosk.connect(cluster().conninfo(mine), {})) << kiosk.error().toStdString();
    JournalFolder f(1);
    EXPECT_TRUE(accounts::sendPrints(kiosk, mine, f.journal.unsent(10)))
        << kiosk.error().toStdString();
    EXPECT_TRUE(accounts::sendPrints(kiosk, mine, f.journal.unsent(10))) << "the same row again";
    const struct {
        const char* what;
        QString sql;
    } refused[] = {
        {"read", QStringLiteral("SELECT count(*) FROM velmora_prints")},
        {"read its own", QStringLiteral("SELECT seq FROM velmora_prints WHERE kiosk = 'mall-own'")},
        {"change",
         QStringLiteral("UPDATE velmora_prints SET paper = 3 WHERE kiosk = 'mall-other'")},
        {"delete", QStringLiteral("DELETE FROM velmora_prints WHERE kiosk = 'mall-other'")},
        {"read outcomes", QStringLiteral("SELECT * FROM velmora_print_outcomes")},
        {"add under another name",
         QStringLiteral("INSERT INTO velmora_prints (kiosk, seq, printed_at, utc_offset_minutes, "
                        "paper, board_library, board_index, baby_library, baby_index, twins, "
                        "queue, job_id, full_resolution) VALUES ('mall-other', 99, now(), 0, 1, "
                        "1, 0, 1, 0, false, 'PDF', 0, false)")},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(kiosk.query(c.sql).has_value());
        kiosk.connect(cluster().conninfo(mine), {});  // a fresh session for the next
    }
    EXPECT_FALSE(
        accounts::sendPrints(kiosk, QStringLiteral("mall-other"), other.journal.unsent(10)));
    EXPECT_EQ(serverSeqs(QStringLiteral("mall-other")), range(1, 2));
    EXPECT_EQ(serverSeqs(mine), range(1, 1));
}

TEST(AccountsServer, PasswordInConfigIsRefused) {
    const struct {
        const char* server;
        bool refused;
    } cases[] = {
        {"host=db.example dbname=chain user=mall-1", false},
        {"chain-accounts", false},  // a service of the service file
        {"postgresql://mall-1@db.example/chain", false},
        {"host=db.example dbname=chain user=mall-1 password=secret", true},
        {"postgresql://mall-1:secret@db.example/chain", true},
        {"host='unterminated", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.server);
        QTemporaryDir dir;
        writeFile(dir.filePath(QStringLiteral("config.dat")),
                  QByteArray("[Accounts]\r\nServer=") + c.server + "\r\nKiosk=mall-1\r\n");
        const accounts::AccountsSettings s =
            accounts::accountsSettings(KioskSettings::load(dir.path()));
        EXPECT_EQ(s.sending(), !c.refused) << s.refused.toStdString();
        EXPECT_EQ(s.kiosk, QStringLiteral("mall-1"));
        if (QByteArray(c.server).contains("secret")) {
            EXPECT_TRUE(s.refused.contains(QLatin1String("~/.pgpass"))) << s.refused.toStdString();
        }
    }
}

}  // namespace
