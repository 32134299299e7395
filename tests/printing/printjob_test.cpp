/*
 * Prints from a test kiosk into PDF files and checks the page as well as the records: where the
 * picture and the disclaimer land, and which counters, archive slots and settings change. The
 * PrintJob fixture writes config.dat, creates and shows the kiosk and gives it a result picture;
 * its print method prepares the answer to the margin dialog and then calls PrintResult.
 * FullResolutionPrint adds results composed from board and baby containers, to compare the printed
 * picture with the composed one. PaperType is not part of the form, so tests set it themselves
 * before a print whose paper matters.
 */
#include <sys/mount.h>
#include <unistd.h>

#include <cstring>
#include <functional>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "pdftools.h"
#include "platform/errors.h"
#include "platform/jpeg.h"
#include "prediction/compose.h"
#include "prediction/container.h"
#include "printing/archive.h"
#include "printing/printlayout.h"
#include "printing/printmargin.h"
#include "printing/selectpaper.h"
#include "printing/stats.h"
#include "tests/support/kioskfixture.h"
#include "tests/support/services.h"
#include "tests/support/testutil.h"

namespace {

const QColor kPictureColour(220, 20, 30);

// Dark in all three channels. The picture's 220, 20, 30 fails on red and white paper fails on each
// channel, so a bounding box over this test holds the text alone.
bool isInk(QRgb p) {
    return qRed(p) < 90 && qGreen(p) < 90 && qBlue(p) < 90;
}

// Where the keyboard's keys go in an open dialog (it may not be the active window yet).
QWidget* keyTarget(QWidget* dialog) {
    // The focus of the application counts if it lies in this dialog, otherwise the child that the
    // dialog remembers as focused. The dialog itself is the last resort, so the result is not null
    // for a valid dialog.
    QWidget* target = QApplication::focusWidget();
    if (!target || target->window() != dialog) target = dialog->focusWidget();
    return target ? target : dialog;
}
void pressIn(QWidget* dialog, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(keyTarget(dialog), key, modifiers);
}
void typeIn(QWidget* dialog, char c) {
    QTest::keyClick(keyTarget(dialog), c);
}

// A shown kiosk whose config.dat sends prints to PDF files, with a composed result.
class PrintJob : public ::testing::Test {
  protected:
    TestKiosk k;

    // Many tests overwrite config.dat afterwards and expect the next print to follow it, so the
    // printer keys have to be read at print time and not once at start.
    void SetUp() override { start("[Printer]\r\nName=PDF\r\nResolution=300\r\n"); }

    // The file must exist before the kiosk is created. The pictures are then put straight into the
    // form and the result screen is set by hand, so these tests need neither a camera nor
    // templates.
    void start(const QByteArray& config) {
        ASSERT_TRUE(writeFile(k.path(QStringLiteral("config.dat")), config));
        k.create();
        k.show();
        setPicture(QSize(600, 400));
        QImage face(90, 120, QImage::Format_BGR888);
        face.fill(Qt::gray);
        k.form->Face1Bitmap = face;
        k.form->Face2Bitmap = face;
        k.form->BabyBitmap = face;
        k.form->ScreenState = ScreenResult;
    }

    // Replaces the result picture and leaves the faces alone. The shape matters, not just the
    // size: on A6 a 600 x 400 picture gives a landscape sheet and 400 x 600 a portrait one.
    void setPicture(QSize size) {
        QImage picture(size, QImage::Format_BGR888);
        picture.fill(kPictureColour);
        k.form->ResultBitmap = picture;
    }

    // Sorted by name. Tests take last() as the newest print, so names have to sort in the order in
    // which the files were made.
    QStringList prints() const {
        return QDir(k.path(QStringLiteral("prints")))
            .entryList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Name);
    }
    QString printPath(const QString& name) const {
        return k.path(QStringLiteral("prints/") + name);
    }

    // Runs PrintResult, answering the margin dialog with answer.
    void print(std::function<void(TFrmPrintMargin*)> answer) {
        bool answered = false;
        // Prepared before PrintResult, because the dialog opens and is answered inside that call.
        // The lambda refers to local variables, which are still alive then.
        whenModalOpens([&](QWidget* modal) {
            auto* dialog = qobject_cast<TFrmPrintMargin*>(modal);
            // Ends the lambda alone. The flag stays false after a wrong dialog, so the check below
            // fails as well.
            ASSERT_NE(dialog, nullptr);
            answered = true;
            answer(dialog);
        });
        // A KioskError thrown here passes through to the test and skips the check below; the
        // failure tests rely on that.
        k.form->PrintResult();
        ASSERT_TRUE(answered) << "the margin dialog did not open";
    }
    // Confirms the margins that the dialog shows when it opens, without touching the boxes.
    void printConfirmed() {
        print([](TFrmPrintMargin* d) { pressIn(d, Qt::Key_Return); });
    }

    // Counts from the statistics held in memory. What was written to out.dat is checked
    // separately.
    uint32_t counted(int paper) const { return stats::Total(k.form->StatsImage, paper); }
};

// One row of the page table. The sheet size already includes the orientation, so A6 is 158 x 105
// for a wide picture and 105 x 158 for a high one.
struct PageCase {
    const char* what;
    uint8_t paperType;
    QSize picture;
    PrintMargins margins;  // typed into the dialog
    QSizeF sheetMm;        // as the PDF reports it
    int resolution;        // key "Resolution" of config.dat; 0 leaves it out (300 then)
};

std::ostream& operator<<(std::ostream& os, const PageCase& c) {
    return os << c.what;
}

