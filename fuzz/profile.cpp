// config.dat and lis.dat, the kiosk's profile files: every key the kiosk reads, the archive
// entries, and the writes of a save, which must read back as written whatever the file held.
#include <iterator>

#include <QDate>

#include "fuzzsupport.h"
#include "platform/profilefile.h"
#include "printing/archive.h"

namespace {
struct Key {
    const char* section;
    const char* key;
};
// Every key of config.dat, in the order of a save.
constexpr Key kSettings[] = {
    {"BoardId", "BoardId1"},     {"BoardId", "BoardId2"},       {"BoardId", "BoardId3"},
    {"BoardId", "BoardId4"},     {"BabyId", "BabyId1"},         {"BabyId", "BabyId2"},
    {"BabyId", "BabyId3"},       {"BabyId", "BabyId4"},         {"Print", "PrintLeftMargin"},
    {"Print", "PrintTopMargin"}, {"Print", "PrintRightMargin"}, {"Print", "PrintBottomMargin"},
    {"Print", "PaperType"},      {"Print", "PostPrintId"},
};
// Keys other parts of the kiosk read as text.
constexpr Key kTexts[] = {{"Printer", "Name"}, {"Camera", "Source"}, {"Camera", "Format"}};

// A value to save that differs from the one read and stays a 32-bit number.
int32_t written(int32_t read, size_t i) {
    return read ^ int32_t(i * 7 + 1);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = inputBytes(data, size);
    const QString path = scratchPath(QStringLiteral("config.dat"));
    writeScratch(path, bytes);
    ProfileFile ini = ProfileFile::load(path);
    // Nothing is lost or added by reading.
    FUZZ_CHECK(ini.toBytes() == bytes);

    int32_t values[std::size(kSettings)];
    for (size_t i = 0; i < std::size(kSettings); ++i)
        values[i] = ini.readInteger(QLatin1String(kSettings[i].section),
                                    QLatin1String(kSettings[i].key), 10);
    for (const Key& k : kTexts) {
        (void)ini.readString(QLatin1String(k.section), QLatin1String(k.key), QString());
        (void)ini.readRaw(QLatin1String(k.section), QLatin1String(k.key));
        (void)ini.readInteger(QLatin1String(k.section), QLatin1String("Resolution"), 300);
    }
    const QDate today(2005, 3, 12);
    for (int slot = 0; slot < 10; ++slot) (void)archive::readEntry(ini, slot, today);

    // A save writes every key; reading the saved file gives back what was written.
    for (size_t i = 0; i < std::size(kSettings); ++i)
        ini.writeInteger(QLatin1String(kSettings[i].section), QLatin1String(kSettings[i].key),
                         written(values[i], i));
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
    for (size_t i = 0; i < std::size(kSettings); ++i)
        FUZZ_CHECK(saved.readInteger(QLatin1String(kSettings[i].section),
                                     QLatin1String(kSettings[i].key), 0) == written(values[i], i));
    const archive::Entry back = archive::readEntry(saved, 3, today);
    FUZZ_CHECK(back.Birthday1 == entry.Birthday1 && back.Birthday2 == entry.Birthday2);
    FUZZ_CHECK(back.Word1 == entry.Word1 && back.Word2 == entry.Word2);
    FUZZ_CHECK(back.TestTwoed && back.BoardId2 == 65535);
    return 0;
}
