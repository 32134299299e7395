// Whole-program tests: the real kiosk in a demo folder on a private X server, worked from the
// keyboard as an attendant works it; the checks read the screen and the files afterwards.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <ostream>
#include <utility>

#include <csignal>

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFontMetrics>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include "desktop.h"
#include "platform/captionbar.h"
#include "platform/littleendian.h"
#include "printing/stats.h"
#include "support/services.h"
#include "support/testutil.h"

#include <unistd.h>

namespace {

// Screen places of the kiosk (left, top, width, height).
const QRect kFace1Rect(185, 120, 90, 120);
const QRect kFace2Rect(185, 250, 90, 120);
const QRect kResultRect(193, 107, 568, 399);
// The left edge of the work area: the live video covers it, the enlarged face does not.
const QRect kWorkLeftEdge(282, 125, 40, 350);
// Below the thumbnails, inside the result area: only a result covers it.
const QRect kResultLowerLeft(215, 380, 50, 120);

// X keycodes of the numeric keypad (NumLock state independent).
constexpr int kKeypad[10] = {90, 87, 88, 89, 83, 84, 85, 79, 80, 81};
constexpr int kKeypadDecimal = 91, kNumLock = 77;

// Places in the input dialog's client area.
const QPoint kCoupleBox(25, 21);   // "预测两个人"
const QPoint kTwinsBox(138, 222);  // "双胞胎"

const QString kInputCaption = QStringLiteral("输入信息");
const QString kMarginCaption = QStringLiteral("打印边距设置");
const QString kPaperCaption = QStringLiteral("请选择打印纸张");
const QString kReportCaption = QStringLiteral("打印数量明细表");
const QString kExitCaption = QStringLiteral("Sorvani");
const QString kPartnerCaption = QStringLiteral("打开");  // Qt's Chinese title

// Share of the pixels of rect that differ between a and b (exactly).
double differing(const QImage& a, const QImage& b, const QRect& rect) {
    int n = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if ((a.pixel(x, y) & 0xffffff) != (b.pixel(x, y) & 0xffffff)) ++n;
    return double(n) / (rect.width() * rect.height());
}

int count(const QImage& image, const QRect& rect, const std::function<bool(QRgb)>& test) {
    int n = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (test(image.pixel(x, y))) ++n;
    return n;
}

// The head outline and crop frame are drawn in pure red; the camera picture has none.
int redPixels(const QImage& screen, const QRect& workArea = kWorkRect) {
    return count(screen, workArea,
                 [](QRgb p) { return qRed(p) >= 240 && qGreen(p) <= 20 && qBlue(p) <= 20; });
}

double bluePlaceholderShare(const QImage& screen, const QRect& thumbnail) {
    return double(count(screen, thumbnail, [](QRgb p) { return (p & 0xffffff) == 0x0000ff; })) /
           (thumbnail.width() * thumbnail.height());
}

// The day count of paper p on date in an out.dat image, found by reading the bytes.
uint32_t dayCount(const QByteArray& image, int p, const QDate& date) {
    for (int r = 0; r < stats::RecordCount; ++r)
        if (readLittleEndian(image, stats::yearOffset(r), 2) == uint32_t(date.year()))
            return readLittleEndian(image, stats::dayCountOffset(r, p, date.month(), date.day()),
                                    2);
    return 0;
}

// How the kiosk's 1024 x 768 scene stands on a screen of another size: its scale, and its
// top-left corner in the screen's pixels (worked out by hand for each screen of the tests).
struct SceneOnScreen {
    QSize screen{1024, 768};
    double scale = 1.0;
    QPointF origin;
};

class Kiosk : public DesktopTest {
  protected:
    Kiosk() = default;
    explicit Kiosk(Desktop::Server server) : DesktopTest(server) {}
    explicit Kiosk(const SceneOnScreen& scene)
        : DesktopTest(Desktop::Server::Xvfb, scene.screen), scene_(scene) {}

    bool scaled() const { return scene_.screen != QSize(1024, 768); }
    void useScene(const SceneOnScreen& scene) { scene_ = scene; }
    // The screen pixels that show only the inside of a scene rectangle (its edge pixels,
    // blended with their neighbours by the scaling, are left out).
    QRect at(const QRect& scene) const {
        if (!scaled()) return scene;
        const double s = scene_.scale;
        const QPointF o = scene_.origin;
        return QRect(QPoint(int(std::ceil(o.x() + scene.left() * s)) + 1,
                            int(std::ceil(o.y() + scene.top() * s)) + 1),
                     QPoint(int(std::floor(o.x() + (scene.right() + 1) * s)) - 2,
                            int(std::floor(o.y() + (scene.bottom() + 1) * s)) - 2));
    }
    // Where a point of a dialog's client area (as laid out on the kiosk's own screen) shows
    // in the dialog's window: under the caption bar the kiosk draws, scaled.
    QPoint inDialog(const QPoint& client) const {
        return (QPointF(client + QPoint(0, d.captionBar())) * scene_.scale).toPoint();
    }
    // Where a scene point shows on the screen.
    QPoint at(const QPoint& scene) const {
        return (scene_.origin + QPointF(scene) * scene_.scale).toPoint();
    }

    void SetUp() override {
        REQUIRE_SERVICE(d.started(), d.error().toStdString());
        ASSERT_TRUE(d.prepareDemoFolder()) << d.error().toStdString();
        background =
            QImage(d.file(QStringLiteral("main.bmp"))).convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(background.size(), QSize(1024, 768));
    }

    void start() {
        ASSERT_TRUE(d.startKiosk()) << d.kioskOutput().toStdString();
        if (!scaled()) return;
        // Scaled, the start screen as the kiosk drew it is what the checks compare with.
        const QRect all(QPoint(0, 0), scene_.screen);
        // Drawn: button 1 shows where the screen's side (every screen here has one at its
        // corner) does not.
        background = waitForSettled(QStringLiteral("start"), all, [this](const QImage& s) {
            return s.pixel(at(QPoint(77, 88))) != s.pixel(0, 0);
        });
        ASSERT_FALSE(background.isNull());
    }

    // As waitFor, and the same in region on two screenshots in a row: a picture the form has
    // finished drawing, not one caught between two parts of its flush.
    QImage waitForSettled(const QString& what, const QRect& region,
                          const std::function<bool(const QImage&)>& done) {
        QImage previous;
        return waitFor(what, [&](const QImage& s) {
            const bool settled =
                done(s) && !previous.isNull() && differing(previous, s, region) == 0;
            previous = s;
            return settled;
        });
    }

    bool liveVideo(const QImage& s) const {
        return redPixels(s, at(kWorkRect)) == 0 &&
               differing(s, background, at(kWorkLeftEdge)) > 0.9;
    }
    bool showsResult(const QImage& s) const {
        return differing(s, background, at(kResultLowerLeft)) > 0.9 &&
               differing(s, background, at(kResultRect)) > 0.5;
    }

    // Keypad + and the input dialog, which shows what the last confirmed run had.
    void startRun(bool couple, bool twins = false) {
        ASSERT_NO_FATAL_FAILURE(pressKeycode(kKeypadAdd));
        const QString dialog = d.waitForDialog(kInputCaption);
        ASSERT_FALSE(dialog.isEmpty()) << "no input dialog";
        if (couple != coupleShown_) {
            ASSERT_TRUE(d.clickInWindow(dialog, inDialog(kCoupleBox)));
        }
        if (couple && twins != twinsShown_) {
            ASSERT_TRUE(d.clickInWindow(dialog, inDialog(kTwinsBox)));
        }
        ASSERT_TRUE(d.key(QStringLiteral("Return")));
        ASSERT_TRUE(d.waitForWindowGone(dialog));
        coupleShown_ = couple;
        if (couple) twinsShown_ = twins;
        ASSERT_FALSE(waitFor(QStringLiteral("live-video"), [this](const QImage& s) {
                         return liveVideo(s);
                     }).isNull());
    }

    // Enter on the live video, then Enter on the framing screen: face n cut.
    void cutFace(int n) {
        ASSERT_NO_FATAL_FAILURE(press(QStringLiteral("Return")));
        ASSERT_FALSE(waitFor(QStringLiteral("framing"), [this](const QImage& s) {
                         return redPixels(s, at(kWorkRect)) > 500;
                     }).isNull());
        if (beforeCut) {
            ASSERT_NO_FATAL_FAILURE(beforeCut());
        }
        ASSERT_NO_FATAL_FAILURE(press(QStringLiteral("Return")));
        const QRect thumbnail = at(n == 1 ? kFace1Rect : kFace2Rect);
        ASSERT_FALSE(waitFor(QStringLiteral("face-screen"), [&](const QImage& s) {
                         return redPixels(s, at(kWorkRect)) == 0 &&
                                bluePlaceholderShare(s, thumbnail) < 0.05;
                     }).isNull());
    }

    // Enter on the face screen: the result area. Returns the screen showing it.
    QImage compose() {
        [&] { ASSERT_NO_FATAL_FAILURE(press(QStringLiteral("Return"))); }();
        return waitForSettled(QStringLiteral("result"), at(kResultRect),
                              [this](const QImage& s) { return showsResult(s); });
    }

    // A whole run from keypad + to the result on the screen.
    QImage run(bool couple, bool twins = false) {
        [&] {
            ASSERT_NO_FATAL_FAILURE(startRun(couple, twins));
            ASSERT_NO_FATAL_FAILURE(cutFace(1));
            if (couple) {
                ASSERT_NO_FATAL_FAILURE(press(QStringLiteral("Return")));  // the second face is due
                ASSERT_FALSE(waitFor(QStringLiteral("live-video-2"), [this](const QImage& s) {
                                 return liveVideo(s);
                             }).isNull());
                ASSERT_NO_FATAL_FAILURE(cutFace(2));
            }
        }();
        if (::testing::Test::HasFatalFailure()) return QImage();
        return compose();
    }

    // F2 and Enter in the margin dialog; waits until the print is recorded and returns the
    // new PDF. The result screen after the dialog has closed is kept in *after.
    QString print(int printsBefore, const QImage& shown, QImage* after) {
        QString pdf;
        [&] {
            ASSERT_NO_FATAL_FAILURE(press(QStringLiteral("F2")));
            const QString dialog = d.waitForDialog(kMarginCaption);
            ASSERT_FALSE(dialog.isEmpty()) << "no margin dialog";
            ASSERT_TRUE(d.key(QStringLiteral("Return")));
            ASSERT_TRUE(d.waitForWindowGone(dialog));
            // The settings are the last thing a print writes.
            const QString expectedId = QString::number((printsBefore + 1) % 10);
            const QString config = d.file(QStringLiteral("config.dat"));
            ASSERT_FALSE(waitFor(QStringLiteral("printed"),
                                 [&](const QImage&) {
                                     return settingsValue(config, QStringLiteral("PostPrintId")) ==
                                            expectedId;
                                 })
                             .isNull())
                << "PostPrintId is "
                << settingsValue(config, QStringLiteral("PostPrintId")).toStdString();
            const QStringList pdfs =
                QDir(d.file(QStringLiteral("prints")))
                    .entryList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Time);
            ASSERT_EQ(pdfs.size(), printsBefore + 1);
            pdf = d.file(QStringLiteral("prints/") + pdfs.constFirst());
            // The dialog is gone and the form has painted the same result again.
            *after = waitFor(QStringLiteral("after-print"), [&](const QImage& s) {
                return differing(s, shown, at(kResultRect)) == 0;
            });
        }();
        return pdf;
    }

    // Pages and page size (points, short side first) of a PDF, from pdfinfo.
    std::pair<int, QSizeF> pdfPages(const QString& pdf) {
        bool ok = false;
        const QString info = d.run(QStringLiteral("pdfinfo"), {pdf}, 10000, &ok);
        EXPECT_TRUE(ok) << "pdfinfo (poppler-utils) failed on " << pdf.toStdString();
        const QRegularExpressionMatch pages =
            QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
        const QRegularExpressionMatch size =
            QRegularExpression(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+) pts"))
                .match(info);
        if (!pages.hasMatch() || !size.hasMatch()) return {0, QSizeF()};
        const double w = size.captured(1).toDouble(), h = size.captured(2).toDouble();
        return {pages.captured(1).toInt(), QSizeF(std::min(w, h), std::max(w, h))};
    }

    void expectPaper(const QString& pdf, QSizeF shortLongPoints) {
        const auto [pages, size] = pdfPages(pdf);
        EXPECT_EQ(pages, 1);
        EXPECT_NEAR(size.width(), shortLongPoints.width(), 1.0);
        EXPECT_NEAR(size.height(), shortLongPoints.height(), 1.0);
    }

    // Asks the kiosk to end: keypad * and Enter in the exit question.
    void exitKiosk() {
        ASSERT_NO_FATAL_FAILURE(pressKeycode(kKeypadMultiply));
        const QString question = d.waitForDialog(kExitCaption);
        ASSERT_FALSE(question.isEmpty()) << "no exit question";
        ASSERT_TRUE(d.key(QStringLiteral("Return")));
        EXPECT_EQ(d.waitForExit(), 0) << d.kioskOutput().toStdString();
    }

    QImage background;
    // Done on the framing screen before the cut (a drag of the crop frame, say).
    std::function<void()> beforeCut;

  private:
    SceneOnScreen scene_;
    bool coupleShown_ = true;  // the input dialog's start values
    bool twinsShown_ = false;
};

// The sheet asked of the printer: the paper's short side by its long side plus 10 mm.
QSizeF sheetPoints(double shortMm, double longMm) {
    return QSizeF(shortMm * 72 / 25.4, (longMm + 10) * 72 / 25.4);
}

