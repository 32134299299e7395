#include "printing/stats.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>

#include "platform/atomicfile.h"
#include "platform/errors.h"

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
bool validDay(int d) {
    return d >= 1 && d <= 31;
}

uint32_t get32(const QByteArray& image, int at) {
    const auto* b = reinterpret_cast<const unsigned char*>(image.constData()) + at;
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

uint16_t get16(const QByteArray& image, int at) {
    const auto* b = reinterpret_cast<const unsigned char*>(image.constData()) + at;
    return uint16_t(b[0] | b[1] << 8);
}

void put32(QByteArray& image, int at, uint32_t value) {
    for (int i = 0; i < 4; ++i) image[at + i] = char((value >> (8 * i)) & 0xFF);
}

void put16(QByteArray& image, int at, uint16_t value) {
    image[at] = char(value & 0xFF);
    image[at + 1] = char(value >> 8);
}

// Unsigned arithmetic wraps at the field's width, as the file's counters do.
void add32(QByteArray& image, int at) {
    put32(image, at, uint32_t(get32(image, at) + 1u));
}
void add16(QByteArray& image, int at) {
    put16(image, at, uint16_t(get16(image, at) + 1u));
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
    return isValidImage(image) && validPaper(p) ? get32(image, totalOffset(p)) : 0;
}

uint8_t OldestYear(const QByteArray& image) {
    return isValidImage(image) ? uint8_t(image[OldestYearOffset]) : 0;
}

uint16_t Year(const QByteArray& image, int r) {
    return isValidImage(image) && validRecord(r) ? get16(image, yearOffset(r)) : 0;
}

uint32_t YearTotal(const QByteArray& image, int r, int p) {
    return isValidImage(image) && validRecord(r) && validPaper(p)
               ? get32(image, yearTotalOffset(r, p))
               : 0;
}

uint32_t MonthTotal(const QByteArray& image, int r, int p, int m) {
    return isValidImage(image) && validRecord(r) && validPaper(p) && validMonth(m)
               ? get32(image, monthTotalOffset(r, p, m))
               : 0;
}

uint16_t DayCount(const QByteArray& image, int r, int p, int m, int d) {
    return isValidImage(image) && validRecord(r) && validPaper(p) && validMonth(m) && validDay(d)
               ? get16(image, dayCountOffset(r, p, m, d))
               : 0;
}

int ringStart(const QByteArray& image) {
    return OldestYear(image) % RecordCount;
}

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
    if (!date.isValid() || date.year() < 1 || date.year() > 0xFFFF)
        throw KioskError(QStringLiteral("Cannot count a print under the date %1")
                             .arg(date.toString(Qt::ISODate)));
    const auto y = uint16_t(date.year());
    const int m = date.month();
    const int d = date.day();

    int record = -1;
    bool fresh = false;
    for (int r = 0; r < RecordCount && record < 0; ++r) {
        const uint16_t held = get16(image, yearOffset(r));
        if (held == 0 || held == y) {
            record = r;
            fresh = held == 0;
        }
    }
    if (record < 0) {
        record = ringStart(image);
        image.replace(recordOffset(record), RecordSize, QByteArray(RecordSize, '\0'));
        image[OldestYearOffset] = char((record + 1) % RecordCount);
        fresh = true;
    }

    add32(image, totalOffset(p));
    put16(image, yearOffset(record), y);
    if (fresh) {
        // A new year starts its counts at 1, whatever a damaged file left in the free record.
        put32(image, yearTotalOffset(record, p), 1);
        put32(image, monthTotalOffset(record, p, m), 1);
        put16(image, dayCountOffset(record, p, m, d), 1);
    } else {
        add32(image, yearTotalOffset(record, p));
        add32(image, monthTotalOffset(record, p, m));
        add16(image, dayCountOffset(record, p, m, d));
    }
}

LoadResult readStatsFile(const QString& path) {
    LoadResult result;
    const QFileInfo info(path);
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
        throw KioskError(
            QStringLiteral("Unable to write to %1: the statistics image holds %2 bytes "
                           "instead of %3")
                .arg(full)
                .arg(image.size())
                .arg(FileSize));
    // Never in place: a crash halfway would leave neither the old nor the new counts.
    writeFileAtomically(path, image);
}

}  // namespace stats
