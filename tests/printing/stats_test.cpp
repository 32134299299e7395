/*
 * Checks the print counts per paper and date at three levels: byte offsets inside a fixed-size
 * image, the counting that changes that image, and the file it is loaded from and saved to. The
 * last tests drive the same path through the main form, where LoadStats fills StatsImage,
 * CountPrint changes it under an injected today, and SaveStats writes it out. Expected images are
 * built with raw byte writes, so countPrint is compared with independent data. File tests work in
 * temporary folders, or on a small disk that can be filled.
 */
#include <set>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "app/mainform.h"
#include "platform/errors.h"
#include "printing/stats.h"
#include "support/smalldisk.h"
#include "support/testutil.h"
#include "tests/support/kioskfixture.h"

namespace {

using namespace stats;

// Writes v low byte first by shifting, so the result does not depend on the byte order of the
// host. The bytes at..at + 3 must already exist in the image; nothing is resized here.
void put32(QByteArray& image, int at, uint32_t v) {
    for (int i = 0; i < 4; ++i) image[at + i] = char((v >> (8 * i)) & 0xFF);
}
void put16(QByteArray& image, int at, uint16_t v) {
    image[at] = char(v & 0xFF);
    image[at + 1] = char(v >> 8);
}

// An image whose 50 records hold the years first, first + 1, ... with a print each.
QByteArray fullRing(int first) {
    // Each year is new to the image, so each print takes the next free record and record r ends up
    // holding year first + r. The papers rotate 1, 2, 3 with r, which gives records that differ
    // from each other and nonzero totals for all three papers.
    QByteArray image = newImage();
    for (int r = 0; r < RecordCount; ++r) countPrint(image, 1 + r % 3, QDate(first + r, 6, 15));
    return image;
}

// --- Layout ------------------------------------------------------------------------------

struct OffsetCase {
    const char* field;
    int offset;
    int expected;
};

TEST(StatsLayout, WorkedOffsets) {
    // The expected values are literals, so a mistake in the offset functions cannot cancel itself
    // out. A record starts at 13 + 6932 * r and its month blocks start 20 bytes in, 192 bytes
    // apart, twelve per paper. MonthTotal[2][3] of the first record is 13 + 20 + 192 * (12 + 2) =
    // 2721. The day counter for the 12th adds 4 for the month total, 62 for the row of paper 1 and
    // 2 * 11 for the days before it: 2809.
    const OffsetCase cases[] = {
        {"Total[1]", totalOffset(1), 0},
        {"Total[3]", totalOffset(3), 8},
        {"Year of record 1", yearOffset(0), 13},
        {"YearTotal[1]", yearTotalOffset(0, 1), 17},
        {"YearTotal[2]", yearTotalOffset(0, 2), 21},
        {"MonthTotal[1][1]", monthTotalOffset(0, 1, 1), 33},
        {"DayCount[1][1][1]", dayCountOffset(0, 1, 1, 1), 37},
        {"MonthTotal[2][3]", monthTotalOffset(0, 2, 3), 2721},
        {"DayCount[2][3][12]", dayCountOffset(0, 2, 3, 12), 2809},
        {"Year of record 50", yearOffset(49), 13 + 49 * 6932},
        {"DayCount[3][12][31] of record 50", dayCountOffset(49, 3, 12, 31), 346613 - 4},
    };
    for (const OffsetCase& c : cases) EXPECT_EQ(c.offset, c.expected) << c.field;
}

// Every field of a record lies inside it, no two fields share a byte, and the day counters of
// paper p sit in row p of their month block.
TEST(StatsLayout, FieldsOfARecordDoNotOverlap) {
    // Holds each byte offset claimed so far; insert() reports false for an offset already present,
    // which is how an overlap shows up.
    std::set<int> used;
    // The ASSERT macros return from the function they stand in, so a failure ends this one claim
    // and the test goes on with the next field. The lambda has to return void for them to compile.
    auto claim = [&](int at, int size, const QString& what) {
        for (int i = at; i < at + size; ++i) {
            ASSERT_GE(i, recordOffset(1)) << what.toStdString();
            ASSERT_LT(i, recordOffset(2)) << what.toStdString();
            ASSERT_TRUE(used.insert(i).second) << what.toStdString() << " overlaps at " << i;
        }
    };
    // Record 1 is used rather than record 0 so that it has a record on both sides, and a field
    // that strays either way lands in a neighbour.
    claim(yearOffset(1), 2, QStringLiteral("Year"));
    for (int p = 1; p <= 3; ++p) {
        claim(yearTotalOffset(1, p), 4, QStringLiteral("YearTotal %1").arg(p));
        for (int m = 1; m <= 12; ++m) {
            // A block is 192 bytes: a 4-byte month total, then three rows of 31 two-byte day
            // counters (62 bytes each), which leaves 2 bytes over. Paper p uses row p of its own
            // blocks, so the other two rows stay unclaimed.
            const int block = recordOffset(1) + 20 + 192 * (12 * (p - 1) + (m - 1));
            EXPECT_EQ(monthTotalOffset(1, p, m), block);
            claim(monthTotalOffset(1, p, m), 4, QStringLiteral("MonthTotal %1 %2").arg(p).arg(m));
            for (int d = 1; d <= 31; ++d) {
                EXPECT_EQ(dayCountOffset(1, p, m, d), block + 4 + 62 * (p - 1) + 2 * (d - 1));
                claim(dayCountOffset(1, p, m, d), 2,
                      QStringLiteral("DayCount %1 %2 %3").arg(p).arg(m).arg(d));
            }
        }
    }
    // The sum is 2 + 12 + 144 + 2232 = 2390 claimed bytes out of the 6932 in a record. A smaller
    // set would mean that a claim stopped early.
    EXPECT_EQ(used.size(), size_t(2 + 3 * 4 + 36 * 4 + 36 * 31 * 2));
}

// --- Counting ----------------------------------------------------------------------------

TEST(CountPrint, FirstPrintsOfAFreshImageByteForByte) {
    QByteArray image = newImage();
    countPrint(image, 2, QDate(2005, 3, 12));
    QByteArray expected = newImage();
    put32(expected, 4, 1);      // Total[2]
    put16(expected, 13, 2005);  // Year
    put32(expected, 21, 1);     // YearTotal[2]
    put32(expected, 2721, 1);   // MonthTotal[2][3]
    put16(expected, 2809, 1);   // DayCount[2][3][12]
    EXPECT_EQ(image, expected);
    // 2005 is 0x07D5, so the low byte D5 comes first. The literal bytes check the stored order
    // without going through put16.
    EXPECT_EQ(image.mid(13, 2), QByteArray("\xD5\x07", 2));

    // Same date, other paper: the year already has record 0, so the print adds its four counters
    // there and no second record is started.
    countPrint(image, 1, QDate(2005, 3, 12));
    put32(expected, 0, 1);    // Total[1]
    put32(expected, 17, 1);   // YearTotal[1]
    put32(expected, 417, 1);  // MonthTotal[1][3]
    put16(expected, 443, 1);  // DayCount[1][3][12]
    EXPECT_EQ(image, expected);
}

TEST(CountPrint, YearsTakeRecordsInFileOrder) {
    QByteArray image = newImage();
    const struct {
        QDate date;
        int record;
    } prints[] = {
        {QDate(2005, 12, 31), 0},
        {QDate(2006, 1, 1), 1},  // a new calendar year takes the next free record
        {QDate(2005, 6, 1), 0},  // the clock set back to a year with a record
        {QDate(1999, 1, 1), 2},  // a year never seen takes the next free record
        {QDate(2006, 2, 3), 1},
    };
    for (const auto& print : prints) {
        // Read before the print so that one check covers both cases: a newly taken record goes
        // from 0 to 1, while a year seen before goes up from its earlier count.
        const uint32_t before = YearTotal(image, print.record, 3);
        countPrint(image, 3, print.date);
        EXPECT_EQ(Year(image, print.record), print.date.year());
        EXPECT_EQ(YearTotal(image, print.record, 3), before + 1)
            << print.date.toString().toStdString();
        EXPECT_EQ(DayCount(image, print.record, 3, print.date.month(), print.date.day()), 1);
    }
    // Five prints over three different years use records 0 to 2, so the next record must still be
    // free, which year 0 marks.
    EXPECT_EQ(Year(image, 3), 0);
    EXPECT_EQ(Total(image, 3), 5u);
    EXPECT_EQ(MonthTotal(image, 0, 3, 12), 1u);
    EXPECT_EQ(MonthTotal(image, 0, 3, 6), 1u);
}

// A free record (year 0) of a damaged file may still hold counts: the new year starts at 1
// for the counts it sets, and leaves the others as they are.
TEST(CountPrint, AFreeRecordStartsItsYearAtOne) {
    QByteArray image = newImage();
    // These values sit in a record whose year is still 0. The print below sets the year total,
    // month total and day count to 1 instead of adding to 77, 66 and 55; the 44 in April is not
    // part of this print and survives.
    put32(image, yearTotalOffset(0, 2), 77);
    put32(image, monthTotalOffset(0, 2, 3), 66);
    put16(image, dayCountOffset(0, 2, 3, 12), 55);
    put32(image, monthTotalOffset(0, 2, 4), 44);
    countPrint(image, 2, QDate(2005, 3, 12));
    EXPECT_EQ(Year(image, 0), 2005);
    EXPECT_EQ(YearTotal(image, 0, 2), 1u);
    EXPECT_EQ(MonthTotal(image, 0, 2, 3), 1u);
    EXPECT_EQ(DayCount(image, 0, 2, 3, 12), 1);
    EXPECT_EQ(MonthTotal(image, 0, 2, 4), 44u);
    EXPECT_EQ(Total(image, 2), 1u);
}

// With every record in use, a new year replaces the record at the ring start. The ring start
// of a damaged file (50 and above) is taken modulo 50, so nothing outside the records moves.
TEST(CountPrint, RingReplacesTheOldestRecord) {
    // The stored byte is reduced modulo 50 to find the record to replace, and the new ring start
    // is the one after it, again modulo 50. So 73 replaces record 23 and stores 24, 255 replaces 5
    // and stores 6, and 49 wraps round to 0.
    const struct {
        int oldest;
        int replaced;
        int nextOldest;
    } cases[] = {{0, 0, 1}, {1, 1, 2}, {49, 49, 0}, {50, 0, 1}, {73, 23, 24}, {255, 5, 6}};
    for (const auto& c : cases) {
        // The ring holds 1950 to 1999, so 2005 finds neither its own record nor a free one and has
        // to replace one.
        QByteArray image = fullRing(1950);
        image[OldestYearOffset] = char(c.oldest);
        const QByteArray before = image;
        countPrint(image, 2, QDate(2005, 3, 12));

        EXPECT_EQ(OldestYear(image), c.nextOldest) << "OldestYear " << c.oldest;
        EXPECT_EQ(Year(image, c.replaced), 2005);
        // Starting from zeros checks that the replaced record is cleared first: the June counts of
        // the old year must be gone, leaving just the new year and its three counters. Subtracting
        // HeaderSize turns the file offsets of record 0 into offsets within a record, for example
        // 21 - 13 = 8 for YearTotal[2].
        QByteArray expectedRecord(RecordSize, '\0');
        put16(expectedRecord, 0, 2005);
        put32(expectedRecord, yearTotalOffset(0, 2) - HeaderSize, 1);
        put32(expectedRecord, monthTotalOffset(0, 2, 3) - HeaderSize, 1);
        put16(expectedRecord, dayCountOffset(0, 2, 3, 12) - HeaderSize, 1);
        EXPECT_EQ(image.mid(recordOffset(c.replaced), RecordSize), expectedRecord);
        // Everything else stays: the other records and the totals of the other papers.
        for (int r = 0; r < RecordCount; ++r) {
            if (r == c.replaced) continue;
            EXPECT_EQ(image.mid(recordOffset(r), RecordSize),
                      before.mid(recordOffset(r), RecordSize));
        }
        // The overall totals outlive the replaced year: its prints stay in them, and paper 2 goes
        // up by one. Bytes 0 to 3 and 8 to 11 are the totals of papers 1 and 3.
        EXPECT_EQ(Total(image, 2), Total(before, 2) + 1);
        EXPECT_EQ(image.left(4), before.left(4));
        EXPECT_EQ(image.mid(8, 4), before.mid(8, 4));
        EXPECT_EQ(image.size(), before.size());
    }
}

TEST(CountPrint, CountersWrapAtTheirWidth) {
    QByteArray image = newImage();
    // This first print gives 2005 its record, so the second one adds to the existing counters. In
    // a free record the counts would be set to 1 and no wrap would happen.
    countPrint(image, 2, QDate(2005, 3, 12));
    put32(image, totalOffset(2), 0xFFFFFFFFu);
    put32(image, yearTotalOffset(0, 2), 0xFFFFFFFFu);
    put32(image, monthTotalOffset(0, 2, 3), 0xFFFFFFFFu);
    put16(image, dayCountOffset(0, 2, 3, 12), 0xFFFF);
    const QByteArray before = image;
    countPrint(image, 2, QDate(2005, 3, 12));
    EXPECT_EQ(Total(image, 2), 0u);
    EXPECT_EQ(YearTotal(image, 0, 2), 0u);
    EXPECT_EQ(MonthTotal(image, 0, 2, 3), 0u);
    EXPECT_EQ(DayCount(image, 0, 2, 3, 12), 0);
    // No carry into the neighbours.
    EXPECT_EQ(Total(image, 3), 0u);
    // YearTotal[3] and the counter of the 13th lie directly after fields that wrap, so a carry out
    // of the top byte would show there as a 1.
    EXPECT_EQ(YearTotal(image, 0, 3), 0u);
    EXPECT_EQ(DayCount(image, 0, 2, 3, 13), 0);
    EXPECT_EQ(image.mid(0, 4), before.mid(0, 4));
    EXPECT_EQ(Year(image, 0), 2005);
}

TEST(CountPrint, RefusesWhatItCannotCountWithoutAChange) {
    QByteArray image = newImage();
    countPrint(image, 1, QDate(2005, 3, 12));
    const QByteArray before = image;
    // Papers are numbered from 1 to 3; 0 and 4 are the values just outside that range. Comparing
    // the image after each throw shows that the checks come before the first write.
    for (int paper : {0, 4, 255}) {
        EXPECT_THROW(countPrint(image, paper, QDate(2005, 3, 12)), KioskError) << paper;
        EXPECT_EQ(image, before);
    }
    EXPECT_THROW(countPrint(image, 1, QDate()), KioskError);
    EXPECT_EQ(image, before);
    // One byte short is enough for a refusal, even though this print would touch bytes far from
    // the end.
    QByteArray shortImage = before.left(int(FileSize) - 1);
    EXPECT_THROW(countPrint(shortImage, 1, QDate(2005, 3, 12)), KioskError);
    EXPECT_EQ(shortImage, before.left(int(FileSize) - 1));
}

// --- The file ----------------------------------------------------------------------------

TEST(StatsFile, ReadsOnlyTheExactSize) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.dat"));
    EXPECT_EQ(readStatsFile(path).status, LoadResult::Missing);

