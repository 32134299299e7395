/*
 * Tests an INI-style settings file from its parsing rules to its replacement on disk, and then the
 * kiosk form that keeps its settings in one. Most tests write a file in a fresh temporary folder,
 * load it, change the profile in memory, save it and compare the bytes on disk. The save tests
 * bring on refusals with a blocked path, permissions and a full disk, and check that the old
 * content survives. The form tests share PaperType, which is no member of the form and outlives
 * it, so they set it before relying on it.
 */
#include "platform/profilefile.h"

#include <climits>
#include <optional>
#include <vector>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <unistd.h>

#include "app/mainform.h"
#include "platform/errors.h"
#include "platform/sound.h"
#include "support/hostilefiles.h"
#include "tests/support/kioskfixture.h"
#include "tests/support/smalldisk.h"
#include "tests/support/testutil.h"
#include "tests/support/unprivileged.h"

namespace {

// --- Reading ---------------------------------------------------------------------------

const QByteArray kReadFile =
    "; settings\r\n"
    "Stray=1\r\n"
    "[Print]\r\n"
    "PrintLeftMargin=0x0A\r\n"
    "  printtopmargin  =  12  \r\n"
    "Hex2=0X1f\r\n"
    "Dollar=$FF\r\n"
    "AllOnes=$FFFFFFFF\r\n"
    "Minus=-1\r\n"
    "Plus=+7\r\n"
    "Trailing=12abc\r\n"
    "Empty=\r\n"
    "HexOnly=0x\r\n"
    "Big=2147483648\r\n"
    "Least=-2147483648\r\n"
    "HexBig=0x100000000\r\n"
    "SignedHex=-0x1\r\n"
    "Space=1 2\r\n"
    "Quoted=\"5\"\r\n"
    ";Commented=3\r\n"
    "Twice=1\r\n"
    "Twice=2\r\n"
    "\r\n"
    "[print]\r\n"
    "Second=4\r\n"
    "[Text]\r\n"
    "Name=\xc4\xe3\xba\xc3\r\n"  // 你好 in GBK
    "Padded = ' x ' \r\n";

// One lookup and its result. An expected -99 is the default the test passes in, so it stands for a
// key that is missing or whose value is no valid integer.
struct IntegerCase {
    const char* section;
    const char* key;
    int32_t expected;
};

// A value counts whole or not at all: 12abc gives the default, not 12. Decimal must fit a signed
// 32-bit integer, so 2147483648 is refused while -2147483648 is read. Hex may fill all 32 bits, so
// $FFFFFFFF reads as -1, but 0x100000000 needs a 33rd bit and is refused.
const IntegerCase kIntegerCases[] = {
    {"Print", "PrintLeftMargin", 10},
    {"PRINT", "PrintTopMargin", 12},  // both names in other letter case, spaces around
    {"Print", "Hex2", 31},
    {"Print", "Dollar", 255},
    {"Print", "AllOnes", -1},
    {"Print", "Minus", -1},
    {"Print", "Plus", 7},
    {"Print", "Trailing", -99},
    {"Print", "Empty", -99},
    {"Print", "HexOnly", -99},
    {"Print", "Big", -99},
    {"Print", "Least", INT_MIN},
    {"Print", "HexBig", -99},
    {"Print", "SignedHex", -99},
    {"Print", "Space", -99},
    {"Print", "Quoted", 5},
    {"Print", "Commented", -99},
    {"Print", "Twice", 1},     // the first key of a section wins
    {"Print", "Second", -99},  // and only the first section of a name is read
    {"Print", "Stray", -99},   // lines before any section belong to none
    {"Print", "Missing", -99},
    {"Nowhere", "PrintLeftMargin", -99},
};

TEST(ProfileFileRead, IntegersFollowTheProfileRules) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("config.dat"));
    ASSERT_TRUE(writeFile(path, kReadFile));
    const ProfileFile ini = ProfileFile::load(path);
    for (const IntegerCase& c : kIntegerCases)
        EXPECT_EQ(ini.readInteger(QString::fromLatin1(c.section), QString::fromLatin1(c.key), -99),
                  c.expected)
            << c.section << "/" << c.key;
}

