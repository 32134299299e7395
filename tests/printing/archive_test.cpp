#include <map>
#include <optional>

#include <QCryptographicHash>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "app/mainform.h"
#include "platform/errors.h"
#include "platform/gbk.h"
#include "platform/jpeg.h"
#include "platform/profilefile.h"
#include "prediction/container.h"
#include "printing/archive.h"
#include "support/smalldisk.h"
#include "support/testutil.h"
#include "tests/support/kioskfixture.h"

namespace {

// Every file of a folder by name, hidden ones included.
std::map<QString, QByteArray> filesIn(const QString& folder) {
    std::map<QString, QByteArray> files;
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
        files[name] = readFile(folder + QLatin1Char('/') + name);
    return files;
}

// A 24-bit picture whose every pixel tells its place and the picture apart.
QImage pattern(int width, int height, int seed) {
    QImage picture(width, height, QImage::Format_BGR888);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.setPixel(x, y,
                             qRgb((x * 7 + seed * 40) & 0xFF, (y * 5 + seed * 13) & 0xFF,
                                  (x + y + seed) & 0xFF));
    return picture;
}

// --- Slot arithmetic and values --------------------------------------------------------------

TEST(ArchiveSlots, DigitNamesASlot) {
    const struct {
        int postPrintId, digit, slot;
    } cases[] = {{3, 1, 2}, {3, 3, 0}, {3, 4, 9}, {3, 0, 3}, {0, 1, 9},
                 {0, 0, 0}, {9, 9, 0}, {9, 1, 8}, {5, 5, 0}, {5, 6, 9}};
    for (const auto& c : cases)
        EXPECT_EQ(archive::slotForDigit(c.postPrintId, c.digit), c.slot)
            << "PostPrintId " << c.postPrintId << " digit " << c.digit;
}

TEST(ArchiveSlots, NextSlot) {
    const struct {
        int id;
        int next;
    } cases[] = {{0, 1}, {8, 9}, {9, 0}, {10, 0}, {200, 0}};
    for (const auto& c : cases) EXPECT_EQ(archive::nextPostPrintId(uint8_t(c.id)), c.next) << c.id;
}

TEST(ArchiveDates, WrittenFormReadsBack) {
    for (const QDate& date : {QDate(2005, 3, 12), QDate(1985, 12, 1), QDate(2004, 2, 29),
                              QDate(1900, 1, 31), QDate(2024, 10, 10)}) {
        const QString text = archive::formatDate(date);
        EXPECT_EQ(archive::parseDate(text), date) << text.toStdString();
    }
    EXPECT_EQ(archive::formatDate(QDate(2005, 3, 12)), QStringLiteral("2005-3-12"));
}

TEST(ArchiveDates, CommonWindowsFormsAndNonsense) {
    const struct {
        const char* text;
        QDate date;  // invalid: not a date
    } cases[] = {
        {"2005-3-12", QDate(2005, 3, 12)},
        {"2005/3/12", QDate(2005, 3, 12)},
        {"2005-03-02", QDate(2005, 3, 2)},
        {"2005/03/02", QDate(2005, 3, 2)},
        {"2005.3.12", QDate(2005, 3, 12)},
        {" 2005-3-12 ", QDate(2005, 3, 12)},
        {"2005年3月12日", QDate(2005, 3, 12)},
        {"2004-2-29", QDate(2004, 2, 29)},
        {"2005-2-29", QDate()},
        {"2005-13-1", QDate()},
        {"05-3-12", QDate()},
        {"2005-3/12", QDate()},
        {"2005-3", QDate()},
        {"", QDate()},
        {"12/3/2005", QDate()},
        {"2005-3-12 10:00:00", QDate()},
    };
    for (const auto& c : cases) {
        const auto parsed = archive::parseDate(QString::fromUtf8(c.text));
        if (c.date.isValid())
            EXPECT_EQ(parsed, c.date) << c.text;
        else
            EXPECT_FALSE(parsed.has_value()) << c.text;
    }
}

// The section as written: the fourteen keys in order, flags as 1 and 0, dates in the short
// form, board indexes unsigned, words in GBK.
TEST(ArchiveEntry, WrittenKeysInOrderAndReadBack) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("lis.dat"));
    archive::Entry entry;
    entry.TestTwoed = false;
    entry.Birthday1 = QDate(1985, 3, 12);
    entry.Sexed1 = false;
    entry.Birthday2 = QDate(1986, 11, 30);
    entry.Sexed2 = true;
    entry.TestSex = false;
    entry.Testtwins = true;
    entry.Babyed = false;
    entry.SelInamoratoed = true;
    entry.BoardId1 = 65535;
    entry.BoardId2 = 2;
    entry.BoardId3 = 300;
    entry.Word1 = QStringLiteral("天生一对");
    entry.Word2 = QStringLiteral("聪明可爱");
    {
        ProfileFile list = ProfileFile::load(path);
        archive::writeEntry(list, 7, entry);
        list.save();
    }
    const QByteArray expected =
        QByteArray(
            "[lis_7]\r\nTestTwoed=0\r\nBirthday1=1985-3-12\r\nSexed1=0\r\n"
            "Birthday2=1986-11-30\r\nSexed2=1\r\nTestSex=0\r\nTesttwins=1\r\nBabyed=0\r\n"
            "SelInamoratoed=1\r\nBoardId_1=65535\r\nBoardId_2=2\r\nBoardId_3=300\r\nWord1=") +
        *encodeGbk(entry.Word1) + "\r\nWord2=" + *encodeGbk(entry.Word2) + "\r\n";
    EXPECT_EQ(readFile(path), expected);

    const archive::Entry back = archive::readEntry(ProfileFile::load(path), 7, QDate(2005, 3, 12));
    EXPECT_EQ(back.TestTwoed, entry.TestTwoed);
    EXPECT_EQ(back.Birthday1, entry.Birthday1);
    EXPECT_EQ(back.Sexed1, entry.Sexed1);
    EXPECT_EQ(back.Birthday2, entry.Birthday2);
    EXPECT_EQ(back.Sexed2, entry.Sexed2);
    EXPECT_EQ(back.TestSex, entry.TestSex);
    EXPECT_EQ(back.Testtwins, entry.Testtwins);
    EXPECT_EQ(back.Babyed, entry.Babyed);
    EXPECT_EQ(back.SelInamoratoed, entry.SelInamoratoed);
    EXPECT_EQ(back.BoardId1, entry.BoardId1);
    EXPECT_EQ(back.BoardId2, entry.BoardId2);
    EXPECT_EQ(back.BoardId3, entry.BoardId3);
    EXPECT_EQ(back.Word1, entry.Word1);
    EXPECT_EQ(back.Word2, entry.Word2);
}