TEST_F(Kiosk, StartsShowsItsScreenAndEndsThroughTheExitQuestion) {
    ASSERT_NO_FATAL_FAILURE(start());
    const QImage screen = waitFor(QStringLiteral("start-screen"), [this](const QImage& s) {
        return s.pixel(600, 700) == background.pixel(600, 700);
    });
    ASSERT_FALSE(screen.isNull());
    const QImage button(d.file(QStringLiteral("button/a-1.bmp")));
    // The background where nothing covers it, and button 1 in its normal look.
    for (QPoint p : {QPoint(600, 700), QPoint(900, 100), QPoint(500, 600)})
        EXPECT_EQ(screen.pixel(p), background.pixel(p)) << p.x() << "," << p.y();
    EXPECT_EQ(screen.pixel(10 + 60, 65 + 20), button.pixel(60, 20));

    // Keypad * asks; Esc keeps the kiosk running; keypad * and Enter end it with status 0.
    ASSERT_NO_FATAL_FAILURE(pressKeycode(kKeypadMultiply));
    const QString question = d.waitForDialog(kExitCaption);
    ASSERT_FALSE(question.isEmpty());
    ASSERT_TRUE(d.key(QStringLiteral("Escape")));
    ASSERT_TRUE(d.waitForWindowGone(question));
    EXPECT_TRUE(d.kioskRunning());
    ASSERT_NO_FATAL_FAILURE(exitKiosk());
    EXPECT_TRUE(QFile::exists(d.file(QStringLiteral("config.dat"))));
}

// One person, then a couple, each printed; the prints recalled with Space and a keypad digit
// in both NumLock states, the paper chosen in both; the report from F8 and keypad "."; then
// the exit.
TEST_F(Kiosk, PrintsRecordsRecallsAndReports) {
    ASSERT_NO_FATAL_FAILURE(start());
    const QString config = d.file(QStringLiteral("config.dat"));
    const QString outDat = d.file(QStringLiteral("out.dat"));
    const QDate before = QDate::currentDate();

    const QImage single = run(/*couple=*/false);
    ASSERT_FALSE(single.isNull());
    QImage printedSingle;
    const QString firstPdf = print(0, single, &printedSingle);
    ASSERT_FALSE(printedSingle.isNull());
    expectPaper(firstPdf, sheetPoints(105, 148));  // A6, the demo folder's paper
    QByteArray counts = readFile(outDat);
    ASSERT_EQ(counts.size(), stats::FileSize);
    const QDate today = QDate::currentDate();
    EXPECT_EQ(readLittleEndian(counts, stats::totalOffset(1), 4), 1u);
    EXPECT_EQ(dayCount(counts, 1, today) + (today != before ? dayCount(counts, 1, before) : 0), 1u);
    for (const char* name : {"camera1_0.bmp", "camera2_0.bmp", "BmpBaby_0.bmp", "lis.dat"})
        EXPECT_TRUE(QFile::exists(d.file(QStringLiteral("back/") + QLatin1String(name)))) << name;
    EXPECT_EQ(settingsValue(config, QStringLiteral("PostPrintId")), QStringLiteral("1"));

    const QImage couple = run(/*couple=*/true);
    ASSERT_FALSE(couple.isNull());
    EXPECT_GT(differing(couple, printedSingle, kResultRect), 0.05) << "a couple gets another board";
    QImage printedCouple;
    print(1, couple, &printedCouple);
    ASSERT_FALSE(printedCouple.isNull());
    EXPECT_TRUE(QFile::exists(d.file(QStringLiteral("back/camera1_1.bmp"))));

    // Space, keypad 2 (NumLock off, as a fresh X server has it): the print before the latest.
    ASSERT_NO_FATAL_FAILURE(press(QStringLiteral("space")));
    ASSERT_NO_FATAL_FAILURE(pressKeycode(kKeypad[2]));
    ASSERT_FALSE(waitFor(QStringLiteral("recalled-2"), [&](const QImage& s) {
                     return differing(s, printedSingle, kResultRect) == 0;
                 }).isNull());

    // NumLock on (the key itself disarms), Space, keypad 1: the latest print.
    ASSERT_NO_FATAL_FAILURE(pressKeycode(kNumLock));
    ASSERT_NO_FATAL_FAILURE(press(QStringLiteral("space")));
    ASSERT_NO_FATAL_FAILURE(pressKeycode(kKeypad[1]));
    ASSERT_FALSE(waitFor(QStringLiteral("recalled-1"), [&](const QImage& s) {
                     return differing(s, printedCouple, kResultRect) == 0;
                 }).isNull());

    // With NumLock on keypad 3 types a 3 in the paper dialog: the recalled result is printed
    // again on A4, which also shows that NumLock really was on.
    ASSERT_NO_FATAL_FAILURE(press(QStringLiteral("F6")));
    const QString paper = d.waitForDialog(kPaperCaption);
    ASSERT_FALSE(paper.isEmpty()) << "no paper dialog";
    ASSERT_TRUE(d.keycode(kKeypad[3]));
    ASSERT_TRUE(d.key(QStringLiteral("Return")));
    ASSERT_TRUE(d.waitForWindowGone(paper));
    QImage reprinted;
    expectPaper(print(2, printedCouple, &reprinted), sheetPoints(210, 297));
    ASSERT_NO_FATAL_FAILURE(pressKeycode(kNumLock));
    counts = readFile(outDat);
    ASSERT_EQ(counts.size(), stats::FileSize);
    EXPECT_EQ(readLittleEndian(counts, stats::totalOffset(1), 4), 2u);  // A6
    EXPECT_EQ(readLittleEndian(counts, stats::totalOffset(3), 4), 1u);  // A4
    EXPECT_TRUE(QFile::exists(d.file(QStringLiteral("back/camera1_2.bmp"))));

    // NumLock off again: keypad 2 (KP_Down) still types a 2 in the paper dialog.
    ASSERT_NO_FATAL_FAILURE(press(QStringLiteral("F6")));
    const QString paperA5 = d.waitForDialog(kPaperCaption);
    ASSERT_FALSE(paperA5.isEmpty()) << "no paper dialog";
    ASSERT_TRUE(d.keycode(kKeypad[2]));
    ASSERT_TRUE(d.key(QStringLiteral("Return")));
    ASSERT_TRUE(d.waitForWindowGone(paperA5));

    // The print report opens from F8 and from keypad "."; Esc closes it.
    for (const auto& [what, open] :
         std::initializer_list<std::pair<const char*, std::function<void()>>>{
             {"F8", [this] { press(QStringLiteral("F8")); }},
             {"keypad .", [this] { pressKeycode(kKeypadDecimal); }}}) {
        SCOPED_TRACE(what);
        ASSERT_NO_FATAL_FAILURE(open());
        const QString report = d.waitForDialog(kReportCaption);
        ASSERT_FALSE(report.isEmpty()) << "no report";
        ASSERT_TRUE(d.key(QStringLiteral("Escape")));
        ASSERT_TRUE(d.waitForWindowGone(report));
    }

    ASSERT_NO_FATAL_FAILURE(exitKiosk());
    EXPECT_EQ(settingsValue(config, QStringLiteral("PostPrintId")), QStringLiteral("3"));
    EXPECT_EQ(settingsValue(config, QStringLiteral("PaperType")), QStringLiteral("2"));
}

// Twins stepped through the boards with F9; a partner photo from photo1 in a one-person
// run; A5 chosen with F6 and printed.
TEST_F(Kiosk, TwinsBoardsPartnerPhotoAndA5) {
    ASSERT_NO_FATAL_FAILURE(start());
    QImage shown = run(/*couple=*/true, /*twins=*/true);
    ASSERT_FALSE(shown.isNull());
    for (int step = 1; step <= 2; ++step) {
        SCOPED_TRACE(step);
        ASSERT_NO_FATAL_FAILURE(press(QStringLiteral("F9")));
        const QImage before = shown;
        shown = waitForSettled(QStringLiteral("next-board"), kResultRect, [&](const QImage& s) {
            return showsResult(s) && differing(s, before, kResultRect) > 0.05;
        });
        ASSERT_FALSE(shown.isNull());
    }

    ASSERT_NO_FATAL_FAILURE(startRun(/*couple=*/false));
    ASSERT_NO_FATAL_FAILURE(cutFace(1));
    // One person: nothing is drawn in the second thumbnail yet.
    const QImage faceScreen = d.screenshot(QStringLiteral("before-partner"));
    ASSERT_EQ(differing(faceScreen, background, kFace2Rect), 0.0);
    ASSERT_NO_FATAL_FAILURE(press(QStringLiteral("F3")));
    const QString files = d.waitForDialog(kPartnerCaption);
    ASSERT_FALSE(files.isEmpty()) << "no file dialog";
    ASSERT_TRUE(d.type(QStringLiteral("woman1.jpg")));  // a name in photo1, where it opens
    ASSERT_TRUE(d.key(QStringLiteral("Return")));
    ASSERT_TRUE(d.waitForWindowGone(files));
    ASSERT_FALSE(waitFor(QStringLiteral("partner"), [this](const QImage& s) {
                     return bluePlaceholderShare(s, kFace2Rect) < 0.01 &&
                            differing(s, background, kFace2Rect) > 0.9;
                 }).isNull());
    const QImage withPartner = compose();
    ASSERT_FALSE(withPartner.isNull());

    ASSERT_NO_FATAL_FAILURE(press(QStringLiteral("F6")));
    const QString paper = d.waitForDialog(kPaperCaption);
    ASSERT_FALSE(paper.isEmpty()) << "no paper dialog";
    ASSERT_TRUE(d.type(QStringLiteral("2")));
    ASSERT_TRUE(d.key(QStringLiteral("Return")));
    ASSERT_TRUE(d.waitForWindowGone(paper));
    QImage printed;
    expectPaper(print(0, withPartner, &printed), sheetPoints(148, 210));
    const QByteArray counts = readFile(d.file(QStringLiteral("out.dat")));
    ASSERT_EQ(counts.size(), stats::FileSize);
    EXPECT_EQ(readLittleEndian(counts, stats::totalOffset(2), 4), 1u);  // A5
    EXPECT_EQ(readLittleEndian(counts, stats::totalOffset(1), 4), 0u);
}

// With the idle interval shortened for the test, a result on the screen gives way to the
// start screen.
TEST_F(Kiosk, IdleTimeReturnsTheResultScreenToTheStartScreen) {
    d.setKioskEnvironment(QStringLiteral("VELMORA_TEST_IDLE_MS"), QStringLiteral("5000"));
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_FALSE(run(/*couple=*/false).isNull());
    ASSERT_FALSE(waitFor(
                     QStringLiteral("back-to-start"),
                     [this](const QImage& s) { return differing(s, background, kResultRect) == 0; },
                     30000)
                     .isNull());
}

struct Refusal {
    const char* name;
    std::function<bool(Desktop&)> damage;
    const char* message;
    bool statisticsExist;  // a missing out.dat is written anew before the buttons load
};

void PrintTo(const Refusal& refusal, std::ostream* os) {
    *os << refusal.name;
}

std::function<bool(Desktop&)> statisticsOfSize(qint64 size) {
    return [size](Desktop& d) {
        QFile f(d.file(QStringLiteral("out.dat")));
        return f.open(QIODevice::WriteOnly) && f.write(QByteArray(size, '\0')) == size;
    };
}

class KioskRefusesToStart : public Kiosk, public ::testing::WithParamInterface<Refusal> {};

// A damaged folder: the error box, Enter, the end; nothing written.
TEST_P(KioskRefusesToStart, ShowsTheErrorBoxAndEndsWithoutWriting) {
    ASSERT_TRUE(GetParam().damage(d));
    const QByteArray config = readFile(d.file(QStringLiteral("config.dat")));
    const QByteArray counts = readFile(d.file(QStringLiteral("out.dat")));
    ASSERT_FALSE(config.isEmpty());
    ASSERT_TRUE(d.launchKiosk());

    const QString box = d.waitForDialog(QStringLiteral("Velmora"), 15000);
    ASSERT_FALSE(box.isEmpty()) << d.kioskOutput().toStdString();
    const QRect place = d.windowGeometry(box);
    ASSERT_LT(place.width(), 600) << "a box, not the kiosk's screen";
    // Centred on the screen by its own size (no window manager gives it a frame).
    EXPECT_EQ(place.topLeft(), QPoint((1024 - place.width()) / 2, (768 - place.height()) / 2));
    const QImage shown = d.windowPicture(box, QStringLiteral("error-box"));
    ASSERT_TRUE(d.key(QStringLiteral("Return")));
    const int status = d.waitForExit();
    EXPECT_GT(status, 0) << "ended by itself, reporting a failure";

    const QImage expected = d.referenceErrorBox(QString::fromUtf8(GetParam().message));
    ASSERT_FALSE(expected.isNull()) << d.error().toStdString();
    EXPECT_TRUE(shown == expected) << "the box does not show \"" << GetParam().message << "\"";
    EXPECT_EQ(readFile(d.file(QStringLiteral("config.dat"))), config);
    if (GetParam().statisticsExist) {
        EXPECT_EQ(readFile(d.file(QStringLiteral("out.dat"))), counts);
    }
}

INSTANTIATE_TEST_SUITE_P(
    DamagedFolders, KioskRefusesToStart,
    ::testing::Values(Refusal{"StatisticsOneByteShort", statisticsOfSize(stats::FileSize - 1),
                              "程序已被损坏,不能启动！", true},
                      Refusal{"StatisticsOneByteLong", statisticsOfSize(stats::FileSize + 1),
                              "程序已被损坏,不能启动！", true},
                      Refusal{"ButtonPictureMissing",
                              [](Desktop& d) {
                                  return QFile::remove(d.file(QStringLiteral("button/c-2.bmp")));
                              },
                              "按钮图片出错！", false}),
    [](const ::testing::TestParamInfo<Refusal>& row) { return std::string(row.param.name); });

// ---- What the attendant sees of the dialogs ------------------------------------------------