TEST(ProfileFileRead, StringsAreDecodedFromGbkAndUnquoted) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("lis.dat"));
    ASSERT_TRUE(writeFile(path, kReadFile));
    const ProfileFile ini = ProfileFile::load(path);
    // Both names differ in letter case from the file's, and the four GBK bytes come back as two
    // characters.
    EXPECT_EQ(ini.readString(QStringLiteral("text"), QStringLiteral("NAME"), QString()),
              QStringLiteral("你好"));
    // Spaces outside the quotes are dropped and those inside are kept, which is how a value can
    // begin or end with a space.
    EXPECT_EQ(ini.readString(QStringLiteral("Text"), QStringLiteral("Padded"), QString()),
              QStringLiteral(" x "));
    EXPECT_EQ(ini.readString(QStringLiteral("Text"), QStringLiteral("None"), QStringLiteral("d")),
              QStringLiteral("d"));
    // readRaw returns the bytes before decoding. For a missing key it gives an empty optional,
    // where readString gives the caller's default.
    EXPECT_EQ(ini.readRaw(QStringLiteral("Text"), QStringLiteral("Name")),
              QByteArray("\xc4\xe3\xba\xc3"));
    EXPECT_FALSE(ini.readRaw(QStringLiteral("Text"), QStringLiteral("None")).has_value());
    EXPECT_TRUE(ini.hasSection(QStringLiteral("TEXT")));
    EXPECT_FALSE(ini.hasSection(QStringLiteral("Texts")));
}

TEST(ProfileFileRead, MissingFileIsEmptyAndNotAnError) {
    QTemporaryDir dir;
    const ProfileFile ini = ProfileFile::load(dir.filePath(QStringLiteral("none.dat")));
    EXPECT_EQ(ini.readInteger(QStringLiteral("Print"), QStringLiteral("PaperType"), 1), 1);
    // Asking for a missing key must not add it to the profile.
    EXPECT_TRUE(ini.toBytes().isEmpty());
}

// --- Writing: before file, writes, after file ------------------------------------------

struct Write {
    const char* section;
    const char* key;
    const char* value;  // UTF-8
};

struct WriteCase {
    const char* name;
    // No value differs from an empty one, which would put a file without content in place.
    std::optional<QByteArray> before;  // nullopt: no file
    std::vector<Write> writes;
    QByteArray after;
};

// Sections stay in the order of their first write: BoardId2 comes after BabyId1 in the writes but
// still lands under BoardId1. A changed line is rewritten without its spaces, so "  PAPERTYPE =
// 0x3 " becomes PAPERTYPE=2, while untouched lines keep their bytes. New lines take the file's own
// line ending.
const std::vector<WriteCase>& writeCases() {
    static const std::vector<WriteCase> cases = {
        {"missing file created, sections in order, one blank line between them",
         std::nullopt,
         {{"BoardId", "BoardId1", "1"},
          {"BabyId", "BabyId1", "2"},
          {"BoardId", "BoardId2", "3"},
          {"Print", "PaperType", "2"}},
         "[BoardId]\r\nBoardId1=1\r\nBoardId2=3\r\n\r\n[BabyId]\r\nBabyId1=2\r\n\r\n[Print]"
         "\r\nPaperType=2\r\n"},
        {"value replaced in place, key keeps its spelling, comments and others kept",
         QByteArray("; kiosk\r\n[Other]\r\npapertype=7\r\n[print]\r\n  PAPERTYPE = 0x3 \r\n; "
                    "note\r\nX=1\r\n"),
         {{"Print", "PaperType", "2"}},
         "; kiosk\r\n[Other]\r\npapertype=7\r\n[print]\r\nPAPERTYPE=2\r\n; note\r\nX=1\r\n"},
        {"missing key goes after the last non-blank line of its section",
         QByteArray("[Print]\r\nA=1\r\n; tail\r\n\r\n\r\n[Next]\r\nB=2\r\n"),
         {{"Print", "C", "3"}},
         "[Print]\r\nA=1\r\n; tail\r\nC=3\r\n\r\n\r\n[Next]\r\nB=2\r\n"},
        {"LF file stays LF",
         QByteArray("[Print]\nA=1\n"),
         {{"Print", "A", "5"}, {"Print", "B", "6"}, {"New", "C", "7"}},
         "[Print]\nA=5\nB=6\n\n[New]\nC=7\n"},
        {"last line without its ending",
         QByteArray("[Print]\r\nA=1"),
         {{"Print", "B", "2"}},
         "[Print]\r\nA=1\r\nB=2\r\n"},
        {"GBK text written",
         QByteArray("[Lis]\r\n"),
         {{"Lis", "Word1", "你好"}, {"Lis", "Bad", "a\U0001F600b\r\nc"}},
         "[Lis]\r\nWord1=\xc4\xe3\xba\xc3\r\nBad=a?b  c\r\n"},
    };
    return cases;
}

