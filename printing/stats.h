#pragma once

#include <cstdint>

#include <QByteArray>
#include <QString>

class QDate;

// The print statistics file out.dat and its in-memory image: all-time totals per paper, then
// 50 year records used as a ring, each with year, month and day counters per paper.
// All fields are unsigned little-endian; counters wrap at their width.
//
// Paper p: 1 = A6, 2 = A5, 3 = A4. Month m: 1..12, day d: 1..31. Record index r: 0..49
// (the file's record r + 1).
namespace stats {

constexpr qint64 FileSize = 346613;
constexpr int HeaderSize = 13;
constexpr int RecordSize = 6932;
constexpr int RecordCount = 50;
constexpr int PaperCount = 3;
constexpr int OldestYearOffset = 12;

// Absolute offsets into the image.
constexpr int totalOffset(int p) {
    return 4 * (p - 1);
}
constexpr int recordOffset(int r) {
    return HeaderSize + r * RecordSize;
}
constexpr int yearOffset(int r) {
    return recordOffset(r);
}
constexpr int yearTotalOffset(int r, int p) {
    return recordOffset(r) + 4 + 4 * (p - 1);
}
// A month block of 192 bytes per paper and month; only row p of its three day rows is used.
constexpr int monthTotalOffset(int r, int p, int m) {
    return recordOffset(r) + 20 + 2304 * (p - 1) + 192 * (m - 1);
}
constexpr int dayCountOffset(int r, int p, int m, int d) {
    return recordOffset(r) + 24 + 2366 * (p - 1) + 192 * (m - 1) + 2 * (d - 1);
}

static_assert(HeaderSize + RecordCount * RecordSize == FileSize);
static_assert(dayCountOffset(0, 3, 12, 31) + 2 - recordOffset(0) == 6930);

// A fresh image: FileSize zero bytes.
QByteArray newImage();
// True when image has exactly the file's size; every reader below needs it.
bool isValidImage(const QByteArray& image);

// Field readers. They return 0 for an image of the wrong size or an index out of range,
// so a caller's mistake never reads outside the image.
uint32_t Total(const QByteArray& image, int p);
uint8_t OldestYear(const QByteArray& image);
uint16_t Year(const QByteArray& image, int r);
uint32_t YearTotal(const QByteArray& image, int r, int p);
uint32_t MonthTotal(const QByteArray& image, int r, int p, int m);
uint16_t DayCount(const QByteArray& image, int r, int p, int m, int d);

// Where the ring starts. The file keeps it in 0..49; a damaged file may hold up to 255, which
// is taken modulo 50 everywhere (50 then means 0, as the ring walk of the report gives it), so
// no code ever reaches past the 50th record.
int ringStart(const QByteArray& image);
// The record index at position i (0..49) of the ring, oldest first.
int ringRecord(const QByteArray& image, int i);

// Counts one print of paper p on date: the totals, then the record of the date's year (the
// first free record or the first holding that year, in file order; when all 50 hold other
// years, the record at the ring start is cleared and reused and the ring start moves on).
// Throws KioskError for an image of the wrong size, a paper outside 1..3 or a date whose
// year a record cannot hold; the image is then unchanged.
void countPrint(QByteArray& image, int p, const QDate& date);

// Reading out.dat at start-up.
struct LoadResult {
    enum Status {
        Loaded,      // image holds the file
        Missing,     // no file at the path
        WrongSize,   // a file of another size: the kiosk must not start; nothing was touched
        Unreadable,  // a file that cannot be opened or read whole: the same
    };
    Status status = Missing;
    qint64 fileSize = 0;  // the size found, for Loaded and WrongSize
    QByteArray image;     // only for Loaded
};
// Never writes. A file is read only after its size proved right, so a huge file costs nothing.
LoadResult readStatsFile(const QString& path);

// Replaces the file atomically and durably (writeFileAtomically), so out.dat always holds
// either the old or the new counts, also after a full disk, a kill or a power cut. Refuses
// (throws KioskError naming the full path, the file byte for byte as it was) when the folder
// or file cannot be written or the disk is full, and also an image of the wrong size, which
// would make the kiosk refuse to start next time.
void writeStatsFile(const QString& path, const QByteArray& image);

}  // namespace stats