    QByteArray image = newImage();
    countPrint(image, 3, QDate(2010, 1, 2));
    const struct {
        qint64 size;
        LoadResult::Status status;
    } cases[] = {{FileSize, LoadResult::Loaded},
                 {FileSize - 1, LoadResult::WrongSize},
                 {FileSize + 1, LoadResult::WrongSize},
                 {0, LoadResult::WrongSize}};
    for (const auto& c : cases) {
        QByteArray bytes = image.left(int(c.size));
        // Pads the one oversized case with a single extra byte; for the other sizes left() already
        // gives the exact length and nothing is appended.
        bytes.append(QByteArray(int(c.size - bytes.size()), '\x5A'));
        ASSERT_TRUE(writeFile(path, bytes));
        const LoadResult loaded = readStatsFile(path);
        EXPECT_EQ(loaded.status, c.status) << c.size;
        // The size on disk is reported for refused files too, while the image stays empty, so a
        // caller cannot take up part of a damaged file.
        EXPECT_EQ(loaded.fileSize, c.size);
        EXPECT_EQ(loaded.image, c.status == LoadResult::Loaded ? image : QByteArray());
        EXPECT_EQ(readFile(path), bytes);
    }

    // A folder under the file's name exists but cannot be read as a file. It must not count as
    // Missing, because a missing file is answered by creating a new one.
    QFile::remove(path);
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("out.dat")));
    EXPECT_EQ(readStatsFile(path).status, LoadResult::Unreadable);
}