TEST(ProfileFileWrite, BeforeWritesAfter) {
    for (const WriteCase& c : writeCases()) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("config.dat"));
        if (c.before) {
            ASSERT_TRUE(writeFile(path, *c.before));
        }
        ProfileFile ini = ProfileFile::load(path);
        for (const Write& w : c.writes)
            ini.writeString(QString::fromLatin1(w.section), QString::fromLatin1(w.key),
                            QString::fromUtf8(w.value));
        ini.save();
        EXPECT_EQ(readFile(path), c.after);
        // What was written reads back.
        const ProfileFile again = ProfileFile::load(path);
        for (const Write& w : c.writes) {
            QString expected = QString::fromUtf8(w.value);
            // The expectation goes through the same losses as the written text: the emoji, which
            // GBK lacks, becomes one question mark, and CR and LF become a space each, so the pair
            // leaves two spaces.
            expected.replace(QStringLiteral("\U0001F600"), QStringLiteral("?"))
                .replace(QLatin1Char('\r'), QLatin1Char(' '))
                .replace(QLatin1Char('\n'), QLatin1Char(' '));
            EXPECT_EQ(again.readString(QString::fromLatin1(w.section), QString::fromLatin1(w.key),
                                       QString()),
                      expected);
        }
    }
}

TEST(ProfileFileWrite, IntegersAreWrittenInDecimal) {
    // A profile that was never loaded has no line ending to follow and uses CR LF.
    ProfileFile ini;
    ini.writeInteger(QStringLiteral("S"), QStringLiteral("A"), -5);
    ini.writeInteger(QStringLiteral("S"), QStringLiteral("B"), 65535);
    EXPECT_EQ(ini.toBytes(), QByteArray("[S]\r\nA=-5\r\nB=65535\r\n"));
}

// A place where the write must fail, for any user: a path below a regular file.
QString unwritablePath(const QTemporaryDir& dir) {
    // Opening a path below a regular file fails because a parent is no folder. Root passes
    // permission checks but not this one.
    const QString blocker = dir.filePath(QStringLiteral("blocker"));
    writeFile(blocker, "x");
    return blocker + QStringLiteral("/config.dat");
}

TEST(ProfileFileSave, RefusalNamesTheFullPath) {
    QTemporaryDir dir;
    const QString path = unwritablePath(dir);
    // Loading stands outside the try block, so it has to accept the impossible path quietly; the
    // save alone may raise the error.
    ProfileFile ini = ProfileFile::load(path);
    ini.writeInteger(QStringLiteral("Print"), QStringLiteral("PaperType"), 1);
    try {
        ini.save();
        FAIL() << "save succeeded";
    } catch (const KioskError& error) {
        EXPECT_EQ(error.detail(), QStringLiteral("Unable to write to %1").arg(path));
    }
}