class PrintedPage : public PrintJob, public ::testing::WithParamInterface<PageCase> {};

TEST_P(PrintedPage, PictureWhereTheLayoutPutsIt) {
    const PageCase& c = GetParam();
    REQUIRE_SERVICE(
        programAvailable(QStringLiteral("pdfinfo")) && programAvailable(QStringLiteral("pdftoppm")),
        "poppler-utils (pdfinfo, pdftoppm) is not installed");
    // Written over the file from SetUp. A resolution of 0 leaves the key out, which must print
    // like 300.
    QByteArray config = "[Printer]\r\nName=PDF\r\n";
    if (c.resolution) config += "Resolution=" + QByteArray::number(c.resolution) + "\r\n";
    ASSERT_TRUE(writeFile(k.path(QStringLiteral("config.dat")), config));
    const int dpi = c.resolution ? c.resolution : 300;
    PaperType = c.paperType;
    setPicture(c.picture);
    print([&](TFrmPrintMargin* d) {
        d->SpinEdit1->setValue(c.margins.left);
        d->SpinEdit2->setValue(c.margins.right);
        d->SpinEdit3->setValue(c.margins.top);
        d->SpinEdit4->setValue(c.margins.bottom);
        pressIn(d, Qt::Key_Return);
    });
    // The boxes map to left, right, top and bottom in this order, and confirming copies them to
    // the form.
    EXPECT_EQ(k.form->PrintLeftMargin, c.margins.left);
    EXPECT_EQ(k.form->PrintRightMargin, c.margins.right);
    EXPECT_EQ(k.form->PrintTopMargin, c.margins.top);
    EXPECT_EQ(k.form->PrintBottomMargin, c.margins.bottom);

    const QStringList files = prints();
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^velmora-\\d{8}-\\d{6}-001\\.pdf$"))
                    .match(files[0])
                    .hasMatch())
        << files[0].toStdString();
    const PdfFacts facts = readPdfFacts(printPath(files[0]));
    ASSERT_TRUE(facts.read);
    EXPECT_EQ(facts.pages, 1);
    EXPECT_EQ(facts.title, QStringLiteral("Velmora"));
    // 0.2 mm is a little over half a point, which leaves room for rounding in the page size.
    EXPECT_NEAR(facts.pageSizeMm.width(), c.sheetMm.width(), 0.2);
    EXPECT_NEAR(facts.pageSizeMm.height(), c.sheetMm.height(), 0.2);

    // Rendered at the print resolution, so that one pixel here is one device pixel and the
    // layout's rectangles can be compared without scaling.
    const QImage page = renderPdfPage(printPath(files[0]), dpi);
    ASSERT_FALSE(page.isNull());
    // The expected place comes from computePrintLayout with the same inputs. The test thus shows
    // that the page follows the layout; it does not check the layout's own arithmetic.
    const PrintLayout layout = computePrintLayout(paperFor(c.paperType), c.margins, dpi, c.picture);
    const QRect expected = layout.picture.toQRect();
    const QRect found = boundingBox(page, isPicture);
    EXPECT_NEAR(found.left(), expected.left(), 1);
    EXPECT_NEAR(found.top(), expected.top(), 1);
    EXPECT_NEAR(found.right(), expected.right(), 1);
    EXPECT_NEAR(found.bottom(), expected.bottom(), 1);

    // The disclaimer: black ink right under the picture, ending at its right edge, 9 pt high.
    const int textHeight = pointsToPixels(9, dpi);
    // The strip starts two rows under the picture's last row, clear of a blended edge.
    const QRect below(0, expected.bottom() + 2, page.width(),
                      page.height() - expected.bottom() - 2);
    // The copy has its own origin at 0, 0, so the box found in it is moved back to page
    // coordinates before it is compared.
    const QRect ink = boundingBox(page.copy(below), isInk).translated(below.topLeft());
    ASSERT_FALSE(ink.isEmpty()) << "no disclaimer under the picture";
    EXPECT_LE(ink.right(), expected.right() + 1);
    // The last character may end a little short of the edge because of its side bearing. At 300
    // dpi 9 pt is 37.5 pixels, so about 12 are allowed.
    EXPECT_GE(ink.right(), expected.right() - textHeight / 3);
    EXPECT_LE(ink.bottom(), expected.bottom() + 1 + textHeight + 2);
    EXPECT_GE(ink.width(), textHeight * 8);  // nine characters, less their side bearings
    // A box without a match equals a default QRect, so equality here means that no dark pixel was
    // found.
    EXPECT_EQ(boundingBox(page.copy(0, 0, page.width(), expected.top() - 1), isInk), QRect())
        << "nothing is printed above the picture";
}

// The rows cover both orientations, a square picture, which keeps the short side across, another
// resolution and a missing one. The A4 row uses four different margins, so that two swapped boxes
// would move the picture and be noticed.
INSTANTIATE_TEST_SUITE_P(
    Sheets, PrintedPage,
    ::testing::Values(
        PageCase{"A6 landscape", 1, {600, 400}, {10, 10, 10, 10}, {158, 105}, 300},
        PageCase{"A6 portrait", 1, {400, 600}, {10, 10, 10, 10}, {105, 158}, 300},
        PageCase{"A5 square", 2, {500, 500}, {10, 10, 10, 10}, {148, 220}, 300},
        PageCase{"A4 with four different margins", 3, {640, 480}, {5, 12, 8, 20}, {307, 210}, 300},
        PageCase{"A6 landscape at 150 dpi", 1, {600, 400}, {10, 10, 10, 10}, {158, 105}, 150},
        PageCase{"A5 without a resolution key", 2, {400, 600}, {10, 10, 10, 10}, {148, 220}, 0}));

