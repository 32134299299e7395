// velmora-tool check on the demo folder and on copies of it with one thing broken each.
#include <functional>
#include <memory>

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include "platform/errors.h"
#include "platform/gbk.h"
#include "platform/jpeg.h"
#include "prediction/container.h"
#include "printing/archive.h"
#include "tests/support/testutil.h"
#include "tests/tools/toolrun.h"

namespace {

// One demo folder for every test here: writing it takes a few seconds. The cases that
// damage a file each work on a copy of a lean one: the demo with one template in each
// library, still a whole kiosk folder that checks clean (a case fails on any other problem
// line), which the check reads in a third of the demo's time (it decodes each template).
class CheckTest : public ::testing::Test {
  protected:
    // gtest runs this once before the first test of the suite. The tests share both folders, so a
    // test that damages something must do it on a copy.
    static void SetUpTestSuite() {
        demo_ = std::make_unique<QTemporaryDir>();
        const ToolRun written = runTool({QStringLiteral("demo-data"), demo_->path()});
        ASSERT_EQ(written.exitCode, 0) << written.errors.toStdString();
        lean_ = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(copyTree(demo(), lean()));
        // Each of the seven libraries keeps its 01.dat, the template the damage cases below
        // change. A library left empty would be a problem of its own and spoil every case.
        for (const char* library :
             {"board1", "board2", "board3", "data1", "data2", "data3", "data4"}) {
            QDir folder(lean() + QLatin1Char('/') + QLatin1String(library));
            for (const QString& name : folder.entryList({QStringLiteral("*.dat")}, QDir::Files)) {
                if (name != QLatin1String("01.dat")) {
                    ASSERT_TRUE(folder.remove(name));
                }
            }
        }
    }
    // Deletes the folders from disk when the suite ends, instead of leaving them until the statics
    // are destroyed at process exit.
    static void TearDownTestSuite() {
        demo_.reset();
        lean_.reset();
    }

    static QString demo() { return demo_->path(); }
    static QString lean() { return lean_->path(); }

    // Pointers, so that no temporary folder is made while statics are initialised, even in a run
    // that filters these tests out.
    static std::unique_ptr<QTemporaryDir> demo_;
    static std::unique_ptr<QTemporaryDir> lean_;
};
std::unique_ptr<QTemporaryDir> CheckTest::demo_;
std::unique_ptr<QTemporaryDir> CheckTest::lean_;

// Keeps whatever is neither a note nor the closing summary ("... templates checked, 0 problems, 1
// note"). A line of an unforeseen kind therefore counts as a problem and fails the test instead of
// passing unseen.
QStringList problemLines(const ToolRun& run) {
    QStringList problems;
    for (const QString& line : run.lines)
        if (!line.contains(QLatin1String(": note: ")) &&
            !line.contains(QLatin1String(" checked, ")))
            problems << line;
    return problems;
}

// Every file's size and time, and the list of files: what a check must leave as it was.
QStringList folderState(const QString& dir) {
    // Contents are not compared: a file rewritten with the same size shows by its time. Folders
    // are listed too, and a folder's time changes when an entry in it is added or removed.
    QStringList state;
    QDirIterator it(dir, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        state << QStringLiteral("%1 %2 %3")
                     .arg(info.filePath())
                     .arg(info.size())
                     .arg(info.lastModified().toMSecsSinceEpoch());
    }
    // QDirIterator promises no order, and the two lists are compared entry by entry.
    state.sort();
    return state;
}

// A readable 24-bit bitmap of one flat colour, for cases where only the size or the presence of a
// picture matters.
QByteArray bitmap(int width, int height) {
    QImage picture(width, height, QImage::Format_RGB888);
    picture.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "BMP");
    return bytes;
}

// ReadWrite leaves the rest of the file in place, where WriteOnly would empty it. As long as the
// bytes end within the file, its length stays the same and nothing but the patched field differs.
bool patch(const QString& path, int offset, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite) || !file.seek(offset)) return false;
    return file.write(bytes) == bytes.size();
}