// Each window's title is its caption alone, as the window system shows it, and without a
// window manager every dialog stands where the kiosk puts it: the input dialog at its designed
// corner, the paper and margin dialogs centred by the outer size they had on the original
// platform, every other one centred on the screen by its own size.
TEST_F(Kiosk, EveryDialogIsTitledByItsCaptionAloneAndStandsInItsPlace) {
    ASSERT_NO_FATAL_FAILURE(start());
    EXPECT_EQ(d.windowTitle(d.kioskWindow()).toStdString(), "Velmora");
    // One person on the result screen: every dialog of the kiosk can open from there.
    ASSERT_FALSE(run(/*couple=*/false).isNull());
    const QRect centred;  // centred on the 1024 x 768 screen by its size
    // The caption bar the kiosk draws adds its height to each dialog, but to the input
    // dialog, whose outer size is fixed, and which places its controls under the bar.
    const int bar = kCaptionBarHeight;
    const struct {
        QString caption;
        std::function<void()> open;
        QRect place;
    } dialogs[] = {
        {kExitCaption, [this] { pressKeycode(kKeypadMultiply); },
         QRect(405, 340 - bar / 2, 214, 88 + bar)},
        {kInputCaption, [this] { pressKeycode(kKeypadAdd); }, QRect(192, 107, 444, 307)},
        {kPaperCaption, [this] { press(QStringLiteral("F6")); }, QRect(338, 315, 341, 113 + bar)},
        {kMarginCaption, [this] { press(QStringLiteral("F2")); }, QRect(353, 304, 312, 134 + bar)},
        {kReportCaption, [this] { press(QStringLiteral("F8")); },
         QRect(114, 106 - bar / 2, 796, 556 + bar)},
        {QStringLiteral("视频源"), [this] { press(QStringLiteral("Prior")); }, centred},
        {QStringLiteral("视频格式"), [this] { press(QStringLiteral("Next")); }, centred},
        {kPartnerCaption, [this] { press(QStringLiteral("F3")); }, centred},
    };
    for (const auto& dialog : dialogs) {
        SCOPED_TRACE(dialog.caption.toStdString());
        ASSERT_NO_FATAL_FAILURE(dialog.open());
        const QString id = d.waitForDialog(dialog.caption);
        ASSERT_FALSE(id.isEmpty()) << "no dialog";
        EXPECT_EQ(d.windowTitle(id).toStdString(), dialog.caption.toStdString());
        // Owned by the main form: "window id # 0x..." naming the kiosk's window.
        const QString owner = d.windowProperty(id, QStringLiteral("WM_TRANSIENT_FOR"));
        EXPECT_EQ(owner.section(QLatin1Char('#'), 1).trimmed().toULongLong(nullptr, 16),
                  d.kioskWindow().toULongLong())
            << owner.toStdString();
        const QRect shown = d.windowGeometry(id);
        const QRect expected =
            dialog.place.isNull()
                ? QRect(QPoint((1024 - shown.width()) / 2, (768 - shown.height()) / 2),
                        shown.size())
                : dialog.place;
        EXPECT_EQ(shown, expected);
        ASSERT_TRUE(d.key(QStringLiteral("Escape")));
        ASSERT_TRUE(d.waitForWindowGone(id));
    }
}

// ---- Under a Wayland compositor -------------------------------------------------------------

// The rectangle of the pixels that differ between two screenshots of the same size; null
// when none does.
QRect changedArea(const QImage& before, const QImage& after) {
    QRect area;
    for (int y = 0; y < before.height(); ++y)
        for (int x = 0; x < before.width(); ++x)
            if (before.pixel(x, y) != after.pixel(x, y)) area |= QRect(x, y, 1, 1);
    return area;
}

// The kiosk as a native Wayland program (Qt's Wayland platform) of a compositor drawn by its
// X11 backend into the test's Xvfb, and driven with xdotool through it. No window can place
// itself there; the screenshots show what the compositor shows.
class KioskOnWayland : public DesktopTest {
  protected:
    // Makes the compositor ready for the kiosk about to start.
    virtual bool useCompositor() = 0;

    void SetUp() override {
        ASSERT_TRUE(d.started()) << d.error().toStdString();
        ASSERT_TRUE(d.prepareDemoFolder()) << d.error().toStdString();
        background =
            QImage(d.file(QStringLiteral("main.bmp"))).convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(background.size(), QSize(1024, 768));
        ASSERT_TRUE(useCompositor()) << d.error().toStdString();
        ASSERT_TRUE(d.launchKiosk()) << d.kioskOutput().toStdString();
        // The pointer stays off every button, so the form's pictures stay as drawn.
        ASSERT_TRUE(d.xdotool(
            {QStringLiteral("mousemove"), QStringLiteral("1000"), QStringLiteral("760")}));
        start = waitForStill(QStringLiteral("start"), [this](const QImage& s) {
            // Button 1 drawn, and the form's background over the whole screen, its top edge
            // included (where a desktop's panel would show).
            return s.pixel(77, 88) != s.pixel(0, 0) &&
                   s.pixel(1000, 10) == background.pixel(1000, 10) &&
                   s.pixel(600, 700) == background.pixel(600, 700);
        });
        ASSERT_FALSE(start.isNull()) << d.kioskOutput().toStdString();
    }

    // The first screenshot done accepts that the next one repeats exactly.
    QImage waitForStill(const QString& what, const std::function<bool(const QImage&)>& done) {
        QImage previous;
        return waitFor(what, [&](const QImage& s) {
            const bool still = done(s) && previous == s;
            previous = s;
            return still;
        });
    }

    // The dialog that key opens, as it stands on the screen: the area that changed in within
    // (the whole screen unless a compositor shows more than the dialog).
    QRect openDialog(const QString& key, const QString& what,
                     const QRect& within = QRect(0, 0, 1024, 768)) {
        EXPECT_TRUE(d.key(key));
        const QImage shown =
            waitForStill(what, [&](const QImage& s) { return differing(s, start, within) > 0; });
        return shown.isNull() ? QRect()
                              : changedArea(start.copy(within), shown.copy(within))
                                    .translated(within.topLeft());
    }

    void expectBackToStart(const QString& what) {
        EXPECT_FALSE(waitForStill(what, [this](const QImage& s) { return s == start; }).isNull());
    }

    static constexpr uint kNobody = 65534;
    QImage background;
    QImage start;
};

// cage runs the kiosk as its only program. It centres every dialog that has an owner (one
// without lands at the screen's corner).
class KioskUnderCage : public KioskOnWayland {
  protected:
    bool useCompositor() override { return d.runKioskUnderCage(kNobody); }
};

// Each dialog comes up in front of the form, centred by cage as an owned dialog, with the
// kiosk's caption bar and no other title bar, answers its keys, and leaves the form as it
// was when it closes.
TEST_F(KioskUnderCage, DialogsComeUpOwnedInFrontAndAnswerTheirKeys) {
    const auto centred = [](QSize size) {
        return QRect(QPoint((1024 - size.width()) / 2, (768 - size.height()) / 2), size);
    };
    // Each dialog is its own size and the kiosk's caption bar, nothing more: Qt draws no
    // title bar of its own (whose buttons would minimise a dialog out of reach).
    const int bar = kCaptionBarHeight;
    // The exit question, from a click on its button (keypad * needs the keypad's own keys):
    // beside the buttons, whose pressed look is the click's.
    ASSERT_TRUE(d.xdotool({QStringLiteral("mousemove"), QStringLiteral("77"), QStringLiteral("539"),
                           QStringLiteral("click"), QStringLiteral("1")}));
    const QRect beside(150, 0, 1024 - 150, 768);
    const QImage asked = waitForStill(QStringLiteral("exit-question"), [&](const QImage& s) {
        return differing(s, start, beside) > 0;
    });
    ASSERT_FALSE(asked.isNull());
    EXPECT_EQ(changedArea(start.copy(beside), asked.copy(beside)).translated(beside.topLeft()),
              centred(QSize(214, 88 + bar)));
    ASSERT_TRUE(d.key(QStringLiteral("Escape")));
    // Off the button again: the form draws it as it was.
    ASSERT_TRUE(
        d.xdotool({QStringLiteral("mousemove"), QStringLiteral("1000"), QStringLiteral("760")}));
    expectBackToStart(QStringLiteral("exit-cancelled"));

    // The report: F8 opens it, Esc closes it.
    const QRect report = openDialog(QStringLiteral("F8"), QStringLiteral("report"));
    EXPECT_EQ(report, centred(QSize(796, 556 + bar)));
    ASSERT_TRUE(d.key(QStringLiteral("Escape")));
    expectBackToStart(QStringLiteral("report-closed"));

    // The paper dialog: F6 opens it on A6 ("1"); the digit 2 and Enter choose A5, which it
    // shows the next time.
    const QRect paper = openDialog(QStringLiteral("F6"), QStringLiteral("paper"));
    EXPECT_EQ(paper, centred(QSize(341, 113 + bar)));
    const QImage onA6 = d.screenshot(QStringLiteral("paper-a6"));
    ASSERT_TRUE(d.key(QStringLiteral("2")));
    ASSERT_TRUE(d.key(QStringLiteral("Return")));
    expectBackToStart(QStringLiteral("paper-chosen"));
    EXPECT_EQ(openDialog(QStringLiteral("F6"), QStringLiteral("paper-again")), paper);
    const QImage onA5 = d.screenshot(QStringLiteral("paper-a5"));
    // The box with the paper's number and the paper's name under it.
    const QRect numberAndName(paper.topLeft() + QPoint(24, 45 + bar), QSize(142, 60));
    EXPECT_GT(differing(onA6, onA5, numberAndName), 0) << "A5 was not chosen";
    ASSERT_TRUE(d.key(QStringLiteral("Escape")));
    expectBackToStart(QStringLiteral("paper-cancelled"));

    // The keypad's own keys: keypad + opens the input dialog, centred by cage by its fixed
    // outer size (on X it stands at its own place in the scene, (192, 107)); keypad * the
    // exit question.
    EXPECT_EQ(openDialog(QString::number(kKeypadAdd), QStringLiteral("input")),
              centred(QSize(444, 307)));
    ASSERT_TRUE(d.key(QStringLiteral("Escape")));
    expectBackToStart(QStringLiteral("input-cancelled"));
    EXPECT_EQ(openDialog(QString::number(kKeypadMultiply), QStringLiteral("exit-keypad")),
              centred(QSize(214, 88 + bar)));
    ASSERT_TRUE(d.key(QStringLiteral("Escape")));
    expectBackToStart(QStringLiteral("exit-keypad-cancelled"));
    EXPECT_TRUE(d.kioskRunning()) << d.kioskOutput().toStdString();
}

// weston's desktop, as on a Wayland desktop session: the kiosk started with weston's display,
// as the user unit starts it there. weston shows its panel (with a terminal launcher) over
// the form while a dialog has the focus, and places each dialog where it likes.
class KioskUnderWeston : public KioskOnWayland {
  protected:
    bool useCompositor() override { return d.startWeston(kNobody); }

    // The dialog of outer width width that shows on the screen, by the caption bar the
    // kiosk draws on it: the first kCaptionBarHeight rows in a row that span exactly that
    // width in the bar's colour (Qt's highlight, which a selected field or row of a dialog
    // shows too, but not as wide); null when none shows. weston places each dialog itself
    // and, while one has the focus, shows its panel and its on-screen keyboard for a text
    // field, so the area that changed is not the dialog.
    static QRect dialogShown(const QImage& s, QSize size) {
        constexpr QRgb kBar = 0x308cc6;
        const auto span = [&](int y, int* left) {
            int n = 0, right = -1;
            *left = -1;
            for (int x = 0; x < s.width(); ++x)
                if ((s.pixel(x, y) & 0xffffff) == kBar) {
                    ++n;
                    if (*left < 0) *left = x;
                    right = x;
                }
            return n >= size.width() / 2 ? right - *left + 1 : 0;
        };
        for (int y = 0; y + kCaptionBarHeight <= s.height(); ++y) {
            int left = 0;
            if (span(y, &left) != size.width()) continue;
            bool whole = true;
            for (int row = y + 1; row < y + kCaptionBarHeight && whole; ++row) {
                int rowLeft = 0;
                whole = span(row, &rowLeft) == size.width() && rowLeft == left;
            }
            if (whole) return QRect(QPoint(left, y), size);
        }
        return QRect();
    }

    // Opens a dialog with key and waits until it shows (at most timeoutMs, 0: the fixture's
    // wait, a failure when it did not show); its place.
    QRect openDialog(const QString& key, const QString& what, QSize size, int timeoutMs = 0) {
        EXPECT_TRUE(d.key(key));
        QRect dialog;
        const auto shows = [&](const QImage& s) {
            return !(dialog = dialogShown(s, size)).isNull();
        };
        if (timeoutMs > 0)
            d.waitForScreen(what, shows, timeoutMs);
        else
            waitFor(what, shows);
        if (!dialog.isNull())
            std::printf("weston put %s at (%d, %d), %d x %d\n", what.toUtf8().constData(),
                        dialog.x(), dialog.y(), dialog.width(), dialog.height());
        return dialog;
    }

    // The kiosk is still there, full screen as it started.
    void expectUnchanged(const QString& what) {
        ASSERT_TRUE(d.kioskRunning()) << what.toStdString() << " ended the kiosk\n"
                                      << d.kioskOutput().toStdString();
        expectBackToStart(what);
    }
};

