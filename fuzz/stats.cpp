// out.dat, the print statistics: the size check of the start-up read, then any content in a
// file of the right size through the report's readers and the print counter.
//
// A right-sized file is 346613 bytes, too large to mutate well, so the input describes one:
//   byte 0      bit 0: all 50 year records in use (years 1990..2039) before the patch
//   bytes 1..4  the date of the counted print: year offset from 1980 (2 bytes), month, day
//   byte 5      the paper counted (taken modulo 4, so 0 tests the refusal)
//   the rest    copied over the start of the image (header, first records)
// The raw input is also read as a file, for the size check.
#include <algorithm>

#include <QDate>

#include "fuzzsupport.h"
#include "platform/errors.h"
#include "platform/littleendian.h"
#include "printing/report.h"
#include "printing/stats.h"

namespace {
constexpr size_t kPrefix = 6;

QByteArray imageFrom(const uint8_t* data, size_t size) {
    QByteArray image = stats::newImage();
    if (data[0] & 1)
        for (int r = 0; r < stats::RecordCount; ++r) {
            const int year = 1990 + r;
            image[stats::yearOffset(r)] = char(year & 0xff);
            image[stats::yearOffset(r) + 1] = char(year >> 8);
        }
    const size_t patch = std::min(size - kPrefix, size_t(stats::FileSize));
    std::copy(data + kPrefix, data + kPrefix + patch, image.data());
    return image;
}

void readReport(const QByteArray& image) {
    (void)report::totalsLine(image);
    for (const report::Row& year : report::yearRows(image)) {
        const std::optional<int> r = report::findYearRecord(image, year.number);
        FUZZ_CHECK(r.has_value() && *r >= 0 && *r < stats::RecordCount);
        for (const report::Row& month : report::monthRows(image, *r)) {
            FUZZ_CHECK(month.number >= 1 && month.number <= 12);
            for (const report::Row& day : report::dayRows(image, *r, year.number, month.number))
                FUZZ_CHECK(day.number >= 1 &&
                           day.number <= report::daysInMonth(year.number, month.number));
        }
    }
    for (int i = 0; i < stats::RecordCount; ++i) {
        const int r = stats::ringRecord(image, i);
        FUZZ_CHECK(r >= 0 && r < stats::RecordCount);
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString path = scratchPath(QStringLiteral("out.dat"));
    writeScratch(path, inputBytes(data, size));
    const stats::LoadResult loaded = stats::readStatsFile(path);
    FUZZ_CHECK(loaded.fileSize == qint64(size));
    FUZZ_CHECK((loaded.status == stats::LoadResult::Loaded) == (qint64(size) == stats::FileSize));
    if (loaded.status == stats::LoadResult::Loaded) readReport(loaded.image);

    if (size < kPrefix) return 0;
    QByteArray image = imageFrom(data, size);
    readReport(image);

    const QDate date(1980 + int(readLittleEndian(data + 1, 2)), data[3], data[4]);
    const int paper = data[5] % 4;
    const QByteArray before = image;
    try {
        stats::countPrint(image, paper, date);
        FUZZ_CHECK(stats::Total(image, paper) == stats::Total(before, paper) + 1);
        // The print lands in the first record of its year in file order.
        int r = 0;
        while (r < stats::RecordCount && stats::Year(image, r) != date.year()) ++r;
        FUZZ_CHECK(r < stats::RecordCount);
        const uint16_t day = stats::DayCount(image, r, paper, date.month(), date.day());
        const uint16_t dayBefore = stats::Year(before, r) == date.year()
                                       ? stats::DayCount(before, r, paper, date.month(), date.day())
                                       : 0;
        FUZZ_CHECK(day == uint16_t(dayBefore + 1) || stats::Year(before, r) == 0);
    } catch (const KioskError&) {
        FUZZ_CHECK(image == before);  // a refused count leaves the image as it was
    }
    FUZZ_CHECK(stats::isValidImage(image));
    readReport(image);
    return 0;
}
