// A kiosk killed (SIGKILL) while it prints again and again: every file it keeps stays whole.
// out.dat always has its exact size and counts every print that completed (the one in flight
// may or may not be in), config.dat and lis.dat still read, no archive slot ever holds parts of
// two prints, the next print goes to the slot after the newest one (also when config.dat
// missed its save), and the kiosk starts again.
//
// Every print of the loop is told apart (velmora-print-loop: its faces and baby picture are
// filled with the colour of its number, its words are "print <number>"), so a slot shows
// which print each of its parts came from.
//
// Two ways to kill: at each rename of a print, deterministically (strace fault injection on the
// real print loop), and at random moments.
#include <iostream>
#include <map>
#include <optional>
#include <random>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "platform/errors.h"
#include "platform/profilefile.h"
#include "printing/archive.h"
#include "printing/stats.h"
#include "tests/support/services.h"
#include "tests/support/testutil.h"

namespace {

const QString kTool = QStringLiteral(VELMORA_BUILD_DIR "/velmora-tool");
const QString kPrintLoop = QStringLiteral(VELMORA_BUILD_DIR "/velmora-print-loop");
constexpr int kRounds = 20;

uint64_t totalCount(const QByteArray& image) {
    return uint64_t(stats::Total(image, 1)) + stats::Total(image, 2) + stats::Total(image, 3);
}

uint64_t countedIn(const QString& folder) {
    const QByteArray image = readFile(folder + QStringLiteral("out.dat"));
    return image.isEmpty() ? 0 : totalCount(image);
}

int postPrintId(const QString& folder) {
    return ProfileFile::load(folder + QStringLiteral("config.dat"))
        .readInteger(QStringLiteral("Print"), QStringLiteral("PostPrintId"), -1);
}

int pdfCount(const QString& folder) {
    return int(QDir(folder + QStringLiteral("prints"))
                   .entryList({QStringLiteral("*.pdf")}, QDir::Files)
                   .size());
}

// The "printed N id ID slot S" lines of the loop.
struct Printed {
    int n = 0;
    long id = 0;
    int slot = -1;
};

std::vector<Printed> printedLines(const QByteArray& output) {
    std::vector<Printed> lines;
    for (const QByteArray& line : output.split('\n')) {
        const QList<QByteArray> words = line.split(' ');
        if (words.size() == 6 && words[0] == "printed" && words[2] == "id" && words[4] == "slot")
            lines.push_back({words[1].toInt(), words[3].toLong(), words[5].toInt()});
    }
    return lines;
}

int reportedPrints(const QByteArray& output) {
    const auto lines = printedLines(output);
    return lines.empty() ? 0 : lines.back().n;
}

// A kiosk folder with the demo data, its pages going fast to PDF files.
void makeFolder(const QString& folder) {
    QProcess tool;
    tool.start(kTool, {QStringLiteral("demo-data"), folder});
    ASSERT_TRUE(tool.waitForFinished(hangBoundMs(120000)) && tool.exitCode() == 0)
        << tool.readAllStandardError().toStdString();
    QByteArray config = readFile(folder + QStringLiteral("config.dat"));
    config.replace("Resolution=300", "Resolution=72");
    ASSERT_TRUE(writeFile(folder + QStringLiteral("config.dat"), config));
}

// The print a picture names (the loop's colour of its number); -1 for any other picture.
long pictureId(const QImage& picture) {
    if (picture.isNull()) return -1;
    const QRgb corner = picture.pixel(0, 0);
    QImage uniform(picture.size(), picture.format());
    uniform.fill(QColor::fromRgb(corner));
    if (picture != uniform) return -1;
    return long(qRed(corner)) | long(qGreen(corner)) << 8 | long(qBlue(corner)) << 16;
}

// What the archive shows: for each slot that exists, the print all its parts come from.
struct ArchiveView {
    std::map<int, long> prints;
    std::vector<std::string> faults;  // slots refused, unreadable or mixed
};

ArchiveView viewArchive(const QString& back) {
    ArchiveView view;
    for (int slot = 0; slot < 10; ++slot) {
        if (!archive::slotExists(back, slot)) continue;
        try {
            const archive::Slot s = archive::loadSlot(back, slot, QDate::currentDate());
            const long id = pictureId(s.face1);
            if (id < 0 || pictureId(s.face2) != id || pictureId(s.baby) != id ||
                s.entry.Word1 != QStringLiteral("print %1").arg(id))
                view.faults.push_back("slot " + std::to_string(slot) + " mixes prints: faces " +
                                      std::to_string(id) + " and " +
                                      std::to_string(pictureId(s.face2)) + ", baby " +
                                      std::to_string(pictureId(s.baby)) + ", words \"" +
                                      s.entry.Word1.toStdString() + "\"");
            else
                view.prints[slot] = id;
        } catch (const KioskError& e) {
            view.faults.push_back("slot " + std::to_string(slot) + ": " + e.text().toStdString());
        }
    }
    return view;
}

std::string describe(const std::map<int, long>& prints) {
    std::string text;
    for (const auto& [slot, id] : prints)
        text += std::to_string(slot) + ":" + std::to_string(id) + " ";
    return text;
}

// The slot after the newest print of a view (prints are numbered in the order they are made).
int slotAfterNewest(const std::map<int, long>& prints) {
    int newest = -1;
    long newestId = -1;
    for (const auto& [slot, id] : prints)
        if (id > newestId) newest = slot, newestId = id;
    return (newest + 1) % 10;
}

struct Outcome {
    int exitCode = -1;
    bool crashed = false;
    QByteArray output, errors;
};

Outcome runProgram(const QString& program, const QStringList& arguments) {
    QProcess process;
    if (program == QStringLiteral("strace")) {
        // LeakSanitizer cannot run in a traced process (the sanitizer build's other checks stay).
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        const QString options = environment.value(QStringLiteral("ASAN_OPTIONS"));
        environment.insert(QStringLiteral("ASAN_OPTIONS"),
                           options.isEmpty() ? QStringLiteral("detect_leaks=0")
                                             : options + QStringLiteral(":detect_leaks=0"));
        process.setProcessEnvironment(environment);
    }
    process.start(program, arguments);
    Outcome run;
    if (!process.waitForStarted(hangBoundMs(10000)) ||
        !process.waitForFinished(hangBoundMs(180000))) {
        process.kill();
        process.waitForFinished(hangBoundMs(10000));
        run.errors = "did not finish";
        return run;
    }
    run.exitCode = process.exitCode();
    run.crashed = process.exitStatus() == QProcess::CrashExit;
    run.output = process.readAllStandardOutput();
    run.errors = process.readAllStandardError();
    return run;
}

std::optional<std::string> straceMissing() {
    const Outcome probe =
        runProgram(QStringLiteral("strace"), {QStringLiteral("-qq"), QStringLiteral("-o"),
                                              QStringLiteral("/dev/null"), QStringLiteral("true")});
    if (probe.exitCode == 0 && !probe.crashed) return std::nullopt;
    return "strace cannot trace here (package strace, and ptrace allowed): " +
           probe.errors.toStdString();
}

// The files a print renames into place, in order, from one traced print.
QStringList renamesOfOnePrint(const QString& folder, long id) {
    QTemporaryDir logDir;
    const QString log = logDir.filePath(QStringLiteral("renames.log"));
    const Outcome run = runProgram(
        QStringLiteral("strace"),
        {QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-s"), QStringLiteral("1024"),
         QStringLiteral("-e"), QStringLiteral("trace=rename"), QStringLiteral("-o"), log,
         kPrintLoop, folder, QString::number(id), QStringLiteral("1")});
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    QStringList targets;
    static const QRegularExpression call(QStringLiteral(R"re(rename\("[^"]*", "([^"]*)"\) = 0)re"));
    for (const QByteArray& line : readFile(log).split('\n')) {
        const auto match = call.match(QString::fromLocal8Bit(line));
        if (match.hasMatch()) targets << QDir(folder).relativeFilePath(match.captured(1));
    }
    return targets;
}

