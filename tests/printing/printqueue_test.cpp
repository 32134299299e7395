// Real print queues: a cupsd of the test's own (own configuration, spool and socket) with a
// cups-pdf queue, and Gutenprint queues of two photo printers that print to files: a Canon
// SELPHY CP1300 (borderless) and a DNP DS620. The kiosk prints to them through libcups as it
// would to a printer; what the queues make of the job (the PDF of cups-pdf, the SELPHY's ink
// planes, the DNP's media command) is checked, and so are the refusals and the job watch.
//
// libcups reads CUPS_SERVER once per process, so every test here shares one scheduler and
// one socket path; each test brings the queue into the state it needs.
#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <functional>
#include <iostream>
#include <memory>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include "accounts/journal.h"
#include "pdftools.h"
#include "platform/errors.h"
#include "printing/cupsqueue.h"
#include "printing/jobwatch.h"
#include "printing/printmargin.h"
#include "printing/stats.h"
#include "tests/app/fakes.h"
#include "tests/support/testutil.h"

namespace {

const QString kCupsd = QStringLiteral("/usr/sbin/cupsd");
const QString kBackend = QStringLiteral("/usr/lib/cups/backend/cups-pdf");
const QString kPpd = QStringLiteral("/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd");
const QString kQueue = QStringLiteral("VelmoraTestQueue");
const QString kGutenprintFilter = QStringLiteral("/usr/lib/cups/filter/rastertogutenprint.5.3");
const QString kSelphy = QStringLiteral("Selphy");
const QString kDnp = QStringLiteral("Dnp");
constexpr int kStartTimeoutMs = 20000;
constexpr int kPdfTimeoutMs = 90000;
constexpr int kJobTimeoutMs = 60000;
// The SELPHY CP1300's file: a 32-byte header, then three 1248 x 1872 ink planes (cyan,
// magenta, yellow: 0 is no ink).
constexpr int kSelphyWidth = 1248, kSelphyHeight = 1872, kSelphyHeader = 32;

struct ToolRun {
    bool ok = false;
    QString output;
};

ToolRun runTool(const QString& program, const QStringList& args) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, args);
    ToolRun run;
    run.ok = process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit &&
             process.exitCode() == 0;
    if (process.state() != QProcess::NotRunning) process.kill(), process.waitForFinished(5000);
    run.output = QString::fromLocal8Bit(process.readAll());
    return run;
}

// Where cups-pdf puts the files of jobs of this user: the "Out" setting of its configuration,
// "${HOME}/PDF" unless changed, with ${HOME} the user's home from the password database.
QString cupsPdfOutputFolder() {
    QString out = QStringLiteral("${HOME}/PDF");
    QFile conf(QStringLiteral("/etc/cups/cups-pdf.conf"));
    if (conf.open(QIODevice::ReadOnly)) {
        for (const QByteArray& raw : conf.readAll().split('\n')) {
            const QString line = QString::fromLocal8Bit(raw).trimmed();
            if (line.startsWith(QLatin1String("Out ")) || line.startsWith(QLatin1String("Out\t")))
                out = line.mid(4).trimmed();
        }
    }
    const passwd* user = getpwuid(getuid());
    return out.replace(QStringLiteral("${HOME}"),
                       user ? QString::fromLocal8Bit(user->pw_dir) : QDir::homePath());
}

// One scheduler for the whole binary, listening on a socket in a folder of its own.
class Scheduler {
  public:
    QString why;  // why it could not start, for the skip message