// The keypad starts a run and ends the kiosk; each dialog comes up in front of the form, whole,
// and stays in front when the form is clicked (owned by it, as weston stacks a window's owned
// windows above it); weston's keys that maximise a window or take its full screen away leave
// the kiosk full screen.
TEST_F(KioskUnderWeston, KeypadRunsAndEndsItDialogsStayInFrontAndWindowKeysLeaveItFullScreen) {
    // A native Wayland program: no window of the kiosk on the X server weston draws into.
    EXPECT_TRUE(d.visibleWindows(QStringLiteral("^Velmora$")).isEmpty());

    // weston's maximise key maximises the full-screen form; its second press takes that back
    // (weston 10 then asks for a full-screen window of no size). Its full-screen key takes full
    // screen away, and gives it back.
    for (const QString& keys : {QStringLiteral("super+shift+m"), QStringLiteral("super+shift+f")})
        for (int press = 1; press <= 2; ++press) {
            ASSERT_TRUE(d.key(keys));
            ASSERT_NO_FATAL_FAILURE(expectUnchanged(keys + QString::number(press)));
        }

    const int bar = kCaptionBarHeight;
    // Each dialog whole on the screen at its own size, and the form's keys go to it: Esc
    // closes it and the form is as it was (weston's panel gone with the dialog).
    const struct {
        QString what;
        QString key;
        QSize size;
    } dialogs[] = {
        {QStringLiteral("input"), QString::number(kKeypadAdd), QSize(444, 307)},
        {QStringLiteral("exit-question"), QString::number(kKeypadMultiply), QSize(214, 88 + bar)},
        {QStringLiteral("paper"), QStringLiteral("F6"), QSize(341, 113 + bar)},
        {QStringLiteral("report"), QStringLiteral("F8"), QSize(796, 556 + bar)},
    };
    for (const auto& dialog : dialogs) {
        SCOPED_TRACE(dialog.what.toStdString());
        const QRect shown = openDialog(dialog.key, dialog.what, dialog.size);
        ASSERT_FALSE(shown.isNull()) << "no dialog in front";
        EXPECT_TRUE(QRect(0, 0, 1024, 768).contains(shown));
        // A click on the form, beside the dialog (on the right, where neither the form's
        // buttons nor weston's on-screen keyboard are): the dialog stays in front of it.
        const QPoint beside =
            shown.contains(QPoint(1000, 740)) ? QPoint(1000, 60) : QPoint(1000, 740);
        ASSERT_TRUE(d.xdotool({QStringLiteral("mousemove"), QString::number(beside.x()),
                               QString::number(beside.y()), QStringLiteral("click"),
                               QStringLiteral("1"), QStringLiteral("mousemove"),
                               QStringLiteral("1000"), QStringLiteral("760")}));
        QThread::msleep(500);
        const QImage after = d.screenshot(dialog.what + QStringLiteral("-after-click"));
        EXPECT_EQ(dialogShown(after, dialog.size), shown) << "the dialog went behind the form";
        ASSERT_TRUE(d.key(QStringLiteral("Escape")));
        expectBackToStart(dialog.what + QStringLiteral("-closed"));
    }

    // Keypad + and Enter in the input dialog: the run starts with the live picture.
    ASSERT_FALSE(
        openDialog(QString::number(kKeypadAdd), QStringLiteral("input-again"), dialogs[0].size)
            .isNull());
    ASSERT_TRUE(d.key(QStringLiteral("Return")));
    EXPECT_FALSE(waitFor(QStringLiteral("live-video"), [this](const QImage& s) {
                     return differing(s, start, kWorkLeftEdge) > 0.9;
                 }).isNull());
    // Keypad * and Enter in the exit question: the kiosk ends, as it does on X. weston gives
    // the keys back to the form only when its fade of the closed input dialog has ended (a
    // second and more here); a key pressed before that reaches no window, so keypad * is
    // pressed again until the question shows.
    QRect asked;
    for (int press = 1; press <= 10 && asked.isNull(); ++press)
        asked = openDialog(QString::number(kKeypadMultiply),
                           QStringLiteral("exit-asked-%1").arg(press), dialogs[1].size, 2000);
    ASSERT_FALSE(asked.isNull());
    ASSERT_TRUE(d.key(QStringLiteral("Return")));
    EXPECT_EQ(d.waitForExit(), 0) << d.kioskOutput().toStdString();
}

// ---- Screens of other sizes ----------------------------------------------------------------

// The scale is the smaller of width / 1024 and height / 768; the scene is centred in the
// full-screen window, whose size Qt gives in scaled pixels (rounded), and the scene's corner
// stands at a whole scaled pixel: origin = scale x ((window - scene) / 2, cut to whole).
const SceneOnScreen kScreens[] = {
    {{1920, 1080}, 1.40625, {170 * 1.40625, 0}},      // window 1365 x 768
    {{1366, 768}, 1.0, {171, 0}},                     // unscaled, centred
    {{1280, 1024}, 1.25, {0, 25 * 1.25}},             // window 1024 x 819
    {{3840, 2160}, 2.8125, {170 * 2.8125, 0}},        // window 1365 x 768
    {{1080, 1920}, 1.0546875, {0, 526 * 1.0546875}},  // portrait: window 1024 x 1820
};

class KioskOnScreen : public Kiosk, public ::testing::WithParamInterface<SceneOnScreen> {
  protected:
    KioskOnScreen() : Kiosk(GetParam()) {}
};

// Two colours within tolerance on every channel.
bool near(QRgb a, QRgb b, int tolerance) {
    return std::abs(qRed(a) - qRed(b)) <= tolerance &&
           std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

// The mean colour of a picture's outermost ring of pixels, worked out here on its own.
QRgb ringMean(const QImage& picture) {
    double r = 0, g = 0, b = 0;
    int n = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            if (x != 0 && y != 0 && x != picture.width() - 1 && y != picture.height() - 1) continue;
            const QRgb p = picture.pixel(x, y);
            r += qRed(p);
            g += qGreen(p);
            b += qBlue(p);
            ++n;
        }
    return qRgb(int(std::lround(r / n)), int(std::lround(g / n)), int(std::lround(b / n)));
}

// The whole scene fills the screen's width or height, centred, with the background's edge
// colour beside it; the buttons stand at their scaled places, and the input dialog and the
// report at their scaled places with their fonts scaled.
TEST_P(KioskOnScreen, TheSceneFillsTheScreenCentredWithItsDialogsInPlace) {
    const SceneOnScreen& scene = GetParam();
    const QImage mainPicture =
        QImage(d.file(QStringLiteral("main.bmp"))).convertToFormat(QImage::Format_RGB32);
    ASSERT_NO_FATAL_FAILURE(start());
    const QImage& screen = background;
    const double s = scene.scale;
    const QRect fitted(scene.origin.toPoint(), (QSizeF(1024, 768) * s).toSize());
    // The scene reaches two opposite edges of the screen.
    EXPECT_TRUE((fitted.left() <= 1 && fitted.right() >= scene.screen.width() - 2) ||
                (fitted.top() <= 1 && fitted.bottom() >= scene.screen.height() - 2))
        << fitted.x() << "," << fitted.y() << " " << fitted.width() << "x" << fitted.height();
    // Beside it, on both sides, the background picture's edge colour.
    const QRgb edge = ringMean(mainPicture);
    const QPoint sides[] = {
        fitted.left() > 2 ? QPoint(fitted.left() / 2, scene.screen.height() / 2)
                          : QPoint(scene.screen.width() / 2, fitted.top() / 2),
        fitted.left() > 2
            ? QPoint((fitted.right() + scene.screen.width()) / 2, scene.screen.height() / 2)
            : QPoint(scene.screen.width() / 2, (fitted.bottom() + scene.screen.height()) / 2),
    };
    for (const QPoint& p : sides)
        EXPECT_TRUE(near(screen.pixel(p), edge, 1)) << "side at " << p.x() << "," << p.y();
    // The scene's four corners show the background's corners.
    for (const QPoint& corner : {QPoint(2, 2), QPoint(1021, 2), QPoint(2, 765), QPoint(1021, 765)})
        EXPECT_TRUE(near(screen.pixel(at(corner)), mainPicture.pixel(corner), 24))
            << "corner " << corner.x() << "," << corner.y();
    // The ten buttons, each in its normal picture, at its scaled place.
    for (int i = 0; i < 10; ++i) {
        const QImage button = QImage(d.file(QStringLiteral("button/%1-1.bmp").arg(QChar(u'a' + i))))
                                  .convertToFormat(QImage::Format_RGB32);
        for (const QPoint inButton : {QPoint(20, 23), QPoint(67, 10), QPoint(110, 36)}) {
            const QPoint scenePoint = QPoint(10, 65 + 50 * i) + inButton;
            EXPECT_TRUE(near(screen.pixel(at(scenePoint)), button.pixel(inButton), 40))
                << "button " << i + 1 << " at " << inButton.x() << "," << inButton.y();
        }
    }

    // The input dialog at its place in the scene, scaled; the report centred, scaled (its
    // caption bar included).
    const auto expectNear = [](const QRect& shown, const QRect& expected) {
        EXPECT_LE(std::abs(shown.left() - expected.left()), 2);
        EXPECT_LE(std::abs(shown.top() - expected.top()), 2);
        EXPECT_LE(std::abs(shown.width() - expected.width()), 2);
        EXPECT_LE(std::abs(shown.height() - expected.height()), 2);
    };
    ASSERT_NO_FATAL_FAILURE(pressKeycode(kKeypadAdd));
    QString dialog = d.waitForDialog(kInputCaption);
    ASSERT_FALSE(dialog.isEmpty()) << "no input dialog";
    {
        SCOPED_TRACE("input dialog");
        expectNear(d.windowGeometry(dialog),
                   QRect(at(QPoint(192, 107)), QSizeF(444 * s, 307 * s).toSize()));
    }
    ASSERT_TRUE(d.key(QStringLiteral("Escape")));
    ASSERT_TRUE(d.waitForWindowGone(dialog));
    ASSERT_NO_FATAL_FAILURE(press(QStringLiteral("F8")));
    dialog = d.waitForDialog(kReportCaption);
    ASSERT_FALSE(dialog.isEmpty()) << "no report";
    {
        SCOPED_TRACE("report");
        const QSize size = (QSizeF(796, 556 + kCaptionBarHeight) * s).toSize();
        expectNear(d.windowGeometry(dialog),
                   QRect(QPoint((scene.screen.width() - size.width()) / 2,
                                (scene.screen.height() - size.height()) / 2),
                         size));
    }
    ASSERT_TRUE(d.key(QStringLiteral("Escape")));
    ASSERT_TRUE(d.waitForWindowGone(dialog));
}

INSTANTIATE_TEST_SUITE_P(Screens, KioskOnScreen, ::testing::ValuesIn(kScreens),
                         [](const ::testing::TestParamInfo<SceneOnScreen>& row) {
                             return QStringLiteral("W%1xH%2")
                                 .arg(row.param.screen.width())
                                 .arg(row.param.screen.height())
                                 .toStdString();
                         });

class KioskOnFullHd : public Kiosk {
  protected:
    KioskOnFullHd() : Kiosk(kScreens[0]) {}
};

// PDF pages as pictures (pdftoppm, 100 dpi), for comparing prints.
QByteArray pageRaster(Desktop& d, const QString& pdf) {
    bool ok = false;
    const QString out = pdf + QStringLiteral("-page");
    d.run(QStringLiteral("pdftoppm"),
          {QStringLiteral("-r"), QStringLiteral("100"), QStringLiteral("-singlefile"), pdf, out},
          60000, &ok);
    EXPECT_TRUE(ok) << "pdftoppm (poppler-utils) failed on " << pdf.toStdString();
    return readFile(out + QStringLiteral(".ppm"));
}

// A customer on a 1920 x 1080 screen, the crop frame dragged with the mouse at its scaled
// place: the print is the page the same inputs give on the kiosk's own 1024 x 768 screen (the
// print recalled from the archive there and printed again).
TEST_F(KioskOnFullHd, ACustomerFromKeypadPlusToThePrintedPage) {
    ASSERT_NO_FATAL_FAILURE(start());
    // The drag: the crop frame's middle (inside the frame, away from its handles) 40 scene
    // pixels to the right; the head outline moves with it.
    beforeCut = [&] {
        const QImage before = d.screenshot(QStringLiteral("drag-before"));
        const QPoint from = at(QPoint(526, 300)), to = at(QPoint(566, 300));
        ASSERT_TRUE(d.xdotool(
            {QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(from.x()),
             QString::number(from.y()), QStringLiteral("mousedown"), QStringLiteral("1"),
             QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(to.x()),
             QString::number(to.y()), QStringLiteral("mouseup"), QStringLiteral("1")}));
        const QImage after = waitFor(QStringLiteral("dragged"), [&](const QImage& s) {
            return differing(s, before, at(kWorkRect)) > 0.01 && redPixels(s, at(kWorkRect)) > 500;
        });
        ASSERT_FALSE(after.isNull()) << "the drag moved nothing";
    };
    const QImage result = run(/*couple=*/false);
    ASSERT_FALSE(result.isNull());
    beforeCut = nullptr;
    QImage printed;
    const QString pdf = print(0, result, &printed);
    ASSERT_FALSE(pdf.isEmpty());
    expectPaper(pdf, sheetPoints(105, 148));
    ASSERT_NO_FATAL_FAILURE(exitKiosk());

    // The same kiosk unfitted ([Screen] Fit=0): the scene unscaled at the screen's corner, as
    // on the kiosk's own 1024 x 768 screen. Space, keypad 1 and F2 print that customer again.
    QFile config(d.file(QStringLiteral("config.dat")));
    ASSERT_TRUE(config.open(QIODevice::Append));
    ASSERT_GT(config.write("\r\n[Screen]\r\nFit=0\r\n"), 0);
    config.close();
    useScene(SceneOnScreen{kScreens[0].screen, 1.0, {0, 0}});
    ASSERT_NO_FATAL_FAILURE(start());
    const QImage button = QImage(d.file(QStringLiteral("button/a-1.bmp")));
    EXPECT_TRUE(near(background.pixel(77, 88), button.pixel(67, 23), 0)) << "not at the corner";
    ASSERT_NO_FATAL_FAILURE(press(QStringLiteral("space")));
    ASSERT_NO_FATAL_FAILURE(pressKeycode(kKeypad[1]));
    const QImage recalled =
        waitForSettled(QStringLiteral("recalled"), at(kResultRect),
                       [this](const QImage& shot) { return showsResult(shot); });
    ASSERT_FALSE(recalled.isNull()) << "the archived print was not recalled";
    QImage again;
    const QString reprinted = print(1, recalled, &again);
    ASSERT_FALSE(reprinted.isEmpty());
    const QByteArray page = pageRaster(d, pdf);
    ASSERT_FALSE(page.isEmpty());
    EXPECT_TRUE(page == pageRaster(d, reprinted))
        << "the page printed on the scaled screen differs from the one printed unscaled";
}