TEST_F(PrintJob, PrintedPaperAndSheetByPaperType) {
    // The types 0 and 9 are no known paper and print as A4. PrintedPaper holds the paper that was
    // really used, which is why it reads 3 for them.
    const struct {
        uint8_t paperType;
        uint8_t printedPaper;
        QSizeF sheetMm;  // portrait picture: short side across
    } rows[] = {{1, 1, {105, 158}},
                {2, 2, {148, 220}},
                {3, 3, {210, 307}},
                {0, 3, {210, 307}},
                {9, 3, {210, 307}}};
    setPicture(QSize(300, 400));
    int made = 0;
    for (const auto& r : rows) {
        PaperType = r.paperType;
        printConfirmed();
        EXPECT_EQ(k.form->PrintedPaper, r.printedPaper) << int(r.paperType);
        const QStringList files = prints();
        // The count grows by one in each round, so a print that replaced an earlier file would
        // fail here.
        ASSERT_EQ(files.size(), ++made) << "every print is a new file";
        const PdfFacts facts = readPdfFacts(printPath(files.last()));
        EXPECT_NEAR(facts.pageSizeMm.width(), r.sheetMm.width(), 0.2) << int(r.paperType);
        EXPECT_NEAR(facts.pageSizeMm.height(), r.sheetMm.height(), 0.2) << int(r.paperType);
    }
    EXPECT_EQ(counted(1), 1u);
    EXPECT_EQ(counted(2), 1u);
    // Three rows end up on A4: type 3 itself and the unknown 0 and 9.
    EXPECT_EQ(counted(3), 3u);
}

TEST_F(PrintJob, RecordsAfterThePrint) {
    PaperType = 2;
    // The slot number is part of the archive's file names: this print has to write camera1_4.bmp
    // and then move on to 5.
    k.form->PostPrintId = 4;
    print([](TFrmPrintMargin* d) {
        d->SpinEdit3->setValue(15);
        pressIn(d, Qt::Key_Enter, Qt::KeypadModifier);
    });
    ASSERT_EQ(prints().size(), 1);
    EXPECT_EQ(counted(2), 1u);  // CountPrint
    // Read back from disk, because the check above covers the memory copy and would pass even if
    // the statistics were not saved.
    const QByteArray file = readFile(k.path(QStringLiteral("out.dat")));
    EXPECT_EQ(stats::Total(file, 2), 1u);                                          // SaveStats
    EXPECT_TRUE(QFileInfo::exists(k.path(QStringLiteral("back/camera1_4.bmp"))));  // ArchiveResult
    EXPECT_EQ(k.form->PostPrintId, 5);
    // SaveSettings ran last: it holds the confirmed margin and the advanced archive slot.
    const QString config = QString::fromLatin1(readFile(k.path(QStringLiteral("config.dat"))));
    EXPECT_TRUE(config.contains(QStringLiteral("PrintTopMargin=15"))) << config.toStdString();
    EXPECT_TRUE(config.contains(QStringLiteral("PostPrintId=5"))) << config.toStdString();
    EXPECT_TRUE(config.contains(QStringLiteral("PaperType=2"))) << config.toStdString();
    EXPECT_TRUE(config.contains(QStringLiteral("Name=PDF"))) << "the printer section is kept";
}

TEST_F(PrintJob, CancelKeepsMarginsAndPrintsNothing) {
    const struct {
        const char* what;
        std::function<void(TFrmPrintMargin*)> cancel;
    } ways[] = {
        {"Esc", [](TFrmPrintMargin* d) { pressIn(d, Qt::Key_Escape); }},
        {"F7", [](TFrmPrintMargin* d) { pressIn(d, Qt::Key_F7); }},
        {"cancel button", [](TFrmPrintMargin* d) { d->Button2->click(); }},
        {"close box", [](TFrmPrintMargin* d) { d->close(); }},
    };
    // Four different values, so that a swap between the boxes and the form would show.
    k.form->PrintLeftMargin = 11;
    k.form->PrintRightMargin = 12;
    k.form->PrintTopMargin = 13;
    k.form->PrintBottomMargin = 14;
    // The bytes are kept from before the loop and compared after it, since a cancel must not
    // rewrite either file, not even with the same settings changed in order.
    const QByteArray config = readFile(k.path(QStringLiteral("config.dat")));
    const QByteArray stats = readFile(k.path(QStringLiteral("out.dat")));
    for (const auto& way : ways) {
        print([&](TFrmPrintMargin* d) {
            // This also proves that the previous round left nothing behind: the dialog opens with
            // the form's margins again, not with the 42 typed before.
            EXPECT_EQ(d->SpinEdit1->integerValue(), 11);
            EXPECT_EQ(d->SpinEdit2->integerValue(), 12);
            EXPECT_EQ(d->SpinEdit3->integerValue(), 13);
            EXPECT_EQ(d->SpinEdit4->integerValue(), 14);
            // Without a changed value a cancel that wrongly took over the boxes could not be told
            // from a correct one.
            for (MarginSpinBox* s : {d->SpinEdit1, d->SpinEdit2, d->SpinEdit3, d->SpinEdit4})
                s->setValue(42);
            way.cancel(d);
        });
        EXPECT_EQ(k.form->PrintLeftMargin, 11) << way.what;
        EXPECT_EQ(k.form->PrintRightMargin, 12) << way.what;
        EXPECT_EQ(k.form->PrintTopMargin, 13) << way.what;
        EXPECT_EQ(k.form->PrintBottomMargin, 14) << way.what;
    }
    EXPECT_TRUE(prints().isEmpty());
    // Still 0, the value before a first print.
    EXPECT_EQ(k.form->PrintedPaper, 0);
    EXPECT_EQ(counted(1), 0u);
    EXPECT_EQ(readFile(k.path(QStringLiteral("config.dat"))), config);
    EXPECT_EQ(readFile(k.path(QStringLiteral("out.dat"))), stats);
    EXPECT_FALSE(QFileInfo::exists(k.path(QStringLiteral("back"))));
}