// The low byte comes first, as in the container's layout fields: 1000 is 0x03E8 and gives E8 03.
QByteArray u16(uint16_t v) {
    QByteArray out(2, '\0');
    qToLittleEndian<quint16>(v, out.data());
    return out;
}

// The file closes on return, which flushes the bytes before the tool is run on it.
bool appendTo(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::Append) && file.write(bytes) == bytes.size();
}

bool setConfig(const QString& dir, const QByteArray& from, const QByteArray& to) {
    QByteArray text = readFile(dir + QStringLiteral("/config.dat"));
    if (!text.contains(from)) return false;
    text.replace(from, to);
    return writeFile(dir + QStringLiteral("/config.dat"), text);
}

// Stores one print in the kiosk's archive of dir the way the kiosk does, stamped and with
// pictures in a shade of its own.
bool storePrint(const QString& dir, int slot, Qt::GlobalColor shade) {
    // The three pictures of a slot are the same image. Two slots stored with different shades
    // differ in their picture data, so a picture copied from one to the other is really a foreign
    // one.
    QImage picture(90, 120, QImage::Format_RGB888);
    picture.fill(shade);
    archive::Slot print{picture, picture, picture, {}, {}};
    print.entry.Birthday1 = QDate(1990, 5, 1);
    print.entry.Birthday2 = QDate(1991, 6, 2);
    try {
        // The error becomes a plain false, so the case fails at the assertion on its damage, under
        // its own name, and not with an uncaught exception.
        archive::saveSlot(archive::folderPath(dir + QStringLiteral("/")), slot, print);
    } catch (const KioskError&) {
        return false;
    }
    return true;
}

}  // namespace

// photo1 is offered when person 1 is a man, so it holds women; photo2 holds men. Told apart
// by the picture: the demo's women wear long dark hair down beside the face, where a man's
// portrait shows the bright studio.
TEST_F(CheckTest, TheDemoPartnerPhotosHoldTheOtherSex) {
    // Guards the demo data itself: swapped folders would still be readable photos, which the check
    // has no reason to report.
    const struct {
        const char* folder;
        bool women;
    } folders[] = {{"photo1", true}, {"photo2", false}};
    for (const auto& f : folders) {
        const QDir dir(demo() + QLatin1Char('/') + QLatin1String(f.folder));
        const QStringList photos = dir.entryList(QDir::Files);
        EXPECT_EQ(photos.size(), 3) << f.folder;
        for (const QString& name : photos) {
            const QImage photo(dir.filePath(name));
            ASSERT_FALSE(photo.isNull()) << name.toStdString();
            // Averages the grey value of a patch 10 columns wide and 20 rows high, 200 pixels, at
            // the place beside the face. The inner loop counts the pixels along with x.
            int brightness = 0, count = 0;
            for (int y = 290; y < 310; ++y)
                for (int x = 75; x < 85; ++x, ++count) brightness += qGray(photo.pixel(x, y));
            // Grey runs from 0 to 255; an average below 100 is taken as dark hair, anything from
            // 100 up as the bright studio.
            const bool hairBesideTheFace = brightness / count < 100;
            EXPECT_EQ(hairBesideTheFace, f.women)
                << f.folder << "/" << name.toStdString() << ": brightness " << brightness / count;
        }
    }
}

TEST_F(CheckTest, TheDemoFolderIsCleanAndNothingIsWritten) {
    const QStringList before = folderState(demo());
    const ToolRun run = runTool({QStringLiteral("check"), demo()});
    EXPECT_EQ(run.exitCode, 0) << run.lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(problemLines(run).isEmpty())
        << problemLines(run).join(QLatin1Char('\n')).toStdString();
    // The kiosk would make a missing out.dat; the check only says so.
    EXPECT_TRUE(run.lines.contains(
        QStringLiteral("out.dat: note: missing: the kiosk starts with a new, empty one")));
    ASSERT_FALSE(run.lines.isEmpty());
    // The line begins with text that varies with the temporary folder, so only its end is
    // compared. The one note is the missing out.dat, and a note alone leaves the exit code at 0.
    EXPECT_TRUE(
        run.lines.last().endsWith(QLatin1String(": 21 templates checked, 0 problems, 1 note")))
        << run.lines.last().toStdString();
    // Also proves that the check did not create the missing out.dat.
    EXPECT_EQ(folderState(demo()), before);
}

