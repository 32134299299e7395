/*
 * Stores printed results in a ring of ten numbered slots and reads them back for a reprint, each
 * slot being three picture files and one section of lis.dat. saveSlot encodes the pictures, clears
 * up staging files, stages the new bytes, saves the section with their fingerprints and then
 * renames the files into place. loadSlot goes the other way: resolveFiles picks the files that
 * match the fingerprints, and only then are pictures and entry read. The saved section therefore
 * decides which files belong to a slot. No archive state stays in memory between calls, so lis.dat
 * and the folder are the shared state.
 */
#include "printing/archive.h"

#include <algorithm>
#include <array>
#include <vector>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>

#include "platform/atomicfile.h"
#include "platform/bitmap.h"
#include "platform/errors.h"
#include "platform/profilefile.h"

namespace archive {
namespace {

QString fullPath(const QString& path) {
    return QFileInfo(path).absoluteFilePath();
}

// The folder must end in a slash, as folderPath gives it, because the parts are simply joined:
// "back/", "camera1_" and 3 give "back/camera1_3.bmp".
QString slotFile(const QString& folder, const char* stem, int slot) {
    return folder + QLatin1String(stem) + QString::number(slot) + QStringLiteral(".bmp");
}

// These keys are the format on disk. Renaming one makes readEntry miss the value in every section
// already written and take the default without a word.
const QString kTestTwoed = QStringLiteral("TestTwoed");
const QString kBirthday1 = QStringLiteral("Birthday1");
const QString kSexed1 = QStringLiteral("Sexed1");
const QString kBirthday2 = QStringLiteral("Birthday2");
const QString kSexed2 = QStringLiteral("Sexed2");
const QString kTestSex = QStringLiteral("TestSex");
const QString kTesttwins = QStringLiteral("Testtwins");
const QString kBabyed = QStringLiteral("Babyed");
const QString kSelInamoratoed = QStringLiteral("SelInamoratoed");
const QString kBoardId1 = QStringLiteral("BoardId_1");
const QString kBoardId2 = QStringLiteral("BoardId_2");
const QString kBoardId3 = QStringLiteral("BoardId_3");
const QString kWord1 = QStringLiteral("Word1");
const QString kWord2 = QStringLiteral("Word2");

void writeFlag(ProfileFile& list, const QString& section, const QString& key, bool value) {
    list.writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

// Any number other than 0 is true; a missing or non-numeric value gives the default.
bool readFlag(const ProfileFile& list, const QString& section, const QString& key, bool def) {
    return list.readInteger(section, key, def ? 1 : 0) != 0;
}

// A missing key reads as an empty string, which parseDate refuses, so missing and malformed dates
// both end at def.
QDate readDate(const ProfileFile& list, const QString& section, const QString& key,
               const QDate& def) {
    return parseDate(list.readString(section, key, QString())).value_or(def);
}

// Only the low 16 bits are kept, so an edited value wraps instead of failing: 65537 gives 1 and -1
// gives 65535.
uint16_t readBoardId(const ProfileFile& list, const QString& section, const QString& key) {
    return uint16_t(uint32_t(list.readInteger(section, key, 0)) & 0xFFFFu);
}

}  // namespace

QString folderPath(const QString& programDir) {
    return programDir + QStringLiteral("back/");
}
QString face1Path(const QString& folder, int slot) {
    return slotFile(folder, "camera1_", slot);
}
QString face2Path(const QString& folder, int slot) {
    return slotFile(folder, "camera2_", slot);
}
QString babyPath(const QString& folder, int slot) {
    return slotFile(folder, "BmpBaby_", slot);
}
QString listPath(const QString& folder) {
    return folder + QStringLiteral("lis.dat");
}
QString sectionName(int slot) {
    return QStringLiteral("lis_") + QString::number(slot);
}

int slotForDigit(int postPrintId, int digit) {
    // With postPrintId 3, digit 1 gives 3 - 1 = 2, digit 5 gives -2 and so slot 8, and digit 0
    // counts ten back to -7 and so slot 3 itself. One addition of 10 is enough while both
    // arguments are within 0..9.
    const int back = digit == 0 ? 10 : digit;
    const int slot = postPrintId - back;
    return slot < 0 ? slot + 10 : slot;
}

uint8_t nextPostPrintId(uint8_t id) {
    // The sum is computed as an int, so id 255 gives 256 and goes to 0 by the comparison, not by
    // wrapping.
    return id + 1 > 9 ? 0 : uint8_t(id + 1);
}

// An invalid date has zero for each part and is written "0-0-0". parseDate refuses that for lack
// of a four-digit year, so readEntry then gives the default birthday.
QString formatDate(const QDate& date) {
    return QStringLiteral("%1-%2-%3").arg(date.year()).arg(date.month()).arg(date.day());
}

std::optional<QDate> parseDate(const QString& text) {
    // The back reference \2 demands the same separator twice: "2005-3-12" and "2005/03/12" match,
    // "2005-3/12" does not.
    static const QRegularExpression form(QStringLiteral(
        R"(^\s*(\d{4})\s*(?:([-/.])\s*(\d{1,2})\s*\2\s*(\d{1,2})|年\s*(\d{1,2})\s*月\s*(\d{1,2})\s*日)\s*$)"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch()) return std::nullopt;
    // Group 2 takes part only in the separator form, whose month and day are groups 3 and 4; the
    // Chinese form leaves it empty and fills groups 5 and 6.
    const bool separated = match.capturedLength(2) > 0;
    const QDate date(match.captured(1).toInt(), match.captured(separated ? 3 : 5).toInt(),
                     match.captured(separated ? 4 : 6).toInt());
    // The pattern checks digits only, so "2005-2-30" gets this far and is refused here.
    if (!date.isValid()) return std::nullopt;
    return date;
}

// Pairs with readEntry key by key: a field added to one needs its line in the other, or it is lost
// on a reprint.
void writeEntry(ProfileFile& list, int slot, const Entry& entry) {
    const QString section = sectionName(slot);
    writeFlag(list, section, kTestTwoed, entry.TestTwoed);
    list.writeString(section, kBirthday1, formatDate(entry.Birthday1));
    writeFlag(list, section, kSexed1, entry.Sexed1);
    list.writeString(section, kBirthday2, formatDate(entry.Birthday2));
    writeFlag(list, section, kSexed2, entry.Sexed2);
    writeFlag(list, section, kTestSex, entry.TestSex);
    writeFlag(list, section, kTesttwins, entry.Testtwins);
    writeFlag(list, section, kBabyed, entry.Babyed);
    writeFlag(list, section, kSelInamoratoed, entry.SelInamoratoed);
    list.writeInteger(section, kBoardId1, entry.BoardId1);
    list.writeInteger(section, kBoardId2, entry.BoardId2);
    list.writeInteger(section, kBoardId3, entry.BoardId3);
    list.writeString(section, kWord1, entry.Word1);
    list.writeString(section, kWord2, entry.Word2);
}

Entry readEntry(const ProfileFile& list, int slot, const QDate& today) {
    const QString section = sectionName(slot);
    // A default-built Entry supplies the fallbacks, so they are stated once, in the member
    // initialisers of RunInputs.
    const Entry defaults;
    Entry entry;
    entry.TestTwoed = readFlag(list, section, kTestTwoed, defaults.TestTwoed);
    entry.Birthday1 = readDate(list, section, kBirthday1, today.addYears(-20));
    entry.Sexed1 = readFlag(list, section, kSexed1, defaults.Sexed1);
    // addYears moves to the last valid day when the target year lacks the date: 29 February 2024
    // gives 28 February 2005.
    entry.Birthday2 = readDate(list, section, kBirthday2, today.addYears(-19));
    entry.Sexed2 = readFlag(list, section, kSexed2, defaults.Sexed2);
    entry.TestSex = readFlag(list, section, kTestSex, defaults.TestSex);
    entry.Testtwins = readFlag(list, section, kTesttwins, defaults.Testtwins);
    entry.Babyed = readFlag(list, section, kBabyed, defaults.Babyed);
    entry.SelInamoratoed = readFlag(list, section, kSelInamoratoed, defaults.SelInamoratoed);
    entry.BoardId1 = readBoardId(list, section, kBoardId1);
    entry.BoardId2 = readBoardId(list, section, kBoardId2);
    entry.BoardId3 = readBoardId(list, section, kBoardId3);
    entry.Word1 = list.readString(section, kWord1, QString());
    entry.Word2 = list.readString(section, kWord2, QString());
    return entry;
}

namespace {

// An empty picture (the face cut from a failed snapshot) is kept as an empty file, so that
// the slot, and with it the reprint, holds every print whatever its faces are.
QByteArray bitmapFileBytes(const QString& path, const QImage& picture) {
    if (picture.isNull()) return {};
    QByteArray bytes = encodeBitmap(picture);
    // No bytes from a picture that is not null means encoding failed. It must throw, because an
    // empty file would later be read as an intentionally empty picture.
    if (bytes.isEmpty()) throw writeRefusal(fullPath(path));
    return bytes;
}

const QString kStamp = QStringLiteral("Stamp");
const QString kPictures = QStringLiteral("Pictures");
const QString kBabyIndex = QStringLiteral("BabyIndex");

// 64 bits of SHA-256 in hexadecimal: enough to tell the pictures of two prints apart.
QByteArray fingerprint(const QByteArray& bytes) {
    // Eight bytes become sixteen hex digits, which never contain the comma that separates the
    // prints in the section. Even empty content has a non-empty fingerprint, so an empty picture
    // file stays distinct from an unreadable one.
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).left(8).toHex();
}

// The fingerprint of a file's bytes; empty when it cannot be read.
QByteArray fileFingerprint(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file) || file.error() != QFileDevice::NoError) return {};
    // Must be cut and encoded exactly as in fingerprint, since the two results are compared with
    // each other.
    return hash.result().left(8).toHex();
}

// The order face1, face2, baby is also the order of the fingerprints in the section; callers pair
// the two by index.
std::array<QString, 3> picturePaths(const QString& folder, int slot) {
    return {face1Path(folder, slot), face2Path(folder, slot), babyPath(folder, slot)};
}

// The three fingerprints of the slot's section, or nullopt for a section without them.
std::optional<std::array<QByteArray, 3>> fingerprints(const ProfileFile& list, int slot) {
    const auto raw = list.readRaw(sectionName(slot), kPictures);
    if (!raw) return std::nullopt;
    const QList<QByteArray> parts = raw->split(',');
    // Returning nullopt here would make resolveFiles accept whatever pictures are there. Three
    // empty prints make it refuse the slot instead.
    if (parts.size() != 3) return std::array<QByteArray, 3>{};  // matches no file
    return std::array<QByteArray, 3>{parts[0], parts[1], parts[2]};
}

// The file holding a slot's picture: the picture, or its staging file when only that matches
// the section's fingerprint; nullopt when neither does.
std::optional<QString> matchingFile(const QString& picture, const QByteArray& print) {
    // fileFingerprint gives an empty result for a file it cannot read, so without this test an
    // empty print would match a missing picture.
    if (!print.isEmpty()) {
        if (fileFingerprint(picture) == print) return picture;
        if (fileFingerprint(stagingPath(picture)) == print) return stagingPath(picture);
    }
    return std::nullopt;
}

// What kills left behind, before a save writes staging files of its own: staging files that
// a section already names are put in place (step 3 of a save cut short after step 2), and
// those of saves that never reached step 2 are removed.
void settleStaging(const QString& folder, const ProfileFile& list, int savedSlot) {
    std::vector<int> slotNumbers{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    if (savedSlot < 0 || savedSlot > 9) slotNumbers.push_back(savedSlot);  // an edited PostPrintId
    for (const int slot : slotNumbers) {
        const auto paths = picturePaths(folder, slot);
        for (size_t i = 0; i < 3; ++i) {
            const QString staging = stagingPath(paths[i]);
            // Checked first so that slots without leftovers, the usual case, cost no hashing of
            // pictures.
            if (!QFileInfo::exists(staging)) continue;
            const auto prints = fingerprints(list, slot);
            const auto file = prints ? matchingFile(paths[i], (*prints)[i]) : std::nullopt;
            // A staging file is also removed when the picture itself already matches, because
            // matchingFile prefers the picture.
            if (file && *file == staging)
                renameDurably(staging, paths[i]);
            else
                QFile::remove(staging);
        }
    }
}

// Any of the three may not have been written yet; QFile::remove merely returns false for those.
void removeStaging(const std::array<QString, 3>& paths) {
    for (const QString& path : paths) QFile::remove(stagingPath(path));
}

// Each picture is resolved on its own, since a kill between two renames leaves some in place and
// others still staged. Without fingerprints the plain paths are returned, whether or not the files
// exist.
std::array<QString, 3> resolveFiles(const ProfileFile& list, const QString& folder, int slot) {
    std::array<QString, 3> files = picturePaths(folder, slot);
    const auto prints = fingerprints(list, slot);
    if (!prints) return files;
    for (size_t i = 0; i < 3; ++i) {
        const auto file = matchingFile(files[i], (*prints)[i]);
        if (!file)
            throw KioskError(
                QStringLiteral("存档 %1 号不能重印：%2 是另一次打印的图片。请把那次打印的图片放"
                               "回，或删除这个存档的三张图片（请技术人员用 velmora-tool check "
                               "检查）。")
                    .arg(slot)
                    .arg(fullPath(files[i])),
                QStringLiteral("Archive slot %1 cannot be recalled: %2 belongs to another print")
                    .arg(slot)
                    .arg(fullPath(files[i])));
        files[i] = *file;
    }
    return files;
}

}  // namespace

void saveBitmap(const QString& path, const QImage& picture) {
    writeFileAtomically(path, bitmapFileBytes(path, picture));
}

QImage loadBitmap(const QString& path) {
    const QFileInfo file(path);
    // The empty file is caught before the bitmap reader, which would find no bitmap header in it.
    if (file.isFile() && file.size() == 0) return {};
    return readBitmapFile(path);
}

std::optional<int32_t> slotStamp(const ProfileFile& list, int slot) {
    if (!list.readRaw(sectionName(slot), kStamp)) return std::nullopt;
    // The default -1 turns a stamp that is not a number into nullopt, the same as a negative one.
    const int32_t stamp = list.readInteger(sectionName(slot), kStamp, -1);
    if (stamp < 0) return std::nullopt;
    return stamp;
}

std::array<QString, 3> slotFiles(const QString& folder, int slot) {
    return resolveFiles(ProfileFile::load(listPath(folder)), folder, slot);
}

QString stagingPath(const QString& picturePath) {
    return picturePath + QStringLiteral(".new");
}

uint8_t nextSlot(const QString& folder, uint8_t postPrintId) {
    const ProfileFile list = ProfileFile::load(listPath(folder));
    int latest = -1;
    int32_t latestStamp = -1;
    for (int slot = 0; slot < 10; ++slot) {
        const auto stamp = slotStamp(list, slot);
        // Starting from -1 lets a stamp of 0 count, and the strict comparison keeps the lowest
        // slot when stamps are equal. If slot 9 holds 20 and slot 0 holds 11, the result is slot
        // 0, the one after 9.
        if (stamp && *stamp > latestStamp) {
            latest = slot;
            latestStamp = *stamp;
        }
    }
    return latest < 0 ? postPrintId : nextPostPrintId(uint8_t(latest));
}

// Tests presence only and compares no fingerprint, so loadSlot can still throw for a slot that
// exists.
bool slotExists(const QString& folder, int slot) {
    if (!QFileInfo(folder).isDir()) return false;
    std::optional<bool> stamped;  // lis.dat is read only when a picture is missing
    for (const QString& path : picturePaths(folder, slot)) {
        if (QFileInfo::exists(path)) continue;
        if (!QFileInfo::exists(stagingPath(path))) return false;
        if (!stamped) stamped = fingerprints(ProfileFile::load(listPath(folder)), slot).has_value();
        if (!*stamped) return false;
    }
    return true;
}

void saveSlot(const QString& folder, int slot, const Slot& content) {
    const auto paths = picturePaths(folder, slot);
    const QByteArray bytes[3] = {bitmapFileBytes(paths[0], content.face1),
                                 bitmapFileBytes(paths[1], content.face2),
                                 bitmapFileBytes(paths[2], content.baby)};
    ProfileFile list = ProfileFile::load(listPath(folder));
    if (!QFileInfo(folder).isDir()) {
        QDir().mkdir(folder);
        // The new folder's entry lives in its parent, so the parent is flushed. cleanPath drops
        // the trailing slash first; with it, absolutePath would name the new folder itself.
        syncFolder(QFileInfo(QDir::cleanPath(folder)).absolutePath());
    }
    // The staging files below would overwrite what a kill left for step 3. A lis.dat that
    // cannot be read says nothing of them, and its save below refuses anyway.
    if (QFile listFile(listPath(folder)); !listFile.exists() || listFile.open(QIODevice::ReadOnly))
        settleStaging(folder, list, slot);

    // Slots without a stamp count as 0, so the first stamped print gets 1; with 41 as the highest,
    // the new one gets 42.
    int32_t stamp = 0;
    for (int other = 0; other < 10; ++other)
        stamp = std::max(stamp, slotStamp(list, other).value_or(0));
    QByteArray prints;
    try {
        for (size_t i = 0; i < 3; ++i) {
            writeFileDurably(stagingPath(paths[i]), bytes[i]);
            // Taken from the bytes in memory, the same ones just written, so the staging file need
            // not be read back.
            prints += (i ? "," : "") + fingerprint(bytes[i]);
        }
        writeEntry(list, slot, content.entry);
        list.writeInteger(sectionName(slot), kStamp, int64_t(stamp) + 1);
        list.writeRaw(sectionName(slot), kPictures, prints);
        // Written even when not known, so that the index of the print this slot held before does
        // not stay in the section.
        list.writeInteger(sectionName(slot), kBabyIndex, content.babyIndex.value_or(-1));
        // Until this returns, only staging files and the profile in memory have changed for this
        // slot, which is why the handler below can undo the save by deleting the staging files.
        list.save();
    } catch (const KioskError&) {
        removeStaging(paths);
        throw;
    }
    // Kept outside the try block: the saved section now names these files, and deleting them after
    // a failed rename would lose the print. Those left staged are still found by resolveFiles and
    // put in place by the next settleStaging.
    for (size_t i = 0; i < 3; ++i) renameDurably(stagingPath(paths[i]), paths[i]);
}

Slot loadSlot(const QString& folder, int slot, const QDate& today) {
    const ProfileFile list = ProfileFile::load(listPath(folder));
    // Resolved before any picture is decoded, so a slot with one foreign picture throws as a
    // whole. The same loaded list serves the files and the entry, so both come from one state of
    // lis.dat.
    const std::array<QString, 3> files = resolveFiles(list, folder, slot);
    Slot content;
    content.face1 = loadBitmap(files[0]);
    content.face2 = loadBitmap(files[1]);
    content.baby = loadBitmap(files[2]);
    content.entry = readEntry(list, slot, today);
    // The stored -1 and a missing key both leave babyIndex empty; index 0 is a valid baby.
    if (const int32_t baby = list.readInteger(sectionName(slot), kBabyIndex, -1); baby >= 0)
        content.babyIndex = baby;
    return content;
}

}  // namespace archive