TEST(StatsFile, SaveReplacesTheWholeFileAndLeavesNoTemporary) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.dat"));
    QByteArray image = newImage();
    writeStatsFile(path, image);
    countPrint(image, 1, QDate(2005, 3, 12));
    writeStatsFile(path, image);
    EXPECT_EQ(readFile(path), image);
    // Hidden entries are listed as well, so a leftover temporary file with a leading dot would be
    // noticed.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("out.dat")});
}

TEST(StatsFile, RefusedSaveNamesThePathAndKeepsTheOldFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.dat"));
    QByteArray old = newImage();
    countPrint(old, 2, QDate(2005, 3, 12));
    writeStatsFile(path, old);

    // An image of the wrong size would make the next start refuse: it never reaches the disk.
    try {
        writeStatsFile(path, old.left(100));
        ADD_FAILURE() << "a short image was written";
    } catch (const KioskError& e) {
        EXPECT_TRUE(e.detail().startsWith(QStringLiteral("Unable to write to ") + path))
            << e.what();
    }
    EXPECT_EQ(readFile(path), old);

    // Places the platform refuses: a folder that does not exist, a folder in the file's place.
    const QString missing = dir.filePath(QStringLiteral("gone/out.dat"));
    const QString folder = dir.filePath(QStringLiteral("sub/out.dat"));
    // Creates a folder named out.dat, so the target path exists but cannot be replaced by a file.
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const QString& target : {missing, folder}) {
        try {
            writeStatsFile(target, old);
            ADD_FAILURE() << "written to " << target.toStdString();
        } catch (const KioskError& e) {
            EXPECT_EQ(e.detail(), QStringLiteral("Unable to write to ") + target);
        }
    }
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_FALSE(QFileInfo::exists(missing));
}