// ---- Under a window manager ---------------------------------------------------------------

// What a customer with a keyboard and a mouse can ask of openbox (its default bindings), done
// to whichever window of the kiosk has the focus.
struct WindowManagerAction {
    const char* name;
    QStringList xdotool;
};

const WindowManagerAction kWindowManagerActions[] = {
    {"Super+D (show the desktop)", {QStringLiteral("key"), QStringLiteral("super+d")}},
    {"Alt+Tab", {QStringLiteral("key"), QStringLiteral("alt+Tab")}},
    {"Alt+Escape (lower)", {QStringLiteral("key"), QStringLiteral("alt+Escape")}},
    {"Ctrl+Alt+Right (the next desktop)",
     {QStringLiteral("key"), QStringLiteral("ctrl+alt+Right")}},
    {"Shift+Alt+Right (the window to the next desktop)",
     {QStringLiteral("key"), QStringLiteral("shift+alt+Right")}},
    // openbox offers "Iconify" (its key N) on every window: it ignores the hint that asks for
    // no minimising.
    {"Alt+Space (window menu), then N (iconify)",
     {QStringLiteral("key"), QStringLiteral("alt+space"), QStringLiteral("sleep"),
      QStringLiteral("0.3"), QStringLiteral("key"), QStringLiteral("n")}},
    {"Alt+drag (move)",
     {QStringLiteral("mousemove"), QStringLiteral("600"),       QStringLiteral("700"),
      QStringLiteral("keydown"),   QStringLiteral("alt"),       QStringLiteral("mousedown"),
      QStringLiteral("1"),         QStringLiteral("mousemove"), QStringLiteral("500"),
      QStringLiteral("500"),       QStringLiteral("mousemove"), QStringLiteral("400"),
      QStringLiteral("300"),       QStringLiteral("mouseup"),   QStringLiteral("1"),
      QStringLiteral("keyup"),     QStringLiteral("alt"),       QStringLiteral("mousemove"),
      QStringLiteral("1000"),      QStringLiteral("760")}},
    {"Alt+right-drag (resize)",
     {QStringLiteral("mousemove"), QStringLiteral("600"),       QStringLiteral("700"),
      QStringLiteral("keydown"),   QStringLiteral("alt"),       QStringLiteral("mousedown"),
      QStringLiteral("3"),         QStringLiteral("mousemove"), QStringLiteral("500"),
      QStringLiteral("500"),       QStringLiteral("mousemove"), QStringLiteral("400"),
      QStringLiteral("300"),       QStringLiteral("mouseup"),   QStringLiteral("3"),
      QStringLiteral("keyup"),     QStringLiteral("alt"),       QStringLiteral("mousemove"),
      QStringLiteral("1000"),      QStringLiteral("760")}},
};

class KioskUnderWindowManager : public Kiosk {
  protected:
    void SetUp() override {
        Kiosk::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(d.startWindowManager()) << d.error().toStdString();
        ASSERT_NO_FATAL_FAILURE(start());
    }

    // The kiosk covers the screen again by itself and shows on top, and the dialog (when one
    // is open) is still shown in front of it. The hold looks every quarter of a second; the
    // five seconds only end the wait on a busy machine, where the kiosk and the window manager
    // may both wait for a core. A screenshot at the end counts as seeing what the screen showed
    // then: the time the screenshot takes (long on a loaded machine), measured now, is added.
    int screenshotMs() {
        QElapsedTimer timer;
        timer.start();
        d.screenshot(QStringLiteral("timing"));
        return int(timer.elapsed());
    }

    void expectKioskHolds(const QString& what, const QString& dialog = QString(),
                          int screenshotTime = 0) {
        QRect kiosk, shown;
        const QImage screen = d.waitForScreen(
            what,
            [&](const QImage& s) {
                kiosk = d.windowGeometry(d.kioskWindow());
                const bool covers =
                    kiosk == QRect(0, 0, 1024, 768) &&
                    d.visibleWindows(QStringLiteral("^Velmora$")).contains(d.kioskWindow()) &&
                    s.pixel(1010, 750) == background.pixel(1010, 750) &&
                    s.pixel(5, 5) == background.pixel(5, 5);
                if (!covers || dialog.isEmpty()) return covers;
                shown = d.windowGeometry(dialog);
                return d.visibleWindows(QStringLiteral(".")).contains(dialog) &&
                       differing(s, background, shown) > 0.3;
            },
            5000 + screenshotTime);
        EXPECT_FALSE(screen.isNull())
            << "not back within five seconds: the kiosk at " << kiosk.x() << "," << kiosk.y() << " "
            << kiosk.width() << "x" << kiosk.height();
    }

    // The actions on the window that has the focus, each followed by the check.
    void tryEveryAction(const QString& dialog) {
        const int screenshotTime = screenshotMs();
        for (const WindowManagerAction& action : kWindowManagerActions) {
            SCOPED_TRACE(action.name);
            ASSERT_TRUE(d.xdotool(action.xdotool));
            expectKioskHolds(QStringLiteral("after-action"), dialog, screenshotTime);
            if (!dialog.isEmpty()) {
                ASSERT_TRUE(
                    d.xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), dialog}));
            }
        }
    }
};

// On the main form: nothing hides, moves or resizes it, and Alt+F4 asks the exit question,
// which cancelled keeps the kiosk and confirmed ends it as keypad * does.
TEST_F(KioskUnderWindowManager, TheMainFormHoldsItsPlaceAndAltF4AsksFirst) {
    ASSERT_NO_FATAL_FAILURE(tryEveryAction(QString()));
    for (const bool confirm : {false, true}) {
        SCOPED_TRACE(confirm ? "confirmed" : "cancelled");
        ASSERT_TRUE(d.focusKiosk());
        ASSERT_TRUE(d.key(QStringLiteral("alt+F4")));
        const QString question = d.waitForDialog(kExitCaption);
        ASSERT_FALSE(question.isEmpty()) << "no exit question";
        if (!confirm) {
            ASSERT_TRUE(d.key(QStringLiteral("Escape")));
            ASSERT_TRUE(d.waitForWindowGone(question));
            EXPECT_EQ(d.waitForExit(1000), -1) << "the kiosk ended";
            expectKioskHolds(QStringLiteral("after-cancel"));
        } else {
            ASSERT_TRUE(d.key(QStringLiteral("Return")));
            EXPECT_EQ(d.waitForExit(), 0) << d.kioskOutput().toStdString();
            EXPECT_TRUE(QFile::exists(d.file(QStringLiteral("config.dat"))));
        }
    }
}

// On every dialog: the same actions leave the kiosk full screen and the dialog open in front;
// the dialog asks for neither minimise nor maximise and openbox allows no resizing; Alt+F4 is
// the dialog's cancel key: nothing chosen, printed or saved. In three groups of dialogs, each
// a test of its own (the last after a one-person run, on the result screen).
class KioskDialogsUnderWindowManager : public KioskUnderWindowManager,
                                       public ::testing::WithParamInterface<int> {};

TEST_P(KioskDialogsUnderWindowManager, StayInFrontAndAltF4Cancels) {
    const struct {
        int group;
        QString caption;  // empty: the one-person run before the result screen's dialogs
        std::function<void()> open;
    } dialogs[] = {
        {0, kExitCaption, [this] { pressKeycode(kKeypadMultiply); }},
        {0, kInputCaption, [this] { pressKeycode(kKeypadAdd); }},
        {0, kPaperCaption, [this] { press(QStringLiteral("F6")); }},
        {1, kReportCaption, [this] { press(QStringLiteral("F8")); }},
        {1, QStringLiteral("视频源"), [this] { press(QStringLiteral("Prior")); }},
        {1, QStringLiteral("视频格式"), [this] { press(QStringLiteral("Next")); }},
        {2, QString(), [this] { ASSERT_FALSE(run(/*couple=*/false).isNull()); }},
        {2, kMarginCaption, [this] { press(QStringLiteral("F2")); }},
        {2, kPartnerCaption, [this] { press(QStringLiteral("F3")); }},
    };
    const QString config = d.file(QStringLiteral("config.dat"));
    QByteArray settings = readFile(config);
    for (const auto& dialog : dialogs) {
        if (dialog.group != GetParam()) continue;
        SCOPED_TRACE(dialog.caption.toStdString());
        ASSERT_NO_FATAL_FAILURE(dialog.open());
        if (dialog.caption.isEmpty()) {  // the run: its inputs are saved with the settings
            settings = readFile(config);
            continue;
        }
        const QString id = d.waitForDialog(dialog.caption);
        ASSERT_FALSE(id.isEmpty()) << "no dialog";
        // Motif hints: flags, functions.
        const QStringList motif =
            d.windowProperty(id, QStringLiteral("_MOTIF_WM_HINTS")).split(QStringLiteral(", "));
        ASSERT_GE(motif.size(), 2);
        constexpr uint kFunctions = 1, kMinimize = 8, kMaximize = 16;
        EXPECT_TRUE(motif[0].toUInt(nullptr, 16) & kFunctions);
        EXPECT_FALSE(motif[1].toUInt(nullptr, 16) & (kMinimize | kMaximize))
            << motif[1].toStdString();
        const QString allowed = d.windowProperty(id, QStringLiteral("_NET_WM_ALLOWED_ACTIONS"));
        EXPECT_TRUE(allowed.contains(QStringLiteral("_NET_WM_ACTION_CLOSE")))
            << allowed.toStdString();
        for (const char* refused : {"_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT",
                                    "_NET_WM_ACTION_RESIZE"})
            EXPECT_FALSE(allowed.contains(QLatin1String(refused))) << allowed.toStdString();
        ASSERT_NO_FATAL_FAILURE(tryEveryAction(id));
        ASSERT_TRUE(d.key(QStringLiteral("alt+F4")));
        ASSERT_TRUE(d.waitForWindowGone(id));
        EXPECT_TRUE(d.kioskRunning());
        expectKioskHolds(QStringLiteral("after-close"));
    }
    EXPECT_EQ(readFile(config), settings);
    EXPECT_TRUE(QDir(d.file(QStringLiteral("prints")))
                    .entryList({QStringLiteral("*.pdf")}, QDir::Files)
                    .isEmpty());
}

std::string dialogGroupName(const ::testing::TestParamInfo<int>& row) {
    const char* const names[] = {"ExitInputPaper", "ReportVideoSourceFormat", "MarginPartnerPhoto"};
    return names[row.param];
}

INSTANTIATE_TEST_SUITE_P(Groups, KioskDialogsUnderWindowManager, ::testing::Values(0, 1, 2),
                         dialogGroupName);

// Without a window manager the exit question stands in the middle of the screen; Enter
// presses the focused button, so Tab to "取消" and Enter keep the kiosk running.
TEST_F(Kiosk, ExitQuestionCentredAndEnterPressesTheFocusedButton) {
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(pressKeycode(kKeypadMultiply));
    const QString question = d.waitForDialog(kExitCaption);
    ASSERT_FALSE(question.isEmpty()) << "no exit question";
    EXPECT_EQ(d.windowGeometry(question),
              QRect(405, 340 - d.captionBar() / 2, 214, 88 + d.captionBar()));
    ASSERT_TRUE(d.key(QStringLiteral("Tab")));
    ASSERT_TRUE(d.key(QStringLiteral("Return")));
    ASSERT_TRUE(d.waitForWindowGone(question));
    EXPECT_EQ(d.waitForExit(2000), -1) << "the kiosk ended";
    EXPECT_TRUE(d.kioskRunning());
    EXPECT_FALSE(QFile::exists(d.file(QStringLiteral("config.dat.new"))));
    ASSERT_NO_FATAL_FAILURE(exitKiosk());  // Enter on "确定", focused when it opens
}

// The paper dialog shows the whole current paper, "当前纸张:A6", "A5" or "A4", in blue.
TEST_F(Kiosk, PaperDialogShowsTheWholeCurrentPaper) {
    ASSERT_NO_FATAL_FAILURE(start());
    QFont song(QStringLiteral("宋体"));
    song.setPixelSize(14);
    const int textWidth = QFontMetrics(song).horizontalAdvance(QStringLiteral("当前纸张:A4"));
    ASSERT_GT(textWidth, 60);
    // Around the label, in the dialog's client area.
    const QRect band(24, 78 + d.captionBar(), 160, 20);
    QImage labels[3];
    for (int paper = 1; paper <= 3; ++paper) {
        SCOPED_TRACE(paper);
        ASSERT_NO_FATAL_FAILURE(press(QStringLiteral("F6")));
        QString dialog = d.waitForDialog(kPaperCaption);
        ASSERT_FALSE(dialog.isEmpty()) << "no paper dialog";
        ASSERT_TRUE(d.type(QString::number(paper)));
        ASSERT_TRUE(d.key(QStringLiteral("Return")));
        ASSERT_TRUE(d.waitForWindowGone(dialog));
        ASSERT_NO_FATAL_FAILURE(press(QStringLiteral("F6")));
        dialog = d.waitForDialog(kPaperCaption);
        ASSERT_FALSE(dialog.isEmpty()) << "no paper dialog";
        // The label once painted (the caret blinking in the text box is left out).
        const QRect onScreen = band.translated(d.windowGeometry(dialog).topLeft());
        const QImage screen =
            waitForSettled(QStringLiteral("paper-%1").arg(paper), onScreen, [&](const QImage& s) {
                return count(s, onScreen, [](QRgb p) { return qBlue(p) > qRed(p) + 60; }) > 20;
            });
        ASSERT_FALSE(screen.isNull());
        labels[paper - 1] = screen.copy(onScreen);
        // The blue text reaches as far as the whole text does.
        int right = -1;
        for (int y = 0; y < band.height(); ++y)
            for (int x = 0; x < band.width(); ++x) {
                const QRgb p = labels[paper - 1].pixel(x, y);
                if (qBlue(p) > qRed(p) + 60 && qBlue(p) > qGreen(p) + 60)
                    right = std::max(right, x);
            }
        EXPECT_GE(right, textWidth - 4) << "the label is cut at " << right;
        EXPECT_LE(right, textWidth + 2);
        ASSERT_TRUE(d.key(QStringLiteral("Escape")));
        ASSERT_TRUE(d.waitForWindowGone(dialog));
    }
    // Beyond the label's designed 42 pixels the three papers read differently.
    const QRect digits(42, 0, band.width() - 42, band.height());
    EXPECT_GT(differing(labels[0], labels[1], digits), 0.01);
    EXPECT_GT(differing(labels[1], labels[2], digits), 0.01);
    EXPECT_GT(differing(labels[0], labels[2], digits), 0.01);
}