    bool start() {
        if (!QFileInfo::exists(kCupsd))
            return fail(QStringLiteral("cupsd is not installed (package cups)"));
        if (geteuid() != 0)
            return fail(QStringLiteral("cupsd and its backends run only when started as root"));
        if (!base_.isValid()) return fail(QStringLiteral("no temporary folder"));
        // The filters run as user lp and must reach the spool folder.
        QFile::setPermissions(base_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                QFile::ReadGroup | QFile::ExeGroup |
                                                QFile::ReadOther | QFile::ExeOther);
        const QString root = base_.path();
        for (const char* dir : {"etc", "spool/tmp", "cache", "state", "log", "home", "out"})
            QDir(root).mkpath(QLatin1String(dir));
        // The scheduler writes the file: devices' output as user lp.
        QFile::setPermissions(root + QStringLiteral("/out"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                  QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                  QFile::ReadOther | QFile::WriteOther | QFile::ExeOther);
        socket = root + QStringLiteral("/cups.sock");
        writeFile(
            root + QStringLiteral("/etc/cups-files.conf"),
            QStringLiteral("ServerRoot %1/etc\nRequestRoot %1/spool\nTempDir %1/spool/tmp\n"
                           "CacheDir %1/cache\nStateDir %1/state\nAccessLog %1/log/access_log\n"
                           "ErrorLog %1/log/error_log\nPageLog %1/log/page_log\n"
                           "Printcap %1/state/printcap\nUser lp\nGroup lp\nSystemGroup root\n"
                           "FileDevice Yes\n")
                .arg(root)
                .toLocal8Bit());
        writeFile(
            root + QStringLiteral("/etc/cupsd.conf"),
            QStringLiteral("Listen %1\nLogLevel info\nBrowsing No\nWebInterface No\n"
                           "PreserveJobFiles Yes\n"
                           "DefaultAuthType None\n<Location />\n  Order allow,deny\n  Allow all\n"
                           "</Location>\n<Policy default>\n  <Limit All>\n    Order deny,allow\n"
                           "  </Limit>\n</Policy>\n")
                .arg(socket)
                .toLocal8Bit());
        cupsd_.setProcessChannelMode(QProcess::MergedChannels);
        cupsd_.start(kCupsd, {QStringLiteral("-f"), QStringLiteral("-c"),
                              root + QStringLiteral("/etc/cupsd.conf"), QStringLiteral("-s"),
                              root + QStringLiteral("/etc/cups-files.conf")});
        if (!cupsd_.waitForStarted(kStartTimeoutMs))
            return fail(QStringLiteral("cupsd did not start: ") + cupsd_.errorString());
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < kStartTimeoutMs) {
            if (cupsd_.state() == QProcess::NotRunning)
                return fail(
                    QStringLiteral("cupsd stopped at once: ") +
                    QString::fromLocal8Bit(cupsd_.readAll()) +
                    QString::fromLocal8Bit(readFile(root + QStringLiteral("/log/error_log"))));
            if (QFileInfo::exists(socket) &&
                lp(QStringLiteral("lpstat"), {QStringLiteral("-r")}).ok)
                return true;
            QThread::msleep(100);
        }
        return fail(QStringLiteral("cupsd did not answer within %1 s").arg(kStartTimeoutMs / 1000));
    }

    void stop() {
        if (cupsd_.state() == QProcess::NotRunning) return;
        cupsd_.terminate();
        if (!cupsd_.waitForFinished(10000)) {
            cupsd_.kill();
            cupsd_.waitForFinished(5000);
        }
    }

    // A CUPS client command against this scheduler.
    ToolRun lp(const QString& command, QStringList args) const {
        args.prepend(socket);
        args.prepend(QStringLiteral("-h"));
        return runTool(command, args);
    }
    QString errorLog() const {
        return QString::fromLocal8Bit(readFile(base_.path() + QStringLiteral("/log/error_log")));
    }
    QString home() const { return base_.path() + QStringLiteral("/home"); }
    // The document of a job as the kiosk handed it over (kept by PreserveJobFiles).
    QString spooledDocument(int jobId) const {
        return base_.path() + QStringLiteral("/spool/d%1-001").arg(jobId, 5, 10, QLatin1Char('0'));
    }
    QString output(const QString& queue) const {
        return base_.path() + QStringLiteral("/out/") + queue + QStringLiteral(".prn");
    }
    qint64 pid() const { return cupsd_.processId(); }

