/*
 * Keeps the print counters in one flat byte array and moves it between memory and disk. The usual
 * path is readStatsFile, then countPrint on the image it gave, then writeStatsFile. Nothing is
 * held between calls, so a count lives only in the caller's array until that array is written. The
 * readers check size and indexes first and only then turn them into a byte offset.
 */
#include "printing/stats.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>

#include "platform/atomicfile.h"
#include "platform/errors.h"
#include "platform/littleendian.h"

namespace stats {
namespace {

bool validPaper(int p) {
    return p >= 1 && p <= PaperCount;
}
bool validRecord(int r) {
    return r >= 0 && r < RecordCount;
}
bool validMonth(int m) {
    return m >= 1 && m <= 12;
}
// Day 31 passes for every month, since the layout has 31 slots in each. countPrint takes only real
// dates, so it never raises the slot of a 31 February.
bool validDay(int d) {
    return d >= 1 && d <= 31;
}

// Unsigned arithmetic wraps at the field's width, as the file's counters do.
void add32(QByteArray& image, int at) {
    writeLittleEndian(image, at, readLittleEndian(image, at, 4) + 1u, 4);
}
// The sum of a full counter, 65535 + 1 = 65536, does not fit two bytes, and 0 is stored.
void add16(QByteArray& image, int at) {
    writeLittleEndian(image, at, readLittleEndian(image, at, 2) + 1u, 2);
}

QString fullPath(const QString& path) {
    return QFileInfo(path).absoluteFilePath();
}

}  // namespace

QByteArray newImage() {
    return QByteArray(int(FileSize), '\0');
}

bool isValidImage(const QByteArray& image) {
    return qint64(image.size()) == FileSize;
}

uint32_t Total(const QByteArray& image, int p) {
    return isValidImage(image) && validPaper(p) ? readLittleEndian(image, totalOffset(p), 4) : 0;
}

uint8_t OldestYear(const QByteArray& image) {
    // The cast matters where char is signed: a stored 200 would otherwise read as -56 and give
    // ringStart a negative remainder.
    return isValidImage(image) ? uint8_t(image[OldestYearOffset]) : 0;
}

uint16_t Year(const QByteArray& image, int r) {
    return isValidImage(image) && validRecord(r)
               ? uint16_t(readLittleEndian(image, yearOffset(r), 2))
               : 0;
}

uint32_t YearTotal(const QByteArray& image, int r, int p) {
    return isValidImage(image) && validRecord(r) && validPaper(p)
               ? readLittleEndian(image, yearTotalOffset(r, p), 4)
               : 0;
}

uint32_t MonthTotal(const QByteArray& image, int r, int p, int m) {
    return isValidImage(image) && validRecord(r) && validPaper(p) && validMonth(m)
               ? readLittleEndian(image, monthTotalOffset(r, p, m), 4)
               : 0;
}

// Papers step by 2366 bytes, a 2304-byte paper block plus 62 for one row of 31 two-byte days. That
// is how paper 2 lands in the second row of its own month block.
uint16_t DayCount(const QByteArray& image, int r, int p, int m, int d) {
    return isValidImage(image) && validRecord(r) && validPaper(p) && validMonth(m) && validDay(d)
               ? uint16_t(readLittleEndian(image, dayCountOffset(r, p, m, d), 2))
               : 0;
}

int ringStart(const QByteArray& image) {
    return OldestYear(image) % RecordCount;
}

// With the ring start at 48, position 3 is record (48 + 3) % 50 = 1. i must not be negative, as %
// keeps the sign.
int ringRecord(const QByteArray& image, int i) {
    return (ringStart(image) + i) % RecordCount;
}

void countPrint(QByteArray& image, int p, const QDate& date) {
    if (!isValidImage(image))
        throw KioskError(
            QStringLiteral("The print statistics are not loaded (%1 bytes instead of %2)")
                .arg(image.size())
                .arg(FileSize));
    if (!validPaper(p)) throw KioskError(QStringLiteral("Cannot count a print on paper %1").arg(p));
    // Year 0 must be refused because a zero year field marks a free record; above 65535 the
    // field's two bytes are too few.
    if (!date.isValid() || date.year() < 1 || date.year() > 0xFFFF)
        throw KioskError(QStringLiteral("Cannot count a print under the date %1")
                             .arg(date.toString(Qt::ISODate)));
    const auto y = uint16_t(date.year());
    const int m = date.month();
    const int d = date.day();

    int record = -1;
    bool fresh = false;
    // Free and matching records are sought in one pass. countPrint fills from the front and never
    // frees a record, so in an image it built itself no used record follows a free one.
    for (int r = 0; r < RecordCount && record < 0; ++r) {
        const auto held = uint16_t(readLittleEndian(image, yearOffset(r), 2));
        if (held == 0 || held == y) {
            record = r;
            fresh = held == 0;
        }
    }
    if (record < 0) {
        record = ringStart(image);
        // The whole record is zeroed because the fresh branch below sets only three counters;
        // other papers, months and days of the dropped year would otherwise stay. The all-time
        // totals lie in the header and survive.
        image.replace(recordOffset(record), RecordSize, QByteArray(RecordSize, '\0'));
        // From ring start 49 the next is 50 % 50 = 0, so the stored byte stays in 0..49.
        image[OldestYearOffset] = char((record + 1) % RecordCount);
        fresh = true;
    }

    add32(image, totalOffset(p));
    writeLittleEndian(image, yearOffset(record), y, 2);
    if (fresh) {
        // A new year starts its counts at 1, whatever a damaged file left in the free record.
        writeLittleEndian(image, yearTotalOffset(record, p), 1, 4);
        writeLittleEndian(image, monthTotalOffset(record, p, m), 1, 4);
        writeLittleEndian(image, dayCountOffset(record, p, m, d), 1, 2);
    } else {
        add32(image, yearTotalOffset(record, p));
        add32(image, monthTotalOffset(record, p, m));
        add16(image, dayCountOffset(record, p, m, d));
    }
}

LoadResult readStatsFile(const QString& path) {
    LoadResult result;
    const QFileInfo info(path);
    // exists() follows links, so a link to a vanished file looks absent. The isSymLink test sends
    // it on to Unreadable rather than Missing.
    if (!info.exists() && !info.isSymLink()) {
        result.status = LoadResult::Missing;
        return result;
    }
    result.fileSize = info.size();
    if (!info.isFile()) {
        result.status = LoadResult::Unreadable;
        return result;
    }
    if (result.fileSize != FileSize) {
        result.status = LoadResult::WrongSize;
        return result;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.status = LoadResult::Unreadable;
        return result;
    }
    // Read a byte more than expected, so a file that grew since the size test is caught.
    QByteArray bytes = file.read(FileSize + 1);
    // Tested before the size, as a read that failed halfway also gives too few bytes and would
    // pass for WrongSize.
    if (file.error() != QFileDevice::NoError) {
        result.status = LoadResult::Unreadable;
        return result;
    }
    result.fileSize = bytes.size();
    if (!isValidImage(bytes)) {
        result.status = LoadResult::WrongSize;
        return result;
    }
    result.status = LoadResult::Loaded;
    result.image = std::move(bytes);
    return result;
}

void writeStatsFile(const QString& path, const QByteArray& image) {
    const QString full = fullPath(path);
    if (!isValidImage(image))
        throw writeRefusal(full, QStringLiteral("the statistics image holds %1 bytes instead of %2")
                                     .arg(image.size())
                                     .arg(FileSize));
    // Never in place: a crash halfway would leave neither the old nor the new counts.
    writeFileAtomically(path, image);
}

}  // namespace stats
