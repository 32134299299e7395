// Every box a file, device or print fault raises, as the attendant reads it: a first line in
// Chinese that names the file or device and says what to do, and the English detail (what
// velmora-tool and the logs report) on a line of its own after it. Each row raises the fault
// through the kiosk's own code.
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <functional>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "app/mainform.h"
#include "capture/democamera.h"
#include "platform/atomicfile.h"
#include "platform/bitmap.h"
#include "platform/errors.h"
#include "platform/profilefile.h"
#include "platform/sound.h"
#include "printing/archive.h"
#include "printing/stats.h"
#include "tests/support/hostilefiles.h"
#include "tests/support/kioskfixture.h"
#include "tests/support/smalldisk.h"
#include "tests/support/testutil.h"

namespace {

bool hasChinese(const QString& text) {
    for (const QChar c : text)
        if (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF) return true;
    return false;
}

// What a row raised: the box's text and the file or device it must name.
struct Raised {
    QString text;
    QString named;
    QString detail;  // KioskError::detail(); empty for a box the form showed itself
};

Raised caught(const std::function<void()>& fault, const QString& named) {
    try {
        fault();
    } catch (const KioskError& e) {
        return {e.text(), named, e.detail()};
    }
    return {QStringLiteral("(no error)"), named, {}};
}

// A kiosk with the demo camera running, on a folder of its own (or on disk when given).
struct CameraKiosk {
    TestKiosk k;
    explicit CameraKiosk() {
        writeFile(k.path(QStringLiteral("config.dat")), "[Camera]\r\nSource=demo\r\n");
        k.create({}, [](KioskServices& s) {
            s.makeCapture = [] { return std::make_unique<DemoCamera>(); };
        });
        k.show();
    }
    // The box the snapshot raised (the last one), or nothing.
    QString snapshot() {
        k.errorBoxes.clear();
        k.form->TakeSnapshot();
        return k.errorBoxes.isEmpty() ? QString() : k.errorBoxes.last();
    }
};

void expectAttendantText(const char* what, const Raised& r, bool readOnly = false) {
    SCOPED_TRACE(what);
    const QString first = r.text.section(QLatin1Char('\n'), 0, 0);
    const QString detail = r.text.section(QLatin1Char('\n'), 1);
    EXPECT_TRUE(hasChinese(first)) << r.text.toStdString();
    EXPECT_TRUE(first.contains(r.named)) << r.named.toStdString() << " in " << r.text.toStdString();
    EXPECT_TRUE(first.contains(QStringLiteral("请")))
        << "says what to do: " << r.text.toStdString();
    EXPECT_FALSE(hasChinese(detail)) << "the detail is English: " << r.text.toStdString();
    EXPECT_FALSE(detail.isEmpty()) << r.text.toStdString();
    if (!r.detail.isEmpty()) {
        EXPECT_EQ(r.detail, detail) << "the tools report the detail";
    }
    if (readOnly) {
        EXPECT_TRUE(first.contains(QStringLiteral("只读"))) << r.text.toStdString();
    }
}

TEST(AttendantTexts, EveryFileAndDeviceFaultInChinese) {
    QTemporaryDir dir;
    const auto at = [&dir](const char* name) { return dir.filePath(QLatin1String(name)); };

    const QString fifo = at("pipe.bmp");
    ASSERT_TRUE(makeFifo(fifo));
    expectAttendantText("a FIFO in a picture's place", caught([&] { readBitmapFile(fifo); }, fifo));
    ASSERT_TRUE(writeFile(at("main.bmp"), "BM no bitmap"));
    expectAttendantText("a damaged picture",
                        caught([&] { readBitmapFile(at("main.bmp")); }, at("main.bmp")));
    expectAttendantText("a missing picture",
                        caught([&] { readBitmapFile(at("none.bmp")); }, at("none.bmp")));

    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("config.dat")));
    expectAttendantText(
        "settings that cannot be saved",
        caught([&] { ProfileFile::load(at("config.dat")).save(); }, at("config.dat")));
    expectAttendantText(
        "a file under a file",
        caught([&] { writeFileAtomically(at("main.bmp/x.dat"), "x"); }, at("main.bmp/x.dat")));
    expectAttendantText(
        "the statistics file",
        caught([&] { stats::writeStatsFile(at("gone/out.dat"), stats::newImage()); },
               at("gone/out.dat")));

    // An archive picture replaced by another print's.
    const QString back = at("back/");
    archive::Slot slot;
    slot.face1 = slot.face2 = slot.baby = QImage(8, 8, QImage::Format_BGR888);
    slot.face1.fill(Qt::red);
    slot.face2.fill(Qt::green);
    slot.baby.fill(Qt::blue);
    archive::saveSlot(back, 1, slot);
    ASSERT_TRUE(QFile::remove(archive::face2Path(back, 1)));
    ASSERT_TRUE(QFile::copy(archive::face1Path(back, 1), archive::face2Path(back, 1)));
    expectAttendantText("an archive picture of another print",
                        caught([&] { archive::loadSlot(back, 1, QDate(2005, 3, 12)); },
                               archive::face2Path(back, 1)));

    // The sound device: without one every clip is refused; with one, a clip that is not one.
    const QString clip = at("speak.wav");
    ASSERT_TRUE(writeFile(clip, QByteArray("RIFF\x04\0\0\0AVI ", 12)));
    expectAttendantText(hasAudioOutput() ? "a clip that is not a wave" : "no sound device",
                        caught([&] { makeMediaSpeechPlayer()->open(clip); }, clip));

    // A snapshot the disk does not take: the attendant hears it at once, not at the print.
    CameraKiosk camera;
    ASSERT_TRUE(camera.k.form->CaptureWindow && camera.k.form->CaptureWindow->isConnected());
    EXPECT_EQ(camera.snapshot(), QString()) << "a snapshot that was written says nothing";
    EXPECT_FALSE(camera.k.form->CaptureBitmap.isNull());
    const QString snapshot = camera.k.path(QStringLiteral("tmpvideo.bmp"));
    ASSERT_TRUE(QFile::remove(snapshot));
    ASSERT_TRUE(QDir().mkdir(snapshot));
    expectAttendantText("a snapshot that cannot be written", {camera.snapshot(), snapshot, {}});
}

