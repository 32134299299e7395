// The kiosk's journal and sending as the attendant meets them: a print with F2 writes its row
// beside out.dat and, with [Accounts] set, reaches the server; a damaged or unwritable journal
// never stops the kiosk nor loses a count; `velmora-tool check` and `accounts report` read it.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPushButton>

#include "accounts/sender.h"
#include "platform/jpeg.h"
#include "prediction/container.h"
#include "printing/printmargin.h"
#include "printing/stats.h"
#include "tests/accounts/accountstest.h"
#include "tests/support/kioskfixture.h"
#include "tests/support/smalldisk.h"
#include "tests/support/testutil.h"
#include "tests/tools/toolrun.h"
#include "tools/chart.h"

using namespace accountstest;

namespace {

// A kiosk printing to PDF files, with config.dat's extra lines.
struct PrintingKiosk {
    TestKiosk k;
    // The PDF files go to a directory of their own, removed with this object, and not into the
    // kiosk folder itself.
    QTemporaryDir prints;

    // Only prepares the folder; the form comes with start(). Tests use the gap to lay down boards,
    // a damaged journal or a link before the kiosk looks for them. configLines follow the
    // [Printer] lines directly, so settings of another section must bring their own heading.
    explicit PrintingKiosk(const QByteArray& configLines = {}) {
        writeFile(k.path(QStringLiteral("config.dat")),
                  "[Printer]\r\nName=PDF\r\nResolution=100\r\n" + configLines);
        // The kiosk sees the directory as "prints" in its own folder, which is why the journal's
        // queue is expected to begin with that path.
        QFile::link(prints.path(), k.path(QStringLiteral("prints")));
    }
    void start() {
        k.create();
        k.show();
        k.putResult(300, 200);
    }
    QString journal() const { return k.path(accounts::kJournalFileName); }
    // F2 with the margin dialog confirmed; the error boxes it brought.
    QStringList print() {
        // Emptied first, so the returned list holds the messages of this print alone, not those of
        // an earlier one.
        k.errorBoxes.clear();
        // Set up before the key is sent: the margin dialog is modal and holds up the key's handler
        // until it closes, so nothing after keyClick could press its button. A modal window of
        // another class is left alone by the cast.
        whenModalOpens([](QWidget* modal) {
            if (auto* dialog = qobject_cast<TFrmPrintMargin*>(modal)) dialog->Button1->click();
        });
        QTest::keyClick(k.form.get(), Qt::Key_F2);
        return k.errorBoxes;
    }
    uint32_t counted() const {
        // Read from out.dat on disk rather than from the form, so it proves that the count was
        // written. Paper 1 is A6, the only size these kiosk tests print.
        return stats::Total(readFile(k.path(QStringLiteral("out.dat"))), 1);
    }
    // Opens the journal a second time, beside the kiosk's own use of it. A journal that cannot be
    // opened is reported by EXPECT and not ASSERT, because a fatal assertion cannot stand in a
    // function that returns a value; the caller then gets an empty summary.
    accounts::JournalSummary summary() const {
        accounts::Journal j;
        EXPECT_TRUE(j.openExisting(journal(), true)) << j.error().toStdString();
        return j.summary().value_or(accounts::JournalSummary{});
    }
};

TEST(KioskAccounts, WithoutAccountsEachPrintIsARowBesideOutDat) {
    PrintingKiosk kiosk;
    kiosk.start();
    EXPECT_FALSE(kiosk.k.form->AccountsSending) << "no [Accounts]: nothing is sent";
    ASSERT_EQ(errorLines(kiosk.print()), "");
    kiosk.k.form->ReprintSlot = 4;  // as RecallArchive leaves it
    ASSERT_EQ(errorLines(kiosk.print()), "");
    // The reprint counts like any other print.
    EXPECT_EQ(kiosk.counted(), 2u);

    accounts::Journal j;
    ASSERT_TRUE(j.openExisting(kiosk.journal(), true)) << j.error().toStdString();
    // Nothing is sent here, so every row is still unsent. The limit of 10 lies above the two
    // expected, so a stray third row would show in the size.
    const std::vector<accounts::PrintRecord> rows = j.unsent(10);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].seq, 1) << "a new kiosk's journal counts from 1";
    EXPECT_EQ(rows[1].seq, 2);
    EXPECT_EQ(rows[0].paper, 1);
    // Slot 0 stands for a print that is not a reprint; real slots count from 1.
    EXPECT_EQ(rows[0].reprintSlot, 0);
    EXPECT_EQ(rows[1].reprintSlot, 4);
    EXPECT_TRUE(rows[0].queue.startsWith(kiosk.k.path(QStringLiteral("prints/"))))
        << "the PDF target's file: " << rows[0].queue.toStdString();
    EXPECT_EQ(rows[0].jobId, 0);
    EXPECT_FALSE(rows[0].fullResolution);
    // The two lines test different things. secsTo compares instants and would be satisfied by a
    // time stored in UTC; the offset check shows that the kiosk's local zone was kept as well.
    EXPECT_LE(std::abs(rows[1].printedAt.secsTo(QDateTime::currentDateTime())), 60);
    EXPECT_EQ(rows[1].printedAt.offsetFromUtc(), QDateTime::currentDateTime().offsetFromUtc());

    // The tool runs while the form is still alive, and a journal that agrees with out.dat must not
    // be mentioned at all.
    const ToolRun check = runTool({QStringLiteral("check"), kiosk.k.dir.path()});
    EXPECT_FALSE(check.lines.join(QLatin1Char('\n')).contains(QLatin1String("prints.db")))
        << check.lines.join(QLatin1Char('\n')).toStdString();
}