    QString socket;

  private:
    bool fail(const QString& text) {
        why = text;
        return false;
    }
    QTemporaryDir base_{QDir::tempPath() + QStringLiteral("/velmora-cups-XXXXXX")};
    QProcess cupsd_;
};

Scheduler* scheduler = nullptr;
bool schedulerUp = false;

class StopScheduler : public ::testing::Environment {
  public:
    void TearDown() override {
        if (scheduler) scheduler->stop();
        delete scheduler;
        scheduler = nullptr;
    }
};
const ::testing::Environment* const stopScheduler =
    ::testing::AddGlobalTestEnvironment(new StopScheduler);

class PrintQueue : public ::testing::Test {
  protected:
    // Every suite of the binary shares the one scheduler, started by the first; the test
    // environment stops it at the end.
    static void SetUpTestSuite() {
        if (scheduler) return;
        scheduler = new Scheduler;
        schedulerUp = scheduler->start();
        if (!schedulerUp) return;
        // Before anything in this process asks CUPS: our scheduler, and no default of the
        // user's own (lpoptions in HOME, PRINTER, LPDEST) in the way.
        qputenv("CUPS_SERVER", scheduler->socket.toLocal8Bit());
        qputenv("HOME", scheduler->home().toLocal8Bit());
        qunsetenv("PRINTER");
        qunsetenv("LPDEST");
    }

    void SetUp() override {
        if (!schedulerUp)
            GTEST_SKIP() << "no CUPS scheduler for this test: " << scheduler->why.toStdString();
        k.create();
        k.show();
        k.putResult(600, 400);
        PaperType = 1;
    }

    void printConfirmed() {
        whenModalOpens([](QWidget* d) {
            QWidget* target = d->focusWidget();
            QTest::keyClick(target ? target : d, Qt::Key_Return);
        });
        k.form->PrintResult();
    }

    // The kiosk's config.dat: its [Printer] section holding these lines.
    void configurePrinter(const QByteArray& lines) {
        ASSERT_TRUE(writeFile(k.path(QStringLiteral("config.dat")), "[Printer]\r\n" + lines));
    }

    // A Gutenprint queue of model printing to its file, accepting and enabled, with options.
    // False (and the reason in why) when Gutenprint is missing or the queue cannot be made.
    bool gutenprintQueue(const QString& name, const QString& model, const QStringList& options,
                         QString* why) {
        if (!QFileInfo::exists(kGutenprintFilter)) {
            *why =
                QStringLiteral("Gutenprint is not installed (package printer-driver-gutenprint)");
            return false;
        }
        QStringList args{QStringLiteral("-p"),
                         name,
                         QStringLiteral("-E"),
                         QStringLiteral("-v"),
                         QStringLiteral("file:") + scheduler->output(name),
                         QStringLiteral("-m"),
                         QStringLiteral("gutenprint.5.3://%1/expert").arg(model)};
        for (const QString& option : options) args << QStringLiteral("-o") << option;
        const ToolRun added = scheduler->lp(QStringLiteral("lpadmin"), args);
        if (!added.ok) {
            *why =
                QStringLiteral("lpadmin could not make the %1 queue: %2").arg(model, added.output);
            return false;
        }
        scheduler->lp(QStringLiteral("cupsaccept"), {name});
        scheduler->lp(QStringLiteral("cupsenable"), {name});
        return true;
    }

    // Waits until the job is over (completed, cancelled or aborted); its last state.
    JobStatus waitForJob(const QString& queue, int jobId) {
        JobStatus status;
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < kJobTimeoutMs) {
            status = queryJob(queue, jobId, 2000);
            if (isJobOver(status)) break;
            QThread::msleep(200);
        }
        return status;
    }

    int watchedJob() const { return k.form->PrintWatch ? k.form->PrintWatch->watchedJob() : 0; }

    // Every file of the kiosk's folder with its bytes, to show that nothing changed.
    std::map<QString, QByteArray> folderBytes() const { return filesUnder(k.dir.path()); }

    TestKiosk k;
};

