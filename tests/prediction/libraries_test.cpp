#include "prediction/libraries.h"

#include <chrono>
#include <future>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include "platform/errors.h"
#include "platform/gbk.h"
#include "prediction/container.h"
#include "support/hostilefiles.h"
#include "tests/prediction/templatefixture.h"
#include "tests/support/testutil.h"

namespace {

// A board whose first face place tells which one was read.
QByteArray boardNumbered(int n) {
    BoardLayout layout;
    layout.Face1Place = {uint16_t(n), 0, 0, 0};
    return packBoardContainer(layout, testJpeg(16, 16, Qt::white), testJpeg(16, 16, Qt::black));
}
// A baby whose picture width (8 * n) tells which one was read.
QByteArray babyNumbered(int n) {
    return packBabyContainer(testJpeg(8 * n, 8, Qt::yellow));
}
int babyNumber(const TFrmMain& form) {
    return form.BabyBitmap.width() / 8;
}

QStringList numberedLines(const char* prefix) {
    QStringList lines;
    for (int i = 0; i < 10; ++i) lines << QStringLiteral("%1%2").arg(QLatin1String(prefix)).arg(i);
    return lines;
}

QByteArray gbk(const QString& text) {
    return encodeGbk(text).value();
}

}  // namespace

TEST(Libraries, WordGeneratorGivesTheDocumentedSequence) {
    uint32_t state = 0;
    std::vector<uint32_t> draws;
    for (int i = 0; i < 8; ++i) draws.push_back(drawIndex(state, 10));
    EXPECT_EQ(draws, (std::vector<uint32_t>{0, 0, 8, 2, 2, 6, 3, 1}));
    // The upper half of the 64-bit product, not a remainder.
    state = 0xFFFFFFFEu;  // next state 0xFFFFFFFE * 134775813 + 1 mod 2^32
    const uint32_t next = 0xFFFFFFFEu * 134775813u + 1u;
    EXPECT_EQ(drawIndex(state, 1000), uint32_t((uint64_t(1000) * next) >> 32));
    EXPECT_EQ(state, next);
}

TEST(Libraries, ScanListsDatEntriesInNtfsOrder) {
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/data1/");
    for (const char* name :
         {"b.dat", "A.dat", "_x.dat", "C.DAT", ".h.dat", "z.txt", "dat", "x.dat.bak"})
        ASSERT_TRUE(writeFile(folder + QLatin1String(name), "x"));
    ASSERT_TRUE(QDir(folder).mkdir(QStringLiteral("sub.dat")));
    ASSERT_TRUE(QDir(folder).mkdir(QStringLiteral("other")));
    // Upper-cased, '_' (0x5F) sorts after the letters; a lower-case fold would put it first.
    QStringList expected;
    for (const char* name : {".h.dat", "A.dat", "b.dat", "C.DAT", "sub.dat", "_x.dat"})
        expected << folder + QLatin1String(name);
    EXPECT_EQ(scanLibrary(folder), expected);
    EXPECT_TRUE(scanLibrary(dir.path() + QStringLiteral("/missing/")).isEmpty());
}

TEST(Libraries, WordListKeepsLinesAsReadAndSkipsBlankOnes) {
    const QByteArray bytes = QByteArray("first\r\n") + "   \t \r\n" + "  two spaces\n" + "\n" +
                             gbk(QStringLiteral("宝宝\t聪明")) + "\r\n" + "\t\x01\n" +
                             "trailing blank \n" + "last, no line break";
    const QStringList expected{QStringLiteral("first"), QStringLiteral("  two spaces"),
                               QStringLiteral("宝宝\t聪明"), QStringLiteral("trailing blank "),
                               QStringLiteral("last, no line break")};
    EXPECT_EQ(parseWordList(bytes), expected);
    EXPECT_TRUE(parseWordList(QByteArray()).isEmpty());
    EXPECT_TRUE(parseWordList(QByteArray(" \r\n\r\n")).isEmpty());
}

TEST(LibrariesForm, WordListsAreReadAtCreation) {
    TemplateKiosk kiosk;
    ASSERT_TRUE(writeFile(kiosk.path(QStringLiteral("word.dat")),
                          gbk(QStringLiteral("聪明伶俐\r\n\r\n  健康快乐\r\n"))));
    ASSERT_TRUE(
        writeFile(kiosk.path(QStringLiteral("word1.dat")), gbk(QStringLiteral("像爸爸\t一样帅"))));
    ASSERT_TRUE(QDir(kiosk.dir.path()).mkdir(QStringLiteral("word2.dat")));  // not a file
    TFrmMain& form = kiosk.create();
    EXPECT_EQ(form.WordDatList,
              (QStringList{QStringLiteral("聪明伶俐"), QStringLiteral("  健康快乐")}));
    EXPECT_EQ(form.Word1DatList, QStringList{QStringLiteral("像爸爸\t一样帅")});
    EXPECT_TRUE(form.Word2DatList.isEmpty());
}

