// The kiosk folder on a disk that fills up (a small tmpfs of the test's own): the saves after a
// print and at exit refuse by the file's name and leave every file byte for byte as it was;
// the count of a page that was printed is kept and saved with the next print, and so is its
// row of the print journal.
#include <map>

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "accounts/journal.h"
#include "platform/atomicfile.h"
#include "platform/profilefile.h"
#include "printing/printmargin.h"
#include "printing/stats.h"
#include "tests/support/kioskfixture.h"
#include "tests/support/smalldisk.h"
#include "tests/support/testutil.h"

namespace {

// Every file of the kiosk folder (the small disk's filler left out), by relative path.
std::map<QString, QByteArray> filesButFiller(const QString& root) {
    return filesUnder(root,
                      [](const QString& relative) { return relative == SmallDisk::fillerName(); });
}

// A kiosk folder on its own 8 MB disk; its PDF prints go to a folder on another disk, so only
// the kiosk's own saves meet the full disk.
struct FullDiskKiosk {
    TestKiosk k;
    QTemporaryDir prints;
    std::unique_ptr<SmallDisk> disk;

    bool mount() {
        disk = std::make_unique<SmallDisk>(8 * 1024 * 1024, k.dir.path());
        if (!disk->mounted()) return false;
        writeFile(k.path(QStringLiteral("config.dat")),
                  "; the attendant's note\r\n[Printer]\r\nName=PDF\r\nResolution=100\r\n");
        QFile::link(prints.path(), k.path(QStringLiteral("prints")));
        k.create();
        k.show();
        k.putResult(300, 200);
        return true;
    }
    QString full(const char* relative) const {
        return QDir::cleanPath(QDir(k.dir.path()).absoluteFilePath(QString::fromLatin1(relative)));
    }
    int pages() const { return int(QDir(prints.path()).entryList(QDir::Files).size()); }
    uint32_t counted() const {
        return stats::Total(readFile(k.path(QStringLiteral("out.dat"))), 1);
    }

    // F2 with the margin dialog confirmed; the error boxes it brought.
    QStringList printWithF2() {
        k.errorBoxes.clear();
        bool answered = false;
        whenModalOpens([&](QWidget* modal) {
            if (auto* dialog = qobject_cast<TFrmPrintMargin*>(modal)) {
                answered = true;
                dialog->Button1->click();
            }
        });
        QTest::keyClick(k.form.get(), Qt::Key_F2);
        EXPECT_TRUE(answered) << "the margin dialog did not open";
        return k.errorBoxes;
    }
};

TEST(FullDisk, PrintRecordsRefuseByNameAndKeepTheCount) {
    const qint64 statsPages = SmallDisk::pages(stats::FileSize);
    const qint64 facePages = SmallDisk::pages(54 + 90 * 120 * 3);
    const struct {
        const char* what;
        qint64 freePages;
        const char* refused;
        bool countSaved;  // out.dat took the new count before the refusal
    } cases[] = {
        {"no room", 0, "out.dat", false},
        {"room for part of out.dat", statsPages - 1, "out.dat", false},
        // The baby picture of this print (400 x 400) does not fit beside the faces.
        {"room for the counts and the faces", statsPages + 2 * facePages + 10,
         "back/BmpBaby_1.bmp.new", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FullDiskKiosk f;
        if (!f.mount()) GTEST_SKIP() << f.disk->why().toStdString();
        ASSERT_EQ(errorLines(f.printWithF2()), "") << "the first print";
        ASSERT_EQ(f.counted(), 1u);
        ASSERT_EQ(f.k.form->PostPrintId, 1);
        QImage baby(400, 400, QImage::Format_BGR888);
        baby.fill(Qt::yellow);
        f.k.form->BabyBitmap = baby;
        const std::map<QString, QByteArray> before = filesButFiller(f.k.dir.path());

        ASSERT_TRUE(f.disk->fill(c.freePages));
        EXPECT_EQ(errorLines(f.printWithF2()),
                  writeRefusal(f.full(c.refused)).text().toStdString());
        EXPECT_EQ(f.pages(), 2) << "the page itself was printed";
        std::map<QString, QByteArray> after = filesButFiller(f.k.dir.path());
        if (c.countSaved) {
            EXPECT_EQ(stats::Total(after[QStringLiteral("out.dat")], 1), 2u);
            after[QStringLiteral("out.dat")] = before.at(QStringLiteral("out.dat"));
        }
        EXPECT_TRUE(after == before) << "a file changed, appeared or was lost";
        EXPECT_EQ(f.disk->freeBytes(), c.freePages * SmallDisk::PageSize) << "space given back";
        EXPECT_EQ(f.k.form->PostPrintId, 1);

        // With room again, the next print stores everything, the refused page's count too.
        f.disk->empty();
        ASSERT_EQ(errorLines(f.printWithF2()), "") << "after the disk has room";
        EXPECT_EQ(f.counted(), 3u);
        // The journal's row of the refused print waited in memory and came with this one.
        accounts::Journal journal;
        ASSERT_TRUE(journal.openExisting(f.k.path(accounts::kJournalFileName), true));
        EXPECT_EQ(journal.summary().value().rows, 3);
        EXPECT_EQ(f.k.form->PostPrintId, 2);
        const ProfileFile config = ProfileFile::load(f.k.path(QStringLiteral("config.dat")));
        EXPECT_EQ(config.readInteger(QStringLiteral("Print"), QStringLiteral("PostPrintId"), 0), 2);
        EXPECT_TRUE(
            readFile(f.k.path(QStringLiteral("config.dat"))).startsWith("; the attendant's"));
    }
}

// The exit command on a full disk: the settings save refuses by name, config.dat stays as it
// was (not emptied), and the kiosk stays open until the save can be made.
TEST(FullDisk, ExitKeepsTheSettingsAndTheKioskOpen) {
    FullDiskKiosk f;
    if (!f.mount()) GTEST_SKIP() << f.disk->why().toStdString();
    ASSERT_EQ(errorLines(f.printWithF2()), "");
    const QByteArray config = readFile(f.k.path(QStringLiteral("config.dat")));
    PaperType = 3;
    f.k.form->PrintLeftMargin = 4;
    ASSERT_TRUE(f.disk->fill(0));
    {
        f.k.errorBoxes.clear();
        EXPECT_FALSE(f.k.form->close());
        EXPECT_EQ(errorLines(f.k.errorBoxes),
                  writeRefusal(f.full("config.dat")).text().toStdString());
    }
    EXPECT_TRUE(f.k.form->isVisible());
    EXPECT_TRUE(f.k.endRequests.empty());
    EXPECT_EQ(readFile(f.k.path(QStringLiteral("config.dat"))), config);

    f.disk->empty();
    EXPECT_TRUE(f.k.form->close());
    const ProfileFile saved = ProfileFile::load(f.k.path(QStringLiteral("config.dat")));
    EXPECT_EQ(saved.readInteger(QStringLiteral("Print"), QStringLiteral("PaperType"), 0), 3);
    EXPECT_EQ(saved.readInteger(QStringLiteral("Print"), QStringLiteral("PrintLeftMargin"), 0), 4);
}

}  // namespace