TEST_F(PrintQueue, WithoutAPrinterNothingIsCounted) {
    scheduler->lp(QStringLiteral("lpadmin"), {QStringLiteral("-x"), kQueue});
    const QByteArray stats = readFile(k.path(QStringLiteral("out.dat")));
    try {
        printConfirmed();
        ADD_FAILURE() << "printing without a printer raised no error";
    } catch (const KioskError& e) {
        EXPECT_EQ(e.text(), QStringLiteral("There is no default printer currently selected."));
    }
    EXPECT_EQ(stats::Total(k.form->StatsImage, 1), 0u);
    EXPECT_EQ(readFile(k.path(QStringLiteral("out.dat"))), stats);
    EXPECT_FALSE(QFileInfo::exists(k.path(QStringLiteral("config.dat"))));
}

TEST_F(PrintQueue, DefaultQueueReceivesTheSheet) {
    if (!QFileInfo::exists(kBackend) || !QFileInfo::exists(kPpd))
        GTEST_SKIP() << "cups-pdf is not installed (package printer-driver-cups-pdf)";
    const ToolRun added =
        scheduler->lp(QStringLiteral("lpadmin"),
                      {QStringLiteral("-p"), kQueue, QStringLiteral("-E"), QStringLiteral("-v"),
                       QStringLiteral("cups-pdf:/"), QStringLiteral("-P"), kPpd});
    ASSERT_TRUE(added.ok) << added.output.toStdString();
    const ToolRun madeDefault =
        scheduler->lp(QStringLiteral("lpadmin"), {QStringLiteral("-d"), kQueue});
    ASSERT_TRUE(madeDefault.ok) << madeDefault.output.toStdString();

    const QDir out(cupsPdfOutputFolder());
    const QDateTime sent = QDateTime::currentDateTime().addSecs(-1);
    printConfirmed();
    EXPECT_EQ(k.form->PrintedPaper, 1);
    EXPECT_EQ(stats::Total(k.form->StatsImage, 1), 1u);

    // cups-pdf names the file after the job title; wait for one written since the job went out.
    QString arrived;
    QElapsedTimer waited;
    waited.start();
    while (arrived.isEmpty() && waited.elapsed() < kPdfTimeoutMs) {
        for (const QFileInfo& f : out.entryInfoList({QStringLiteral("Velmora*.pdf")}, QDir::Files))
            if (f.lastModified() >= sent && readPdfFacts(f.filePath()).pages > 0)
                arrived = f.filePath();
        if (arrived.isEmpty()) QTest::qWait(250);
    }
    ASSERT_FALSE(arrived.isEmpty()) << "no PDF from cups-pdf in " << out.path().toStdString()
                                    << " within " << kPdfTimeoutMs / 1000 << " s; scheduler log:\n"
                                    << scheduler->errorLog().toStdString();
    const PdfFacts facts = readPdfFacts(arrived);
    QFile::remove(arrived);
    EXPECT_EQ(facts.pages, 1);
    // cups-pdf's Ghostscript writes the job title as a PostScript string: "(Velmora)".
    QString title = facts.title;
    if (title.startsWith(QLatin1Char('(')) && title.endsWith(QLatin1Char(')')))
        title = title.mid(1, title.size() - 2);
    EXPECT_EQ(title, QStringLiteral("Velmora"));
    // The user-defined paper of 105 x 158 mm (the sheet plus 10 mm), which cups-pdf's queue
    // takes as a custom size; the kiosk turns the landscape picture onto the upright page,
    // written in whole points (298 x 448).
    EXPECT_NEAR(facts.pageSizeMm.width(), 105, 0.5);
    EXPECT_NEAR(facts.pageSizeMm.height(), 158, 0.5);
}