// A full disk, or one with room for part of the file, refuses the save at the write: the old
// counts stay byte for byte and the space is given back.
TEST(StatsFile, FullDiskKeepsTheOldCounts) {
    // Runs with no free page and with one page fewer than the file needs, so the second round can
    // write part of the data before it fails.
    for (const qint64 freePages : {qint64(0), SmallDisk::pages(FileSize) - 1}) {
        SCOPED_TRACE(freePages);
        SmallDisk disk(1024 * 1024);
        // A skip returns from the whole test, so without a mounted disk neither round runs.
        if (!disk.mounted()) GTEST_SKIP() << disk.why().toStdString();
        const QString path = disk.path() + QStringLiteral("/out.dat");
        QByteArray image = newImage();
        countPrint(image, 2, QDate(2005, 3, 12));
        writeStatsFile(path, image);
        const QByteArray old = image;
        countPrint(image, 1, QDate(2005, 3, 13));
        ASSERT_TRUE(disk.fill(freePages));
        try {
            writeStatsFile(path, image);
            ADD_FAILURE() << "saved on a full disk";
        } catch (const KioskError& e) {
            EXPECT_EQ(e.detail(), QStringLiteral("Unable to write to ") + path);
        }
        EXPECT_EQ(readFile(path), old);
        // The free space must equal what fill() left, which shows that a partly written file was
        // removed again.
        EXPECT_EQ(disk.freeBytes(), freePages * SmallDisk::PageSize);
        disk.empty();
        // The same image saves once there is room, so a failed save does not block a later one.
        writeStatsFile(path, image);
        EXPECT_EQ(readFile(path), image);
    }
}