TEST_F(PrintJob, MarginDialogShowsThePaper) {
    const struct {
        uint8_t paperType;
        const char* caption;
    } rows[] = {{1, "当前纸张:A6"}, {2, "当前纸张:A5"}, {3, "当前纸张:A4"}, {7, "当前纸张:A4"}};
    for (const auto& r : rows) {
        PaperType = r.paperType;
        QString shown;
        print([&](TFrmPrintMargin* d) {
            // Read inside the callback, the one place where the test has the dialog in hand.
            shown = d->LblPaper->text();
            d->Button2->click();
        });
        EXPECT_EQ(shown, QString::fromUtf8(r.caption));
    }
}

// Failures before the page is made: the error reaches the error box, nothing is counted,
// archived or saved, and no file is left behind.
// A prints folder on a full disk: a tmpfs of its own, filled up, mounted over prints/.
class FullFolder {
  public:
    // The folder is created first because mount needs an existing directory. Without root, or when
    // mount is refused, both flags stay false and the test skips itself.
    explicit FullFolder(const QString& folder) : folder_(folder) {
        QDir().mkpath(folder);
        if (geteuid() != 0 ||
            mount("tmpfs", folder.toLocal8Bit().constData(), "tmpfs", 0, "size=64k") != 0)
            return;
        // Set right after the mount succeeded, so that the destructor unmounts even if filling the
        // disk fails further down.
        mounted_ = true;
        QFile filler(folder + QStringLiteral("/filler"));
        // Unbuffered, so that a write reaches the file system at once and a short count shows the
        // end of the space.
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return;
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size()) {
        }
        // The last block may have been written in part. The folder counts as full when not even
        // one more byte fits.
        full_ = filler.write("x", 1) != 1;
    }
    // Unmounting drops the tmpfs together with its filler file. The filler was closed at the end
    // of the constructor; an open file would keep the mount busy.
    ~FullFolder() {
        if (mounted_) umount(folder_.toLocal8Bit().constData());
    }
    bool full() const { return full_; }

  private:
    QString folder_;
    bool mounted_ = false;
    bool full_ = false;
};

TEST_F(PrintJob, AFullDiskCountsNothing) {
    const QString folder = k.path(QStringLiteral("prints"));
    // A local object, so it is unmounted before the fixture's kiosk is destroyed.
    FullFolder disk(folder);
    if (!disk.full())
        GTEST_SKIP() << "a full disk needs a tmpfs mounted by root (mount(2) was refused)";
    const QByteArray stats = readFile(k.path(QStringLiteral("out.dat")));
    // Stays empty if the print raises no error, and the check of the message then fails.
    QString text;
    try {
        printConfirmed();
    } catch (const KioskError& e) {
        text = e.detail();
    }
    EXPECT_TRUE(text.startsWith(QStringLiteral("Unable to write to ") + folder +
                                QStringLiteral("/velmora-")) &&
                text.endsWith(QStringLiteral(".pdf")))
        << text.toStdString();
    // The list holds *.pdf names, so the filler file does not count.
    EXPECT_TRUE(prints().isEmpty()) << "no empty or cut-off PDF is left behind";
    EXPECT_EQ(counted(1), 0u);
    EXPECT_EQ(readFile(k.path(QStringLiteral("out.dat"))), stats);
    EXPECT_FALSE(QFileInfo::exists(k.path(QStringLiteral("back"))));
}

TEST_F(PrintJob, FailuresCountNothing) {
    // Each row breaks one thing through arrange and names a piece of the message that the error
    // must contain.
    const struct {
        const char* what;
        std::function<void(TestKiosk&)> arrange;
        const char* message;
    } failures[] = {
        {"an unknown queue",
         [](TestKiosk& t) {
             writeFile(t.path(QStringLiteral("config.dat")),
                       "[Printer]\r\nName=VelmoraNoSuchQueue\r\n");
         },
         "VelmoraNoSuchQueue"},
        {"the prints folder cannot be made",
         [](TestKiosk& t) { writeFile(t.path(QStringLiteral("prints")), "a file in the way"); },
         "Unable to create folder"},
        {"margins that leave no room",
         [](TestKiosk& t) {
             t.form->PrintLeftMargin = 80;
             t.form->PrintRightMargin = 80;
         },
         "no room for the picture"},
        {"no result picture", [](TestKiosk& t) { t.form->ResultBitmap = QImage(); },
         "no result picture"},
    };
    for (const auto& f : failures) {
        TestKiosk& kiosk = k;
        // Undoes what the previous row arranged, here the margins of 80 and then the picture, the
        // prints folder and the settings, so that the rows do not depend on one another.
        kiosk.form->PrintLeftMargin = kiosk.form->PrintRightMargin = 10;
        setPicture(QSize(600, 400));
        QDir(kiosk.path(QStringLiteral("prints"))).removeRecursively();
        // One row leaves a plain file named prints, which removing a directory does not delete, so
        // both removals are needed.
        QFile::remove(kiosk.path(QStringLiteral("prints")));
        writeFile(kiosk.path(QStringLiteral("config.dat")), "[Printer]\r\nName=PDF\r\n");
        f.arrange(kiosk);
        // Taken after arrange, since a row may rewrite config.dat itself. What counts is that the
        // failed print adds no change of its own.
        const QByteArray config = readFile(kiosk.path(QStringLiteral("config.dat")));
        const QByteArray stats = readFile(kiosk.path(QStringLiteral("out.dat")));
        try {
            printConfirmed();
            // Not fatal, so a row that prints without an error is reported and the following rows
            // still run.
            ADD_FAILURE() << f.what << ": no error";
        } catch (const KioskError& e) {
            EXPECT_TRUE(e.text().contains(QLatin1String(f.message))) << f.what << ": " << e.what();
        }
        EXPECT_TRUE(prints().isEmpty()) << f.what;
        EXPECT_EQ(counted(1), 0u) << f.what;
        EXPECT_EQ(readFile(kiosk.path(QStringLiteral("config.dat"))), config) << f.what;
        EXPECT_EQ(readFile(kiosk.path(QStringLiteral("out.dat"))), stats) << f.what;
        EXPECT_FALSE(QFileInfo::exists(kiosk.path(QStringLiteral("back")))) << f.what;
    }
}