// The worked cases of the print layout, printed on the borderless SELPHY at its 300 dpi. The
// layout's boxes are in the page's own turn (landscape for a wide picture); the queue's paper
// lies portrait, and a landscape page is turned onto it a quarter counter-clockwise, so a
// layout point (x, y) lands on the paper at (y, paper height - x).
struct PlacementCase {
    const char* what;
    uint8_t paperType;
    QSize picture;
    const char* config;  // more [Printer] lines
    QRect layoutBox;     // left, top, right, bottom exclusive: the worked values
    bool landscape;
};

std::ostream& operator<<(std::ostream& os, const PlacementCase& c) {
    return os << c.what;
}

QRect onSelphyPaper(const PlacementCase& c) {
    const QRect& b = c.layoutBox;
    if (!c.landscape) return b;
    return QRect(QPoint(b.top(), kSelphyHeight - (b.left() + b.width())),
                 QSize(b.height(), b.width()));
}

// The picture's box on the SELPHY's printed planes: magenta ink without cyan (the picture is
// red; the black disclaimer has cyan too), clipped to the paper.
QRect printedPictureBox(const QByteArray& printed) {
    const int plane = kSelphyWidth * kSelphyHeight;
    const auto* cyan = reinterpret_cast<const uchar*>(printed.constData()) + kSelphyHeader;
    const uchar* magenta = cyan + plane;
    int left = kSelphyWidth, top = kSelphyHeight, right = -1, bottom = -1;
    for (int y = 0; y < kSelphyHeight; ++y)
        for (int x = 0; x < kSelphyWidth; ++x) {
            const int i = y * kSelphyWidth + x;
            if (magenta[i] > 128 && cyan[i] < 64) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
        }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

class SelphyPlacement : public PrintQueue, public ::testing::WithParamInterface<PlacementCase> {};

TEST_P(SelphyPlacement, PictureWhereTheLayoutPutsIt) {
    const PlacementCase& c = GetParam();
    QString why;
    if (!gutenprintQueue(kSelphy, QStringLiteral("canon-cp1300"),
                         {QStringLiteral("StpBorderless=True")}, &why))
        GTEST_SKIP() << why.toStdString();
    if (!programAvailable(QStringLiteral("pdftoppm")))
        GTEST_SKIP() << "poppler-utils (pdftoppm) is not installed";
    configurePrinter("Name=Selphy\r\n" + QByteArray(c.config));
    PaperType = c.paperType;
    k.putResult(c.picture.width(), c.picture.height());
    QFile::remove(scheduler->output(kSelphy));

    printConfirmed();
    const int job = watchedJob();
    ASSERT_GT(job, 0) << "no job was submitted";
    EXPECT_EQ(stats::Total(k.form->StatsImage, c.paperType), 1u);
    const JobStatus done = waitForJob(kSelphy, job);
    ASSERT_EQ(done.jobState, 9) << "the job did not complete; scheduler log:\n"
                                << scheduler->errorLog().toStdString();

    const QRect expected = onSelphyPaper(c);
    const QRect paper(0, 0, kSelphyWidth, kSelphyHeight);

    // The document the kiosk handed over, rasterised at the queue's 300 dpi. Its page is the
    // Postcard page in whole points (Qt writes whole points: 300 x 449 for 299.52 x 449.28).
    const QImage page = renderPdfPage(scheduler->spooledDocument(job), 300);
    ASSERT_FALSE(page.isNull());
    EXPECT_NEAR(page.width(), kSelphyWidth, 2);
    EXPECT_NEAR(page.height(), kSelphyHeight, 2);
    const QRect spooled = boundingBox(page, isPicture);
    const QRect onPage = expected & page.rect();
    std::cout << c.what << ": expected " << expected.left() << "," << expected.top() << " - "
              << expected.right() + 1 << "," << expected.bottom() + 1 << "; spooled page "
              << spooled.left() << "," << spooled.top() << " - " << spooled.right() + 1 << ","
              << spooled.bottom() + 1 << "\n";
    EXPECT_NEAR(spooled.left(), onPage.left(), 1);
    EXPECT_NEAR(spooled.top(), onPage.top(), 1);
    EXPECT_NEAR(spooled.right(), onPage.right(), 1);
    EXPECT_NEAR(spooled.bottom(), onPage.bottom(), 1);

    // What the printer prints, clipped to its paper: no shift of the origin, no shrinking.
    const QByteArray printed = readFile(scheduler->output(kSelphy));
    ASSERT_EQ(printed.size(), kSelphyHeader + 3 * kSelphyWidth * kSelphyHeight);
    const QRect ink = printedPictureBox(printed);
    std::cout << c.what << ": SELPHY planes " << ink.left() << "," << ink.top() << " - "
              << ink.right() + 1 << "," << ink.bottom() + 1 << "\n";
    const QRect inside = expected & paper;
    EXPECT_NEAR(ink.left(), inside.left(), 1);
    EXPECT_NEAR(ink.top(), inside.top(), 1);
    EXPECT_NEAR(ink.right(), inside.right(), 1);
    EXPECT_NEAR(ink.bottom(), inside.bottom(), 1);
}

// The SELPHY has no A5 paper: A5=Postcard prints the A5 layout on its postcard, where the
// picture's top-left part shows.
INSTANTIATE_TEST_SUITE_P(WorkedCases, SelphyPlacement,
                         ::testing::Values(PlacementCase{"A6 landscape 600 x 400",
                                                         1,
                                                         {600, 400},
                                                         "",
                                                         QRect(QPoint(86, 83), QPoint(1591, 1086)),
                                                         true},
                                           PlacementCase{"A6 portrait 400 x 600",
                                                         1,
                                                         {400, 600},
                                                         "",
                                                         QRect(QPoint(81, 83), QPoint(1088, 1594)),
                                                         false},
                                           PlacementCase{"A5 square 500 x 500 on Postcard",
                                                         2,
                                                         {500, 500},
                                                         "A5=Postcard\r\n",
                                                         QRect(QPoint(83, 449), QPoint(1594, 1960)),
                                                         false}));

// The DNP's file starts with its commands; "PIMAGE MULTICUT" names the media it cuts.
QByteArray dnpMulticut(const QByteArray& printed) {
    const int at = printed.indexOf("PIMAGE MULTICUT");
    if (at < 0) return QByteArray();
    return printed.mid(at + 15).trimmed().left(16).right(8);
}

TEST_F(PrintQueue, DnpPrintsA6OnTheNamedPageSize) {
    QString why;
    if (!gutenprintQueue(kDnp, QStringLiteral("dnp-ds620"), {}, &why))
        GTEST_SKIP() << why.toStdString();
    configurePrinter("Name=Dnp\r\nA6=w288h432\r\n");
    QFile::remove(scheduler->output(kDnp));
    printConfirmed();
    const int job = watchedJob();
    ASSERT_GT(job, 0);
    EXPECT_EQ(stats::Total(k.form->StatsImage, 1), 1u);
    ASSERT_EQ(waitForJob(kDnp, job).jobState, 9) << scheduler->errorLog().toStdString();
    // 2 is the DS620's 4 x 6 in media (its default B7, 3.5 x 5 in, is 1).
    EXPECT_EQ(dnpMulticut(readFile(scheduler->output(kDnp))), QByteArray("00000002"));
    const PdfFacts facts = readPdfFacts(scheduler->spooledDocument(job));
    EXPECT_NEAR(facts.pageSizeMm.width(), 297.6 * 25.4 / 72, 0.5);
    EXPECT_NEAR(facts.pageSizeMm.height(), 460.8 * 25.4 / 72, 0.5);

    // The page's printable area starts 9.12 pt (38 dots) below its top and above its bottom;
    // the landscape layout's origin is the printable corner that the turned page has top
    // left: 38 dots in from the paper's bottom edge. The layout box (86, 83)-(1592, 1087)
    // lands on the 1920-dot-high paper at x 83..1087, y 1920-(1592+38)..1920-(86+38).
    if (!programAvailable(QStringLiteral("pdftoppm"))) return;
    const QImage page = renderPdfPage(scheduler->spooledDocument(job), 300);
    const QRect box = boundingBox(page, isPicture);
    std::cout << "DNP 4x6, A6 landscape 600 x 400: spooled page " << box.left() << "," << box.top()
              << " - " << box.right() + 1 << "," << box.bottom() + 1 << "\n";
    EXPECT_NEAR(box.left(), 83, 1);
    EXPECT_NEAR(box.top(), 290, 1);
    EXPECT_NEAR(box.right() + 1, 1087, 1);
    EXPECT_NEAR(box.bottom() + 1, 1796, 1);
}

// Prints that must not happen: the box's text, and the kiosk's folder byte for byte as before.
struct RefusalCase {
    const char* what;
    QByteArray printer;                                // [Printer] lines
    std::function<void()> prepare;                     // puts the queue into its state
    std::function<bool(const QString&)> expectedText;  // the error's text is the right one
};

TEST_F(PrintQueue, RefusedPrintsChangeNothing) {
    QString why;
    if (!gutenprintQueue(kSelphy, QStringLiteral("canon-cp1300"), {}, &why) ||
        !gutenprintQueue(kDnp, QStringLiteral("dnp-ds620"), {}, &why))
        GTEST_SKIP() << why.toStdString();
    const auto lp = [](const char* command, const QString& queue) {
        return [=] { scheduler->lp(QLatin1String(command), {queue}); };
    };
    const auto nothing = [] {};
    scheduler->lp(QStringLiteral("lpadmin"), {QStringLiteral("-x"), kQueue});  // no default
    const RefusalCase cases[] = {
        {"a queue that rejects jobs", "Name=Selphy\r\n", lp("cupsreject", kSelphy),
         [](const QString& t) {
             return t.startsWith(QStringLiteral("Printer \"Selphy\" refused the job: ")) &&
                    t.contains(QStringLiteral("not accepting"));
         }},
        {"an unknown queue", "Name=Nowhere\r\n", nothing,
         [](const QString& t) {
             return t == QStringLiteral("Printer \"Nowhere\" is not installed.");
         }},
        {"no default queue", "", nothing,
         [](const QString& t) {
             return t == QStringLiteral("There is no default printer currently selected.");
         }},
        {"a page size the queue lacks", "Name=Dnp\r\nA6=w999h999\r\n", nothing,
         [](const QString& t) {
             return t.startsWith(QStringLiteral("Printer \"Dnp\" has no page size \"w999h999\"")) &&
                    t.contains(QStringLiteral("w288h432"));
         }},
        {"A6 on a queue without that paper or custom sizes", "Name=Dnp\r\n", nothing,
         [](const QString& t) {
             return t.startsWith(
                        QStringLiteral("Printer \"Dnp\" has no A6 paper of 105 x 158 mm")) &&
                    t.contains(QStringLiteral("A6=")) && t.contains(QStringLiteral("w288h432"));
         }},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.what);
        c.prepare();
        configurePrinter(c.printer);
        QDir(k.dir.path()).mkpath(QStringLiteral("back"));
        writeFile(k.path(QStringLiteral("back/earlier.bmp")), "an earlier print");
        const std::map<QString, QByteArray> before = folderBytes();
        QString text;
        try {
            printConfirmed();
        } catch (const KioskError& e) {
            text = e.text();
        }
        EXPECT_TRUE(c.expectedText(text)) << "the error was: " << text.toStdString();
        EXPECT_EQ(stats::Total(k.form->StatsImage, 1), 0u);
        EXPECT_EQ(watchedJob(), 0);
        EXPECT_TRUE(folderBytes() == before) << "the kiosk's folder changed";
    }
    scheduler->lp(QStringLiteral("cupsaccept"), {kSelphy});
}