// What a kill at the rename numbered kill (1-based, counted over the whole run) leaves done:
// the renames before it, each a step of print (index / per print).
struct Done {
    int counts = 0;    // out.dat saved
    int archived = 0;  // lis.dat saved: the slot changed
    int settings = 0;  // config.dat saved
};

Done doneBefore(const QStringList& perPrint, int kill) {
    Done done;
    for (int i = 0; i < kill - 1; ++i) {
        const QString& target = perPrint[i % perPrint.size()];
        if (target == QLatin1String("out.dat")) ++done.counts;
        if (target == QLatin1String("back/lis.dat")) ++done.archived;
        if (target == QLatin1String("config.dat")) ++done.settings;
    }
    return done;
}

TEST(KilledAtEveryRename, NoSlotMixesTwoPrintsAndTheNextSlotIsRight) {
    ASSERT_TRUE(QFileInfo(kPrintLoop).isExecutable()) << kPrintLoop.toStdString();
    const auto why = straceMissing();
    REQUIRE_SERVICE(!why, why.value_or(std::string()));
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    const QString back = archive::folderPath(folder);
    makeFolder(folder);

    // Two prints to start from: every file exists, so each print renames the same files.
    const Outcome start =
        runProgram(kPrintLoop, {folder, QStringLiteral("1"), QStringLiteral("2")});
    ASSERT_EQ(start.exitCode, 0) << start.errors.toStdString();
    const QStringList perPrint = renamesOfOnePrint(folder, 3);
    const QStringList expectedOrder = {QStringLiteral("out.dat"),
                                       QStringLiteral("back/lis.dat"),
                                       QStringLiteral("back/camera1_2.bmp"),
                                       QStringLiteral("back/camera2_2.bmp"),
                                       QStringLiteral("back/BmpBaby_2.bmp"),
                                       QStringLiteral("config.dat")};
    ASSERT_EQ(perPrint, expectedOrder) << "the renames of one print";

    std::map<int, long> expected = {{0, 1}, {1, 2}, {2, 3}};
    int next = 3;
    int kills = 0, slotsChecked = 0, restarts = 0, settingsBehind = 0;
    for (int kill = 1; kill <= 2 * int(perPrint.size()); ++kill) {
        SCOPED_TRACE("kill at rename " + std::to_string(kill) + " (" +
                     perPrint[(kill - 1) % perPrint.size()].toStdString() + ")");
        const long first = 100L * kill;
        const uint64_t countedBefore = countedIn(folder);
        const int settingsBefore = postPrintId(folder);

        const Outcome killed = runProgram(
            QStringLiteral("strace"),
            {QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-o"),
             QStringLiteral("/dev/null"), QStringLiteral("-e"), QStringLiteral("trace=rename"),
             QStringLiteral("-e"), QStringLiteral("inject=rename:signal=SIGKILL:when=%1").arg(kill),
             kPrintLoop, folder, QString::number(first), QStringLiteral("2")});
        ++kills;
        EXPECT_TRUE(killed.crashed || killed.exitCode != 0) << "the loop was not killed";
        const Done done = doneBefore(perPrint, kill);
        EXPECT_EQ(reportedPrints(killed.output), (kill - 1) / int(perPrint.size()));

        // Every print whose out.dat rename came is counted; nothing else is.
        EXPECT_EQ(readFile(folder + QStringLiteral("out.dat")).size(), stats::FileSize);
        EXPECT_EQ(countedIn(folder), countedBefore + uint64_t(done.counts));
        // A print whose lis.dat rename came is the whole of its slot; the others left their
        // slot as it was.
        for (int p = 0; p < done.archived; ++p) {
            expected[next] = first + p;
            next = (next + 1) % 10;
        }
        const ArchiveView view = viewArchive(back);
        slotsChecked += int(view.prints.size() + view.faults.size());
        for (const std::string& fault : view.faults) ADD_FAILURE() << fault;
        EXPECT_EQ(describe(view.prints), describe(expected));
        // config.dat lags when the kill came before its rename; the archive knows the slot.
        const int settings = postPrintId(folder);
        EXPECT_EQ(settings, (settingsBefore + done.settings) % 10);
        if (settings != next) ++settingsBehind;
        EXPECT_EQ(archive::nextSlot(back, uint8_t(settings)), next);

        // The kiosk starts again; its next print takes the slot after the newest.
        const Outcome again =
            runProgram(kPrintLoop, {folder, QString::number(first + 50), QStringLiteral("1")});
        ++restarts;
        ASSERT_EQ(again.exitCode, 0) << again.errors.toStdString();
        const auto lines = printedLines(again.output);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].slot, next) << "the newest slot was overwritten";
        expected[next] = first + 50;
        next = (next + 1) % 10;
        const ArchiveView after = viewArchive(back);
        slotsChecked += int(after.prints.size() + after.faults.size());
        for (const std::string& fault : after.faults) ADD_FAILURE() << fault;
        EXPECT_EQ(describe(after.prints), describe(expected));
        EXPECT_EQ(postPrintId(folder), next);
        EXPECT_TRUE(QDir(back).entryList({QStringLiteral("*.new")}, QDir::Files).isEmpty())
            << "staging files left after a complete print";
    }
    std::cout << "[ figures ] " << kills << " kills at renames, " << restarts << " restarts, "
              << slotsChecked << " slots checked, " << settingsBehind
              << " times config.dat behind the archive\n";
}