TEST(ProfileFileSave, ReadOnlyFileIsRefusedAndKept) {
    // File permissions do not stop root: as root the case runs again as the user nobody.
    if (geteuid() == 0) {
        QString output;
        // The second run's result decides this one, and its output is shown on failure.
        EXPECT_TRUE(runAsUnprivileged(&output)) << "as nobody:\n" << output.toStdString();
        return;
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("config.dat"));
    ASSERT_TRUE(writeFile(path, "[Print]\r\nPaperType=3\r\n"));
    // The folder itself stays writable, so writing a new file and renaming it over this one would
    // be allowed by the system. The save has to respect the mode of the file it replaces.
    ASSERT_TRUE(
        QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    ProfileFile ini = ProfileFile::load(path);
    ini.writeInteger(QStringLiteral("Print"), QStringLiteral("PaperType"), 1);
    EXPECT_THROW(ini.save(), KioskError);
    EXPECT_EQ(readFile(path), QByteArray("[Print]\r\nPaperType=3\r\n"));
}

TEST(ProfileFileSave, ReplacesTheFileWithoutLeavingTemporaries) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("config.dat"));
    ASSERT_TRUE(writeFile(path, "[Print]\r\nPaperType=3\r\n"));
    ProfileFile ini = ProfileFile::load(path);
    ini.writeInteger(QStringLiteral("Print"), QStringLiteral("PaperType"), 1);
    ini.save();
    EXPECT_EQ(readFile(path), QByteArray("[Print]\r\nPaperType=1\r\n"));
    // Hidden files are listed too, as a temporary file's name may begin with a dot.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("config.dat")});
}

// The names in a folder, the small disk's filler left out.
QStringList filesIn(const QString& folder) {
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    names.removeAll(SmallDisk::fillerName());
    return names;
}

// A full disk refuses the save at the write itself: the old file stays byte for byte, no
// temporary file is left, and once there is room the same profile saves.
TEST(ProfileFileSave, FullDiskKeepsTheOldFile) {
    const QByteArray old = "; the owner's note\r\n[Print]\r\nPaperType=3\r\nPostPrintId=7\r\n";
    const struct {
        const char* what;
        qint64 freePages;
        // The second case wants 3 * 4096 + 100 = 12388 bytes with one page free, so the write can
        // begin before it runs out of room.
        int newBytes;  // the size the new file would have
    } cases[] = {
        {"no room at all", 0, 200},
        {"room for part of the new file", 1, 3 * 4096 + 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SmallDisk disk(64 * 1024);
        if (!disk.mounted()) GTEST_SKIP() << disk.why().toStdString();
        const QString path = disk.path() + QStringLiteral("/config.dat");
        ASSERT_TRUE(writeFile(path, old));
        ProfileFile ini = ProfileFile::load(path);
        ini.writeInteger(QStringLiteral("Print"), QStringLiteral("PostPrintId"), 8);
        // Pads the profile to about newBytes. For 200: the profile has 57 bytes, so 200 - 57 - 20
        // = 123 letters are added. The blank line, [Notes], Long= and the line ends take 18 more,
        // which makes 198.
        ini.writeString(
            QStringLiteral("Notes"), QStringLiteral("Long"),
            QString(qMax(0, c.newBytes - int(ini.toBytes().size()) - 20), QLatin1Char('n')));
        ASSERT_GE(ini.toBytes().size(), c.newBytes - 40);
        // Filled last, after the old file is written and loaded, so that the save is the first to
        // meet the full disk.
        ASSERT_TRUE(disk.fill(c.freePages));
        try {
            ini.save();
            ADD_FAILURE() << "saved on a full disk";
        } catch (const KioskError& error) {
            EXPECT_EQ(error.detail(), QStringLiteral("Unable to write to %1").arg(path));
        }
        EXPECT_EQ(readFile(path), old);
        EXPECT_EQ(filesIn(disk.path()), QStringList{QStringLiteral("config.dat")});
        // Free space back at the filled level shows that no block is still held, even by a deleted
        // file that is open, which the folder listing would miss.
        EXPECT_EQ(disk.freeBytes(), c.freePages * SmallDisk::PageSize) << "space given back";

        disk.empty();
        // The same object is saved again without a reload, so the failed save must have left its
        // pending changes intact.
        ini.save();
        EXPECT_EQ(readFile(path), ini.toBytes());
    }
}

// The new file keeps the old one's permission bits, and a link to the settings keeps
// pointing at them: the file it names is what changes.
TEST(ProfileFileSave, KeepsPermissionsAndFollowsALink) {
    QTemporaryDir dir;
    const QString real = dir.filePath(QStringLiteral("kiosk.ini"));
    const QString link = dir.filePath(QStringLiteral("config.dat"));
    ASSERT_TRUE(writeFile(real, "[Print]\r\nPaperType=3\r\n"));
    // This is mode 0640, unlike the 0644 a new file commonly gets, so a save that ignored the old
    // mode would show.
    const auto permissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;
    ASSERT_TRUE(QFile::setPermissions(real, permissions));
    ASSERT_TRUE(QFile::link(real, link));
    ProfileFile ini = ProfileFile::load(link);
    ini.writeInteger(QStringLiteral("Print"), QStringLiteral("PaperType"), 2);
    ini.save();
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(readFile(real), QByteArray("[Print]\r\nPaperType=2\r\n"));
    // QFile::permissions also reports the current user's own access in the 0x0700 bits, which were
    // not set above. The mask 0x7077 drops them and compares owner, group and others.
    EXPECT_EQ(QFile::permissions(real) & 0x7077, permissions & 0x7077);
    // The file and its link make two, since QDir::Files lists links to files as well; a left
    // temporary would be a third.
    EXPECT_EQ(filesIn(dir.path()).size(), 2);
}

// --- The kiosk's settings --------------------------------------------------------------

class SettingsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // The form works in the temporary folder, so its LoadSettings and SaveSettings meet the
        // config.dat that configPath names.
        form = std::make_unique<TFrmMain>(standIns.services(dir.path()));
    }
    QString configPath() const { return dir.filePath(QStringLiteral("config.dat")); }

    QTemporaryDir dir;
    KioskStandIns standIns;
    std::unique_ptr<TFrmMain> form;
};

