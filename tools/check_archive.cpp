// velmora-tool check: the archive back/ and its list lis.dat, judged by the archive's own rules.
#include "tools/check.h"

#include <array>

#include <QDate>
#include <QDateTime>
#include <QFileInfo>

#include "platform/errors.h"
#include "platform/profilefile.h"
#include "prediction/libraries.h"
#include "printing/archive.h"

namespace check {

// Walks the ten archive slots, puts each through the archive's own existence and load tests, and
// then compares config.dat's PostPrintId with where the archive really stands. A slot that fails a
// test is reported and left, so the later steps see only slots that load. The loop also gathers
// what the closing comparison needs: whether a slot carries a stamp, and which loadable slot holds
// the newest picture. Stamps decide when there are any; the picture times serve only an archive
// without them. With no archive folder there is nothing to judge, and the report stays as it was.
void checkArchive(Report& report, const QString& dir, const KioskSettings& settings,
                  const Libraries& libs) {
    const QString folder = archive::folderPath(dir);
    if (!QFileInfo(folder).isDir()) return;
    const QString listName = QStringLiteral("back/lis.dat");
    const bool hasList = QFileInfo(archive::listPath(folder)).isFile();
    const ProfileFile list = ProfileFile::load(archive::listPath(folder));
    bool stamped = false;
    int latest = -1;  // by the pictures' times, for an archive without stamps
    QDateTime latestTime;
    for (int slot = 0; slot < 10; ++slot) {
        const std::array<QString, 3> paths{archive::face1Path(folder, slot),
                                           archive::face2Path(folder, slot),
                                           archive::babyPath(folder, slot)};
        // Taken before the tests below can leave the slot: a stamp on a slot with missing or
        // mismatched pictures still marks the archive as a stamped one.
        stamped = stamped || archive::slotStamp(list, slot).has_value();
        const bool section = list.hasSection(archive::sectionName(slot));
        const QString slotName = QStringLiteral("back/ slot %1").arg(slot);
        // The kiosk's own test: a picture left as a staging file by a kill counts when the
        // section's fingerprints can tell whether it belongs.
        if (!archive::slotExists(folder, slot)) {
            QStringList missing;
            for (const QString& p : paths)
                if (!QFileInfo::exists(p)) missing << QFileInfo(p).fileName();
            // All three gone is an empty slot, which is normal and goes unmentioned unless the
            // list still has a section for it. One or two gone is a broken slot and a problem.
            if (missing.size() == 3) {
                if (section)
                    report.note(listName,
                                QStringLiteral("section lis_%1 has no pictures beside it (its "
                                               "reprint does nothing)")
                                    .arg(slot));
            } else {
                report.problem(slotName,
                               QStringLiteral("incomplete, %1 missing: its reprint does nothing")
                                   .arg(missing.join(QStringLiteral(", "))));
            }
            continue;
        }
        // Whether the three pictures belong together is the archive's rule (the fingerprints
        // in the slot's section); a slot written before slots were stamped can only be read.
        std::array<QString, 3> files;
        try {
            // Called for its checks alone: the result is dropped, and a KioskError is the verdict.
            archive::loadSlot(folder, slot, QDate::currentDate());
            files = archive::slotFiles(folder, slot);
        } catch (const KioskError& e) {
            // The repair advice below hangs on the wording of this detail text, so a change to
            // that message must be made here too.
            QString text = QStringLiteral("%1 (its reprint stops there)").arg(e.detail());
            // A picture replaced by hand: the owner can mend the slot either way.
            if (e.detail().contains(QLatin1String("belongs to another print")))
                text += QStringLiteral(
                            "; to repair it, put that print's own picture back, or "
                            "delete %1, %2 and %3: the slot is then empty and its "
                            "reprint does nothing")
                            .arg(QFileInfo(paths[0]).fileName(), QFileInfo(paths[1]).fileName(),
                                 QFileInfo(paths[2]).fileName());
            report.problem(slotName, text);
            continue;
        }
        if (!section)
            report.problem(slotName,
                           QStringLiteral("has pictures but %1 has no section lis_%2: its "
                                          "reprint uses default inputs and no words")
                               .arg(hasList ? listName : QStringLiteral("back/lis.dat (missing)"))
                               .arg(slot));
        // The times come from the files slotFiles names, not from the three regular paths, since a
        // picture may still stand under its staging name. The first file is taken whatever its
        // time; after that only a strictly later one wins, so on equal times the lower slot stays.
        for (const QString& p : files) {
            const QDateTime time = QFileInfo(p).lastModified();
            if (latest < 0 || time > latestTime) {
                latest = slot;
                latestTime = time;
            }
        }
        if (section) {
            const archive::Entry entry = archive::readEntry(list, slot, QDate::currentDate());
            const int library = entry.boardLibrary();
            const std::array<uint16_t, 3> ids{entry.BoardId1, entry.BoardId2, entry.BoardId3};
            const int count = int(libs.entries[size_t(library - 1)].size());
            const int id = ids[size_t(library - 1)];
            // Board ids count from 0: with 5 templates, ids 0 to 4 are good and 5 is noted. A
            // library without templates is passed over here, as every id would be past its end.
            if (count > 0 && id >= count)
                report.note(slotName,
                            QStringLiteral("its board BoardId_%1=%2 is past the end of "
                                           "board%1/ (%3 templates): the reprint shows the "
                                           "first board")
                                .arg(library)
                                .arg(id)
                                .arg(count));
        }
    }
    if (stamped) {
        // The kiosk takes the next slot from the stamps before every print and reprint.
        const int next = archive::nextSlot(folder, settings.postPrintId);
        if (next != settings.postPrintId)
            report.note(QStringLiteral("config.dat"),
                        QStringLiteral("PostPrintId=%1, but by the archive's stamps the next "
                                       "print goes to slot %2: the kiosk goes by the stamps "
                                       "and corrects it")
                            .arg(settings.postPrintId)
                            .arg(next));
    } else if (latest >= 0 && settings.postPrintId <= 9 &&
               archive::slotForDigit(settings.postPrintId, 1) != latest) {
        // Reached only without stamps and with at least one loadable slot. Keypad 1 should bring
        // back the latest print, so the slot it leads to is held against the one with the newest
        // picture.
        report.note(QStringLiteral("config.dat"),
                    QStringLiteral("PostPrintId=%1, but the latest archive slot is %2: keypad 1 "
                                   "reprints slot %3, not the latest print")
                        .arg(settings.postPrintId)
                        .arg(latest)
                        .arg(archive::slotForDigit(settings.postPrintId, 1)));
    }
}

}  // namespace check