// One flat colour is enough: the test compares the indexes in the journal's rows and never looks
// at the pictures.
QByteArray solidJpeg(int width, int height, const QColor& colour) {
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(colour);
    return encodeJpeg(picture, 90);
}

// A reprint's row names the archive slot it came from, counted 1..10, and the board and baby
// of the print it repeats, whatever the libraries' indexes did since; a reprint of a reprint
// still names the first print's.
TEST(KioskAccounts, ReprintRowsNameTheirSlotAndTheFirstPrintsBoardAndBaby) {
    PrintingKiosk kiosk;
    QStringList boards, babies;
    for (int i = 0; i < 2; ++i) {
        boards << kiosk.k.path(QStringLiteral("board1/%1.dat").arg(i));
        ASSERT_TRUE(writeFile(boards.last(),
                              packBoardContainer(BoardLayout{}, solidJpeg(200, 150, Qt::yellow),
                                                 solidJpeg(200, 150, Qt::black))));
    }
    for (int i = 0; i < 4; ++i) {
        babies << kiosk.k.path(QStringLiteral("data1/%1.dat").arg(i));
        ASSERT_TRUE(writeFile(babies.last(), packBabyContainer(solidJpeg(40, 40, Qt::blue))));
    }
    kiosk.start();
    TFrmMain& f = *kiosk.k.form;
    // Every list gets the same files, so whichever library the form chooses it finds two boards or
    // four babies. The counts matter: an index can only move on, and differ between prints, with
    // more than one file.
    f.Board1List = f.Board2List = f.Board3List = boards;
    f.Data1List = f.Data2List = f.Data3List = f.Data4List = babies;
    // Composes anew for each print, so the baby can change; NextBoard must follow, since it alters
    // the board of the result just composed.
    const auto newPrint = [&](bool nextBoard) {
        f.ComposeResult();
        if (nextBoard) f.NextBoard();
        EXPECT_EQ(errorLines(kiosk.print()), "");
    };
    // The digit counts back from the newest archived print. With three in the archive, 3 means
    // slot 3 - 3 = 0; with four, 2 means slot 4 - 2 = 2; with five, 2 means slot 5 - 2 = 3. Each
    // reprint is archived too, which shifts the next count.
    const auto reprint = [&](Qt::Key digit) {
        QTest::keyClick(&f, Qt::Key_Space);
        QTest::keyClick(&f, digit, Qt::KeypadModifier);
        EXPECT_EQ(errorLines(kiosk.print()), "");
    };
    newPrint(false);     // slot 0
    newPrint(true);      // slot 1, the next board
    newPrint(false);     // slot 2
    f.ComposeResult();   // a customer who did not print: the indexes move on
    reprint(Qt::Key_3);  // slot 0, into slot 3
    reprint(Qt::Key_2);  // slot 2, into slot 4
    reprint(Qt::Key_2);  // slot 3, the reprint of slot 0, into slot 5

    accounts::Journal j;
    ASSERT_TRUE(j.openExisting(kiosk.journal(), true)) << j.error().toStdString();
    const std::vector<accounts::PrintRecord> rows = j.unsent(10);
    ASSERT_EQ(rows.size(), 6u);
    // One entry per row in print order. The journal's slot is the archive slot plus 1, so slot 2
    // is written as 3. The last row came from slot 3, itself a reprint of slot 0: it names slot 4
    // but repeats row 0.
    const struct {
        int reprintSlot;
        size_t repeats;  // the row of the first print
    } expected[] = {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {3, 2}, {4, 0}};
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        // Rows 0 to 2 are compared with themselves, so for them only reprintSlot says something;
        // the board and baby checks bite from row 3 on.
        const accounts::PrintRecord& first = rows[expected[i].repeats];
        EXPECT_EQ(rows[i].reprintSlot, expected[i].reprintSlot);
        EXPECT_EQ(rows[i].boardLibrary, first.boardLibrary);
        EXPECT_EQ(rows[i].boardIndex, first.boardIndex);
        EXPECT_EQ(rows[i].babyLibrary, first.babyLibrary);
        EXPECT_EQ(rows[i].babyIndex, first.babyIndex);
    }
    // The new prints differ, so the rows above could tell them apart.
    EXPECT_NE(rows[0].boardIndex, rows[1].boardIndex);
    EXPECT_NE(rows[0].babyIndex, rows[2].babyIndex);
    // The form's present index has left the first print's. A reprint that took its baby from the
    // library's index instead of the archived print would therefore fail in the loop above.
    EXPECT_NE(rows[0].babyIndex, *f.ChosenBabyLibrary().index);
}