// Four board ids, four baby ids and six print settings make the fourteen keys; their order is
// compared too.
const QByteArray kFreshConfig =
    "[BoardId]\r\nBoardId1=0\r\nBoardId2=0\r\nBoardId3=0\r\nBoardId4=0\r\n\r\n"
    "[BabyId]\r\nBabyId1=0\r\nBabyId2=0\r\nBabyId3=0\r\nBabyId4=0\r\n\r\n"
    "[Print]\r\nPrintLeftMargin=10\r\nPrintTopMargin=10\r\nPrintRightMargin=10\r\n"
    "PrintBottomMargin=10\r\nPaperType=1\r\nPostPrintId=0\r\n";

TEST_F(SettingsTest, WithoutAFileDefaultsAreUsedAndTheSaveWritesAllFourteenKeys) {
    // Values other than the defaults go in first, so the defaults found afterwards must have been
    // set by LoadSettings.
    form->BoardId2 = 7;
    form->PrintTopMargin = 3;
    PaperType = 3;
    form->PostPrintId = 5;
    form->LoadSettings();
    EXPECT_EQ(form->BoardId2, 0);
    EXPECT_EQ(form->PrintLeftMargin, 10);
    EXPECT_EQ(form->PrintTopMargin, 10);
    EXPECT_EQ(PaperType, 1);
    EXPECT_EQ(form->PostPrintId, 0);
    form->SaveSettings();
    EXPECT_EQ(readFile(configPath()), kFreshConfig);
}