// Resumes the scheduler however the test ends.
struct Resume {
    ~Resume() { kill(static_cast<pid_t>(scheduler->pid()), SIGCONT); }
};

TEST_F(PrintQueue, AHungPrintServiceGivesItsErrorWithinTheBound) {
    QString why;
    if (!gutenprintQueue(kSelphy, QStringLiteral("canon-cp1300"), {}, &why))
        GTEST_SKIP() << why.toStdString();
    const struct {
        const char* what;
        QByteArray printer;
        QString text;
    } cases[] = {
        {"a named queue", "Name=Selphy\r\n",
         QStringLiteral("The print service did not answer for printer \"Selphy\".")},
        {"the default queue", "",
         QStringLiteral("The print service did not answer when asked for the default printer.")},
    };
    ASSERT_EQ(kill(static_cast<pid_t>(scheduler->pid()), SIGSTOP), 0);
    Resume resume;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        configurePrinter(c.printer);
        const std::map<QString, QByteArray> before = folderBytes();
        QElapsedTimer took;
        took.start();
        QString text;
        try {
            printConfirmed();
        } catch (const KioskError& e) {
            text = e.text();
        }
        const qint64 ms = took.elapsed();
        std::cout << c.what << ": the error came after " << ms << " ms\n";
        EXPECT_EQ(text, c.text);
        EXPECT_LT(ms, kCupsAnswerMs + 2000) << "the kiosk waited past its bound";
        EXPECT_EQ(stats::Total(k.form->StatsImage, 1), 0u);
        EXPECT_TRUE(folderBytes() == before) << "the kiosk's folder changed";
    }
}