TEST(KioskAccounts, PrintsReachTheServerAndAPrintWhileItIsDownFollowsItsReturn) {
    // Must stand in the test body and ahead of addKiosk: FAIL leaves only the function it is in,
    // and addKiosk already needs a running server.
    REQUIRE_CLUSTER();
    const QString name = QStringLiteral("mall-kiosk");
    // The login role, the Kiosk setting and the filter in serverSeqs all use the same name; a
    // difference would leave the waits below without their rows.
    PrintingKiosk kiosk("[Accounts]\r\nServer=" + addKiosk(name).toUtf8() +
                        "\r\nKiosk=" + name.toUtf8() + "\r\n");
    kiosk.start();
    ASSERT_TRUE(kiosk.k.form->AccountsSending);
    // Taken before the first print, so the limit checked below covers both prints and their way to
    // the server.
    QDateTime printed = QDateTime::currentDateTime();
    ASSERT_EQ(errorLines(kiosk.print()), "");
    ASSERT_EQ(errorLines(kiosk.print()), "");
    // qWaitFor keeps the event loop turning while it polls, so the form can work on during the
    // wait.
    EXPECT_TRUE(QTest::qWaitFor([&] { return serverSeqs(name).size() == 2; }, hangBoundMs(15000)));
    EXPECT_LT(printed.msecsTo(QDateTime::currentDateTime()), 15000);

    // From here until start() the test must not call serverSeqs, because asAdmin records a failure
    // when it cannot connect. The outage is watched through the sender's failures() instead.
    ASSERT_TRUE(cluster().stop());
    ASSERT_EQ(errorLines(kiosk.print()), "") << "the attendant hears nothing of the server";
    // Down a while: three tries failed, so the pause has doubled twice.
    EXPECT_TRUE(QTest::qWaitFor([&] { return kiosk.k.form->AccountsSending->failures() >= 3; },
                                hangBoundMs(15000)));
    ASSERT_TRUE(cluster().start());
    // The clock starts once the cluster is up again, so the server's own start does not count
    // against the kiosk; what is measured is how soon it tries again after its lengthened pause.
    const QDateTime back = QDateTime::currentDateTime();
    EXPECT_TRUE(QTest::qWaitFor([&] { return serverSeqs(name).size() == 3; }, hangBoundMs(30000)));
    EXPECT_LT(back.msecsTo(QDateTime::currentDateTime()), 30000);
    // Exactly 1, 2, 3: the print made during the outage kept its number, and none is missing. The
    // wait above saw only the number of rows.
    EXPECT_EQ(serverSeqs(name), range(1, 3));
    EXPECT_EQ(errorLines(kiosk.k.errorBoxes), "");
    // Polled rather than read once, as the server can hold a row shortly before the journal has it
    // marked as sent.
    EXPECT_TRUE(QTest::qWaitFor([&] { return kiosk.summary().unsent == 0; }, hangBoundMs(5000)));
    EXPECT_EQ(kiosk.counted(), 3u);
}

