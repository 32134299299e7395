// Data files the kiosk may not write: the error names the file, and nothing else is lost.
#include <iostream>
#include <map>
#include <set>

#include <QDir>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

#include "platform/atomicfile.h"
#include "platform/profilefile.h"
#include "printing/printmargin.h"
#include "printing/stats.h"
#include "tests/support/kioskfixture.h"
#include "tests/support/testutil.h"
#include "writelock.h"

namespace {

// Where locks cannot be taken (root without chattr +i), the test runs again as "nobody".
#define RUN_WITH_WRITE_LOCKS_OR_AS_NOBODY()                                           \
    do {                                                                              \
        if (!WriteLock::available()) {                                                \
            QString output;                                                           \
            const bool passed = runAsUnprivileged(&output);                           \
            EXPECT_TRUE(passed) << "as nobody:\n" << output.toStdString();            \
            std::cout << "[ as nobody ] passed: " << (passed ? "yes" : "no") << "\n"; \
            return;                                                                   \
        }                                                                             \
    } while (0)

// Every file under the folder except the PDF prints, by path relative to it.
std::map<QString, QByteArray> filesButPrints(const QString& root) {
    return filesUnder(root, [](const QString& relative) {
        return relative.startsWith(QLatin1String("prints/"));
    });
}

struct LockCase {
    const char* what;
    const char* locked;   // relative path made unwritable ("." the program folder)
    const char* refused;  // the file the error names
    // Files the failed print still writes (the steps before the refused one), relative.
    std::vector<const char*> written;
};

std::ostream& operator<<(std::ostream& os, const LockCase& c) {
    return os << c.what;
}

const LockCase kCases[] = {
    // The steps after a print: out.dat, the archive slot (3 staging bitmaps, then lis.dat, then
    // the bitmaps renamed into place), config.dat. A slot that fails before lis.dat keeps all
    // its old files.
    {"config.dat",
     "config.dat",
     "config.dat",
     {"out.dat", "back/camera1_1.bmp", "back/camera2_1.bmp", "back/BmpBaby_1.bmp", "back/lis.dat"}},
    {"out.dat", "out.dat", "out.dat", {}},
    {"lis.dat", "back/lis.dat", "back/lis.dat", {"out.dat"}},
    {"the archive folder", "back", "back/camera1_1.bmp.new", {"out.dat"}},
    {"the program folder", ".", "out.dat", {}},
};

class Unwritable : public ::testing::TestWithParam<LockCase> {
  protected:
    TestKiosk k;

    void SetUp() override {
        ASSERT_TRUE(
            writeFile(k.path(QStringLiteral("config.dat")),
                      "; the attendant's note\r\n[Printer]\r\nName=PDF\r\nResolution=100\r\n"));
        k.create();
        k.show();
        k.putResult(300, 200);
    }

