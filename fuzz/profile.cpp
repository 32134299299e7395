// config.dat and lis.dat, the kiosk's profile files: every key the kiosk reads (through
// KioskSettings, as the kiosk reads them), the archive entries, and the writes of a save, which
// must read back as written whatever the file held.
#include <QDate>

#include "fuzzsupport.h"
#include "platform/profilefile.h"
#include "platform/settings.h"
#include "printing/archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = inputBytes(data, size);
    const QString path = scratchPath(QStringLiteral("config.dat"));
    writeScratch(path, bytes);
    ProfileFile ini = ProfileFile::load(path);
    // Nothing is lost or added by reading.
    FUZZ_CHECK(ini.toBytes() == bytes);

    // A save writes what the kiosk keeps, here each value changed from the one read.
    KioskSettings state = KioskSettings::read(ini);
    for (size_t n = 0; n < 4; ++n) {
        state.boardId[n] ^= uint16_t(n * 7 + 1);
        state.babyId[n] ^= int32_t(n * 7 + 29);
    }
    state.printLeftMargin ^= 57;
    state.printTopMargin ^= 64;
    state.printRightMargin ^= 71;
    state.printBottomMargin ^= 78;
    state.paperType ^= 3;
    state.postPrintId ^= 5;
    const QDate today(2005, 3, 12);
    for (int slot = 0; slot < 10; ++slot) (void)archive::readEntry(ini, slot, today);

    state.writeKioskState(ini);

    archive::Entry entry;
    entry.Birthday1 = today.addYears(-20);
    entry.Birthday2 = today.addYears(-19);
    entry.Word1 = QStringLiteral("前途无量");
    entry.Word2 = QStringLiteral("聪明\t伶俐");
    entry.TestTwoed = true;
    entry.BoardId2 = 65535;
    archive::writeEntry(ini, 3, entry);

    const QString savedPath = scratchPath(QStringLiteral("saved.dat"));
    writeScratch(savedPath, ini.toBytes());
    const ProfileFile saved = ProfileFile::load(savedPath);
    // Reading the saved file gives back what was written.
    const KioskSettings kept = KioskSettings::read(saved);
    FUZZ_CHECK(kept.boardId == state.boardId && kept.babyId == state.babyId);
    FUZZ_CHECK(kept.printLeftMargin == state.printLeftMargin &&
               kept.printTopMargin == state.printTopMargin &&
               kept.printRightMargin == state.printRightMargin &&
               kept.printBottomMargin == state.printBottomMargin);
    FUZZ_CHECK(kept.paperType == state.paperType && kept.postPrintId == state.postPrintId);
    const archive::Entry back = archive::readEntry(saved, 3, today);
    FUZZ_CHECK(back.Birthday1 == entry.Birthday1 && back.Birthday2 == entry.Birthday2);
    FUZZ_CHECK(back.Word1 == entry.Word1 && back.Word2 == entry.Word2);
    FUZZ_CHECK(back.TestTwoed && back.BoardId2 == 65535);
    return 0;
}