// One year and no prints yet this month: the report opens with an empty day grid and the
// only month selected; a click on that row shows the month's days.
TEST_F(Kiosk, ReportClickOnTheSelectedMonthShowsItsDays) {
    const QDate today = QDate::currentDate();
    const int month = today.month() == 1 ? 2 : 1;
    QByteArray counts(int(stats::FileSize), '\0');
    writeLittleEndian(counts, stats::yearOffset(0), uint32_t(today.year()), 2);
    writeLittleEndian(counts, stats::dayCountOffset(0, 1, month, 5), 1, 2);
    writeLittleEndian(counts, stats::monthTotalOffset(0, 1, month), 1, 4);
    writeLittleEndian(counts, stats::yearTotalOffset(0, 1), 1, 4);
    writeLittleEndian(counts, stats::totalOffset(1), 1, 4);
    QFile out(d.file(QStringLiteral("out.dat")));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly) && out.write(counts) == counts.size());
    out.close();
    ASSERT_NO_FATAL_FAILURE(start());

    ASSERT_NO_FATAL_FAILURE(press(QStringLiteral("F8")));
    const QString report = d.waitForDialog(kReportCaption);
    ASSERT_FALSE(report.isEmpty()) << "no report";
    const QRect place = d.windowGeometry(report);
    const QImage before = d.windowPicture(report, QStringLiteral("report-before"));
    ASSERT_FALSE(before.isNull());
    // The day grid's first row, selected and empty until the month's days are shown.
    const int bar = d.captionBar();
    const QRect dayRows(609, 22 + 14 + bar, 183, 14);
    const QRect dayTitle(617, 4 + bar, 150, 18);
    ASSERT_TRUE(d.clickInWindow(report, QPoint(354 + 60, 23 + 22 + 11 + bar)));  // month row 1
    const QImage after = waitFor(QStringLiteral("report-after"), [&](const QImage& s) {
        const QImage shown = s.copy(place);
        return differing(shown, before, dayRows) > 0.01 &&
               differing(shown, before, dayTitle) > 0.02;
    });
    ASSERT_FALSE(after.isNull()) << "the click showed no days";
    ASSERT_TRUE(d.key(QStringLiteral("Escape")));
    ASSERT_TRUE(d.waitForWindowGone(report));
}

// ---- The invitation as the sound server plays it -------------------------------------------

constexpr int kClipRate = 22050;

QByteArray littleEndianBytes(uint32_t value, int width) {
    QByteArray bytes(width, '\0');
    writeLittleEndian(bytes, 0, value, width);
    return bytes;
}

// A wave file of one format chunk and one data chunk.
QByteArray waveFile(const QByteArray& format, const QByteArray& data) {
    const QByteArray chunks = "fmt " + littleEndianBytes(uint32_t(format.size()), 4) + format +
                              "data" + littleEndianBytes(uint32_t(data.size()), 4) + data;
    return "RIFF" + littleEndianBytes(uint32_t(4 + chunks.size()), 4) + "WAVE" + chunks;
}

// A 660 Hz tone at half the full scale, then silence, as 16-bit samples.
std::vector<int16_t> toneSamples(int toneMs, int silenceMs) {
    std::vector<int16_t> samples(size_t(kClipRate) * size_t(toneMs + silenceMs) / 1000, 0);
    const size_t tone = size_t(kClipRate) * size_t(toneMs) / 1000;
    for (size_t i = 0; i < tone; ++i)
        samples[i] = int16_t(16000 * std::sin(2 * M_PI * 660 * double(i) / kClipRate));
    return samples;
}

QByteArray pcmClip(const std::vector<int16_t>& samples) {
    QByteArray data;
    for (int16_t s : samples) data += littleEndianBytes(uint16_t(s), 2);
    const QByteArray format =
        littleEndianBytes(1, 2) + littleEndianBytes(1, 2) + littleEndianBytes(kClipRate, 4) +
        littleEndianBytes(kClipRate * 2, 4) + littleEndianBytes(2, 2) + littleEndianBytes(16, 2);
    return waveFile(format, data);
}