TEST_F(PrintJob, F2PrintsAndTheErrorGoesToTheErrorBox) {
    // A reference to the kiosk's own list, so entries added by the later key presses are seen
    // through it.
    const QStringList& errors = k.errorBoxes;
    k.errorBoxes.clear();
    whenModalOpens([](QWidget* d) { pressIn(d, Qt::Key_Return); });
    QTest::keyClick(k.form.get(), Qt::Key_F2);
    EXPECT_EQ(prints().size(), 1);
    EXPECT_TRUE(errors.isEmpty());

    // The kiosk is not restarted, and the next F2 must still follow the new queue name.
    writeFile(k.path(QStringLiteral("config.dat")), "[Printer]\r\nName=VelmoraNoSuchQueue\r\n");
    whenModalOpens([](QWidget* d) { pressIn(d, Qt::Key_Return); });
    QTest::keyClick(k.form.get(), Qt::Key_F2);
    // By way of the key the error does not reach the test as an exception, as it does when print
    // calls PrintResult, but is collected as one error box.
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(QLatin1String("VelmoraNoSuchQueue")));
    // The first print alone is counted; the refused one adds nothing.
    EXPECT_EQ(counted(1), 1u);
}

// --- [Print] FullResolution ---------------------------------------------------------------

const QColor kBoardColour(230, 200, 40), kFaceColour(255, 0, 0), kBabyColour(0, 0, 250);
const QByteArray kFullResolution =
    "[Printer]\r\nName=PDF\r\nResolution=300\r\n[Print]\r\nFullResolution=1\r\n";

QImage solid(int width, int height, const QColor& colour) {
    QImage image(width, height, QImage::Format_BGR888);
    image.fill(colour);
    return image;
}

// A tolerance of 40 per channel absorbs JPEG loss and scaling. The three test colours differ by
// more than 80 in some channel, such as green 200 against 0 for board and face, so a pixel cannot
// pass for two of them.
bool near(QRgb p, const QColor& c) {
    return std::abs(qRed(p) - c.red()) <= 40 && std::abs(qGreen(p) - c.green()) <= 40 &&
           std::abs(qBlue(p) - c.blue()) <= 40;
}

// A composed result from real templates: a solid board whose places take solid pictures
// through a white mask, so every place shows as a rectangle of its picture's colour.
class FullResolutionPrint : public PrintJob {
  protected:
    // Set by compose and read by expectPlacesOnThePage, so compose has to run first.
    QSize boardSize;
    BoardLayout layout;

    void compose(QSize board) {
        boardSize = board;
        // A whole-number divisor: 1 for a 1600-wide board and 4 for a 400-wide one, where the
        // first face lands at 51, 50 with a size of 112 x 150. The board must not be wider than
        // 1600, as d would become 0.
        const int d = 1600 / board.width();  // the places are given for a 1600-wide board
        layout.Face1Place = {uint16_t(204 / d), uint16_t(200 / d), uint16_t(448 / d),
                             uint16_t(600 / d)};
        layout.BabyPlace = {uint16_t(860 / d), uint16_t(248 / d), uint16_t(576 / d),
                            uint16_t(580 / d)};
        ASSERT_TRUE(writeFile(
            kioskPath("board1/b.dat"),
            packBoardContainer(layout,
                               encodeJpeg(solid(board.width(), board.height(), kBoardColour), 95),
                               encodeJpeg(solid(board.width(), board.height(), Qt::white), 95))));
        ASSERT_TRUE(writeFile(kioskPath("data1/a.dat"),
                              packBabyContainer(encodeJpeg(solid(60, 60, kBabyColour), 95))));
        TFrmMain& form = *k.form;
        // One entry in each list, so the result is built from these two files whatever way the
        // form picks.
        form.Board1List = {kioskPath("board1/b.dat")};
        form.Data1List = {kioskPath("data1/a.dat")};
        form.TestTwoed = form.SelInamoratoed = form.Testtwins = false;
        form.TestSex = form.Babyed = true;
        form.Face1Bitmap = solid(90, 120, kFaceColour);
        form.ComposeResult();
        ASSERT_EQ(form.ScreenState, ScreenResult);
    }
    QString kioskPath(const char* name) const { return k.path(QLatin1String(name)); }

