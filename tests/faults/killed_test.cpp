// A kiosk killed (SIGKILL) at random moments while it prints again and again: every file it
// keeps stays whole. out.dat always has its exact size and counts every print that
// completed (the one in flight may or may not be in), config.dat and lis.dat still read,
// every archive slot whose pictures exist still loads, and the kiosk starts again.
#include <iostream>
#include <random>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "platform/profilefile.h"
#include "printing/archive.h"
#include "printing/stats.h"
#include "tests/support/testutil.h"

namespace {

const QString kTool = QStringLiteral(VELMORA_BUILD_DIR "/velmora-tool");
const QString kPrintLoop = QStringLiteral(VELMORA_BUILD_DIR "/velmora-print-loop");
constexpr int kRounds = 20;

uint64_t totalCount(const QByteArray& image) {
    return uint64_t(stats::Total(image, 1)) + stats::Total(image, 2) + stats::Total(image, 3);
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

// The highest "printed N" the loop reported.
int reportedPrints(const QByteArray& output) {
    int n = 0;
    for (const QByteArray& line : output.split('\n'))
        if (line.startsWith("printed ")) n = std::max(n, line.mid(8).toInt());
    return n;
}

TEST(KilledWhilePrinting, FilesStayWhole) {
    ASSERT_TRUE(QFileInfo(kPrintLoop).isExecutable()) << kPrintLoop.toStdString();
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    QProcess tool;
    tool.start(kTool, {QStringLiteral("demo-data"), dir.path()});
    ASSERT_TRUE(tool.waitForFinished(120000) && tool.exitCode() == 0)
        << tool.readAllStandardError().toStdString();
    // Fast pages, so that a round holds several prints.
    QByteArray config = readFile(folder + QStringLiteral("config.dat"));
    config.replace("Resolution=300", "Resolution=72");
    ASSERT_TRUE(writeFile(folder + QStringLiteral("config.dat"), config));

    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    const QString back = archive::folderPath(folder);
    const QDate today = QDate::currentDate();

    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const QByteArray statsBefore = readFile(folder + QStringLiteral("out.dat"));
        const uint64_t countedBefore = statsBefore.isEmpty() ? 0 : totalCount(statsBefore);
        const int slotBefore = postPrintId(folder);
        const int pdfsBefore = pdfCount(folder);

        QProcess kiosk;
        kiosk.start(kPrintLoop, {folder});
        ASSERT_TRUE(kiosk.waitForStarted(10000));
        QByteArray output;
        QElapsedTimer clock;
        clock.start();
        while (!output.contains("ready\n") && clock.elapsed() < 60000 &&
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
        while (reportedPrints(output) < waitFor && clock.elapsed() < 120000 &&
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
        ASSERT_TRUE(kiosk.waitForFinished(10000));
        output += kiosk.readAllStandardOutput();
        const int reported = reportedPrints(output);

        const QByteArray statsAfter = readFile(folder + QStringLiteral("out.dat"));
        ASSERT_EQ(statsAfter.size(), stats::FileSize);
        const uint64_t counted = totalCount(statsAfter) - countedBefore;
        EXPECT_GE(counted, uint64_t(reported));
        EXPECT_LE(counted, uint64_t(reported) + 1);
        // Every page counted was printed; a page in flight may be printed and not counted.
        const int pdfs = pdfCount(folder) - pdfsBefore;
        std::cout << "round " << round << ": killed " << delay << " ms into a print of about "
                  << cycle << " ms; " << reported << " reported, " << counted << " counted, "
                  << pdfs << " pages\n";
        EXPECT_GE(uint64_t(pdfs), counted);
        EXPECT_LE(uint64_t(pdfs), counted + 1);

        // config.dat is saved last: it has the slot after the last counted print, or one
        // behind when the kill came between the statistics and the settings.
        const int slotAfter = postPrintId(folder);
        const int expected = int((slotBefore + counted) % 10);
        EXPECT_TRUE(slotAfter == expected || (counted > 0 && slotAfter == (expected + 9) % 10))
            << "PostPrintId " << slotAfter << " after " << counted << " prints from " << slotBefore;

        for (int slot = 0; slot < 10; ++slot) {
            if (!archive::slotExists(back, slot)) continue;
            EXPECT_NO_THROW((void)archive::loadSlot(back, slot, today)) << "slot " << slot;
        }
        // The slot of the last print config.dat knows of, and its entry in lis.dat.
        if (slotAfter != slotBefore) {
            const int lastSlot = (slotAfter + 9) % 10;
            EXPECT_TRUE(archive::slotExists(back, lastSlot)) << "slot " << lastSlot;
            EXPECT_TRUE(ProfileFile::load(archive::listPath(back))
                            .hasSection(archive::sectionName(lastSlot)));
        }
    }
}

}  // namespace