// Lists the kiosk may meet start it: CR-only line ends make one entry, a long line is kept
// whole, and the first draws give the entries the list's reading defines.
TEST(LibrariesForm, OldLineEndsAndLongLinesStartTheKiosk) {
    TemplateKiosk kiosk;
    const QString crOnly = QStringLiteral("聪明伶俐\r健康快乐\r像妈妈一样美");
    ASSERT_TRUE(writeFile(kiosk.path(QStringLiteral("word.dat")), gbk(crOnly + QLatin1Char('\r'))));
    const QByteArray longLine(5000, 'a');
    ASSERT_TRUE(
        writeFile(kiosk.path(QStringLiteral("word1.dat")), "short\r\n" + longLine + "\r\nlast"));
    TFrmMain& form = kiosk.create();
    EXPECT_EQ(form.WordDatList, QStringList{crOnly});
    EXPECT_EQ(form.Word1DatList,
              (QStringList{QStringLiteral("short"), QString::fromLatin1(longLine),
                           QStringLiteral("last")}));
    form.TestTwoed = false;
    form.Sexed1 = true;
    // The draws 0 and 0, then 8 and 2 of ten: here index 0 of one entry, 0 and 2 of three.
    form.PickWords();
    EXPECT_EQ(form.Word1, crOnly);
    EXPECT_EQ(form.Word2, QStringLiteral("short"));
}

// Word lists are bounded in memory, not refused: the first caps.bytes and the first
// caps.entries entries are kept, an unfinished line at the cut is left out, and a huge file
// is read only up to the cut. A FIFO in a list's place is refused by name at once, never
// read. Proven with caps of some kilobytes; the kiosk's own caps are checked below.
TEST(LibrariesForm, HugeWordListsAreReadUpToTheirBounds) {
    TemplateKiosk kiosk;
    const WordListCaps caps{4096, 100};
    QByteArray within;  // below both caps: every line kept
    for (int i = 0; i < 60; ++i) within += "word" + QByteArray::number(i) + "\r\n";
    ASSERT_LT(within.size(), caps.bytes);
    ASSERT_TRUE(writeFile(kiosk.path(QStringLiteral("within.dat")), within));
    const QByteArray thousand = QByteArray(999, 'x') + '\n';
    ASSERT_TRUE(writeFile(kiosk.path(QStringLiteral("cut.dat")), thousand.repeated(5)));
    // Four lines of 1024 bytes end exactly at the byte cap: none is unfinished.
    const QByteArray line1024 = QByteArray(1023, 'y') + '\n';
    ASSERT_TRUE(writeFile(kiosk.path(QStringLiteral("atcut.dat")), line1024.repeated(4) + "z\n"));
    ASSERT_TRUE(
        writeFile(kiosk.path(QStringLiteral("many.dat")), QByteArray("ab\n").repeated(150)));
    ASSERT_TRUE(
        writeFile(kiosk.path(QStringLiteral("full.dat")), QByteArray("ab\n").repeated(100)));
    ASSERT_TRUE(makeSparseFile(kiosk.path(QStringLiteral("huge.dat")), 200 << 20));
    ASSERT_TRUE(makeFifo(kiosk.path(QStringLiteral("pipe.dat"))));
    const struct {
        const char* name;
        qsizetype entries;  // -1: refused
        const char* reason;
    } cases[] = {
        {"within.dat", 60, nullptr},
        {"cut.dat", qsizetype(caps.bytes / thousand.size()), nullptr},  // the fifth is cut
        {"atcut.dat", 4, nullptr},
        {"many.dat", caps.entries, nullptr},
        {"full.dat", caps.entries, nullptr},
        {"huge.dat", 0, nullptr},  // 4 KiB of zero bytes: blank, no line end
        {"pipe.dat", -1, "not a regular file"},
    };
    for (const auto& c : cases) {
        const QString path = kiosk.path(QLatin1String(c.name));
        auto read = std::async(std::launch::async, [path, caps] {
            try {
                return std::pair{loadWordList(path, caps).size(), QString()};
            } catch (const KioskError& error) {
                return std::pair{qsizetype(-1), error.detail()};
            }
        });
        ASSERT_EQ(read.wait_for(hangBound(std::chrono::seconds(10))), std::future_status::ready)
            << c.name;
        const auto [entries, refusal] = read.get();
        EXPECT_EQ(entries, c.entries) << c.name;
        if (c.reason) {
            EXPECT_EQ(refusal,
                      QStringLiteral("Cannot read %1: %2").arg(path, QLatin1String(c.reason)));
        }
    }
}

