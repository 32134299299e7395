// A long day at the kiosk in one process: compose and print over and over on the demo folder,
// and check that the kiosk neither grows in memory nor keeps files open.
//
// Cycles: VELMORA_SOAK_CYCLES in the environment, else the build's default (the CMake cache
// variable of the same name; 1000 is the documented run, CI uses fewer).
#include <malloc.h>

#include <cstdio>
#include <cstdlib>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "app/mainform.h"
#include "printing/printmargin.h"
#include "printing/stats.h"
#include "tests/support/kioskfixture.h"
#include "tests/support/testutil.h"

#ifndef VELMORA_SOAK_CYCLES
#define VELMORA_SOAK_CYCLES 1000
#endif

namespace {

int soakCycles() {
    bool ok = false;
    const int fromEnvironment = qEnvironmentVariableIntValue("VELMORA_SOAK_CYCLES", &ok);
    return ok && fromEnvironment > 0 ? fromEnvironment : VELMORA_SOAK_CYCLES;
}

// Resident memory in bytes, from /proc/self/status (VmRSS is in kB).
qint64 residentBytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    return -1;
}

// Open file descriptors of the process (the listing's own descriptor included, every time).
int openFiles() {
    return static_cast<int>(QDir(QStringLiteral("/proc/self/fd"))
                                .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)
                                .size());
}

// Freed memory that malloc keeps at the top of its heaps is not a leak; give it back before
// every reading so that only memory still held counts.
qint64 settledResidentBytes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    malloc_trim(0);
    return residentBytes();
}

// The wishes of one cycle; the cycles walk through them so that every library, board kind
// and paper is used.
struct Wishes {
    bool twoPeople, twins, boy, infant;
    uint8_t paper;
};
constexpr Wishes kRuns[] = {
    {false, false, true, true, 1},   {true, false, false, true, 2}, {true, true, true, false, 3},
    {false, false, false, false, 1}, {true, false, true, false, 2}, {true, true, false, true, 1},
};

QImage face(int seed) {
    QImage picture(90, 120, QImage::Format_BGR888);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixelColor(x, y, QColor((x * 3 + seed * 50) & 255, (y * 2) & 255, 128));
    return picture;
}

class Soak : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    KioskStandIns standIns;
    std::unique_ptr<TFrmMain> form;

    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // The demo folder as an owner gets it: templates, word lists, pictures, settings
        // with the demo camera and the PDF printer.
        QProcess tool;
        tool.setProcessChannelMode(QProcess::MergedChannels);
        tool.start(QStringLiteral(VELMORA_BUILD_DIR "/velmora-tool"),
                   {QStringLiteral("demo-data"), dir.path()});
        ASSERT_TRUE(tool.waitForFinished(hangBoundMs(120000)))
            << "velmora-tool demo-data did not finish";
        ASSERT_EQ(tool.exitCode(), 0) << tool.readAll().constData();
        const QByteArray config = readFile(dir.filePath(QStringLiteral("config.dat")));
        ASSERT_TRUE(config.contains("Name=PDF")) << "the demo folder does not print to PDF";

        form = std::make_unique<TFrmMain>(standIns.services(dir.path()));
        form->setGeometry(0, 0, 1024, 768);
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get(), hangBoundMs(5000)));
        ASSERT_TRUE(standIns.endRequests.empty())
            << "the kiosk refused to start on the demo folder";
    }

    QStringList prints() const {
        return QDir(dir.filePath(QStringLiteral("prints")))
            .entryList({QStringLiteral("*.pdf")}, QDir::Files);
    }

    // One customer: the wishes, two cut faces, compose, print with the margin dialog
    // confirmed. Returns false (with a test failure) when the cycle did not do its work.
    bool cycle(int n) {
        const Wishes& run = kRuns[n % std::size(kRuns)];
        TFrmMain& f = *form;
        f.TestTwoed = run.twoPeople;
        f.Testtwins = run.twins;
        f.TestSex = run.boy;
        f.Babyed = run.infant;
        f.Sexed1 = n % 2 == 0;
        f.SelInamoratoed = false;
        f.Face1Bitmap = face(n);
        f.Face2Bitmap = face(n + 1);
        f.FaceCount = run.twoPeople ? 2 : 1;
        f.ScreenState = ScreenFace;
        PaperType = run.paper;

        f.ComposeResult();
        EXPECT_EQ(f.ScreenState, ScreenResult) << "cycle " << n;
        if (f.ScreenState != ScreenResult) return false;

        const uint32_t before = stats::Total(f.StatsImage, run.paper);
        bool answered = false;
        whenModalOpens([&answered](QWidget* modal) {
            if (auto* dialog = qobject_cast<TFrmPrintMargin*>(modal)) {
                answered = true;
                dialog->done(1);  // as Enter does
            }
        });
        f.PrintResult();
        EXPECT_TRUE(answered) << "cycle " << n << ": the margin dialog did not open";
        EXPECT_EQ(stats::Total(f.StatsImage, run.paper), before + 1) << "cycle " << n;

        // Each print is a new PDF; they are removed so a long run does not fill the disk.
        const QStringList files = prints();
        EXPECT_EQ(files.size(), 1) << "cycle " << n;
        for (const QString& name : files)
            QFile::remove(dir.filePath(QStringLiteral("prints/") + name));
        QCoreApplication::processEvents();
        return answered && files.size() == 1 && stats::Total(f.StatsImage, run.paper) == before + 1;
    }
};