    // The one PDF printed last, checked to hold one image of `size`.
    QString printedWithImage(QSize size) const {
        // With no print the result is an empty string, which callers check. Where pdfimages is not
        // installed the image comparison is left out and the path is still returned.
        const QStringList files = prints();
        if (files.isEmpty()) return {};
        const QString file = printPath(files.last());
        if (programAvailable(QStringLiteral("pdfimages"))) {
            // Comparing the whole list also proves that the page holds a single image.
            EXPECT_EQ(pdfImageSizes(file), QList<QSize>{size});
        }
        return file;
    }

    // Where the scaled layout puts the places on the page, at 300 dpi: the board fitted into
    // the print rectangle, each placement scaled by that fit's factor and cut toward zero.
    void expectPlacesOnThePage(const QString& file, const PrintLayout& page) {
        if (!programAvailable(QStringLiteral("pdftoppm"))) return;
        const QImage rendered = renderPdfPage(file, 300);
        ASSERT_FALSE(rendered.isNull());
        const QRect rect = page.picture.toQRect();
        int w = boardSize.width(), h = boardSize.height();
        // Changes w and h to the size of the board once fitted into the rectangle. This can be a
        // row or column short of it.
        FitSize(w, h, rect.width(), rect.height());
        const double s = scaleFactor(w, boardSize.width());
        const struct {
            Placement place;
            QColor colour;
        } items[] = {{layout.Face1Place, kFaceColour}, {layout.BabyPlace, kBabyColour}};
        for (const auto& item : items) {
            // Relative to the fitted board. The next step adds the corner of the print rectangle
            // and stretches the position by rectangle size over fitted size, multiplying before
            // the integer division to keep the precision.
            const QRect r = scalePlacement(item.place, s).toQRect();
            // Rows or columns repeated to fill the rectangle move an edge by at most one.
            const QRect on(rect.left() + r.left() * rect.width() / w,
                           rect.top() + r.top() * rect.height() / h, r.width(), r.height());
            // Points a few pixels clear of each place's edges, inside and outside.
            for (const QPoint inside :
                 {on.topLeft() + QPoint(8, 8), on.topRight() + QPoint(-8, 8),
                  on.bottomLeft() + QPoint(8, -8), on.bottomRight() + QPoint(-8, -8), on.center()})
                EXPECT_TRUE(near(rendered.pixel(inside), item.colour))
                    << inside.x() << "," << inside.y() << " in a place of " << w;
            // These points must still show the board, so a place that is too large or shifted
            // fails here even if its inside looks right. They lie 8 pixels off an edge and 20
            // along it, away from the corners.
            for (const QPoint outside :
                 {on.topLeft() + QPoint(-8, 20), on.topLeft() + QPoint(20, -8),
                  on.bottomRight() + QPoint(8, -20), on.bottomRight() + QPoint(-20, 8)})
                EXPECT_TRUE(near(rendered.pixel(outside), kBoardColour))
                    << outside.x() << "," << outside.y() << " beside a place of " << w;
        }
    }
};

// The page holds a picture composed at the rectangle's own size in device pixels, placed
// by the layout of the screen picture, with the places where the scaled layout says. A
// 1600 x 1200 board fits the rectangle exactly; a 400 x 300 one fits it a row short (531 x
// 399 on the screen), and the row is repeated.
TEST_F(FullResolutionPrint, ComposesAtTheRectanglesSize) {
    for (const QSize board : {QSize(1600, 1200), QSize(400, 300)}) {
        ASSERT_TRUE(writeFile(k.path(QStringLiteral("config.dat")), kFullResolution));
        compose(board);
        TFrmMain& form = *k.form;
        // The layout comes from the size of the screen picture, also for a full-resolution print;
        // the composed picture merely fills the rectangle that this gives.
        const PrintLayout page =
            computePrintLayout(paperFor(1), {10, 10, 10, 10}, 300, form.ResultBitmap.size());
        // One builder with a box: at the screen's box it gives the screen picture, byte for
        // byte; the print asks it for the rectangle's box.
        QImage again;
        form.BuildResultPicture(again, form.ResultRect.width(), form.ResultRect.height());
        ASSERT_EQ(again.size(), form.ResultBitmap.size());
        ASSERT_EQ(again.format(), form.ResultBitmap.format());
        // Rows are compared by width times 3 bytes. QImage pads scan lines to four bytes, and the
        // padding has no defined content to compare.
        for (int y = 0; y < again.height(); ++y)
            ASSERT_EQ(std::memcmp(again.constScanLine(y), form.ResultBitmap.constScanLine(y),
                                  size_t(again.width()) * 3),
                      0)
                << "row " << y;

        PaperType = 1;
        printConfirmed();
        const QString file = printedWithImage(page.picture.toQRect().size());
        ASSERT_FALSE(file.isEmpty());
        expectPlacesOnThePage(file, page);
        // The statistics carry on over the loop: 1 after the first board, 2 after the second.
        EXPECT_EQ(counted(1), board.width() == 1600 ? 1u : 2u);
    }
}