TEST(ArchiveEntry, MissingAndUnreadableValuesTakeTheDefaults) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("lis.dat"));
    ASSERT_TRUE(writeFile(path,
                          "[lis_2]\r\nTestTwoed=0x10\r\nSexed1=0\r\nSexed2=yes\r\nBabyed=-3\r\n"
                          "Birthday1=2001/2/3\r\nBirthday2=someday\r\nBoardId_1=-1\r\n"
                          "BoardId_2=65537\r\nBoardId_3=x\r\nWord1=\r\n"));
    const QDate today(2024, 2, 29);
    const archive::Entry e = archive::readEntry(ProfileFile::load(path), 2, today);
    EXPECT_TRUE(e.TestTwoed);  // hexadecimal, not 0
    EXPECT_FALSE(e.Sexed1);
    EXPECT_FALSE(e.Sexed2);  // not a number: the default
    EXPECT_TRUE(e.Babyed);   // any number but 0
    EXPECT_TRUE(e.TestSex);  // missing: the default
    EXPECT_EQ(e.Birthday1, QDate(2001, 2, 3));
    EXPECT_EQ(e.Birthday2, QDate(2005, 2, 28));  // today less 19 years
    EXPECT_EQ(e.BoardId1, 65535);
    EXPECT_EQ(e.BoardId2, 1);
    EXPECT_EQ(e.BoardId3, 0);
    EXPECT_EQ(e.Word1, QString());

    const archive::Entry none = archive::readEntry(ProfileFile::load(path), 5, today);
    EXPECT_FALSE(none.TestTwoed);
    EXPECT_EQ(none.Birthday1, QDate(2004, 2, 29));
    EXPECT_TRUE(none.Sexed1);
    EXPECT_EQ(none.Birthday2, QDate(2005, 2, 28));
    EXPECT_FALSE(none.Sexed2);
    EXPECT_TRUE(none.TestSex);
    EXPECT_FALSE(none.Testtwins);
    EXPECT_TRUE(none.Babyed);
    EXPECT_FALSE(none.SelInamoratoed);
}