TEST(KioskAccounts, DamagedJournalIsSetAsideTheKioskStartsAndCheckReportsIt) {
    PrintingKiosk kiosk;
    // Begins like a SQLite file but is no database: the 15 letters run straight into 0x5a bytes,
    // where the real header has a zero byte.
    writeFile(kiosk.journal(), QByteArray("SQLite format 3") + QByteArray(4096, '\x5a'));
    // Has to run before start(), which moves the damaged file out of the way.
    const ToolRun before = runTool({QStringLiteral("check"), kiosk.k.dir.path()});
    EXPECT_EQ(before.exitCode, 1);
    EXPECT_TRUE(before.lines.join(QLatin1Char('\n')).contains(QLatin1String("prints.db: damaged")))
        << before.lines.join(QLatin1Char('\n')).toStdString();

    kiosk.start();
    EXPECT_TRUE(kiosk.k.endRequests.empty()) << "the kiosk started";
    ASSERT_EQ(errorLines(kiosk.print()), "");
    const QStringList aside =
        QDir(kiosk.k.dir.path()).entryList({QStringLiteral("prints-damaged-*.db")}, QDir::Files);
    // ASSERT, since aside[0] is used below. Exactly one file also shows that the print after the
    // start did not set a journal aside again.
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(readFile(kiosk.k.path(aside[0])).left(15), "SQLite format 3") << "kept as it was";
    const accounts::JournalSummary sum = kiosk.summary();
    // The new journal holds just the print made after the start.
    EXPECT_EQ(sum.rows, 1);

    const ToolRun after = runTool({QStringLiteral("check"), kiosk.k.dir.path()});
    const QString said = after.lines.join(QLatin1Char('\n'));
    EXPECT_TRUE(said.contains(aside[0] + QStringLiteral(": note: a damaged journal")))
        << said.toStdString();
    // The colon belongs to the search: it looks for a complaint about the current journal, and a
    // name such as prints-damaged-... does not match it.
    EXPECT_FALSE(said.contains(QLatin1String("prints.db:"))) << said.toStdString();
}

TEST(KioskAccounts, CheckReportsAJournalBehindOutDat) {
    PrintingKiosk kiosk;
    kiosk.start();
    ASSERT_EQ(errorLines(kiosk.print()), "");
    ASSERT_EQ(errorLines(kiosk.print()), "");
    // The form goes first, so no running kiosk holds the counts while out.dat is changed behind
    // its back.
    kiosk.k.form.reset();
    // Two more prints counted in out.dat that the journal never got.
    QByteArray image = readFile(kiosk.k.path(QStringLiteral("out.dat")));
    // Two more on paper 1 bring out.dat to 2 + 2 = 4 against two rows in the journal. The expected
    // line must match whole, as contains on a string list compares complete entries.
    stats::countPrint(image, 1, QDate::currentDate());
    stats::countPrint(image, 1, QDate::currentDate());
    stats::writeStatsFile(kiosk.k.path(QStringLiteral("out.dat")), image);
    const ToolRun check = runTool({QStringLiteral("check"), kiosk.k.dir.path()});
    EXPECT_TRUE(check.lines.contains(QStringLiteral(
        "prints.db: 2 A6 prints (0 before the journal began, 2 in it), but out.dat counts 4")))
        << check.lines.join(QLatin1Char('\n')).toStdString();
}

