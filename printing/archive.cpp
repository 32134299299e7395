#include "printing/archive.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QRegularExpression>
#include <QSaveFile>

#include "platform/bitmap.h"
#include "platform/errors.h"
#include "platform/profilefile.h"

namespace archive {
namespace {

QString fullPath(const QString& path) {
    return QFileInfo(path).absoluteFilePath();
}

QString slotFile(const QString& folder, const char* stem, int slot) {
    return folder + QLatin1String(stem) + QString::number(slot) + QStringLiteral(".bmp");
}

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

QDate readDate(const ProfileFile& list, const QString& section, const QString& key,
               const QDate& def) {
    return parseDate(list.readString(section, key, QString())).value_or(def);
}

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
    const int back = digit == 0 ? 10 : digit;
    const int slot = postPrintId - back;
    return slot < 0 ? slot + 10 : slot;
}

uint8_t nextPostPrintId(uint8_t id) {
    return id + 1 > 9 ? 0 : uint8_t(id + 1);
}

QString formatDate(const QDate& date) {
    return QStringLiteral("%1-%2-%3").arg(date.year()).arg(date.month()).arg(date.day());
}

std::optional<QDate> parseDate(const QString& text) {
    static const QRegularExpression form(QStringLiteral(
        R"(^\s*(\d{4})\s*(?:([-/.])\s*(\d{1,2})\s*\2\s*(\d{1,2})|年\s*(\d{1,2})\s*月\s*(\d{1,2})\s*日)\s*$)"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch()) return std::nullopt;
    const bool separated = match.capturedLength(2) > 0;
    const QDate date(match.captured(1).toInt(), match.captured(separated ? 3 : 5).toInt(),
                     match.captured(separated ? 4 : 6).toInt());
    if (!date.isValid()) return std::nullopt;
    return date;
}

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
    const Entry defaults;
    Entry entry;
    entry.TestTwoed = readFlag(list, section, kTestTwoed, defaults.TestTwoed);
    entry.Birthday1 = readDate(list, section, kBirthday1, today.addYears(-20));
    entry.Sexed1 = readFlag(list, section, kSexed1, defaults.Sexed1);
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

QByteArray encodeBitmap(const QString& path, const QImage& picture) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "bmp");
    if (picture.isNull() || !writer.write(picture))
        throw KioskError(QStringLiteral("Unable to write to %1").arg(fullPath(path)));
    return bytes;
}

void replaceFile(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw KioskError(QStringLiteral("Unable to write to %1").arg(fullPath(path)));
}

}  // namespace

void saveBitmap(const QString& path, const QImage& picture) {
    replaceFile(path, encodeBitmap(path, picture));
}

QImage loadBitmap(const QString& path) {
    return readBitmapFile(path);
}

bool slotExists(const QString& folder, int slot) {
    return QFileInfo(folder).isDir() && QFileInfo::exists(face1Path(folder, slot)) &&
           QFileInfo::exists(face2Path(folder, slot)) && QFileInfo::exists(babyPath(folder, slot));
}

void saveSlot(const QString& folder, int slot, const Slot& content) {
    const QString paths[3] = {face1Path(folder, slot), face2Path(folder, slot),
                              babyPath(folder, slot)};
    const QByteArray bytes[3] = {encodeBitmap(paths[0], content.face1),
                                 encodeBitmap(paths[1], content.face2),
                                 encodeBitmap(paths[2], content.baby)};
    // An unreadable lis.dat is found before the pictures change too.
    ProfileFile list = ProfileFile::load(listPath(folder));
    writeEntry(list, slot, content.entry);
    if (!QFileInfo(folder).isDir()) QDir().mkdir(folder);
    for (int i = 0; i < 3; ++i) replaceFile(paths[i], bytes[i]);
    list.save();
}

Slot loadSlot(const QString& folder, int slot, const QDate& today) {
    Slot content;
    content.face1 = loadBitmap(face1Path(folder, slot));
    content.face2 = loadBitmap(face2Path(folder, slot));
    content.baby = loadBitmap(babyPath(folder, slot));
    content.entry = readEntry(ProfileFile::load(listPath(folder)), slot, today);
    return content;
}

}  // namespace archive