TEST(ArchiveBitmaps, WrittenAsWindowsBitmapsExactly) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("camera1_0.bmp"));
    const QImage picture = pattern(90, 120, 1);
    archive::saveBitmap(path, picture);
    const QByteArray bytes = readFile(path);
    ASSERT_GE(bytes.size(), 54);
    EXPECT_EQ(bytes.left(2), QByteArray("BM"));
    EXPECT_EQ(uint8_t(bytes[28]), 24);  // bits per pixel
    EXPECT_EQ(archive::loadBitmap(path), picture);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("camera1_0.bmp")});

    // The face cut from a failed snapshot is empty: it is kept as an empty file and read back.
    archive::saveBitmap(path, QImage());
    EXPECT_TRUE(QFileInfo(path).isFile());
    EXPECT_EQ(QFileInfo(path).size(), 0);
    EXPECT_TRUE(archive::loadBitmap(path).isNull());

    ASSERT_TRUE(writeFile(path, "BM this is no bitmap"));
    try {
        archive::loadBitmap(path);
        ADD_FAILURE() << "garbage was read as a bitmap";
    } catch (const KioskError& e) {
        EXPECT_TRUE(e.text().contains(path)) << e.what();
    }
}

// --- On the main form ----------------------------------------------------------------------

// A shown kiosk with a one-face board library of two boards (red, then green), a chosen today
// and a result on the screen.
struct ArchiveKiosk {
    TestKiosk folder;
    QDate today{2005, 3, 12};
    std::unique_ptr<TFrmMain> form;
    FakeSpeechPlayer* speech = nullptr;

    QString path(const QString& name) const { return folder.path(name); }
    QString back(const QString& name) const { return folder.path(QStringLiteral("back/") + name); }

    static QByteArray board(QColor colour) {
        QImage picture(200, 150, QImage::Format_RGB32);
        picture.fill(colour);
        QImage mask(200, 150, QImage::Format_RGB32);
        mask.fill(Qt::black);
        return packBoardContainer(BoardLayout{}, encodeJpeg(picture, 95), encodeJpeg(mask, 95));
    }

    ArchiveKiosk() {
        folder.writeFolder({});
        writeFile(path(QStringLiteral("board1/a.dat")), board(QColor(220, 20, 20)));
        writeFile(path(QStringLiteral("board1/b.dat")), board(QColor(20, 220, 20)));
        KioskServices services = folder.services(folder.dir.path());
        services.today = [this] { return today; };
        speech = folder.speech;
        form = std::make_unique<TFrmMain>(std::move(services));
        form->setGeometry(0, 0, 1024, 768);
        form->show();
    }

    // The inputs and pictures of a one-person run, told apart by seed.
    void setRun(int seed) {
        TFrmMain& f = *form;
        f.TestTwoed = false;
        f.Sexed1 = seed % 2 == 0;
        f.Sexed2 = seed % 2 != 0;
        f.Birthday1 = QDate(1980 + seed, 1 + seed % 12, 1 + seed);
        f.Birthday2 = QDate(1981 + seed, 2, 3);
        f.BoardId1 = uint16_t(seed % 2);
        f.Word1 = QStringLiteral("第%1句").arg(seed);
        f.Word2 = QStringLiteral("另一句%1").arg(seed);
        f.Face1Bitmap = pattern(90, 120, seed);
        f.Face2Bitmap = pattern(90, 120, seed + 50);
        f.BabyBitmap = pattern(60, 80, seed + 100);
    }
};

TEST(ArchiveOnTheForm, TenPrintsFillTheSlotsAndWrap) {
    ArchiveKiosk k;
    k.form->PostPrintId = 0;
    for (int print = 0; print < 11; ++print) {
        k.setRun(print);
        k.form->ArchiveResult();
        EXPECT_EQ(k.form->PostPrintId, (print + 1) % 10);
    }
    for (int slot = 0; slot < 10; ++slot) {
        const int print = slot == 0 ? 10 : slot;
        EXPECT_EQ(archive::loadBitmap(k.back(QStringLiteral("camera1_%1.bmp").arg(slot))),
                  pattern(90, 120, print));
        EXPECT_EQ(archive::loadBitmap(k.back(QStringLiteral("camera2_%1.bmp").arg(slot))),
                  pattern(90, 120, print + 50));
        EXPECT_EQ(archive::loadBitmap(k.back(QStringLiteral("BmpBaby_%1.bmp").arg(slot))),
                  pattern(60, 80, print + 100));
        const ProfileFile list = ProfileFile::load(k.back(QStringLiteral("lis.dat")));
        EXPECT_EQ(list.readString(archive::sectionName(slot), QStringLiteral("Word1"), {}),
                  QStringLiteral("第%1句").arg(print));
        EXPECT_EQ(list.readRaw(archive::sectionName(slot), QStringLiteral("TestTwoed")),
                  QByteArray("0"));
    }
    EXPECT_EQ(QDir(k.back({})).entryList(QDir::Files).size(), 31);
}