// Runs the check on a fresh copy of the lean folder for each case. A case passes only if its
// damage gives the expected line, no second problem, the right exit code and no change in the
// folder.
TEST_F(CheckTest, EachDamageGivesItsOwnLine) {
    // The exit code also says how many problem lines are allowed: 1 means exactly one, 0 means
    // that the finding is a mere note.
    struct Case {
        const char* what;
        std::function<bool(const QString& dir)> damage;
        const char* line;  // the start of the expected line; {dir} stands for the folder
        int exitCode;
    };
    const Case cases[] = {
        {"background missing",
         [](const QString& d) { return QFile::remove(d + QStringLiteral("/main.bmp")); },
         "main.bmp: missing (the screen shows no background)", 1},
        {"background of another size",
         [](const QString& d) {
             // The bitmap itself is sound, so the check gets past reading it and has to judge the
             // size.
             return writeFile(d + QStringLiteral("/main.bmp"), bitmap(800, 600));
         },
         "main.bmp: 800 x 600, the screen background is 1024 x 768", 1},
        {"background cut off",
         [](const QString& d) {
             // The header survives and still promises all the rows, but half of the bytes are
             // gone.
             const QByteArray whole = readFile(d + QStringLiteral("/main.bmp"));
             return writeFile(d + QStringLiteral("/main.bmp"), whole.left(whole.size() / 2));
         },
         "main.bmp: not a readable bitmap (the kiosk stops at start with its error box): "
         "Cannot read {dir}/main.bmp: ",
         1},
        {"button missing",
         [](const QString& d) { return QFile::remove(d + QStringLiteral("/button/c-2.bmp")); },
         "button/c-2.bmp: missing (the kiosk shows \"按钮图片出错！\" and ends)", 1},
        {"button not a bitmap",
         [](const QString& d) {
             return writeFile(d + QStringLiteral("/button/a-1.bmp"), "not a picture");
         },
         "button/a-1.bmp: not a readable bitmap (the kiosk shows \"按钮图片出错！\" and ends)", 1},
        {"button of another size",
         [](const QString& d) {
             // Only the width is wrong, 140 for 135; the height of 47 is right.
             return writeFile(d + QStringLiteral("/button/j-3.bmp"), bitmap(140, 47));
         },
         "button/j-3.bmp: 140 x 47, a button picture is 135 x 47", 1},
        {"sound not a wave clip",
         [](const QString& d) {
             return writeFile(d + QStringLiteral("/click.wav"), "ID3 something else");
         },
         "click.wav: it is not a wave-audio clip", 1},
        {"sound without data",
         [](const QString& d) {
             // In a clip with a 16-byte format chunk, 12 bytes of RIFF header, 8 of chunk header
             // and 16 of format make 36. The cut thus falls right before the data chunk, and what
             // remains is still a wave header.
             return writeFile(d + QStringLiteral("/speak.wav"),
                              readFile(d + QStringLiteral("/speak.wav")).left(36));
         },
         "speak.wav: it has no sound data", 1},
        {"sound missing",
         [](const QString& d) { return QFile::remove(d + QStringLiteral("/button.wav")); },
         "button.wav: missing (the desktop's bell sounds when the mouse reaches a button)", 1},
        {"paper out of range",
         [](const QString& d) { return setConfig(d, "PaperType=1", "PaperType=7"); },
         "config.dat: [Print] PaperType=7 is read as 7, not 1 (A6), 2 (A5) or 3 (A4): the kiosk "
         "prints on A4",
         1},
        {"margin not a number",
         [](const QString& d) { return setConfig(d, "PrintLeftMargin=10", "PrintLeftMargin=1O"); },
         "config.dat: [Print] PrintLeftMargin=\"1O\" is not a whole number: the kiosk uses 10", 1},
        {"margins leave no room",
         [](const QString& d) {
             // Two margins of 90 mm take 180 mm, more than either side of the A6 sheet (105 x 148
             // mm) that PaperType=1 selects. All four are changed because the expected line names
             // all four.
             bool ok = true;
             for (const char* side : {"Left", "Top", "Right", "Bottom"})
                 ok = ok && setConfig(d, QByteArray("Print") + side + "Margin=10",
                                      QByteArray("Print") + side + "Margin=90");
             return ok;
         },
         "config.dat: the print margins 90/90/90/90 mm leave no room on the paper", 1},
        {"archive slot out of range",
         [](const QString& d) { return setConfig(d, "PostPrintId=0", "PostPrintId=12"); },
         "config.dat: [Print] PostPrintId=12 is read as 12, outside the archive slots 0..9", 1},
        {"full resolution not a number",
         [](const QString& d) { return setConfig(d, "FullResolution=1", "FullResolution=yes"); },
         "config.dat: [Print] FullResolution=\"yes\" is not a whole number: the kiosk uses 0 (the "
         "screen picture stretched)",
         1},
        {"unknown key is a note",
         [](const QString& d) { return setConfig(d, "PaperType=1", "PaperType=1\r\nPaperSize=2"); },
         "config.dat: note: unknown key PaperSize in [Print] (the kiosk does not read it)", 0},
        {"statistics of a wrong size",
         [](const QString& d) {
             // The size alone decides here: 100 bytes against the fixed 346613.
             return writeFile(d + QStringLiteral("/out.dat"), QByteArray(100, '\0'));
         },
         "out.dat: 100 bytes, a statistics file has 346613: the kiosk refuses to start", 1},
        {"board container cut short",
         [](const QString& d) {
             // 200 bytes end inside the fixed part of 250, so there is no complete layout to read,
             // let alone a picture.
             return writeFile(d + QStringLiteral("/board2/01.dat"),
                              readFile(d + QStringLiteral("/board2/01.dat")).left(200));
         },
         "board2/01.dat: damaged board container: the file is 200 bytes, shorter than the 250 "
         "bytes of its fixed part (the kiosk shows \"模板文件出错！\")",
         1},
        {"baby picture that does not decode",
         [](const QString& d) {
             // The zeros wipe out the start of the picture, where a decoder looks for the JPEG
             // marker. The length of the file does not change, so the line is about the picture
             // and not about a short container.
             return patch(d + QStringLiteral("/data3/01.dat"), 100, QByteArray(50, '\0'));
         },
         "data3/01.dat: the baby picture does not decode: Not a JPEG file", 1},
        {"baby picture cut off",
         [](const QString& d) {
             // Here the start of the JPEG is intact and its end is missing, so the decoder gives
             // another message than for the wiped start above.
             const QByteArray file = readFile(d + QStringLiteral("/data2/01.dat"));
             return writeFile(d + QStringLiteral("/data2/01.dat"), file.left(file.size() / 2));
         },
         "data2/01.dat: the baby picture does not decode: Premature end of JPEG file (the kiosk "
         "stops composing with this message)",
         1},
        {"board picture cut off before its mask",
         [](const QString& d) {
             // The kiosk hands the decoder everything from the board picture on, so a board
             // picture cut short runs into the mask, which the decoder refuses as missing data.
             const QByteArray file = readFile(d + QStringLiteral("/board1/01.dat"));
             // A failed split returns false, so the case stops at its damage step before the
             // missing value is used.
             const ContainerResult<BoardParts> parts = splitBoardContainer(file);
             if (!parts.ok()) return false;
             // Only the board picture is halved; the layout and the mask go back unchanged.
             // Cutting the file itself would have taken the mask away as well.
             const QByteArray cut = parts.value->boardJpeg.left(parts.value->boardJpeg.size() / 2);
             return writeFile(d + QStringLiteral("/board1/01.dat"),
                              packBoardContainer(parts.value->layout, cut, parts.value->maskJpeg));
         },
         "board1/01.dat: the board picture does not decode: Corrupt JPEG data: premature end of "
         "data segment (the kiosk stops composing with this message)",
         1},
        {"place below the board",
         [](const QString& d) {
             // The baby place's top moves down to 1000 in the 1200 rows of the board.
             return patch(d + QStringLiteral("/board1/01.dat"), 18, u16(1000));
         },
         "board1/01.dat: the baby place", 1},
        {"place past the right edge",
         [](const QString& d) { return patch(d + QStringLiteral("/board2/01.dat"), 0, u16(1500)); },
         "board2/01.dat: the face1 place (1500, ", 1},
        {"mask of another shape",
         [](const QString& d) {
             const QByteArray file = readFile(d + QStringLiteral("/board3/01.dat"));
             const ContainerResult<BoardParts> parts = splitBoardContainer(file);
             if (!parts.ok()) return false;
             // A square mask against a 4:3 board: stretching it to 1600 x 1200 scales by 4 across
             // but by 3 down. Layout and board picture stay as they were, so the mask is the one
             // thing to report.
             QImage mask(400, 400, QImage::Format_RGB32);
             mask.fill(Qt::white);
             return writeFile(d + QStringLiteral("/board3/01.dat"),
                              packBoardContainer(parts.value->layout, parts.value->boardJpeg,
                                                 encodeJpeg(mask, 90)));
         },
         "board3/01.dat: the mask is 400 x 400, the board 1600 x 1200: stretched to the board, "
         "its soft edges miss the places",
         1},
        {"folder named like a template",
         [](const QString& d) { return QDir().mkpath(d + QStringLiteral("/board3/extra.dat")); },
         "board3/extra.dat: a folder named like a template: when the kiosk picks it, it shows "
         "\"模板文件出错！\"",
         1},
        {"empty library",
         [](const QString& d) {
             // The files go but the folder stays, so this is an empty library and not a missing
             // one.
             bool ok = true;
             for (const QString& name : QDir(d + QStringLiteral("/data4")).entryList(QDir::Files))
                 ok = ok && QFile::remove(d + QStringLiteral("/data4/") + name);
             return ok;
         },
         "data4/: empty library: composing from it shows \"程序出错！\"", 1},
        {"word list line that is not GBK",
         [](const QString& d) {
             return appendTo(d + QStringLiteral("/word.dat"), "\x81\x20\xfe\r\n");
         },
         "word.dat: line 13 is not GBK text", 1},
        {"word list line too long",
         [](const QString& d) {
             // Twenty times two characters, each two bytes in GBK, make a line of 80 bytes. The
             // text itself is valid, so only its length can be reported.
             return appendTo(d + QStringLiteral("/word.dat"),
                             *encodeGbk(QStringLiteral("宝宝").repeated(20)) + "\r\n");
         },
         "word.dat: line 13 is too long: it runs", 1},
        {"word list with line ends of CR alone is a note",
         [](const QString& d) {
             // The CR between the words does not end a line, so "one", CR and "two" stay together
             // as 3 + 1 + 3 = 7 bytes; the CR LF after them ends the line.
             return appendTo(d + QStringLiteral("/word1.dat"), "one\rtwo\r\n");
         },
         "word1.dat: note: line 12 holds line ends of CR alone: the kiosk reads its 7 bytes as one "
         "entry (save the list with CR LF or LF line ends)",
         0},
        {"blank word list line is a note",
         [](const QString& d) { return appendTo(d + QStringLiteral("/word2.dat"), "  \r\n"); },
         "word2.dat: note: line 12 is empty (the kiosk skips it)", 0},
        {"archive slot incomplete",
         [](const QString& d) {
             // Two of a slot's three pictures are there. The check must name the third, and must
             // not add a second problem about the slot's missing inputs.
             return writeFile(d + QStringLiteral("/back/camera1_0.bmp"), bitmap(90, 120)) &&
                    writeFile(d + QStringLiteral("/back/BmpBaby_0.bmp"), bitmap(90, 120));
         },
         "back/ slot 0: incomplete, camera2_0.bmp missing: its reprint does nothing", 1},
        {"archive slot without its inputs",
         [](const QString& d) {
             // All three pictures are present this time, so what is missing is the section in
             // lis.dat, here along with the file. Slot 9 is the last of the ten.
             return writeFile(d + QStringLiteral("/back/camera1_9.bmp"), bitmap(90, 120)) &&
                    writeFile(d + QStringLiteral("/back/camera2_9.bmp"), bitmap(90, 120)) &&
                    writeFile(d + QStringLiteral("/back/BmpBaby_9.bmp"), bitmap(90, 120));
         },
         "back/ slot 9: has pictures but back/lis.dat (missing) has no section lis_9", 1},
        {"archive slot mixed from two prints",
         [](const QString& d) {
             // A picture of the next print copied over one of slot 2.
             const QString back = d + QStringLiteral("/back/");
             // Both slots are complete prints before the swap. The old picture is removed first
             // because QFile::copy does not overwrite, and the foreign one is readable, so it can
             // be told only by which print it belongs to.
             return storePrint(d, 2, Qt::darkCyan) && storePrint(d, 3, Qt::darkRed) &&
                    QFile::remove(back + QStringLiteral("camera2_2.bmp")) &&
                    QFile::copy(back + QStringLiteral("camera2_3.bmp"),
                                back + QStringLiteral("camera2_2.bmp"));
         },
         "back/ slot 2: Archive slot 2 cannot be recalled: {dir}/back/camera2_2.bmp belongs to "
         "another print (its reprint stops there); to repair it, put that print's own picture "
         "back, or delete camera1_2.bmp, camera2_2.bmp and BmpBaby_2.bmp: the slot is then empty "
         "and its reprint does nothing",
         1},
        {"archive slot finished from its staging file, PostPrintId behind the stamps",
         [](const QString& d) {
             // Killed after lis.dat named the new print: the old picture is still in place.
             const QString back = d + QStringLiteral("/back/");
             // The order matters: the good picture has to be copied to the .new name before the
             // plain bitmap overwrites it. The slot counts as whole through its staging file, so
             // no problem is expected. Slot 3 carries the latest stamp, which makes 4 the next
             // slot, while PostPrintId still says 0.
             return storePrint(d, 2, Qt::darkCyan) && storePrint(d, 3, Qt::darkRed) &&
                    QFile::copy(back + QStringLiteral("camera1_3.bmp"),
                                back + QStringLiteral("camera1_3.bmp.new")) &&
                    writeFile(back + QStringLiteral("camera1_3.bmp"), bitmap(90, 120));
         },
         "config.dat: note: PostPrintId=0, but by the archive's stamps the next print goes to "
         "slot 4: the kiosk goes by the stamps and corrects it",
         0},
        {"archive slot without stamps, its pictures written a day apart",
         [](const QString& d) {
             // Files written directly, not through archive::saveSlot, carry no stamps.
             const QString back = d + QStringLiteral("/back/");
             if (!writeFile(back + QStringLiteral("camera1_2.bmp"), bitmap(90, 120)) ||
                 !writeFile(back + QStringLiteral("camera2_2.bmp"), bitmap(90, 120)) ||
                 !writeFile(back + QStringLiteral("BmpBaby_2.bmp"), bitmap(90, 120)) ||
                 !writeFile(back + QStringLiteral("lis.dat"), "[lis_2]\r\nTestTwoed=0\r\n"))
                 return false;
             // setFileTime works only on an open file. The day between the pictures must not be
             // reported as a mixed slot. The note is about the setting: keypad 1 goes back one
             // slot from PostPrintId, and one before 0 wraps round to 9, though the latest print
             // is in 2.
             QFile older(back + QStringLiteral("camera2_2.bmp"));
             return older.open(QIODevice::ReadWrite) &&
                    older.setFileTime(QDateTime::currentDateTime().addDays(-1),
                                      QFileDevice::FileModificationTime);
         },
         "config.dat: note: PostPrintId=0, but the latest archive slot is 2: keypad 1 reprints "
         "slot 9",
         0},
    };
    // A new copy for each case keeps damages from adding up, and the trace names the case in any
    // failure.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir copy;
        const QString dir = copy.path() + QStringLiteral("/kiosk");
        ASSERT_TRUE(copyTree(lean(), dir));
        ASSERT_TRUE(c.damage(dir));
        // Taken after the damage, so that only what the check itself does can make a difference.
        const QStringList before = folderState(dir);
        const ToolRun run = runTool({QStringLiteral("check"), dir});
        // Nothing is settled or repaired, not even a staging file a kill left.
        EXPECT_EQ(folderState(dir), before);
        EXPECT_EQ(run.exitCode, c.exitCode);
        const QStringList problems = problemLines(run);
        // Some expected lines quote the kiosk's Chinese messages, hence fromUtf8. The folder's
        // path is known only now and takes the place of {dir}.
        const QString expected = QString::fromUtf8(c.line).replace(QLatin1String("{dir}"), dir);
        // Searches all lines, notes included, since a case may expect a note and the output holds
        // others, such as the one for the missing out.dat. Comparing only the start lets a case
        // leave out a tail that depends on the demo's data.
        bool found = false;
        for (const QString& line : run.lines) found = found || line.startsWith(expected);
        EXPECT_TRUE(found) << "expected: " << c.line << "\ngot:\n"
                           << run.lines.join(QLatin1Char('\n')).toStdString();
        // One damage must not set off a second complaint elsewhere.
        EXPECT_EQ(problems.size(), c.exitCode == 0 ? 0 : 1)
            << problems.join(QLatin1Char('\n')).toStdString();
    }
}