TEST_F(Soak, ComposeAndPrintKeepMemoryAndFilesSteady) {
    const int cycles = soakCycles();
    // The first prints load fonts, the PDF engine and the templates' caches; they are not
    // growth.
    constexpr int kWarmUp = 12;
    for (int n = 0; n < kWarmUp; ++n) ASSERT_TRUE(cycle(n));
    const qint64 rssBefore = settledResidentBytes();
    const int filesBefore = openFiles();
    ASSERT_GT(rssBefore, 0);

    QElapsedTimer clock;
    clock.start();
    int maxFiles = filesBefore;
    for (int n = 0; n < cycles; ++n) {
        ASSERT_TRUE(cycle(kWarmUp + n)) << "cycle " << kWarmUp + n;
        maxFiles = std::max(maxFiles, openFiles());
    }
    const qint64 elapsed = clock.elapsed();
    const qint64 rssAfter = settledResidentBytes();
    const int filesAfter = openFiles();

    const double growthMb = double(rssAfter - rssBefore) / (1024.0 * 1024.0);
    std::printf(
        "soak: %d cycles in %.1f s (%.1f ms a cycle); resident %.1f MB -> %.1f MB "
        "(%+.2f MB); open files %d -> %d (at most %d)\n",
        cycles, elapsed / 1000.0, double(elapsed) / cycles, rssBefore / (1024.0 * 1024.0),
        rssAfter / (1024.0 * 1024.0), growthMb, filesBefore, filesAfter, maxFiles);
    RecordProperty("cycles", cycles);
    RecordProperty("rss_growth_kb", static_cast<int>((rssAfter - rssBefore) / 1024));
    RecordProperty("open_files", filesAfter);

    EXPECT_TRUE(standIns.errorBoxes.isEmpty())
        << standIns.errorBoxes.join(QLatin1Char('\n')).toStdString();
    EXPECT_LT(growthMb, 5.0);
    EXPECT_EQ(filesAfter, filesBefore);
    EXPECT_EQ(maxFiles, filesBefore) << "a cycle left files open that a later one closed";
    EXPECT_EQ(stats::Total(form->StatsImage, 1) + stats::Total(form->StatsImage, 2) +
                  stats::Total(form->StatsImage, 3),
              uint32_t(kWarmUp + cycles));
}

}  // namespace