// With PostPrintId 2 the last print is slot 1; a digit that names a slot never written, or an
// archive folder that does not exist, leaves everything alone and the invitation playing.
TEST(ArchiveOnTheForm, SlotNeverWrittenIsIgnored) {
    ArchiveKiosk k;
    QDir(k.back({})).removeRecursively();
    k.setRun(1);
    k.form->RecallArchive(1);  // no folder yet
    k.form->ArchiveResult();
    k.setRun(2);
    k.form->ArchiveResult();
    ASSERT_EQ(k.form->PostPrintId, 2);
    k.setRun(3);
    k.form->ScreenState = ScreenFace;
    const QImage screen = k.form->Surface.image();
    const int stops = k.speech->stops;
    for (int digit : {3, 5, 0}) k.form->RecallArchive(digit);
    EXPECT_EQ(k.form->ScreenState, ScreenFace);
    EXPECT_EQ(k.form->Word1, QStringLiteral("第3句"));
    EXPECT_EQ(k.form->Face1Bitmap, pattern(90, 120, 3));
    EXPECT_EQ(k.form->Surface.image(), screen);
    EXPECT_EQ(k.speech->stops, stops);
    EXPECT_FALSE(k.form->Timer2.isActive());
}

TEST(ArchiveOnTheForm, RecallRestoresThePrintAndShowsIt) {
    ArchiveKiosk k;
    k.form->PostPrintId = 8;
    k.setRun(1);  // Sexed1 false, Sexed2 true, green board (index 1)
    k.form->Sexed1 = false;
    k.form->Sexed2 = true;
    k.form->TestSex = false;
    k.form->ArchiveResult();
    k.setRun(2);  // red board
    k.form->ArchiveResult();
    ASSERT_EQ(k.form->PostPrintId, 0);

    // A later run changes everything.
    k.setRun(4);
    k.form->Sexed1 = true;
    k.form->Sexed2 = false;
    k.form->TestSex = true;
    k.form->ScreenState = ScreenFace;
    k.form->Surface.fill(k.form->Face1Rect.toQRect(), Qt::blue);

    k.form->RecallArchive(2);  // the print before the latest: slot 8
    TFrmMain& f = *k.form;
    EXPECT_FALSE(f.Sexed1);
    EXPECT_TRUE(f.Sexed2);
    EXPECT_FALSE(f.TestSex);
    EXPECT_FALSE(f.TestTwoed);
    EXPECT_EQ(f.Birthday1, QDate(1981, 2, 2));
    EXPECT_EQ(f.Birthday2, QDate(1982, 2, 3));
    EXPECT_EQ(f.BoardId1, 1);
    EXPECT_EQ(f.Word1, QStringLiteral("第1句"));
    EXPECT_EQ(f.Word2, QStringLiteral("另一句1"));
    EXPECT_EQ(f.Face1Bitmap, pattern(90, 120, 1));
    EXPECT_EQ(f.Face2Bitmap, pattern(90, 120, 51));
    EXPECT_EQ(f.BabyBitmap, pattern(60, 80, 101));
    EXPECT_EQ(f.ScreenState, ScreenResult);
    EXPECT_TRUE(f.Timer2.isActive());  // NoteActivity ran

    // The board of the restored index (green) is on the screen, the thumbnails are gone.
    const QColor centre = f.Surface.pixel((f.ResultRect.Left + f.ResultRect.Right) / 2,
                                          (f.ResultRect.Top + f.ResultRect.Bottom) / 2);
    EXPECT_GT(centre.green(), 180);
    EXPECT_LT(centre.red(), 60);
    EXPECT_EQ(f.Surface.pixel(f.Face1Rect.Left + 5, f.Face1Rect.Top + 5), backgroundColour());
    EXPECT_EQ(f.Surface.pixel(f.Face2Rect.Left + 5, f.Face2Rect.Top + 5), backgroundColour());

    // The digit 1 brings the latest print, on the red board.
    f.RecallArchive(1);
    EXPECT_TRUE(f.Sexed1);
    EXPECT_EQ(f.Word1, QStringLiteral("第2句"));
    EXPECT_EQ(f.BoardId1, 0);
    const QColor red = f.Surface.pixel((f.ResultRect.Left + f.ResultRect.Right) / 2,
                                       (f.ResultRect.Top + f.ResultRect.Bottom) / 2);
    EXPECT_GT(red.red(), 180);
}