// prints.db lies on a small disk of its own (a link from the kiosk folder), so the full disk
// meets the journal alone: the print names the file, out.dat keeps the count, and the row
// waits to be written with the next print.
TEST(KioskAccounts, FullDiskForTheJournalNamesItAndKeepsTheCount) {
    SmallDisk disk(4 * 1024 * 1024);
    // Skipped where the disk cannot be mounted, unlike the server tests, which fail without their
    // cluster.
    if (!disk.mounted()) GTEST_SKIP() << disk.why().toStdString();
    PrintingKiosk kiosk;
    // Must be in place before start(). The link leads to a file that does not exist yet, so the
    // kiosk creates its journal through it, on the small disk.
    QFile::link(disk.path() + QStringLiteral("/prints.db"), kiosk.journal());
    kiosk.start();
    // A first print while there is room, so the journal exists with one row and the full disk
    // meets a later write, not the creation.
    ASSERT_EQ(errorLines(kiosk.print()), "");
    ASSERT_TRUE(disk.fill(0));
    const QStringList errors = kiosk.print();
    ASSERT_EQ(errors.size(), 1);
    // Only the beginning is compared, up to the full path; the words that may follow are left
    // open.
    EXPECT_TRUE(errors[0].startsWith(QStringLiteral("无法写入打印记录 ") +
                                     QFileInfo(kiosk.journal()).absoluteFilePath()))
        << errors[0].toStdString();
    EXPECT_EQ(kiosk.counted(), 2u) << "out.dat has the count";
    EXPECT_EQ(kiosk.k.form->JournalPending.size(), 1u);

    disk.empty();
    // This print writes two rows, the pending one and its own: 1 + 2 = 3, level with out.dat
    // again.
    ASSERT_EQ(errorLines(kiosk.print()), "");
    EXPECT_EQ(kiosk.counted(), 3u);
    EXPECT_EQ(kiosk.summary().rows, 3) << "the refused row came with the next print";
}

// `velmora-tool stats` beside out.dat's counts: how many of the journal's prints came out, by
// each outcome the kiosk writes, and nothing more where no journal lies beside it.
TEST(AccountsTool, StatsShowPrintedBesideCounted) {
    QTemporaryDir dir;
    const QString outDat = dir.filePath(QStringLiteral("out.dat"));
    QByteArray image = stats::newImage();
    // Four prints on A6 and two on A4; the journal below gets the same six, so counted and total
    // agree.
    for (const int paper : {1, 1, 1, 1, 3, 3})
        stats::countPrint(image, paper, QDate::currentDate());
    stats::writeStatsFile(outDat, image);
    const ToolRun bare = runTool({QStringLiteral("stats"), QStringLiteral("--csv"), outDat});
    ASSERT_EQ(bare.exitCode, 0) << bare.errors.toStdString();
    ASSERT_FALSE(bare.lines.isEmpty());
    EXPECT_TRUE(bare.lines.last().startsWith(QLatin1String("total,"))) << "no journal, no lines";

    {
        // The inner block closes the journal before the tool opens it.
        accounts::Journal journal;
        ASSERT_EQ(journal.openForKiosk(dir.filePath(accounts::kJournalFileName), {}),
                  accounts::Journal::Opened::Created);
        std::vector<accounts::PrintRecord> rows;
        for (const auto& [paper, job] :
             {std::pair{1, 11}, {1, 12}, {1, 13}, {1, 14}, {3, 15}, {3, 16}})
            rows.push_back(printRow(paper, job));
        journal.append(rows);
        // Job 14 is left out on purpose, to have a print with no outcome. Job 16 gets two, and the
        // later one has to win.
        const std::pair<int, QString> outcomes[] = {
            {11, accounts::outcomeText(accounts::Outcome::Completed)},
            {12, accounts::outcomeText(accounts::Outcome::Canceled)},
            {13, accounts::outcomeText(accounts::Outcome::Fault, QStringLiteral("Paper jam."))},
            {15, accounts::outcomeText(accounts::Outcome::Aborted)},
            {16, accounts::outcomeText(accounts::Outcome::Fault, QStringLiteral("Paper jam."))},
            {16, accounts::outcomeText(accounts::Outcome::Completed)},  // printed after all
        };
        // An outcome finds its row by queue and job number, so the queue must be the "PDF" that
        // printRow fills in.
        for (const auto& [job, outcome] : outcomes)
            ASSERT_TRUE(journal.recordOutcome(QStringLiteral("PDF"), job, outcome,
                                              QDateTime::currentDateTime()));
    }
    const ToolRun csv = runTool({QStringLiteral("stats"), QStringLiteral("--csv"), outDat});
    ASSERT_EQ(csv.exitCode, 0) << csv.errors.toStdString();
    // On A6 job 11 is printed, 12 canceled and so failed, 13 with its unresolved fault and 14
    // without an outcome both unknown: 1 + 1 + 2 = 4. On A4 job 15 failed and 16 was printed: 1 +
    // 1 = 2.
    EXPECT_EQ(csv.lines.mid(csv.lines.size() - 5),
              (QStringList{QStringLiteral("total,,,4,0,2"), QStringLiteral("counted,,,4,0,2"),
                           QStringLiteral("printed,,,1,0,1"), QStringLiteral("failed,,,1,0,1"),
                           QStringLiteral("unknown,,,2,0,0")}));
    const ToolRun table = runTool({QStringLiteral("stats"), outDat});
    ASSERT_EQ(table.exitCode, 0) << table.errors.toStdString();
    EXPECT_TRUE(
        table.lines.contains(QStringLiteral("Printed                   1          0          1")))
        << table.lines.join(QLatin1Char('\n')).toStdString();
}