TEST_F(SettingsTest, NarrowFieldsKeepTheLowBitsAndWriteThemBack) {
    ASSERT_TRUE(
        writeFile(configPath(),
                  "; kept\n[boardid]\nBOARDID1=-1\nBoardId3=$10\n[Print]\nPaperType=258\n"
                  "PrintLeftMargin=0x0A\nPostPrintId=-3\nPrintTopMargin=junk\n[Extra]\nK=v\n"
                  "[BabyId]\nBabyId2=-4\n"));
    // BoardId1 keeps 16 bits, so -1 becomes 65535. PaperType and PostPrintId keep eight: 258 - 256
    // = 2 and -3 + 256 = 253. BabyId2 is signed and stays -4, and the unreadable PrintTopMargin
    // falls back to its default of 10.
    form->LoadSettings();
    EXPECT_EQ(form->BoardId1, 65535);
    EXPECT_EQ(form->BoardId3, 16);
    EXPECT_EQ(PaperType, 2);
    EXPECT_EQ(form->PrintLeftMargin, 10);
    EXPECT_EQ(form->PrintTopMargin, 10);
    EXPECT_EQ(form->PostPrintId, 253);
    EXPECT_EQ(form->BabyId2, -4);
    form->SaveSettings();
    // Keys already in the file keep their place and spelling, and missing ones join the end of
    // their section, so BoardId2 and BoardId4 follow BoardId3. The values are the form's narrowed
    // ones in decimal, $10 becoming 16. The comment, the foreign [Extra] section and the LF line
    // ends stay.
    EXPECT_EQ(
        readFile(configPath()),
        QByteArray("; kept\n[boardid]\nBOARDID1=65535\nBoardId3=16\nBoardId2=0\nBoardId4=0\n"
                   "[Print]\nPaperType=2\nPrintLeftMargin=10\nPostPrintId=253\nPrintTopMargin=10\n"
                   "PrintRightMargin=10\nPrintBottomMargin=10\n[Extra]\nK=v\n"
                   "[BabyId]\nBabyId2=-4\nBabyId1=0\nBabyId3=0\nBabyId4=0\n"));
}

TEST_F(SettingsTest, RefusedSaveRaisesUnableToWrite) {
    ASSERT_TRUE(writeFile(configPath(), "[Print]\r\nPaperType=3\r\n"));
    if (geteuid() == 0) {
        // Permissions do not stop root; a folder in the file's place refuses every user.
        ASSERT_TRUE(QFile::remove(configPath()));
        ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("config.dat")));
    } else {
        ASSERT_TRUE(QFile::setPermissions(configPath(), QFile::ReadOwner));
    }
    // Differs from the 3 in the file, so a write that got through would show in the comparison at
    // the end.
    PaperType = 1;
    try {
        form->SaveSettings();
        FAIL() << "save succeeded";
    } catch (const KioskError& error) {
        EXPECT_EQ(error.detail(), QStringLiteral("Unable to write to %1")
                                      .arg(QFileInfo(configPath()).absoluteFilePath()));
    }
    // For root a folder now stands in the file's place, so there is no content to compare.
    if (geteuid() != 0) {
        EXPECT_EQ(readFile(configPath()), QByteArray("[Print]\r\nPaperType=3\r\n"));
    }
}

}  // namespace

namespace {

// A FIFO in config.dat's place is never opened (the start would wait for a writer forever):
// the defaults are used. A config.dat far too large to be settings ends the start with a
// message naming it, before anything else starts.
TEST_F(SettingsTest, AFifoGivesTheDefaultsAndAHugeFileEndsTheStart) {
    ASSERT_TRUE(makeFifo(configPath()));
    // Not the default, so the 1 below proves that loading ran to its end and did not leave the old
    // value.
    PaperType = 3;
    form->LoadSettings();
    EXPECT_EQ(PaperType, 1);
    EXPECT_EQ(form->PrintLeftMargin, 10);

    ASSERT_TRUE(QFile::remove(configPath()));
    // 100 << 20 is 100 * 1048576 = 104857600 bytes, the size the message must name. The file is
    // sparse, so it has that length without taking the space on disk.
    ASSERT_TRUE(makeSparseFile(configPath(), 100 << 20));
    // Drops boxes from the first half of the test, so the count of one below is about FormShow
    // alone.
    standIns.errorBoxes.clear();
    form->FormShow();
    ASSERT_EQ(standIns.errorBoxes.size(), 1);
    // Compares the end of the text only, which leaves open what the box says before this line.
    EXPECT_TRUE(standIns.errorBoxes[0].endsWith(
        QStringLiteral("\nCannot read %1: the file is 104857600 bytes, more than the 1048576 "
                       "allowed")
            .arg(QFileInfo(configPath()).absoluteFilePath())))
        << standIns.errorBoxes[0].toStdString();
    // The start asks for the end through these fields instead of leaving the process, so the test
    // can read them. An idle Timer3 shows that FormShow stopped before setting it going.
    EXPECT_TRUE(form->EndRequested);
    EXPECT_EQ(form->EndExitCode, 1);
    EXPECT_FALSE(form->Timer3.isActive());
}

}  // namespace