// A damaged archived picture: the error names the file and the kiosk keeps what it had, the
// pictures read before the damaged one included.
TEST(ArchiveOnTheForm, DamagedPictureLeavesEveryFieldAsItWas) {
    for (const char* damaged : {"camera1_0.bmp", "camera2_0.bmp", "BmpBaby_0.bmp"}) {
        ArchiveKiosk k;
        k.form->PostPrintId = 0;
        k.setRun(1);
        k.form->ArchiveResult();
        ASSERT_TRUE(
            writeFile(k.back(QString::fromLatin1(damaged)), QByteArray("BM\x10\0\0\0broken", 12)));
        k.setRun(6);
        k.form->ScreenState = ScreenFace;
        const QImage screen = k.form->Surface.image();
        try {
            k.form->RecallArchive(1);
            ADD_FAILURE() << "a damaged " << damaged << " was accepted";
        } catch (const KioskError& e) {
            EXPECT_TRUE(e.text().contains(k.back(QString::fromLatin1(damaged)))) << e.what();
        }
        const TFrmMain& f = *k.form;
        EXPECT_EQ(f.Face1Bitmap, pattern(90, 120, 6)) << damaged;
        EXPECT_EQ(f.Face2Bitmap, pattern(90, 120, 56)) << damaged;
        EXPECT_EQ(f.BabyBitmap, pattern(60, 80, 106)) << damaged;
        EXPECT_EQ(f.Word1, QStringLiteral("第6句"));
        EXPECT_EQ(f.BoardId1, 0);
        EXPECT_TRUE(f.Sexed1);
        EXPECT_EQ(f.Birthday1, QDate(1986, 7, 7));
        EXPECT_EQ(f.ScreenState, ScreenFace);
        EXPECT_EQ(f.Surface.image(), screen);
    }
}

// A picture that cannot be written stops the archive before any file of the slot changes and
// before PostPrintId moves on.
TEST(ArchiveOnTheForm, UnwritablePictureKeepsTheOldSlot) {
    ArchiveKiosk k;
    k.form->PostPrintId = 4;
    for (int print = 1; print <= 10; ++print) {  // slots 4..9, 0..3: the next is 4 again
        k.setRun(print);
        k.form->ArchiveResult();
    }
    ASSERT_EQ(k.form->PostPrintId, 4);
    const std::map<QString, QByteArray> before = filesIn(k.back({}));
    k.setRun(11);
    // A folder where the baby's staging file goes: no file can be written there.
    ASSERT_TRUE(QDir().mkpath(k.back(QStringLiteral("BmpBaby_4.bmp.new"))));
    EXPECT_THROW(k.form->ArchiveResult(), KioskError);
    EXPECT_EQ(k.form->PostPrintId, 4);
    EXPECT_EQ(filesIn(k.back({})), before);
}

// A kill between the archive and the settings save leaves config.dat's PostPrintId on the
// slot just written. The archive's stamps know better: digit 1 recalls that print, and the
// next print goes to the slot after it instead of overwriting it.
TEST(ArchiveOnTheForm, PostPrintIdBehindTheArchiveIsCaughtUp) {
    ArchiveKiosk k;
    k.form->PostPrintId = 4;
    k.setRun(1);
    k.form->ArchiveResult();
    k.setRun(2);
    k.form->ArchiveResult();  // slot 5
    k.form->PostPrintId = 5;  // as config.dat kept it
    k.setRun(3);
    k.form->RecallArchive(1);
    EXPECT_EQ(k.form->Word1, QStringLiteral("第2句"));
    EXPECT_EQ(k.form->PostPrintId, 6);
    k.form->PostPrintId = 5;
    k.setRun(3);
    k.form->ArchiveResult();
    EXPECT_EQ(k.form->PostPrintId, 7);
    const ProfileFile list = ProfileFile::load(k.back(QStringLiteral("lis.dat")));
    EXPECT_EQ(list.readString(archive::sectionName(5), QStringLiteral("Word1"), {}),
              QStringLiteral("第2句"));
    EXPECT_EQ(list.readString(archive::sectionName(6), QStringLiteral("Word1"), {}),
              QStringLiteral("第3句"));
}

// --- Slots that never mix two prints -------------------------------------------------------

archive::Slot slotOf(int seed) {
    archive::Slot slot;
    slot.face1 = pattern(90, 120, seed);
    slot.face2 = pattern(90, 120, seed + 50);
    slot.baby = pattern(60, 80, seed + 100);
    slot.entry.Birthday1 = QDate(1980, 1, 1);
    slot.entry.Birthday2 = QDate(1981, 1, 1);
    slot.entry.Word1 = QStringLiteral("print %1").arg(seed);
    return slot;
}