// The same samples as IMA ADPCM (format 0x11), mono, in blocks of 256 bytes: a 4-byte header
// (the first sample and the step index), then 504 samples as 4-bit codes, low nibble first.
QByteArray imaAdpcmClip(const std::vector<int16_t>& samples) {
    static constexpr int kSteps[89] = {
        7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,   21,    23,
        25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,   73,    80,
        88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,  253,   279,
        307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,  876,   963,
        1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749, 3024,  3327,
        3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493, 10442, 11487,
        12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
    static constexpr int kIndexSteps[8] = {-1, -1, -1, -1, 2, 4, 6, 8};
    constexpr int kBlock = 256, kPerBlock = (kBlock - 4) * 2 + 1;
    QByteArray data;
    int index = 0;
    for (size_t first = 0; first < samples.size(); first += kPerBlock) {
        auto at = [&](size_t i) { return i < samples.size() ? int(samples[i]) : 0; };
        int predicted = at(first);
        data += littleEndianBytes(uint16_t(int16_t(predicted)), 2);
        data += char(index);
        data += '\0';
        uint8_t pending = 0;
        for (int k = 1; k < kPerBlock; ++k) {
            int step = kSteps[index];
            int difference = at(first + size_t(k)) - predicted;
            int code = difference < 0 ? 8 : 0;
            difference = std::abs(difference);
            int change = step >> 3;
            for (int bit = 4; bit >= 1; bit >>= 1, step >>= 1) {
                if (difference >= step) {
                    code |= bit;
                    difference -= step;
                    change += step;
                }
            }
            predicted = std::clamp(predicted + ((code & 8) ? -change : change), -32768, 32767);
            index = std::clamp(index + kIndexSteps[code & 7], 0, 88);
            if (k % 2 == 1) {
                pending = uint8_t(code);
            } else {
                data += char(pending | (code << 4));
            }
        }
    }
    const QByteArray format =
        littleEndianBytes(0x11, 2) + littleEndianBytes(1, 2) + littleEndianBytes(kClipRate, 4) +
        littleEndianBytes(kClipRate * kBlock / kPerBlock, 4) + littleEndianBytes(kBlock, 2) +
        littleEndianBytes(4, 2) + littleEndianBytes(2, 2) + littleEndianBytes(kPerBlock, 2);
    return waveFile(format, data);
}

class KioskListening : public Kiosk {
  protected:
    KioskListening() = default;
    explicit KioskListening(Desktop::Server server) : Kiosk(server) {}

    void startListening(const QByteArray& clip) {
        ASSERT_TRUE(writeFile(d.file(QStringLiteral("speak.wav")), clip));
        ASSERT_TRUE(d.startRecording()) << d.error().toStdString();
        ASSERT_NO_FATAL_FAILURE(start());
    }
    // Waits until the recording holds count stretches of sound starting at or after fromMs.
    QList<SoundSpan> waitForSpans(qsizetype count, qint64 fromMs, int timeoutMs) {
        QElapsedTimer timer;
        timer.start();
        QList<SoundSpan> after;
        do {
            QThread::msleep(200);
            after.clear();
            for (const SoundSpan& span : soundSpans(d.recording()))
                if (span.startMs >= fromMs) after.append(span);
        } while (after.size() < count && timer.elapsed() < hangBoundMs(timeoutMs));
        return after;
    }
};

std::string describe(const QList<SoundSpan>& spans) {
    std::string text;
    for (const SoundSpan& span : spans)
        text += " " + std::to_string(span.startMs) + "-" + std::to_string(span.endMs);
    return text.empty() ? " none" : text;
}

// The clip sounds at the start and after each end, up to its tenth replay and on; the first
// counted command silences it until the idle time is over, which starts it and its replays
// again. Heard at the sound server's null sink.
TEST_F(KioskListening, InvitationRepeatsUntilACountedCommandAndAfterTheIdleTime) {
    constexpr int kToneMs = 400, kSilenceMs = 300, kIdleMs = 6000;
    constexpr int kPauseMs = 1000;  // the longest pause after the clip's end
    d.setKioskEnvironment(QStringLiteral("VELMORA_TEST_IDLE_MS"), QString::number(kIdleMs));
    ASSERT_NO_FATAL_FAILURE(startListening(pcmClip(toneSamples(kToneMs, kSilenceMs))));

    // The start and ten replays, each whole, none more than a second after the clip's end
    // (the twelfth is awaited so that the eleventh is over).
    const QList<SoundSpan> inviting = waitForSpans(12, 0, 60000);
    ASSERT_GE(inviting.size(), 12) << "heard:" << describe(inviting);
    for (qsizetype i = 0; i < 11; ++i) {
        EXPECT_GE(inviting[i].endMs - inviting[i].startMs, kToneMs - 60) << describe(inviting);
        if (i > 0) {
            EXPECT_LE(inviting[i].startMs - inviting[i - 1].startMs,
                      kToneMs + kSilenceMs + kPauseMs + hangBoundMs(300))
                << "replay " << i << " came late:" << describe(inviting);
        }
    }
    EXPECT_TRUE(d.errorBoxes().isEmpty());

    // Keypad + starts a run: the clip stops and the idle count starts.
    const qint64 commandMs = d.recordedMs();
    ASSERT_NO_FATAL_FAILURE(pressKeycode(kKeypadAdd));
    const QString input = d.waitForDialog(kInputCaption);
    ASSERT_FALSE(input.isEmpty()) << "no input dialog";
    ASSERT_TRUE(d.key(QStringLiteral("Escape")));
    ASSERT_TRUE(d.waitForWindowGone(input));

    // After the idle time the clip starts again and is replayed.
    const QList<SoundSpan> returned = waitForSpans(3, commandMs + kIdleMs - 1000, 30000);
    ASSERT_GE(returned.size(), 3) << "heard after the idle time:" << describe(returned);
    // Between the command and the idle time's end: silence, once a clip playing at the
    // command has been cut (stopping it and the recording's latency take well under a second).
    for (const SoundSpan& span : soundSpans(d.recording()))
        if (span.endMs > commandMs + hangBoundMs(1000) && span.startMs < commandMs + kIdleMs - 1000)
            ADD_FAILURE() << "sound while working: " << span.startMs - commandMs << " to "
                          << span.endMs - commandMs << " ms after the command";
    EXPECT_GE(returned[0].startMs, commandMs + kIdleMs - 1000);
    EXPECT_LE(returned[1].startMs - returned[0].startMs,
              kToneMs + kSilenceMs + kPauseMs + hangBoundMs(300));
    EXPECT_GE(returned[0].endMs - returned[0].startMs, kToneMs - 60) << describe(returned);
    ASSERT_NO_FATAL_FAILURE(exitKiosk());
}

// Compressed clips are the player's to decode: no box, and the clip plays and replays.
TEST_F(KioskListening, AnImaAdpcmClipPlaysAndRepeats) {
    ASSERT_NO_FATAL_FAILURE(startListening(imaAdpcmClip(toneSamples(400, 300))));
    const QList<SoundSpan> heard = waitForSpans(4, 0, 30000);
    ASSERT_GE(heard.size(), 4) << "heard:" << describe(heard) << d.kioskOutput().toStdString();
    for (qsizetype i = 0; i < 3; ++i) EXPECT_GE(heard[i].endMs - heard[i].startMs, 340);
    EXPECT_TRUE(d.errorBoxes().isEmpty());
    ASSERT_NO_FATAL_FAILURE(exitKiosk());
}

// A tick: a 660 Hz tone at half the full scale that dies away within a few milliseconds, as
// a button's click does, so most of its sound is in its first milliseconds.
std::vector<int16_t> tickSamples(int ms) {
    std::vector<int16_t> samples(size_t(kClipRate) * size_t(ms) / 1000);
    for (size_t i = 0; i < samples.size(); ++i) {
        const double t = double(i) / kClipRate;
        samples[i] = int16_t(16000 * std::exp(-t * 150) * std::sin(2 * M_PI * 660 * t));
    }
    return samples;
}

// The sum of the squared samples of 16-bit mono audio at rate, from fromMs to toMs.
double soundEnergy(const QByteArray& samples, int rate, qint64 fromMs, qint64 toMs) {
    double energy = 0;
    const qsizetype first = fromMs * rate / 1000,
                    last = std::min(toMs * rate / 1000, samples.size() / 2);
    for (qsizetype i = first; i < last; ++i) {
        const double value = double(int16_t(uint16_t(uint8_t(samples[2 * i])) |
                                            uint16_t(uint8_t(samples[2 * i + 1]) << 8)));
        energy += value * value;
    }
    return energy;
}

// A button's click sounds whole at the null sink whatever its length, its first milliseconds
// included (the sound server used to swallow the start of a new stream, and with it all but
// the faint tail of a 30 ms click). No invitation, and no hover sound: a missing button.wav
// gives the X bell, which Xvfb does not sound.
TEST_F(KioskListening, AButtonsClickIsHeardWhole) {
    ASSERT_TRUE(QFile::remove(d.file(QStringLiteral("speak.wav"))));
    ASSERT_TRUE(QFile::remove(d.file(QStringLiteral("button.wav"))));
    ASSERT_TRUE(d.startRecording()) << d.error().toStdString();
    ASSERT_NO_FATAL_FAILURE(start());
    // Button 5 (next board) does nothing on the start screen.
    const QPoint button(10 + 67, 65 + 50 * 4 + 23);
    for (const int ms : {10, 30, 160}) {
        const std::vector<int16_t> tick = tickSamples(ms);
        ASSERT_TRUE(writeFile(d.file(QStringLiteral("click.wav")), pcmClip(tick)));
        const QByteArray clip = pcmClip(tick).mid(44);
        // Resampled to the recording's rate, the clip keeps its energy per second.
        const double expected = soundEnergy(clip, kClipRate, 0, ms) * kRecordingRate / kClipRate;
        const qint64 pressMs = d.recordedMs();
        ASSERT_TRUE(d.clickInWindow(d.kioskWindow(), button));
        QList<SoundSpan> heard = waitForSpans(1, pressMs, 10000);
        ASSERT_FALSE(heard.isEmpty()) << ms << " ms click: nothing heard";
        // The whole click, and the silence after it.
        QElapsedTimer timer;
        timer.start();
        while (d.recordedMs() < heard[0].startMs + ms + 300 && timer.elapsed() < hangBoundMs(5000))
            QThread::msleep(50);
        heard = waitForSpans(1, pressMs, 0);
        ASSERT_EQ(heard.size(), 1) << ms << " ms click, heard:" << describe(heard);
        // The span is found by 10 ms windows: some of the window before it, and the next.
        const double energy =
            soundEnergy(d.recording(), kRecordingRate, heard[0].startMs - 10, heard[0].endMs + 10);
        std::printf("%d ms click: %.3g of its %.3g heard\n", ms, energy, expected);
        std::fflush(stdout);
        EXPECT_GT(energy, 0.7 * expected) << ms << " ms click: part of it was not heard";
        EXPECT_LT(energy, 1.3 * expected) << ms << " ms click: more than the click was heard";
    }
    EXPECT_TRUE(d.errorBoxes().isEmpty());
    ASSERT_NO_FATAL_FAILURE(exitKiosk());
}

int soakMinutes() {
    bool ok = false;
    const int minutes = qEnvironmentVariableIntValue("VELMORA_SOUND_SOAK_MINUTES", &ok);
    return ok ? minutes : 0;
}

// The soak starts its X and sound servers only when it is going to run.
class KioskSoak : public KioskListening {
  protected:
    KioskSoak()
        : KioskListening(soakMinutes() > 0 ? Desktop::Server::Xvfb : Desktop::Server::None) {}
    void SetUp() override {
        if (soakMinutes() <= 0) GTEST_SKIP() << "run by hand with VELMORA_SOUND_SOAK_MINUTES set";
        KioskListening::SetUp();
    }
};

// The long run, by hand (not in the test command): VELMORA_SOUND_SOAK_MINUTES=30 runs the demo
// kiosk on its start screen for that long, then a counted command, the idle return (the real
// interval unless VELMORA_TEST_IDLE_MS says otherwise) and as long again (or
// VELMORA_SOUND_SOAK_RETURN_MINUTES). The longest silence may not exceed the clip and one
// replay period; the figures are printed.
TEST_F(KioskSoak, InvitationKeepsPlaying) {
    const int minutes = soakMinutes();
    bool ok = false;
    int returnMinutes = qEnvironmentVariableIntValue("VELMORA_SOUND_SOAK_RETURN_MINUTES", &ok);
    if (!ok) returnMinutes = minutes;
    int idleMs = qEnvironmentVariableIntValue("VELMORA_TEST_IDLE_MS", &ok);
    if (!ok) idleMs = 180000;
    d.setKioskEnvironment(QStringLiteral("VELMORA_TEST_IDLE_MS"), QString::number(idleMs));
    const QByteArray clip = readFile(d.file(QStringLiteral("speak.wav")));
    ASSERT_GT(clip.size(), 44);
    // The demo clip: 16-bit mono PCM, its data chunk the last.
    const qint64 clipMs =
        qint64(readLittleEndian(clip, 40, 4)) * 1000 / readLittleEndian(clip, 28, 4);
    const qint64 allowedMs = clipMs + 1000;
    ASSERT_NO_FATAL_FAILURE(startListening(clip));

    auto report = [&](const char* phase, qint64 fromMs, qint64 toMs) {
        QList<SoundSpan> spans;
        for (const SoundSpan& span :
             soundSpans(d.recording().left(toMs * 2 * kRecordingRate / 1000)))
            if (span.startMs >= fromMs) spans.append(span);
        const qint64 longest = longestSilenceMs(spans, toMs);
        qint64 sounding = 0;
        for (const SoundSpan& span : spans) sounding += span.endMs - span.startMs;
        std::printf(
            "%s: %.1f s recorded from %.1f s, first sound at %.1f s, %lld stretches of "
            "sound, %.1f s sounding, longest silence %lld ms (allowed %lld: the clip "
            "%lld ms and the replay period)\n",
            phase, double(toMs - fromMs) / 1000, double(fromMs) / 1000,
            spans.isEmpty() ? -1.0 : double(spans.first().startMs) / 1000,
            static_cast<long long>(spans.size()), double(sounding) / 1000,
            static_cast<long long>(longest), static_cast<long long>(allowedMs),
            static_cast<long long>(clipMs));
        std::fflush(stdout);
        EXPECT_FALSE(spans.isEmpty()) << phase;
        EXPECT_LE(longest, allowedMs) << phase;
    };
    auto waitUntil = [&](qint64 ms) {
        while (d.recordedMs() < ms && d.kioskRunning()) QThread::msleep(500);
    };

    waitUntil(qint64(minutes) * 60000);
    const qint64 commandMs = d.recordedMs();
    const QList<SoundSpan> before = soundSpans(d.recording());
    ASSERT_FALSE(before.isEmpty());
    report("start screen", before.first().startMs, commandMs);

    ASSERT_NO_FATAL_FAILURE(pressKeycode(kKeypadAdd));
    const QString input = d.waitForDialog(kInputCaption);
    ASSERT_FALSE(input.isEmpty()) << "no input dialog";
    ASSERT_TRUE(d.key(QStringLiteral("Escape")));
    ASSERT_TRUE(d.waitForWindowGone(input));
    const QList<SoundSpan> returned = waitForSpans(1, commandMs + 2000, idleMs + 30000);
    ASSERT_FALSE(returned.isEmpty()) << "no sound after the idle time";
    const qint64 returnMs = returned.first().startMs;
    std::printf("idle return: sound again %.1f s after the command\n",
                double(returnMs - commandMs) / 1000);
    std::fflush(stdout);
    waitUntil(returnMs + qint64(returnMinutes) * 60000);
    report("after the idle return", returnMs, d.recordedMs());
    EXPECT_TRUE(d.errorBoxes().isEmpty());
    ASSERT_NO_FATAL_FAILURE(exitKiosk());
}

// ---- The invitation sound under faults -----------------------------------------------------

struct SoundCase {
    const char* name;
    bool audioOutput;
    std::function<QByteArray(QByteArray)> clip;  // from the demo's speak.wav
    int boxes;
    const char* text;  // the box's text, %1 the clip's path; null: the media system's own
    // Refused while playing, not by the open: the replay timer tries the clip again.
    bool whilePlaying = false;
};

void PrintTo(const SoundCase& c, std::ostream* os) {
    *os << c.name;
}

std::function<QByteArray(QByteArray)> withFormatField(int offset, uint16_t value) {
    return [=](QByteArray clip) {
        writeLittleEndian(clip, offset, value, 2);
        return clip;
    };
}

class KioskSound : public Kiosk, public ::testing::WithParamInterface<SoundCase> {};

// A refused clip gives one error box for each open (a good clip gives none: the listening
// tests above).
TEST_P(KioskSound, OneBoxPerRefusedOpen) {
    const SoundCase& c = GetParam();
    if (!c.audioOutput) {
        const QDir cards(QStringLiteral("/dev/snd"));
        if (cards.exists() && !cards.isEmpty())
            GTEST_SKIP() << "this machine has sound cards: it cannot be without an audio output";
        d.withoutAudioOutput();
    }
    const QString speak = d.file(QStringLiteral("speak.wav"));
    const QByteArray clip = c.clip(readFile(speak));
    ASSERT_GT(clip.size(), 44);
    {
        QFile f(speak);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(clip) == clip.size());
    }

    ASSERT_TRUE(d.launchKiosk());
    QStringList boxes;
    ASSERT_FALSE(waitFor(QStringLiteral("first-box"),
                         [&](const QImage&) {
                             boxes = d.errorBoxes();
                             return !boxes.isEmpty();
                         })
                     .isNull())
        << d.kioskOutput().toStdString();
    // A clip refused while playing is tried again every second, behind the box too, and each
    // refusal is in the kiosk's output: two more tries and still one box. A clip refused by
    // the open is not tried again (the invitation is off).
    const auto refusals = [&] {
        return d.kioskOutput().count(QStringLiteral("was refused while playing"));
    };
    const auto twoMoreRefusals = [&] {
        const qsizetype until = refusals() + 2;
        QElapsedTimer timer;
        timer.start();
        while (refusals() < until && timer.elapsed() < hangBoundMs(15000)) QThread::msleep(100);
        return refusals() >= until;
    };
    if (c.whilePlaying) {
        ASSERT_TRUE(twoMoreRefusals()) << d.kioskOutput().toStdString();
    }
    boxes = d.errorBoxes();
    ASSERT_EQ(boxes.size(), c.boxes) << d.kioskOutput().toStdString();
    const QImage shown = d.windowPicture(boxes.constFirst(), QStringLiteral("error-box"));
    ASSERT_TRUE(
        d.xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), boxes.constFirst()}));
    ASSERT_TRUE(d.key(QStringLiteral("Return")));
    ASSERT_TRUE(d.waitForWindowGone(boxes.constFirst()));
    // The kiosk goes on running without the invitation.
    ASSERT_TRUE(d.waitForKioskWindow()) << d.kioskOutput().toStdString();
    if (c.whilePlaying) {
        ASSERT_TRUE(twoMoreRefusals()) << d.kioskOutput().toStdString();
    }
    EXPECT_TRUE(d.errorBoxes().isEmpty());
    ASSERT_NO_FATAL_FAILURE(exitKiosk());

    if (c.text) {
        const QString path = QDir(d.folder()).canonicalPath() + QStringLiteral("/speak.wav");
        const QImage expected = d.referenceErrorBox(QString::fromUtf8(c.text).arg(path));
        ASSERT_FALSE(expected.isNull()) << d.error().toStdString();
        EXPECT_TRUE(shown == expected) << "the box does not show " << c.text;
    }
}

// Offsets in the demo's speak.wav: 22 channels, 20 the sample format, 34 the sample width.
INSTANTIATE_TEST_SUITE_P(
    Clips, KioskSound,
    ::testing::Values(SoundCase{"NoAudioOutput", false, [](QByteArray clip) { return clip; }, 1,
                                "没有声音输出设备，声音文件 %1 无法播放。请接好音箱，检查声音设置"
                                "（或请技术人员检查声音服务），然后重新启动本机。\n"
                                "No audio output device: %1 cannot be played"},
                      SoundCase{"FormatChunkWithoutChannels", true, withFormatField(22, 0), 1,
                                "声音文件 %1 无法播放：它不是能播放的 WAV 声音文件。请换一个 WAV "
                                "文件（PCM、ADPCM 或 MP3），然后重新启动本机。\n"
                                "%1 cannot be played: its format chunk has no channels"},
                      // Float samples of 16 bits pass the header check; the media system refuses
                      // them while playing, with several errors of its own.
                      SoundCase{"SamplesThePlayerRefuses", true, withFormatField(20, 3), 1, nullptr,
                                true}),
    [](const ::testing::TestParamInfo<SoundCase>& row) { return std::string(row.param.name); });

// ---- The kiosk session ---------------------------------------------------------------------

// The package's kiosk session as a kiosk machine boots it: the installation staged in a
// folder, then the installed session script started as the installed unit starts it, on Xorg
// (the dummy video driver instead of a graphics card, no console) with the installed server
// flags. One customer from keypad + to the printed PDF; Ctrl+Alt+Backspace with the server's
// kill key switched on in the keymap leaves the server running; the attendant's exit ends the
// kiosk and the session starts it again. The stop's signal ends the session cleanly, and the
// unit's SysRq commands turn the keys off and back. Needs root (Xorg), xinit, xauth and
// xserver-xorg-video-dummy (REQUIRE_SERVICE: a failure without them in the test command).
class KioskSession : public Kiosk {
  protected:
    KioskSession() : Kiosk(Desktop::Server::Own) {}