// --- The main form -------------------------------------------------------------------------

// A kiosk folder (background and button pictures) and a main form with a chosen today.
struct StatsKiosk {
    // Declared before the form, so it is destroyed after it and the folder still exists while the
    // form shuts down.
    TestKiosk folder;
    QDate today{2005, 3, 12};
    std::unique_ptr<TFrmMain> form;

    StatsKiosk() { folder.writeFolder({}); }
    QString path(const QString& name) const { return folder.path(name); }

    // Kept apart from the constructor so that a test can put files in the folder before the form
    // exists. The today callback captures this and reads the member on each call: a test can
    // change the date later, but the object must stay where it is.
    void create() {
        KioskServices services = folder.services(folder.dir.path());
        services.today = [this] { return today; };
        form = std::make_unique<TFrmMain>(std::move(services));
    }
};

TEST(MainFormStats, MissingFileBecomesANewZeroedFile) {
    StatsKiosk k;
    k.create();
    ASSERT_TRUE(k.form->LoadStats());
    EXPECT_EQ(k.form->StatsImage, newImage());
    EXPECT_EQ(readFile(k.path(QStringLiteral("out.dat"))), newImage());
}

// A print counted by the form under its today, then written: the file is the image.
TEST(MainFormStats, CountAndSaveUnderToday) {
    StatsKiosk k;
    k.create();
    ASSERT_TRUE(k.form->LoadStats());
    k.form->PrintedPaper = 2;
    k.form->CountPrint();
    k.form->SaveStats();
    // Takes effect at the next CountPrint without a new form. The new year goes to record 1, while
    // the print of 2005 stays in record 0.
    k.today = QDate(2006, 1, 1);
    k.form->PrintedPaper = 3;
    k.form->CountPrint();
    k.form->SaveStats();

    const QByteArray file = readFile(k.path(QStringLiteral("out.dat")));
    EXPECT_EQ(file, k.form->StatsImage);
    EXPECT_EQ(DayCount(file, 0, 2, 3, 12), 1);
    EXPECT_EQ(Year(file, 1), 2006);
    EXPECT_EQ(DayCount(file, 1, 3, 1, 1), 1);

    // The next start reads the counts back.
    StatsKiosk again;
    again.create();
    ASSERT_TRUE(writeFile(again.path(QStringLiteral("out.dat")), file));
    ASSERT_TRUE(again.form->LoadStats());
    EXPECT_EQ(again.form->StatsImage, file);
}