// Which print a loaded slot shows; -1 when its parts come from different prints.
int printOf(const archive::Slot& slot) {
    for (int seed = 0; seed < 100; ++seed) {
        const archive::Slot expected = slotOf(seed);
        if (slot.face1 != expected.face1) continue;
        const bool whole = slot.face2 == expected.face2 && slot.baby == expected.baby &&
                           slot.entry.Word1 == expected.entry.Word1;
        return whole ? seed : -1;
    }
    return -1;
}

QByteArray fingerprintOf(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).left(8).toHex();
}

// The section ends with the stamp (one more than any slot's) and the pictures' fingerprints.
TEST(ArchiveStamps, WrittenAfterTheFourteenKeys) {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("back/"));
    archive::saveSlot(folder, 3, slotOf(1));
    archive::saveSlot(folder, 4, slotOf(2));
    archive::saveSlot(folder, 3, slotOf(3));
    const QByteArray list = readFile(archive::listPath(folder));
    const QByteArray prints = fingerprintOf(readFile(archive::face1Path(folder, 3))) + ',' +
                              fingerprintOf(readFile(archive::face2Path(folder, 3))) + ',' +
                              fingerprintOf(readFile(archive::babyPath(folder, 3)));
    EXPECT_TRUE(list.contains("\r\nWord2=\r\nStamp=3\r\nPictures=" + prints +
                              "\r\nBabyIndex=-1\r\n\r\n[lis_4]"))
        << list.toStdString();
    EXPECT_TRUE(list.contains("Word2=\r\nStamp=2\r\nPictures=")) << list.toStdString();
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 7) << "no staging left";
    EXPECT_EQ(printOf(archive::loadSlot(folder, 3, QDate(2005, 3, 12))), 3);
}

// Empty faces (a run after a failed snapshot) are a slot like any other, and the slot keeps
// the baby index the journal gave its print; a section without one reads as not known.
TEST(ArchiveStamps, EmptyFacesAndTheBabyIndexReadBack) {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("back/"));
    const struct {
        const char* what;
        bool face1, face2;
        std::optional<int32_t> babyIndex;
    } rows[] = {{"both faces empty", false, false, 7},
                {"the second face empty", true, false, 0},
                {"index not known", true, true, std::nullopt}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        archive::Slot slot = slotOf(4);
        if (!r.face1) slot.face1 = QImage();
        if (!r.face2) slot.face2 = QImage();
        slot.babyIndex = r.babyIndex;
        archive::saveSlot(folder, 2, slot);
        EXPECT_EQ(QFileInfo(archive::face1Path(folder, 2)).size() == 0, !r.face1);
        EXPECT_EQ(QFileInfo(archive::face2Path(folder, 2)).size() == 0, !r.face2);
        ASSERT_TRUE(archive::slotExists(folder, 2));
        const archive::Slot read = archive::loadSlot(folder, 2, QDate(2005, 3, 12));
        EXPECT_EQ(read.face1, slot.face1);
        EXPECT_EQ(read.face2, slot.face2);
        EXPECT_EQ(read.baby, slot.baby);
        EXPECT_EQ(read.entry.Word1, slot.entry.Word1);
        EXPECT_EQ(read.babyIndex, r.babyIndex);
    }
}

TEST(ArchiveStamps, NextSlotFollowsTheNewestStamp) {
    const struct {
        const char* list;  // lis.dat, or nullptr for none
        int postPrintId, next;
    } cases[] = {
        {nullptr, 4, 4},
        {"[lis_3]\r\nWord1=a\r\n[lis_4]\r\nWord1=b\r\n", 2, 2},  // written before stamps
        {"[lis_3]\r\nStamp=5\r\n[lis_4]\r\nStamp=6\r\n", 4, 5},  // the settings save was lost
        {"[lis_3]\r\nStamp=5\r\n[lis_4]\r\nStamp=6\r\n", 5, 5},
        {"[lis_3]\r\nStamp=5\r\n[lis_4]\r\nStamp=6\r\n", 0, 5},  // config.dat lost
        {"[lis_9]\r\nStamp=12\r\n[lis_0]\r\nStamp=3\r\n", 9, 0},
        {"[lis_0]\r\nStamp=13\r\n[lis_9]\r\nStamp=12\r\n", 0, 1},
        {"[lis_2]\r\nStamp=x\r\n[lis_5]\r\nWord1=c\r\n", 200, 200},  // no usable stamp
        {"[lis_12]\r\nStamp=40\r\n[lis_1]\r\nStamp=2\r\n", 7, 2},    // only slots 0..9 count
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        const QString folder = dir.path() + QLatin1Char('/');
        if (c.list) {
            ASSERT_TRUE(writeFile(archive::listPath(folder), c.list));
        }
        EXPECT_EQ(archive::nextSlot(folder, uint8_t(c.postPrintId)), c.next)
            << (c.list ? c.list : "no lis.dat") << " PostPrintId " << c.postPrintId;
    }
}