// A disk the system made read-only (ext4 after a fault): the first write that fails, the
// snapshot's included, tells the attendant that nothing can be kept from now on.
TEST(AttendantTexts, ReadOnlyDiskIsToldAtTheFirstWrite) {
    QTemporaryDir dir;
    SmallDisk disk(4 << 20, dir.path());
    if (!disk.mounted()) GTEST_SKIP() << disk.why().toStdString();
    const QString file = dir.filePath(QStringLiteral("config.dat"));
    const QString kPdf = QStringLiteral("prints/a.pdf");
    ASSERT_TRUE(writeFile(file, "[Print]\r\n"));
    ASSERT_EQ(::mount(nullptr, QFile::encodeName(dir.path()).constData(), nullptr,
                      MS_REMOUNT | MS_RDONLY, nullptr),
              0)
        << "remount read-only: " << std::strerror(errno);
    expectAttendantText("settings on a read-only disk",
                        caught([&] { ProfileFile::load(file).save(); }, file), true);
    expectAttendantText(
        "a new file on a read-only disk",
        caught([&] { writeFileAtomically(dir.filePath(kPdf), "x"); }, dir.filePath(kPdf)), true);

    CameraKiosk camera;
    SmallDisk kioskDisk(64 << 20, camera.k.dir.path());
    if (!kioskDisk.mounted()) GTEST_SKIP() << kioskDisk.why().toStdString();
    ASSERT_EQ(::mount(nullptr, QFile::encodeName(camera.k.dir.path()).constData(), nullptr,
                      MS_REMOUNT | MS_RDONLY, nullptr),
              0);
    expectAttendantText("a snapshot on a read-only disk",
                        {camera.snapshot(), camera.k.path(QStringLiteral("tmpvideo.bmp")), {}},
                        true);
}

}  // namespace