// The table above compares only the start of this line; here the whole text is checked, with the
// numbers worked out from the demo's own layout.
TEST_F(CheckTest, ABoardPlaceBelowTheBoardNamesTheKiosksError) {
    QTemporaryDir copy;
    const QString dir = copy.path() + QStringLiteral("/kiosk");
    ASSERT_TRUE(copyTree(lean(), dir));
    // Read before the patch, which changes the top alone: the left edge, width and height reported
    // later are still these.
    const BoardLayout layout =
        parseBoardLayout(readFile(dir + QStringLiteral("/board1/01.dat")).constData());
    ASSERT_TRUE(patch(dir + QStringLiteral("/board1/01.dat"), 18, u16(1000)));
    const ToolRun run = runTool({QStringLiteral("check"), dir});
    // The last number is how many rows stick out below the board: a place 300 high with its top at
    // 1000 would end at 1300, 100 past the 1200 rows.
    const QString expected =
        QStringLiteral(
            "board1/01.dat: the baby place (%1, 1000, %2 x %3) reaches below the "
            "1600 x 1200 board by %4 pixels: composing with this board stops with the "
            "kiosk's error \"Scan line index out of range\"")
            .arg(layout.BabyPlace.Left)
            .arg(layout.BabyPlace.Width)
            .arg(layout.BabyPlace.Height)
            .arg(1000 + layout.BabyPlace.Height - 1200);
    EXPECT_TRUE(run.lines.contains(expected)) << run.lines.join(QLatin1Char('\n')).toStdString();
}

// A wrong call gives exit code 2, both without a folder and with a file in its place, so a script
// can tell it from 1, a folder with problems.
TEST_F(CheckTest, RefusesWhatIsNotAFolder) {
    EXPECT_EQ(runTool({QStringLiteral("check")}).exitCode, 2);
    EXPECT_EQ(runTool({QStringLiteral("check"), demo() + QStringLiteral("/main.bmp")}).exitCode, 2);
}