// A slot written before stamps existed (no "Stamp", no "Pictures") reads as it always did,
// and a stamped slot beside it does not change that.
TEST(ArchiveStamps, SlotsWithoutStampsReadAsBefore) {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("back/"));
    const archive::Slot old = slotOf(7);
    ASSERT_TRUE(QDir().mkpath(folder));
    archive::saveBitmap(archive::face1Path(folder, 2), old.face1);
    archive::saveBitmap(archive::face2Path(folder, 2), old.face2);
    archive::saveBitmap(archive::babyPath(folder, 2), old.baby);
    {
        ProfileFile list = ProfileFile::load(archive::listPath(folder));
        archive::writeEntry(list, 2, old.entry);
        list.save();
    }
    EXPECT_EQ(archive::nextSlot(folder, 3), 3);
    archive::saveSlot(folder, 3, slotOf(8));
    EXPECT_TRUE(archive::slotExists(folder, 2));
    EXPECT_EQ(printOf(archive::loadSlot(folder, 2, QDate(2005, 3, 12))), 7);
    EXPECT_EQ(printOf(archive::loadSlot(folder, 3, QDate(2005, 3, 12))), 8);
    EXPECT_EQ(archive::nextSlot(folder, 3), 4);
}

// The files of a save of print 2 into slot 5 over print 1, as a kill after each step of the
// save leaves them. Built from the files of both finished saves, so every state on the disk
// is exactly one a kill can leave.
struct KillState {
    const char* what;
    int stagedPictures;  // staging files of print 2 on the disk (the last one maybe cut short)
    bool cutShort;       // the last staging file half written
    bool listCommitted;  // lis.dat holds print 2's section
    int renamed;         // pictures of print 2 renamed into place
    int shows;           // the print a recall shows
};

const KillState kKillStates[] = {
    {"before the save", 0, false, false, 0, 1},
    {"first staging file half written", 1, true, false, 0, 1},
    {"two staging files", 2, false, false, 0, 1},
    {"third staging file half written", 3, true, false, 0, 1},
    {"all staging files, lis.dat not yet", 3, false, false, 0, 1},
    {"lis.dat written, nothing renamed", 3, false, true, 0, 2},
    {"face 1 renamed", 3, false, true, 1, 2},
    {"faces renamed", 3, false, true, 2, 2},
    {"everything renamed", 3, false, true, 3, 2},
};

TEST(ArchiveKilled, EveryStepLeavesTheSlotOldOrNew) {
    constexpr int kSlot = 5;
    const QDate today(2005, 3, 12);
    QTemporaryDir oldDir, newDir;
    const QString oldFolder = oldDir.filePath(QStringLiteral("back/"));
    const QString newFolder = newDir.filePath(QStringLiteral("back/"));
    // Slot 4 holds the newest print, so slot 5 is the one the next print takes.
    for (const QString& folder : {oldFolder, newFolder}) {
        archive::saveSlot(folder, kSlot, slotOf(1));
        archive::saveSlot(folder, 4, slotOf(9));
    }
    archive::saveSlot(newFolder, kSlot, slotOf(2));

    const QString pictures[3] = {archive::face1Path({}, kSlot), archive::face2Path({}, kSlot),
                                 archive::babyPath({}, kSlot)};
    for (const KillState& state : kKillStates) {
        SCOPED_TRACE(state.what);
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("back/"));
        for (const QString& name : QDir(oldFolder).entryList(QDir::Files))
            ASSERT_TRUE(writeFile(folder + name, readFile(oldFolder + name)));
        for (int i = 0; i < state.stagedPictures; ++i) {
            QByteArray bytes = readFile(newFolder + pictures[i]);
            if (state.cutShort && i == state.stagedPictures - 1) bytes.chop(bytes.size() / 2);
            ASSERT_TRUE(writeFile(archive::stagingPath(folder + pictures[i]), bytes));
        }
        if (state.listCommitted) {
            ASSERT_TRUE(
                writeFile(archive::listPath(folder), readFile(archive::listPath(newFolder))));
        }
        for (int i = 0; i < state.renamed; ++i) {
            ASSERT_TRUE(QFile::remove(folder + pictures[i]));
            ASSERT_TRUE(
                QFile::rename(archive::stagingPath(folder + pictures[i]), folder + pictures[i]));
        }

        ASSERT_TRUE(archive::slotExists(folder, kSlot));
        EXPECT_EQ(printOf(archive::loadSlot(folder, kSlot, today)), state.shows);
        EXPECT_EQ(printOf(archive::loadSlot(folder, 4, today)), 9);
        EXPECT_EQ(archive::nextSlot(folder, kSlot), state.shows == 2 ? kSlot + 1 : kSlot);

        // The next save into the slot finds it as the kill left it and writes it whole.
        archive::saveSlot(folder, kSlot, slotOf(3));
        EXPECT_EQ(printOf(archive::loadSlot(folder, kSlot, today)), 3);
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 7);
    }
}

