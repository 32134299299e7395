#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include <QDate>
#include <QImage>
#include <QString>

#include "prediction/runinputs.h"

class ProfileFile;

// The archive of the last ten printed results: folder "back/" beside the program with three
// bitmaps per slot N (camera1_N.bmp, camera2_N.bmp, BmpBaby_N.bmp) and the section "lis_N"
// of lis.dat holding the inputs the result is rebuilt from.
namespace archive {

QString folderPath(const QString& programDir);  // programDir + "back/"
QString face1Path(const QString& folder, int slot);
QString face2Path(const QString& folder, int slot);
QString babyPath(const QString& folder, int slot);
QString listPath(const QString& folder);  // folder + "lis.dat"
QString sectionName(int slot);            // "lis_" + slot

// The slot a keypad digit names: 1 the latest print, 2 the one before, ..., 9, and 0 the tenth
// latest (the slot the next print overwrites). postPrintId is the next slot to be written.
int slotForDigit(int postPrintId, int digit);
// The slot after id, 9 going back to 0 (an id above 9, from an edited config.dat, also gives 0).
uint8_t nextPostPrintId(uint8_t id);

// Dates are written as year-month-day without leading zeros ("2005-3-12"), the short date of
// Chinese Windows. Reading takes that and the other common Windows forms: '-', '/' or '.'
// between the parts, with or without leading zeros, and "2005年3月12日". A four-digit year is
// required; nullopt for anything else or a day the calendar lacks.
QString formatDate(const QDate& date);
std::optional<QDate> parseDate(const QString& text);

// The inputs of one archived result, with the values a missing key gives: the run's inputs,
// the board indexes and the words.
struct Entry : RunInputs {
    uint16_t BoardId1 = 0, BoardId2 = 0, BoardId3 = 0;
    QString Word1, Word2;
};

// Writes the fourteen keys of the entry, in their fixed order, into section "lis_" + slot
// (memory only; the caller saves the profile).
void writeEntry(ProfileFile& list, int slot, const Entry& entry);
// Reads section "lis_" + slot. A missing or unreadable value takes its default; the missing
// birthdays are today moved back 20 and 19 years.
Entry readEntry(const ProfileFile& list, int slot, const QDate& today);

// A picture as a Windows bitmap file, replaced atomically and durably (writeFileAtomically),
// so the picture is never half written; an empty picture (0 x 0, a face cut from a failed
// snapshot) as an empty file. Throws KioskError("Unable to write to <full path>") when the
// file cannot be written; the old file stays.
void saveBitmap(const QString& path, const QImage& picture);
// The bitmap file as a 24-bit picture (QImage::Format_BGR888), an empty file as the empty
// picture. Throws KioskError naming the full path when it cannot be read or is not a bitmap.
QImage loadBitmap(const QString& path);

// Everything one slot holds.
struct Slot {
    QImage face1, face2, baby;
    Entry entry;
    // The baby's index in its library as the print journal named it (key "BabyIndex" after
    // the fingerprints), so that a reprint's row names the baby of the print it repeats; the
    // board needs no key, as the entry's board indexes name it. nullopt: not known (written
    // as -1), or a section without the key, written before slots kept it.
    std::optional<int32_t> babyIndex;
};

// A slot is written so that a kill or a power cut at any moment leaves it as it was or
// complete, never holding parts of two prints:
//   1. the three pictures go to staging files beside their names ("camera1_N.bmp.new"...),
//      flushed to the disk;
//   2. the section "lis_N" is written into lis.dat (atomically) with three keys after the
//      fourteen of the entry: "Stamp", the print's number in the archive (one more than the
//      highest stamp of any slot), "Pictures", a fingerprint of each of the three picture
//      files, and "BabyIndex" (Slot::babyIndex). This is the moment the slot changes;
//   3. the staging files are renamed over the pictures.
// A slot whose section has fingerprints is read from the files that match them: the picture
// itself, or its staging file when a kill came between steps 2 and 3. A section without them
// (written before stamps existed) is read as it always was.
QString stagingPath(const QString& picturePath);  // picturePath + ".new"

// The slot the next print is stored in. When any section of lis.dat has a stamp, the slot
// after the one with the highest stamp: that is the print stored last, whatever config.dat
// says (a kill between the archive and the settings leaves PostPrintId one behind). Without
// stamps, postPrintId as given.
uint8_t nextSlot(const QString& folder, uint8_t postPrintId);

// True when the folder exists and each of the slot's three pictures does, or its staging
// file does and the slot's section has fingerprints (lis.dat may be missing).
bool slotExists(const QString& folder, int slot);
// Stores a slot in the order above: creates the folder (one level) when missing, first
// settles what kills left (completes any slot left between steps 2 and 3, removes the staging
// files of saves that never reached step 2), then writes it. All three pictures are encoded
// before any file is touched. A failure before step 2 completes (a full disk, an unwritable
// file) removes the staging files and leaves every file of the archive as it was. Throws
// KioskError("Unable to write to <full path>") naming the file that failed.
void saveSlot(const QString& folder, int slot, const Slot& content);
// The slot's stamp, the print's number in the archive; nullopt for a section without one
// (written before slots were stamped) or no section.
std::optional<int32_t> slotStamp(const ProfileFile& list, int slot);
// The files the slot's pictures are read from, face1, face2, baby: each picture, or its
// staging file when only that matches the fingerprint the section holds (a save cut short
// after lis.dat was written). A section without fingerprints gives the pictures. Only reads;
// throws KioskError("Archive slot N cannot be recalled: <full path> belongs to another
// print") when neither file matches, as loadSlot does.
std::array<QString, 3> slotFiles(const QString& folder, int slot);
// Reads a slot whose files exist: the three bitmaps, then the section with the defaults of
// Entry for what is missing. Throws KioskError naming the file that is damaged or unreadable,
// and "Archive slot N cannot be recalled: <full path> belongs to another print" when a
// picture does not match the fingerprint its section holds (nothing is shown from it).
Slot loadSlot(const QString& folder, int slot, const QDate& today);

}  // namespace archive