    void SetUp() override {
        REQUIRE_SERVICE(::geteuid() == 0, "Xorg needs root here");
        for (const char* path : {"/usr/bin/xinit", "/usr/bin/xauth", "/usr/lib/xorg/Xorg",
                                 "/usr/lib/xorg/modules/drivers/dummy_drv.so"})
            REQUIRE_SERVICE(QFileInfo::exists(QString::fromLatin1(path)),
                            std::string(path) + " is not installed");
        ASSERT_TRUE(d.error().isEmpty()) << d.error().toStdString();
        ASSERT_TRUE(stage.isValid() && home.isValid());

        // The installation, as the package holds it (prefix /usr, staged with DESTDIR).
        QProcess install;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DESTDIR"), stage.path());
        install.setProcessEnvironment(env);
        install.setProcessChannelMode(QProcess::MergedChannels);
        install.start(QStringLiteral(VELMORA_CMAKE_COMMAND),
                      {QStringLiteral("--install"), kBuildDir, QStringLiteral("--prefix"),
                       QStringLiteral("/usr")});
        ASSERT_TRUE(install.waitForFinished(hangBoundMs(120000)) && install.exitCode() == 0)
            << install.readAll().toStdString();
        const QString root = stage.path();
        const QString session = root + QStringLiteral("/usr/libexec/velmora/velmora-session");
        ASSERT_TRUE(QFileInfo(session).isExecutable());
        unit = readFile(root + QStringLiteral("/usr/lib/systemd/system/velmora-session@.service"));
        const QStringList serverLine = unitCommand("ExecStart=");
        ASSERT_GE(serverLine.size(), 4) << unit.toStdString();
        ASSERT_EQ(serverLine.mid(0, 3),
                  (QStringList{session, QStringLiteral("start"), QStringLiteral("--")}));
        const QByteArray flags = readFile(root + QStringLiteral("/etc/X11/velmora-kiosk.conf"));
        ASSERT_TRUE(flags.contains("\"DontVTSwitch\" \"true\"") &&
                    flags.contains("\"DontZap\" \"true\""));

        // The kiosk user's folder, set up with the installed command (the test's own folder).
        kioskEnv = d.kioskEnvironment();
        kioskEnv.insert(QStringLiteral("HOME"), home.path());
        kioskEnv.remove(QStringLiteral("XDG_CONFIG_HOME"));
        kioskEnv.remove(QStringLiteral("XAUTHORITY"));
        QProcess setup;
        setup.setProcessEnvironment(kioskEnv);
        setup.setProcessChannelMode(QProcess::MergedChannels);
        setup.start(root + QStringLiteral("/usr/bin/velmora-kiosk"),
                    {QStringLiteral("setup"), d.folder()});
        ASSERT_TRUE(setup.waitForFinished(hangBoundMs(60000)) && setup.exitCode() == 0)
            << setup.readAll().toStdString();
        background =
            QImage(d.file(QStringLiteral("main.bmp"))).convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(background.size(), QSize(1024, 768));

        // The installed flags, and what a graphics card would give: the dummy driver's screen.
        const QString config = home.filePath(QStringLiteral("xorg-test.conf"));
        QFile out(config);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(flags + R"(
Section "Device"
    Identifier "card"
    Driver "dummy"
    VideoRam 16384
EndSection
Section "Monitor"
    Identifier "monitor"
    HorizSync 28.0-80.0
    VertRefresh 48.0-75.0
    Modeline "1024x768" 65.00 1024 1048 1184 1344 768 771 777 806 -hsync -vsync
EndSection
Section "Screen"
    Identifier "screen"
    Device "card"
    Monitor "monitor"
    DefaultDepth 24
    SubSection "Display"
        Depth 24
        Modes "1024x768"
    EndSubSection
EndSection
Section "ServerLayout"
    Identifier "test"
    Screen "screen"
    # No input devices from udev here: xdotool's keys come through the server's XTEST device.
    Option "AutoAddDevices" "false"
EndSection
)");
        out.close();
        display = freeDisplay();
        ASSERT_FALSE(display.isEmpty());
        // The unit's command, with what touches the machine's consoles and server files
        // replaced: the server itself (not the wrapper that wants a console), no console of its
        // own, the test's display, configuration and log.
        QStringList args = serverLine.mid(1);
        for (qsizetype i = 0; i < args.size(); ++i) {
            QString& arg = args[i];
            if (arg == QStringLiteral("/usr/bin/Xorg"))
                arg = QStringLiteral("/usr/lib/xorg/Xorg");
            else if (arg == QStringLiteral(":0"))
                arg = display;
            else if (arg == QStringLiteral("velmora-kiosk.conf"))
                arg = config;
            else if (arg == QStringLiteral("vt1") || arg == QStringLiteral("-keeptty"))
                args.remove(i--);
        }
        args << QStringLiteral("-novtswitch") << QStringLiteral("-sharevts")
             << QStringLiteral("-logfile") << home.filePath(QStringLiteral("Xorg.log"));
        xinit.setProcessEnvironment(kioskEnv);
        xinit.setProcessChannelMode(QProcess::MergedChannels);
        xinit.setWorkingDirectory(home.path());
        // Its own process group, so that the end of the test ends the session's every process.
        xinit.setChildProcessModifier([] { ::setsid(); });
        xinit.start(session, args);
        ASSERT_TRUE(xinit.waitForStarted(hangBoundMs(5000)));
        // The test's tools reach the server with the user's cookie, as the kiosk does.
        d.setKioskEnvironment(QStringLiteral("XAUTHORITY"),
                              home.filePath(QStringLiteral(".Xauthority")));
        d.useDisplay(display);
        ASSERT_TRUE(d.waitForKioskWindow(60000))
            << xinit.readAll().toStdString()
            << readFile(home.filePath(QStringLiteral("Xorg.log"))).toStdString();
    }

    void TearDown() override {
        if (xinit.state() == QProcess::NotRunning) return;
        ::kill(-pid_t(xinit.processId()), SIGTERM);
        if (!xinit.waitForFinished(hangBoundMs(5000))) ::kill(-pid_t(xinit.processId()), SIGKILL);
        xinit.waitForFinished(hangBoundMs(2000));
    }

    // A display number no X server uses.
    static QString freeDisplay() {
        for (int n = 90; n < 200; ++n)
            if (!QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)) &&
                !QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
                return QStringLiteral(":%1").arg(n);
        return QString();
    }

    // The words of the unit's command on the line that starts with key, the staged
    // installation's paths for the installed ones and without systemd's "+" (run as root).
    QStringList unitCommand(const char* key) const {
        for (const QByteArray& line : unit.split('\n'))
            if (line.startsWith(key)) {
                QString command = QString::fromUtf8(line.mid(qsizetype(qstrlen(key))));
                if (command.startsWith(QLatin1Char('+'))) command.remove(0, 1);
                QStringList words = command.split(QLatin1Char(' '), Qt::SkipEmptyParts);
                if (!words.isEmpty() && words[0].startsWith(QStringLiteral("/usr/libexec/")))
                    words[0].prepend(stage.path());
                return words;
            }
        return {};
    }

    bool serverAnswers() {
        bool ok = false;
        d.run(QStringLiteral("xdpyinfo"), {}, 5000, &ok);
        return ok;
    }

    QTemporaryDir stage, home;
    QByteArray unit;
    QProcessEnvironment kioskEnv;
    QProcess xinit;
    QString display;
};

TEST_F(KioskSession, BootsIntoTheKioskAloneWhichPrintsAndComesBackAfterTheExit) {
    // Nothing but the kiosk on the server: one top-level window that shows, full screen.
    const QImage start = waitFor(QStringLiteral("session-start"), [this](const QImage& s) {
        return s.pixel(600, 700) == background.pixel(600, 700);
    });
    ASSERT_FALSE(start.isNull());
    EXPECT_EQ(d.visibleWindows(QStringLiteral(".")), QStringList{d.kioskWindow()});
    EXPECT_EQ(d.windowGeometry(d.kioskWindow()), QRect(0, 0, 1024, 768));

    // One customer, from keypad + to the printed page.
    const QImage shown = run(/*couple=*/false);
    ASSERT_FALSE(shown.isNull());
    QImage after;
    const QString pdf = print(0, shown, &after);
    ASSERT_FALSE(pdf.isEmpty());
    expectPaper(pdf, sheetPoints(105, 148));

    // The server's kill key switched on in the keymap, as a keyboard could bring it: the
    // server's flags keep it from ending the session.
    bool ok = false;
    d.run(QStringLiteral("setxkbmap"),
          {QStringLiteral("-option"), QStringLiteral("terminate:ctrl_alt_bksp")}, 5000, &ok);
    ASSERT_TRUE(ok) << "setxkbmap (x11-xkb-utils) failed";
    ASSERT_TRUE(d.key(QStringLiteral("ctrl+alt+BackSpace")));
    QThread::msleep(500);
    EXPECT_TRUE(serverAnswers()) << "the server ended";
    EXPECT_EQ(xinit.state(), QProcess::Running);

    // The attendant's exit: the settings saved, the kiosk ended and started again.
    const QString first = d.kioskWindow();
    const QString firstProcess = d.windowProperty(first, QStringLiteral("_NET_WM_PID"));
    ASSERT_FALSE(firstProcess.isEmpty());
    ASSERT_NO_FATAL_FAILURE(pressKeycode(kKeypadMultiply));
    const QString question = d.waitForDialog(kExitCaption);
    ASSERT_FALSE(question.isEmpty()) << "no exit question";
    ASSERT_TRUE(d.key(QStringLiteral("Return")));
    ASSERT_TRUE(d.waitForWindowGone(first, 15000));
    EXPECT_EQ(settingsValue(d.file(QStringLiteral("config.dat")), QStringLiteral("PostPrintId")),
              QStringLiteral("1"));
    ASSERT_TRUE(d.waitForKioskWindow(60000)) << "the session did not start the kiosk again";
    // A new kiosk process (the server may give its window the same number again).
    EXPECT_NE(d.windowProperty(d.kioskWindow(), QStringLiteral("_NET_WM_PID")), firstProcess);
    EXPECT_FALSE(waitFor(QStringLiteral("session-again"), [this](const QImage& s) {
                     return s.pixel(600, 700) == background.pixel(600, 700);
                 }).isNull());
    EXPECT_EQ(xinit.state(), QProcess::Running);
}

// Whether a process has ended (gone, or a zombie that nobody reaped yet).
bool processEnded(const QString& pid) {
    const QByteArray stat = readFile(QStringLiteral("/proc/%1/stat").arg(pid));
    const qsizetype end = stat.lastIndexOf(") ");
    return stat.isEmpty() || (end >= 0 && stat.mid(end + 2, 1) == "Z");
}

TEST_F(KioskSession, SysRqKeysAreOffWhileItRunsAndBackAfterIt) {
    // The unit's commands before and after the session, on a stand-in for the kernel's
    // setting: off while it runs, also across a restart of the unit, and back after it.
    const QStringList off = unitCommand("ExecStartPre=");
    const QStringList back = unitCommand("ExecStopPost=");
    ASSERT_EQ(off.size(), 2) << unit.toStdString();
    ASSERT_EQ(back.size(), 2) << unit.toStdString();
    const QString setting = home.filePath(QStringLiteral("sysrq"));
    const QString saved = home.filePath(QStringLiteral("sysrq.saved"));
    {
        QFile f(setting);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("438\n");
    }
    const auto runAsUnit = [&](const QStringList& command) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VELMORA_SYSRQ"), setting);
        env.insert(QStringLiteral("VELMORA_SYSRQ_SAVED"), saved);
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(command[0], command.mid(1));
        return p.waitForFinished(hangBoundMs(10000)) && p.exitStatus() == QProcess::NormalExit &&
               p.exitCode() == 0;
    };
    for (int start = 0; start < 2; ++start) {
        ASSERT_TRUE(runAsUnit(off)) << off.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(readFile(setting).trimmed(), "0") << "start " << start;
    }
    ASSERT_TRUE(runAsUnit(back)) << back.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(readFile(setting).trimmed(), "438");
    EXPECT_FALSE(QFileInfo::exists(saved));
}

// Who gets the stop's SIGTERM: the session's main process alone (the login session, not the
// unit, holds the server and the kiosk, so systemd's signal reaches only that one), or every
// process of the session at once (where they stayed in the unit).
struct StopSignal {
    const char* name;
    bool wholeGroup;
};

class KioskSessionStop : public KioskSession, public ::testing::WithParamInterface<StopSignal> {};

TEST_P(KioskSessionStop, EndsTheServerAndTheKioskWithinSecondsAndWithStatusZero) {
    // The session ends the server, the kiosk and itself with status 0 at once; the bound only
    // ends a hang.
    const QString kioskProcess = d.windowProperty(d.kioskWindow(), QStringLiteral("_NET_WM_PID"));
    ASSERT_FALSE(kioskProcess.isEmpty());
    ASSERT_TRUE(serverAnswers());
    QElapsedTimer stop;
    stop.start();
    const auto session = pid_t(xinit.processId());
    ASSERT_EQ(::kill(GetParam().wholeGroup ? -session : session, SIGTERM), 0);
    ASSERT_TRUE(xinit.waitForFinished(hangBoundMs(30000))) << "the session did not end on SIGTERM";
    const qint64 stopMs = stop.elapsed();
    RecordProperty("stop_ms", QString::number(stopMs).toStdString());
    std::printf("the session ended %lld ms after SIGTERM\n", static_cast<long long>(stopMs));
    EXPECT_EQ(xinit.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(xinit.exitCode(), 0) << xinit.readAll().toStdString();
    EXPECT_FALSE(serverAnswers()) << "the X server outlived the session";
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(display.mid(1))));
    QElapsedTimer gone;
    gone.start();
    while (!processEnded(kioskProcess) && gone.elapsed() < hangBoundMs(10000)) QThread::msleep(100);
    EXPECT_TRUE(processEnded(kioskProcess)) << "the kiosk outlived the session";
}

INSTANTIATE_TEST_SUITE_P(Signals, KioskSessionStop,
                         ::testing::Values(StopSignal{"MainProcess", false},
                                           StopSignal{"WholeGroup", true}),
                         [](const ::testing::TestParamInfo<StopSignal>& row) {
                             return std::string(row.param.name);
                         });

}  // namespace