// A statistics file of another size stops the start: the error box, the end requested, and
// neither out.dat nor config.dat touched, also when the form is destroyed.
TEST(MainFormStats, WrongSizeRefusesTheStartAndTouchesNothing) {
    for (const qint64 size : {FileSize - 1, FileSize + 1}) {
        StatsKiosk k;
        const QByteArray bytes(int(size), '\x11');
        const QByteArray config("[Print]\r\nPaperType=2\r\nPostPrintId=4\r\n");
        ASSERT_TRUE(writeFile(k.path(QStringLiteral("out.dat")), bytes));
        ASSERT_TRUE(writeFile(k.path(QStringLiteral("config.dat")), config));
        // Comparing the time as well as the bytes catches a rewrite with identical content.
        const QDateTime stamp = QFileInfo(k.path(QStringLiteral("out.dat"))).lastModified();

        k.create();
        k.form->setGeometry(0, 0, 1024, 768);
        // Here the load is reached through the form's own start when it is shown, not by calling
        // LoadStats, so the error box and the end request are covered too.
        k.form->show();
        EXPECT_EQ(k.folder.errorBoxes, QStringList{QStringLiteral("程序已被损坏,不能启动！")})
            << size;
        EXPECT_EQ(k.folder.endRequests, std::vector<int>{1});
        EXPECT_FALSE(k.form->Timer3.isActive());
        // Destroys the form before the files are read back, so that anything written during
        // shutdown would be seen.
        k.form.reset();

        EXPECT_EQ(readFile(k.path(QStringLiteral("out.dat"))), bytes);
        EXPECT_EQ(QFileInfo(k.path(QStringLiteral("out.dat"))).lastModified(), stamp);
        EXPECT_EQ(readFile(k.path(QStringLiteral("config.dat"))), config);
    }
}

TEST(MainFormStats, UnreadableFileRefusesTheStart) {
    StatsKiosk k;
    ASSERT_TRUE(QDir().mkdir(k.path(QStringLiteral("out.dat"))));
    k.create();
    // Unlike a missing file, this one is not replaced by a new zeroed image; the folder must still
    // be there afterwards.
    EXPECT_FALSE(k.form->LoadStats());
    EXPECT_TRUE(QFileInfo(k.path(QStringLiteral("out.dat"))).isDir());
}

TEST(MainFormStats, RefusedSaveReachesTheCallerWithThePath) {
    StatsKiosk k;
    k.create();
    ASSERT_TRUE(k.form->LoadStats());
    k.form->PrintedPaper = 1;
    k.form->CountPrint();
    // LoadStats has already created out.dat, so the removal must succeed before a folder can take
    // its place and make the save fail.
    ASSERT_TRUE(QFile::remove(k.path(QStringLiteral("out.dat"))));
    ASSERT_TRUE(QDir().mkdir(k.path(QStringLiteral("out.dat"))));
    try {
        k.form->SaveStats();
        ADD_FAILURE() << "the save was not refused";
    } catch (const KioskError& e) {
        EXPECT_EQ(e.detail(), QStringLiteral("Unable to write to ") +
                                  QFileInfo(k.path(QStringLiteral("out.dat"))).absoluteFilePath());
    }
    // The count stays in memory for the next save.
    EXPECT_EQ(Total(k.form->StatsImage, 1), 1u);
}

}  // namespace
