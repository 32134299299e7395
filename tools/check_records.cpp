// velmora-tool check: the statistics file out.dat and the print journal prints.db.
#include "tools/check.h"

#include <optional>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "accounts/journal.h"
#include "accounts/server.h"
#include "platform/settings.h"
#include "printing/stats.h"
#include "printing/supplies.h"

namespace check {

// Judges the kiosk's two print records, first the statistics file by itself and then the journal
// against it. The statistics check ends at the first status other than Loaded, so the ring of
// years is looked at only in an image that was read whole. The journal check reads the same
// statistics again, copies the database to a temporary folder, tests its integrity, and only then
// opens it and compares the totals per paper. Both join the folder and file name as they are, so
// the folder must come with its closing slash.
void checkStats(Report& report, const QString& dir) {
    const QString name = QStringLiteral("out.dat");
    const stats::LoadResult loaded = stats::readStatsFile(dir + name);
    switch (loaded.status) {
        case stats::LoadResult::Missing:
            report.note(name, QStringLiteral("missing: the kiosk starts with a new, empty one"));
            return;
        case stats::LoadResult::WrongSize:
            report.problem(name, QStringLiteral("%1 bytes, a statistics file has %2: the kiosk "
                                                "refuses to start (\"程序已被损坏,不能启动！\")")
                                     .arg(loaded.fileSize)
                                     .arg(stats::FileSize));
            return;
        case stats::LoadResult::Unreadable:
            report.problem(name, QStringLiteral("cannot be read: the kiosk refuses to start"));
            return;
        case stats::LoadResult::Loaded: break;
    }
    // Record numbers run from 0 to RecordCount - 1, so a start equal to RecordCount is already
    // damage. The report also gives the start that ringStart reads in its place.
    const int oldest = stats::OldestYear(loaded.image);
    if (oldest >= stats::RecordCount)
        report.problem(name, QStringLiteral("damaged: the ring of years starts at record %1 of 50 "
                                            "(read as %2)")
                                 .arg(oldest)
                                 .arg(stats::ringStart(loaded.image)));
}

// prints.db against out.dat, and where its rows stand with the accounts server. The journal
// is read from a copy, as SQLite would otherwise make its shared-memory file in DIR.
void checkJournal(Report& report, const QString& dir) {
    const QString name = accounts::kJournalFileName;
    const accounts::AccountsSettings settings =
        accounts::accountsSettings(KioskSettings::load(dir));
    if (!settings.refused.isEmpty()) report.problem(QStringLiteral("config.dat"), settings.refused);

    for (const QString& aside :
         QDir(dir).entryList({QStringLiteral("prints-damaged-*.db")}, QDir::Files, QDir::Name))
        report.note(aside, QStringLiteral("a damaged journal the kiosk set aside (its rows are "
                                          "not in prints.db and were not all sent)"));
    const stats::LoadResult loaded = stats::readStatsFile(dir + QStringLiteral("out.dat"));
    // The totals are touched only when the image was loaded. The cast on the middle term makes
    // both additions 64 bits wide.
    const bool counted = loaded.status == stats::LoadResult::Loaded &&
                         stats::Total(loaded.image, 1) + uint64_t(stats::Total(loaded.image, 2)) +
                                 stats::Total(loaded.image, 3) >
                             0;
    if (!QFileInfo::exists(dir + name)) {
        // Before a kiosk's first start there is none, and nothing is missing from it.
        if (counted)
            report.note(name, QStringLiteral("missing, though out.dat counts prints: the kiosk "
                                             "starts a new one"));
        return;
    }
    // Declared ahead of the journal, so it is destroyed after it: the folder with the copy is
    // still there for as long as the journal object lives.
    QTemporaryDir copy;
    const QString copied = copy.filePath(name);
    bool copiedAll = copy.isValid() && QFile::copy(dir + name, copied);
    // In write-ahead mode SQLite keeps committed rows in the -wal file until a checkpoint moves
    // them to the database. Without it the copy could lack the latest prints, and the totals below
    // would differ for no real reason. It must keep the copied database's name plus "-wal" for
    // SQLite to find it.
    if (copiedAll && QFileInfo::exists(dir + name + QStringLiteral("-wal")))
        copiedAll =
            QFile::copy(dir + name + QStringLiteral("-wal"), copied + QStringLiteral("-wal"));
    if (!copiedAll) {
        report.problem(name, QStringLiteral("cannot be read"));
        return;
    }
    const QString integrity = accounts::Journal::integrity(copied);
    if (integrity != QLatin1String("ok")) {
        report.problem(name, QStringLiteral("damaged (%1): the kiosk sets it aside as "
                                            "prints-damaged-*.db and starts a new journal")
                                 .arg(integrity));
        return;
    }
    accounts::Journal journal;
    std::optional<accounts::JournalSummary> sum;
    // A failed open and a failed summary both leave sum empty, so the one test below covers the
    // two.
    if (journal.openExisting(copied, false)) sum = journal.summary();
    if (!sum) {
        report.problem(name, QStringLiteral("cannot be read: %1").arg(journal.error()));
        return;
    }
    for (const accounts::QueueSupplies& queue : journal.supplies())
        if (!queue.supplies.isEmpty())
            report.note(name, QStringLiteral("printer %1, supplies as last heard %2: %3")
                                  .arg(queue.queue, queue.learnedAt.toString(Qt::ISODate),
                                       supplyLevelsText(queue.supplies)));
    if (loaded.status == stats::LoadResult::Loaded) {
        const char* const papers[3] = {"A6", "A5", "A4"};
        for (int p = 1; p <= 3; ++p) {
            // The baseline holds the prints from before the journal began. With a baseline of 100
            // and 20 prints journaled, out.dat must count exactly 120 for that paper; more or
            // fewer is a problem. Papers count from 1 in the statistics but from 0 in these
            // arrays.
            const uint64_t journaled = sum->baseline[size_t(p - 1)] + sum->printed[size_t(p - 1)];
            const uint64_t outDat = stats::Total(loaded.image, p);
            if (journaled != outDat)
                report.problem(name, QStringLiteral("%1 %2 prints (%3 before the journal began, %4 "
                                                    "in it), but out.dat counts %5")
                                         .arg(journaled)
                                         .arg(QLatin1String(papers[p - 1]))
                                         .arg(sum->baseline[size_t(p - 1)])
                                         .arg(sum->printed[size_t(p - 1)])
                                         .arg(outDat));
        }
    }
    // Unsent rows mean something only for a kiosk that sends to the accounts server. The
    // comparison with out.dat above is made either way.
    if (!settings.sending()) return;
    if (sum->unsent > 0)
        report.note(name, QStringLiteral("%1 prints not yet on the accounts server, the oldest "
                                         "from %2")
                              .arg(sum->unsent)
                              .arg(sum->oldestUnsent ? sum->oldestUnsent->toString(Qt::ISODate)
                                                     : QString()));
    if (sum->outcomesUnsent > 0)
        report.note(name, QStringLiteral("%1 job outcomes not yet on the accounts server")
                              .arg(sum->outcomesUnsent));
}

}  // namespace check