TEST(KilledWhilePrinting, FilesStayWhole) {
    ASSERT_TRUE(QFileInfo(kPrintLoop).isExecutable()) << kPrintLoop.toStdString();
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    makeFolder(folder);

    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    const QString back = archive::folderPath(folder);
    std::map<int, long> expected;  // the slots' prints as the rounds made them
    int slotsChecked = 0, archivedInFlight = 0, countedInFlight = 0, settingsBehind = 0;

    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const uint64_t countedBefore = countedIn(folder);
        const int slotBefore = postPrintId(folder);
        const int pdfsBefore = pdfCount(folder);
        const long first = 1000L * (round + 1);
        const int next = expected.empty() ? 0 : slotAfterNewest(expected);

        QProcess kiosk;
        kiosk.start(kPrintLoop, {folder, QString::number(first)});
        ASSERT_TRUE(kiosk.waitForStarted(hangBoundMs(10000)));
        QByteArray output;
        QElapsedTimer clock;
        clock.start();
        while (!output.contains("ready\n") && clock.elapsed() < hangBoundMs(60000) &&
               kiosk.state() == QProcess::Running) {
            kiosk.waitForReadyRead(100);
            output += kiosk.readAllStandardOutput();
        }
        ASSERT_TRUE(output.contains("ready\n"))
            << output.toStdString() << kiosk.readAllStandardError().toStdString();

        // Let one to three prints complete, then kill at a random point of the next one: a
        // print's length is measured, as it depends on the build (sanitizers are slow).
        const int waitFor = std::uniform_int_distribution<int>(1, 3)(random);
        clock.restart();
        while (reportedPrints(output) < waitFor && clock.elapsed() < hangBoundMs(120000) &&
               kiosk.state() == QProcess::Running) {
            kiosk.waitForReadyRead(50);
            output += kiosk.readAllStandardOutput();
        }
        ASSERT_GE(reportedPrints(output), waitFor) << kiosk.readAllStandardError().toStdString();
        const int cycle = std::max<int>(1, int(clock.elapsed()) / waitFor);
        const int delay = std::uniform_int_distribution<int>(0, cycle)(random);
        clock.restart();
        while (clock.elapsed() < delay && kiosk.state() == QProcess::Running) {
            kiosk.waitForReadyRead(std::max<int>(1, delay - int(clock.elapsed())));
            output += kiosk.readAllStandardOutput();
        }
        ASSERT_EQ(kiosk.state(), QProcess::Running) << kiosk.readAllStandardError().toStdString();
        kiosk.kill();  // SIGKILL
        ASSERT_TRUE(kiosk.waitForFinished(hangBoundMs(10000)));
        output += kiosk.readAllStandardOutput();
        const int reported = reportedPrints(output);

        const QByteArray statsAfter = readFile(folder + QStringLiteral("out.dat"));
        ASSERT_EQ(statsAfter.size(), stats::FileSize);
        const uint64_t counted = totalCount(statsAfter) - countedBefore;
        EXPECT_GE(counted, uint64_t(reported));
        EXPECT_LE(counted, uint64_t(reported) + 1);
        countedInFlight += int(counted) - reported;
        // Every page counted was printed; a page in flight may be printed and not counted.
        const int pdfs = pdfCount(folder) - pdfsBefore;
        EXPECT_GE(uint64_t(pdfs), counted);
        EXPECT_LE(uint64_t(pdfs), counted + 1);

        // The prints reported are archived in turn from the slot after the newest one; the one
        // in flight is archived whole or not at all; every other slot is as it was.
        const ArchiveView view = viewArchive(back);
        slotsChecked += int(view.prints.size() + view.faults.size());
        for (const std::string& fault : view.faults) ADD_FAILURE() << fault;
        std::map<int, long> withInFlight = expected;
        for (int p = 0; p <= reported; ++p) {
            if (p < reported) expected[(next + p) % 10] = first + p;
            withInFlight[(next + p) % 10] = first + p;
        }
        if (view.prints == withInFlight && withInFlight != expected) {
            expected = withInFlight;
            ++archivedInFlight;
        }
        EXPECT_EQ(describe(view.prints), describe(expected));
        for (const Printed& line : printedLines(output))
            EXPECT_EQ(line.slot, (next + line.n - 1) % 10) << "print " << line.id;

        // config.dat is saved last: after a print that completed it names the slot after the
        // newest one, or that slot itself when the kill came between the print in flight's
        // archive and its settings. Before the first print of the round completes it may
        // still lag from earlier kills. The archive always knows the slot after the newest.
        const int slotAfter = postPrintId(folder);
        const int newestNext = expected.empty() ? 0 : slotAfterNewest(expected);
        const bool caughtUp = slotAfter == newestNext || slotAfter == (newestNext + 9) % 10;
        EXPECT_TRUE(caughtUp || (reported == 0 && slotAfter == slotBefore))
            << "PostPrintId " << slotAfter << " after " << counted << " prints from " << slotBefore
            << "; the newest print is in slot " << (newestNext + 9) % 10;
        EXPECT_EQ(archive::nextSlot(back, uint8_t(slotAfter)), newestNext);
        if (slotAfter != newestNext) ++settingsBehind;
        std::cout << "round " << round << ": killed " << delay << " ms into a print of about "
                  << cycle << " ms; " << reported << " reported, " << counted << " counted, "
                  << pdfs << " pages, slots " << describe(view.prints) << "\n";
    }
    std::cout << "[ figures ] " << kRounds << " random kills, " << slotsChecked
              << " slots checked, " << countedInFlight << " in-flight prints counted, "
              << archivedInFlight << " archived, " << settingsBehind
              << " times config.dat behind the archive\n";
}

}  // namespace