// The warnings of the current test (a message handler is a plain function).
QStringList& caughtWarnings() {
    static QStringList warnings;
    return warnings;
}
void catchWarning(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtWarningMsg)
        caughtWarnings().append(QString::fromUtf8(context.category) + QStringLiteral(": ") + text);
}

// The kiosk reads its word lists with its own caps: 16 MiB and 2^20 entries. word1.dat is a
// sparse file of a line, zero bytes, and a line beyond 16 MiB: the kiosk keeps the first line
// and warns that it read the first 16 MiB, the cap it passed.
TEST(LibrariesForm, TheKioskReadsWordListsWithItsCaps) {
    EXPECT_EQ(kWordListCaps.bytes, int64_t(16) << 20);
    EXPECT_EQ(kWordListCaps.entries, qsizetype(1) << 20);
    TemplateKiosk kiosk;
    const QString path = kiosk.path(QStringLiteral("word1.dat"));
    ASSERT_TRUE(makeSparseFile(path, kWordListCaps.bytes + 16));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.write("first\r\n") == 7 && file.seek(kWordListCaps.bytes) &&
                file.write("beyond\n") == 7);
    file.close();
    caughtWarnings().clear();
    const QtMessageHandler previous = qInstallMessageHandler(catchWarning);
    const QStringList read = kiosk.create().Word1DatList;
    qInstallMessageHandler(previous);
    EXPECT_EQ(read, QStringList{QStringLiteral("first")});
    EXPECT_TRUE(caughtWarnings().contains(
        QStringLiteral("velmora.prediction: %1: only its first 16777216 bytes are read")
            .arg(QFileInfo(path).absoluteFilePath())))
        << caughtWarnings().join(QLatin1Char('\n')).toStdString();
}

TEST(LibrariesForm, WishesChooseTheLibraries) {
    TemplateKiosk kiosk;
    for (int k = 1; k <= 3; ++k)
        ASSERT_TRUE(
            writeFile(kiosk.path(QStringLiteral("board%1/t.dat").arg(k)), boardNumbered(k)));
    for (int k = 1; k <= 4; ++k)
        ASSERT_TRUE(writeFile(kiosk.path(QStringLiteral("data%1/t.dat").arg(k)), babyNumbered(k)));
    TFrmMain& form = kiosk.create();

    const struct {
        bool twoed, twins, partner, boy, infant;
        int board, baby;
    } cases[] = {
        {true, false, false, true, true, 2, 1},   // a couple, a boy infant
        {true, true, false, true, true, 3, 1},    // a couple wishing twins
        {true, true, false, false, false, 3, 4},  // twins, "婴儿" unchecked: older girl
        {true, true, false, true, false, 3, 3},
        {false, false, false, false, true, 1, 2},  // one person
        {false, true, false, false, true, 1, 2},   // twins left checked from an earlier run
        {false, true, true, true, true, 2, 1},     // ... with a partner photo
        {false, false, true, false, false, 2, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "twoed " << c.twoed << " twins " << c.twins << " partner " << c.partner
                     << " boy " << c.boy << " infant " << c.infant);
        form.TestTwoed = c.twoed;
        form.Testtwins = c.twins;
        form.SelInamoratoed = c.partner;
        form.TestSex = c.boy;
        form.Babyed = c.infant;
        ASSERT_TRUE(form.LoadBoardTemplate());
        ASSERT_TRUE(form.LoadBabyTemplate());
        EXPECT_EQ(form.Layout.Face1Place.Left, c.board);
        EXPECT_EQ(babyNumber(form), c.baby);
        EXPECT_EQ(chooseBoardLibrary(c.twoed, c.twins, c.partner), c.board);
        EXPECT_EQ(chooseBabyLibrary(c.boy, c.infant), c.baby);
    }
}