// A slot with a picture of another print (a kill during a save of an older build, or a file
// copied in by hand) is refused by name; nothing of it is shown.
TEST(ArchiveKilled, MixedSlotIsRefused) {
    ArchiveKiosk k;
    k.form->PostPrintId = 0;
    k.setRun(1);
    k.form->ArchiveResult();
    k.setRun(2);
    k.form->ArchiveResult();
    const QString face2 = k.back(QStringLiteral("camera2_1.bmp"));
    ASSERT_TRUE(writeFile(face2, readFile(k.back(QStringLiteral("camera2_0.bmp")))));
    k.setRun(6);
    k.form->ScreenState = ScreenFace;
    const QImage screen = k.form->Surface.image();
    try {
        k.form->RecallArchive(1);
        ADD_FAILURE() << "a mixed slot was shown";
    } catch (const KioskError& e) {
        EXPECT_EQ(e.detail(),
                  QStringLiteral("Archive slot 1 cannot be recalled: %1 belongs to another print")
                      .arg(face2));
    }
    EXPECT_EQ(k.form->Face1Bitmap, pattern(90, 120, 6));
    EXPECT_EQ(k.form->Word1, QStringLiteral("第6句"));
    EXPECT_EQ(k.form->ScreenState, ScreenFace);
    EXPECT_EQ(k.form->Surface.image(), screen);
    k.form->RecallArchive(2);  // the slot before it is whole
    EXPECT_EQ(k.form->Word1, QStringLiteral("第1句"));
}

// A full disk stops the save at whichever file it reaches; every file of the archive stays as
// it was, no staging file is left, and the error names the file.
TEST(ArchiveFullDisk, SlotStaysAsItWas) {
    const QDate today(2005, 3, 12);
    const qint64 facePages = SmallDisk::pages(54 + 90 * 120 * 3);
    const qint64 babyPages = SmallDisk::pages(54 + 60 * 80 * 3);
    const struct {
        const char* what;
        qint64 freePages;
        const char* refused;
    } cases[] = {
        {"no room", 0, "camera1_2.bmp.new"},
        {"room for one face and a half", facePages + facePages / 2, "camera2_2.bmp.new"},
        {"room for the faces", 2 * facePages, "BmpBaby_2.bmp.new"},
        {"room for the pictures only", 2 * facePages + babyPages, "lis.dat"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SmallDisk disk(1024 * 1024);
        if (!disk.mounted()) GTEST_SKIP() << disk.why().toStdString();
        const QString folder = disk.path() + QStringLiteral("/back/");
        archive::saveSlot(folder, 1, slotOf(1));
        archive::saveSlot(folder, 2, slotOf(2));
        const std::map<QString, QByteArray> before = filesIn(folder);
        ASSERT_TRUE(disk.fill(c.freePages));
        try {
            archive::saveSlot(folder, 2, slotOf(3));
            ADD_FAILURE() << "saved on a full disk";
        } catch (const KioskError& e) {
            EXPECT_EQ(e.detail(), QStringLiteral("Unable to write to ") + folder +
                                      QString::fromLatin1(c.refused));
        }
        EXPECT_EQ(filesIn(folder), before);
        EXPECT_EQ(disk.freeBytes(), c.freePages * SmallDisk::PageSize) << "space given back";
        EXPECT_EQ(printOf(archive::loadSlot(folder, 2, today)), 2);
        EXPECT_EQ(archive::nextSlot(folder, 3), 3);

        disk.empty();
        archive::saveSlot(folder, 2, slotOf(3));
        EXPECT_EQ(printOf(archive::loadSlot(folder, 2, today)), 3);
    }
}

}  // namespace