TEST(AccountsTool, ReportAndChartPerKioskDayMonthAndYear) {
    REQUIRE_CLUSTER();
    // Rows as two kiosks in different zones sent them: mall-east at +08:00, mall-west at UTC.
    asAdmin(QStringLiteral(
        "INSERT INTO velmora_prints (kiosk, seq, printed_at, utc_offset_minutes, paper, "
        "board_library, board_index, baby_library, baby_index, twins, queue, job_id, "
        "full_resolution) SELECT k, s, t::timestamptz, o, p, 1, 0, 1, 0, false, 'PDF', 0, false "
        "FROM (VALUES ('rep-east', 1, '2025-12-31T23:30:00+08:00', 480, 1),"
        " ('rep-east', 2, '2026-01-01T00:30:00+08:00', 480, 2),"  // 16:30 UTC the day before
        " ('rep-east', 3, '2026-01-01T09:00:00+08:00', 480, 1),"
        " ('rep-west', 1, '2026-01-01T10:00:00+00:00', 0, 3),"
        " ('rep-west', 2, '2026-02-03T10:00:00+00:00', 0, 3)) AS v(k, s, t, o, p)"));
    // What became of them: east's first printed, its second canceled at the printer, its
    // third printed after a jam (the latest outcome counts), west's first aborted; west's
    // second has none.
    asAdmin(
        QStringLiteral("INSERT INTO velmora_print_outcomes (kiosk, seq, outcome, learned_at) VALUES"
                       " ('rep-east', 1, 'completed', now()), ('rep-east', 2, 'canceled', now()),"
                       " ('rep-east', 3, 'fault: Paper jam.', now()),"
                       " ('rep-east', 3, 'completed', now() + interval '1 minute'),"
                       " ('rep-west', 1, 'aborted', now())"));
    const QString server = cluster().conninfo();
    // The cluster is shared by the whole program and rows stay in it. Rows that other tests leave
    // must be dated outside these bounds, or they would enter the "all" line.
    const ToolRun csv =
        runTool({QStringLiteral("accounts"), QStringLiteral("report"), server,
                 QStringLiteral("--from"), QStringLiteral("2025-12-01"), QStringLiteral("--to"),
                 QStringLiteral("2026-02-28"), QStringLiteral("--csv")});
    ASSERT_EQ(csv.exitCode, 0) << csv.errors.toStdString();
    // Each kiosk lists a year, then its months, each followed by its days, and closes with its
    // total. East's second print falls under January, the kiosk's own local day, though it was
    // still December in UTC. In every line printed, failed and unknown add up to total; in the
    // last, 2 + 2 + 1 = 5.
    const QStringList expected{
        QStringLiteral("kiosk,year,month,day,A6,A5,A4,total,printed,failed,unknown"),
        QStringLiteral("rep-east,2025,,,1,0,0,1,1,0,0"),
        QStringLiteral("rep-east,2025,12,,1,0,0,1,1,0,0"),
        QStringLiteral("rep-east,2025,12,31,1,0,0,1,1,0,0"),
        QStringLiteral("rep-east,2026,,,1,1,0,2,1,1,0"),
        QStringLiteral("rep-east,2026,1,,1,1,0,2,1,1,0"),
        QStringLiteral("rep-east,2026,1,1,1,1,0,2,1,1,0"),
        QStringLiteral("rep-east,total,,,2,1,0,3,2,1,0"),
        QStringLiteral("rep-west,2026,,,0,0,2,2,0,1,1"),
        QStringLiteral("rep-west,2026,1,,0,0,1,1,0,1,0"),
        QStringLiteral("rep-west,2026,1,1,0,0,1,1,0,1,0"),
        QStringLiteral("rep-west,2026,2,,0,0,1,1,0,0,1"),
        QStringLiteral("rep-west,2026,2,3,0,0,1,1,0,0,1"),
        QStringLiteral("rep-west,total,,,0,0,2,2,0,1,1"),
        QStringLiteral("all,total,,,2,1,2,5,2,2,1"),
    };
    EXPECT_EQ(csv.lines, expected);

    QTemporaryDir out;
    // The shorter range keeps January alone, dropping east's December print and west's February
    // one. Three prints remain, one per paper: east's third was printed, while its second and
    // west's first failed.
    for (const char* name : {"chain.png", "chain.svg"}) {
        SCOPED_TRACE(name);
        const QString chart = out.filePath(QString::fromLatin1(name));
        const ToolRun run =
            runTool({QStringLiteral("accounts"), QStringLiteral("report"), server,
                     QStringLiteral("--from"), QStringLiteral("2026-01-01"), QStringLiteral("--to"),
                     QStringLiteral("2026-01-31"), QStringLiteral("--chart"), chart});
        ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
        EXPECT_TRUE(run.lines.contains(QStringLiteral(
            "All kiosks       total                      1          1          1          3"
            "          1          2          0")))
            << run.lines.join(QLatin1Char('\n')).toStdString();
        // An SVG keeps its labels as text that can be searched; the pixel count below is for the
        // PNG.
        if (chart.endsWith(QLatin1String(".svg"))) {
            EXPECT_TRUE(readFile(chart).contains("rep-west: 1"));
            continue;
        }
        const QImage picture(chart);
        ASSERT_FALSE(picture.isNull());
        // A bar of each kiosk's colour on the first of January: east 2 prints, west 1.
        int east = 0, west = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                // Only exact matches count, so blended edge pixels are left out. Colour 0 is taken
                // as east's and 1 as west's, the order in which the report lists them.
                const QRgb c = picture.pixel(x, y);
                east += c == kioskColour(0).rgb();
                west += c == kioskColour(1).rgb();
            }
        EXPECT_GT(east, west) << "two prints stand higher than one";
        // The legend shows the same colour, so finding some of it proves nothing; more than 16 *
        // 16 = 256 pixels means that a bar was drawn too.
        EXPECT_GT(west, 16 * 16) << "more than the legend's box";
    }

    // A password in the connection string has to be turned down, with a message that points to the
    // password file instead.
    const ToolRun refused = runTool({QStringLiteral("accounts"), QStringLiteral("report"),
                                     server + QStringLiteral(" password=x")});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.errors.contains(QLatin1String("~/.pgpass")))
        << refused.errors.toStdString();
}

}  // namespace