TEST(LibrariesForm, BabiesRotateAndBoardsStay) {
    TemplateKiosk kiosk;
    for (int n = 1; n <= 3; ++n)
        ASSERT_TRUE(writeFile(kiosk.path(QStringLiteral("data1/%1.dat").arg(n)), babyNumbered(n)));
    ASSERT_TRUE(writeFile(kiosk.path(QStringLiteral("data2/only.dat")), babyNumbered(5)));
    ASSERT_TRUE(writeFile(kiosk.path(QStringLiteral("board1/a.dat")), boardNumbered(7)));
    ASSERT_TRUE(writeFile(kiosk.path(QStringLiteral("board1/b.dat")), boardNumbered(8)));
    TFrmMain& form = kiosk.create();
    form.TestTwoed = false;
    form.SelInamoratoed = false;
    form.TestSex = true;
    form.Babyed = true;

    for (int expected : {1, 2, 3, 1, 2}) {
        ASSERT_TRUE(form.LoadBoardTemplate());
        ASSERT_TRUE(form.LoadBabyTemplate());
        EXPECT_EQ(babyNumber(form), expected);
        EXPECT_EQ(form.BabyId1, expected);
        EXPECT_EQ(form.Layout.Face1Place.Left, 7);
        EXPECT_EQ(form.BoardId1, 0);
    }

    form.TestSex = false;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(form.LoadBabyTemplate());
        EXPECT_EQ(babyNumber(form), 5);
        EXPECT_EQ(form.BabyId2, 1);
    }

    // Indexes past the end, or negative from a hand-edited settings file, start again.
    for (int32_t index : {3, 1000, -1, INT32_MIN}) {
        form.TestSex = true;
        form.BabyId1 = index;
        ASSERT_TRUE(form.LoadBabyTemplate());
        EXPECT_EQ(babyNumber(form), 1) << index;
        EXPECT_EQ(form.BabyId1, 1) << index;
    }
    form.BoardId1 = 1;
    ASSERT_TRUE(form.LoadBoardTemplate());
    EXPECT_EQ(form.Layout.Face1Place.Left, 8);
    form.BoardId1 = 2;
    ASSERT_TRUE(form.LoadBoardTemplate());
    EXPECT_EQ(form.Layout.Face1Place.Left, 7);
    EXPECT_EQ(form.BoardId1, 0);
}

TEST(LibrariesForm, EmptyLibrariesAndFolderEntriesFail) {
    TemplateKiosk kiosk;
    ASSERT_TRUE(writeFile(kiosk.path(QStringLiteral("data4/a.dat")), babyNumbered(2)));
    ASSERT_TRUE(QDir(kiosk.dir.path()).mkpath(QStringLiteral("data4/b.dat")));
    ASSERT_TRUE(QDir(kiosk.dir.path()).mkpath(QStringLiteral("board2")));
    TFrmMain& form = kiosk.create();
    ASSERT_EQ(form.Data4List.size(), 2);
    EXPECT_TRUE(form.Data4List[1].endsWith(QLatin1String("data4/b.dat")));

    form.TestSex = false;
    form.Babyed = false;
    form.BabyId4 = 0;
    EXPECT_TRUE(form.LoadBabyTemplate());
    EXPECT_FALSE(form.LoadBabyTemplate());  // the folder named b.dat
    EXPECT_EQ(form.BabyId4, 2);
    EXPECT_TRUE(form.LoadBabyTemplate());

    form.TestSex = true;  // data1 does not exist
    form.BabyId1 = 4;
    EXPECT_FALSE(form.LoadBabyTemplate());
    EXPECT_EQ(form.BabyId1, 4);
    form.TestTwoed = true;
    form.Testtwins = false;
    form.BoardId2 = 3;
    EXPECT_FALSE(form.LoadBoardTemplate());  // board2 is empty
    EXPECT_EQ(form.BoardId2, 3);
}

TEST(LibrariesForm, WordsAfterAStartFollowTheGenerator) {
    TemplateKiosk kiosk;
    TFrmMain& form = kiosk.create();
    form.WordDatList = numberedLines("w");
    form.Word1DatList = numberedLines("m");
    form.Word2DatList = numberedLines("f");
    form.TestTwoed = false;
    form.Sexed1 = true;
    // Draws 0, 0, 8, 2, 2, 6, 3, 1 alternate between word.dat and word1.dat.
    const char* expected[][2] = {{"w0", "m0"}, {"w8", "m2"}, {"w2", "m6"}, {"w3", "m1"}};
    for (const auto& e : expected) {
        form.PickWords();
        EXPECT_EQ(form.Word1, QLatin1String(e[0]));
        EXPECT_EQ(form.Word2, QLatin1String(e[1]));
    }

    // A couple's run draws Word1 only and leaves Word2; an empty list takes no draw.
    TemplateKiosk couple;
    TFrmMain& two = couple.create();
    two.WordDatList = numberedLines("w");
    two.TestTwoed = true;
    two.Word2 = QStringLiteral("kept");
    for (const char* word : {"w0", "w0", "w8"}) {
        two.PickWords();
        EXPECT_EQ(two.Word1, QLatin1String(word));
        EXPECT_EQ(two.Word2, QLatin1String("kept"));
    }
    two.WordDatList.clear();
    two.Word2DatList = numberedLines("f");
    two.TestTwoed = false;
    two.Sexed1 = false;
    const uint32_t before = two.WordSeed;
    two.PickWords();
    EXPECT_EQ(two.Word1, QString());
    EXPECT_EQ(two.Word2, QLatin1String("f2"));  // the fourth draw
    uint32_t state = before;
    drawIndex(state, 10);
    EXPECT_EQ(two.WordSeed, state);
}