// The Part's print stays the default, and the screen picture is what a full-resolution print
// falls back to when the form's inputs no longer make it.
TEST_F(FullResolutionPrint, ScreenPictureByDefaultAndWhenTheInputsChanged) {
    const struct {
        const char* what;
        QByteArray config;
        bool changeInputs;
    } rows[] = {
        {"no key", "[Printer]\r\nName=PDF\r\nResolution=300\r\n", false},
        {"FullResolution=0", "[Printer]\r\nName=PDF\r\n[Print]\r\nFullResolution=0\r\n", false},
        {"inputs changed after the build", kFullResolution, true},
    };
    for (const auto& r : rows) {
        ASSERT_TRUE(writeFile(k.path(QStringLiteral("config.dat")), r.config));
        compose(QSize(1600, 1200));
        // Changed after ComposeResult, so a picture rebuilt from the form would no longer be the
        // one on the screen. The print must notice this and use the screen picture although
        // FullResolution is 1.
        if (r.changeInputs) k.form->Face1Bitmap = solid(90, 120, Qt::green);
        const QSize screen = k.form->ResultBitmap.size();
        PaperType = 1;
        printConfirmed();
        EXPECT_FALSE(printedWithImage(screen).isEmpty()) << r.what;
    }
}

// A reprint recalls the inputs and prints them at full resolution again.
TEST_F(FullResolutionPrint, ReprintIsComposedAtFullResolutionAgain) {
    ASSERT_TRUE(writeFile(k.path(QStringLiteral("config.dat")), kFullResolution));
    compose(QSize(1600, 1200));
    PaperType = 1;
    printConfirmed();
    ASSERT_EQ(prints().size(), 1);
    TFrmMain& form = *k.form;
    // The face and the result are overwritten so that the recall has to bring both back; a reprint
    // of leftovers would show green or have the wrong size.
    form.Face1Bitmap = solid(90, 120, Qt::green);
    form.ResultBitmap = solid(20, 20, Qt::green);
    form.RecallArchive(1);
    // Computed after the recall, because it depends on the size of the recalled result.
    const PrintLayout page =
        computePrintLayout(paperFor(1), {10, 10, 10, 10}, 300, form.ResultBitmap.size());
    printConfirmed();
    ASSERT_EQ(prints().size(), 2);
    const QString file = printedWithImage(page.picture.toQRect().size());
    expectPlacesOnThePage(file, page);
    EXPECT_TRUE(readFile(k.path(QStringLiteral("config.dat"))).contains("FullResolution=1"))
        << "the setting survives the settings save";
}

// A run whose snapshot failed (no camera here: the framing shows the empty picture and the cut
// gives an empty face) prints like any other: the archive slot is written, the settings are
// saved with the print, and the reprint is the printed result pixel for pixel.
TEST_F(FullResolutionPrint, PrintAfterAFailedSnapshotKeepsItsRecords) {
    const QByteArray screenPicture = "[Printer]\r\nName=PDF\r\nResolution=300\r\n";
    int printed = 0;
    // The same run goes once through the screen picture and once through full resolution, since a
    // missing face has to work on both paths.
    for (const QByteArray& config : {screenPicture, kFullResolution}) {
        SCOPED_TRACE(config.toStdString());
        ASSERT_TRUE(writeFile(k.path(QStringLiteral("config.dat")), config));
        compose(QSize(400, 300));
        TFrmMain& f = *k.form;
        // Back to 0 in each round; the check below expects the cut face in Face1Bitmap.
        f.FaceCount = 0;
        f.TakeSnapshot();
        ASSERT_TRUE(f.CaptureBitmap.isNull()) << "a camera answered";
        f.CropFace();
        ASSERT_TRUE(f.Face1Bitmap.isNull());
        f.ComposeResult();
        ASSERT_EQ(f.ScreenState, ScreenResult);
        const QImage shown = f.ResultBitmap;
        // Both are read before the print, because the print moves PostPrintId on to the next slot.
        const int slot = f.PostPrintId;
        const int32_t babyIndex = f.BabyId1;

        PaperType = 1;
        ASSERT_NO_THROW(printConfirmed());
        ASSERT_EQ(prints().size(), ++printed);
        // The null face is archived as an empty file. QFileInfo also gives 0 for a file that does
        // not exist, so the next line asks for the slot itself.
        EXPECT_EQ(QFileInfo(k.path(QStringLiteral("back/camera1_%1.bmp").arg(slot))).size(), 0);
        EXPECT_TRUE(archive::slotExists(k.path(QStringLiteral("back/")), slot));
        const QString saved = QString::fromLatin1(readFile(k.path(QStringLiteral("config.dat"))));
        // Slots run from 0 to 9 and wrap: after slot 9 the saved number is 0.
        EXPECT_TRUE(saved.contains(QStringLiteral("PostPrintId=%1").arg((slot + 1) % 10)))
            << saved.toStdString();
        EXPECT_TRUE(saved.contains(QStringLiteral("BabyId1=%1").arg(babyIndex)))
            << saved.toStdString();

        // Another run, then Space and 1: the print comes back as it was printed.
        f.Face1Bitmap = solid(90, 120, Qt::green);
        f.ResultBitmap = solid(20, 20, Qt::green);
        // Set directly in place of the Space key; the digit that follows then selects the print to
        // recall.
        f.ReprintArmed = true;
        QTest::keyClick(&f, Qt::Key_1, Qt::KeypadModifier);
        // The missing face must come back as missing. If the recall skipped the empty file, the
        // green one set above would remain.
        EXPECT_TRUE(f.Face1Bitmap.isNull());
        ASSERT_EQ(f.ResultBitmap.size(), shown.size());
        ASSERT_EQ(f.ResultBitmap.format(), shown.format());
        for (int y = 0; y < shown.height(); ++y)
            ASSERT_EQ(std::memcmp(f.ResultBitmap.constScanLine(y), shown.constScanLine(y),
                                  size_t(shown.width()) * 3),
                      0)
                << "row " << y;
        ASSERT_NO_THROW(printConfirmed());
        ASSERT_EQ(prints().size(), ++printed);
    }
    // Two rounds with a print and a reprint each.
    EXPECT_EQ(counted(1), 4u);
    // The recall went through a key press, whose errors end in an error box and not in an
    // exception, so an empty list is the proof that it worked.
    EXPECT_EQ(k.errorBoxes, QStringList{});
}