TEST_F(PrintQueue, AStoppedQueueIsReportedOnceAndThePrintCounts) {
    QString why;
    if (!gutenprintQueue(kSelphy, QStringLiteral("canon-cp1300"), {}, &why))
        GTEST_SKIP() << why.toStdString();
    const ToolRun disabled =
        scheduler->lp(QStringLiteral("cupsdisable"),
                      {QStringLiteral("-r"), QStringLiteral("Paper tray empty"), kSelphy});
    ASSERT_TRUE(disabled.ok) << disabled.output.toStdString();
    configurePrinter("Name=Selphy\r\n");
    ErrorBoxRecorder boxes;
    printConfirmed();
    const int job = watchedJob();
    EXPECT_GT(job, 0);
    EXPECT_EQ(stats::Total(k.form->StatsImage, 1), 1u) << "the spooler accepted it: it counts";
    EXPECT_EQ(stats::Total(readFile(k.path(QStringLiteral("out.dat"))), 1), 1u);

    QElapsedTimer took;
    took.start();
    while (boxes.texts.isEmpty() && took.elapsed() < 10000) QTest::qWait(50);
    std::cout << "the watch reported after " << took.elapsed() << " ms\n";
    EXPECT_EQ(boxes.texts, QStringList{QStringLiteral("打印机出错：Paper tray empty")});
    EXPECT_LT(took.elapsed(), 5000);
    QTest::qWait(3 * PrintJobWatch::kPollMs);
    EXPECT_EQ(boxes.texts.size(), 1) << "once per job";
    // The print's row in the journal names the queue and the job, and how the job ended.
    accounts::Journal journal;
    ASSERT_TRUE(journal.openExisting(k.path(accounts::kJournalFileName), true));
    const std::vector<accounts::PrintRecord> rows = journal.unsent(10);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].queue, kSelphy);
    EXPECT_EQ(rows[0].jobId, job);
    EXPECT_EQ(rows[0].outcome, QStringLiteral("fault: Paper tray empty"));
    scheduler->lp(QStringLiteral("cancel"), {QStringLiteral("-a"), kSelphy});
    scheduler->lp(QStringLiteral("cupsenable"), {kSelphy});
}

}  // namespace