    QString full(const QString& relative) const {
        return QDir::cleanPath(QDir(k.dir.path()).absoluteFilePath(relative));
    }
    int prints() const {
        return int(QDir(k.path(QStringLiteral("prints"))).entryList(QDir::Files).size());
    }
    // F2 with the margin dialog confirmed after typing leftMargin; returns the error boxes.
    QStringList printWithF2(int leftMargin) {
        k.errorBoxes.clear();
        bool answered = false;
        whenModalOpens([&](QWidget* modal) {
            auto* dialog = qobject_cast<TFrmPrintMargin*>(modal);
            if (!dialog) return;
            answered = true;
            dialog->SpinEdit1->setValue(leftMargin);
            dialog->Button1->click();
        });
        QTest::keyClick(k.form.get(), Qt::Key_F2);
        EXPECT_TRUE(answered) << "the margin dialog did not open";
        return k.errorBoxes;
    }
};

TEST_P(Unwritable, PrintNamesTheFileAndLosesNothingElse) {
    RUN_WITH_WRITE_LOCKS_OR_AS_NOBODY();
    const LockCase& c = GetParam();
    ASSERT_EQ(errorLines(printWithF2(10)), "") << "the first print";
    ASSERT_EQ(stats::Total(readFile(k.path(QStringLiteral("out.dat"))), 1), 1u);
    const std::map<QString, QByteArray> before = filesButPrints(k.dir.path());

    std::map<QString, QByteArray> after;
    {
        const WriteLock lock(full(QString::fromUtf8(c.locked)));
        ASSERT_TRUE(lock.locked()) << c.locked << " is still writable";
        EXPECT_EQ(errorLines(printWithF2(7)),
                  writeRefusal(full(QString::fromUtf8(c.refused))).text().toStdString());
        after = filesButPrints(k.dir.path());
    }
    EXPECT_EQ(prints(), 2) << "the page itself was printed";

    // Exactly the steps before the refused one wrote their files; nothing else changed,
    // and no temporary file was left behind.
    std::set<QString> written;
    for (const char* w : c.written) written.insert(QString::fromUtf8(w));
    for (const auto& [path, bytes] : after) {
        const auto old = before.find(path);
        if (written.count(path))
            EXPECT_TRUE(old == before.end() || old->second != bytes) << path.toStdString();
        else
            EXPECT_TRUE(old != before.end() && old->second == bytes)
                << path.toStdString() << (old == before.end() ? " appeared" : " changed");
    }
    for (const auto& [path, bytes] : before)
        EXPECT_TRUE(after.count(path)) << path.toStdString() << " lost";
    for (const QString& path : written)
        EXPECT_TRUE(after.count(path)) << path.toStdString() << " not written";
    if (written.count(QStringLiteral("out.dat"))) {
        EXPECT_EQ(stats::Total(after[QStringLiteral("out.dat")], 1), 2u);
    }

    // Once the file may be written again, the next print stores everything, including the
    // refused print's count and the margin confirmed for it.
    ASSERT_EQ(errorLines(printWithF2(7)), "") << "after the lock";
    EXPECT_EQ(stats::Total(readFile(k.path(QStringLiteral("out.dat"))), 1), 3u);
    const ProfileFile config = ProfileFile::load(k.path(QStringLiteral("config.dat")));
    EXPECT_EQ(config.readInteger(QStringLiteral("Print"), QStringLiteral("PrintLeftMargin"), 0), 7);
    EXPECT_EQ(config.readInteger(QStringLiteral("Print"), QStringLiteral("PostPrintId"), 0),
              k.form->PostPrintId);
    EXPECT_TRUE(
        readFile(k.path(QStringLiteral("config.dat"))).startsWith("; the attendant's note"));
}

INSTANTIATE_TEST_SUITE_P(Faults, Unwritable, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<LockCase>& param) {
                             QString name = QString::fromUtf8(param.param.what);
                             name.remove(QRegularExpression(QStringLiteral("[^A-Za-z0-9]")));
                             return name.toStdString();
                         });

// The exit command saves the settings; refused, the kiosk stays open and keeps its values.
TEST(UnwritableAtExit, KioskStaysOpen) {
    RUN_WITH_WRITE_LOCKS_OR_AS_NOBODY();
    TestKiosk k;
    ASSERT_TRUE(writeFile(k.path(QStringLiteral("config.dat")), "[Print]\r\nPaperType=2\r\n"));
    k.create();
    k.show();
    PaperType = 3;
    const QByteArray config = readFile(k.path(QStringLiteral("config.dat")));
    k.errorBoxes.clear();
    {
        const WriteLock lock(k.path(QStringLiteral("config.dat")));
        ASSERT_TRUE(lock.locked());
        EXPECT_FALSE(k.form->close());
        EXPECT_EQ(errorLines(k.errorBoxes),
                  writeRefusal(k.path(QStringLiteral("config.dat"))).text().toStdString());
        EXPECT_TRUE(k.form->isVisible());
        EXPECT_TRUE(k.endRequests.empty());
        EXPECT_EQ(readFile(k.path(QStringLiteral("config.dat"))), config);
    }
    EXPECT_TRUE(k.form->close()) << "once the file may be written";
    EXPECT_EQ(ProfileFile::load(k.path(QStringLiteral("config.dat")))
                  .readInteger(QStringLiteral("Print"), QStringLiteral("PaperType"), 0),
              3);
}

// A first start makes out.dat; in a folder it may not write to, the error names the file and
// nothing is created.
TEST(UnwritableAtStart, MissingStatisticsCannotBeCreated) {
    RUN_WITH_WRITE_LOCKS_OR_AS_NOBODY();
    TestKiosk k;
    ASSERT_TRUE(writeFile(k.path(QStringLiteral("config.dat")), "[Print]\r\nPaperType=2\r\n"));
    k.create();
    const std::map<QString, QByteArray> before = filesButPrints(k.dir.path());
    k.errorBoxes.clear();
    {
        const WriteLock lock(k.dir.path());
        ASSERT_TRUE(lock.locked());
        k.show();
        EXPECT_EQ(errorLines(k.errorBoxes),
                  writeRefusal(k.path(QStringLiteral("out.dat"))).text().toStdString());
    }
    EXPECT_EQ(filesButPrints(k.dir.path()), before);
}

}  // namespace