// The photo on paper is the composed picture as it was built: the PDF holds it losslessly
// (a PSNR of at least 45 dB, where no eye tells them apart, would also pass), at full
// resolution as for the screen picture. The board is fine coloured detail, what a lossy
// encoding with halved colour resolution spoils most.
TEST_F(FullResolutionPrint, PrintedPictureIsTheComposedPicture) {
    REQUIRE_SERVICE(programAvailable(QStringLiteral("pdfimages")),
                    "poppler-utils (pdfimages) is not installed");
    const struct {
        const char* what;
        QByteArray config;
        bool fullResolution;
    } rows[] = {{"screen picture", "[Printer]\r\nName=PDF\r\nResolution=300\r\n", false},
                {"full resolution", kFullResolution, true}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_TRUE(writeFile(k.path(QStringLiteral("config.dat")), r.config));
        QImage board(800, 600, QImage::Format_BGR888);
        // Neighbouring pixels differ strongly in each channel: 0, 0, 0 is followed by 37, 5, 29
        // and 74, 10, 58. Averaging colour over two pixels would lower the ratio clearly.
        for (int y = 0; y < board.height(); ++y)
            for (int x = 0; x < board.width(); ++x)
                board.setPixel(
                    x, y,
                    qRgb((x * 37 + y * 11) & 0xFF, (x * 5 + y * 53) & 0xFF, ((x ^ y) * 29) & 0xFF));
        layout = BoardLayout{};
        ASSERT_TRUE(writeFile(kioskPath("board1/b.dat"),
                              packBoardContainer(layout, encodeJpeg(board, 95),
                                                 encodeJpeg(solid(800, 600, Qt::black), 95))));
        ASSERT_TRUE(writeFile(kioskPath("data1/a.dat"),
                              packBabyContainer(encodeJpeg(solid(60, 60, kBabyColour), 95))));
        TFrmMain& form = *k.form;
        form.Board1List = {kioskPath("board1/b.dat")};
        form.Data1List = {kioskPath("data1/a.dat")};
        form.TestTwoed = form.SelInamoratoed = form.Testtwins = false;
        form.TestSex = form.Babyed = true;
        // Cleared so that the size check below proves a new picture, not the one from the previous
        // round.
        form.ResultBitmap = QImage();
        form.ComposeResult();
        ASSERT_EQ(form.ResultBitmap.size(), QSize(531, 399)) << "composed on the 4:3 board";
        const PrintLayout page =
            computePrintLayout(paperFor(1), {10, 10, 10, 10}, 300, form.ResultBitmap.size());
        // The reference: for full resolution the picture is built here at the size of the print
        // rectangle, otherwise it is the screen picture itself.
        const QImage composed =
            r.fullResolution ? form.BuildPrintPicture(page.picture.toQRect()) : form.ResultBitmap;
        PaperType = 1;
        printConfirmed();
        const QImage stored = pdfFirstImage(printPath(prints().last()));
        ASSERT_EQ(stored.size(), composed.size());
        // The loss from storing the board as JPEG is already in the composed picture, so the ratio
        // measures just what the way into the PDF changes.
        EXPECT_GE(psnr(composed, stored), 45.0);
    }
}

TEST_F(PrintJob, ChoosePaperFromTheKeyboard) {
    // The rows build on each other, because PaperType carries over: 2 after the first, 3 after the
    // second, and the Esc row expects that 3 to survive a typed 1. Their order must be kept.
    const struct {
        const char* what;
        uint8_t screen;
        std::function<void(QWidget*)> answer;
        uint8_t paper;
    } rows[] = {
        {"F6 on the start screen, 2 Enter", ScreenStart,
         [](QWidget* d) {
             typeIn(d, '2');
             pressIn(d, Qt::Key_Return);
         },
         2},
        {"F6 on the result screen, 3 Enter", ScreenResult,
         [](QWidget* d) {
             typeIn(d, '3');
             pressIn(d, Qt::Key_Return);
         },
         3},
        {"Esc keeps the paper", ScreenResult,
         [](QWidget* d) {
             typeIn(d, '1');
             pressIn(d, Qt::Key_Escape);
         },
         3},
    };
    for (const auto& r : rows) {
        k.form->ScreenState = r.screen;
        QString shownText;
        whenModalOpens([&](QWidget* d) {
            auto* dialog = qobject_cast<TFrmSelectPaper*>(d);
            ASSERT_NE(dialog, nullptr);
            // Checks that the digit box has the focus as soon as the dialog opens; otherwise the
            // typed digit would go elsewhere.
            EXPECT_EQ(keyTarget(dialog), dialog->Edit1) << r.what;
            shownText = dialog->Edit1->text();
            r.answer(d);
        });
        // Read before F6, since the dialog may change it. The box must have opened with this
        // number.
        const uint8_t before = PaperType;
        QTest::keyClick(k.form.get(), Qt::Key_F6);
        EXPECT_EQ(shownText, QString::number(before)) << r.what;
        EXPECT_EQ(PaperType, r.paper) << r.what;
    }
}

}  // namespace
