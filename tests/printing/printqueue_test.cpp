// Real print queues: a cupsd of the test's own (own configuration, spool and socket) with a
// cups-pdf queue, and Gutenprint queues of two photo printers that print to files: a Canon
// SELPHY CP1300 (borderless) and a DNP DS620. The kiosk prints to them through libcups as it
// would to a printer; what the queues make of the job (the PDF of cups-pdf, the SELPHY's ink
// planes, the DNP's media command) is checked, and so are the refusals and the job watch: a
// test backend plays printers in trouble (out of paper, jammed, not there, failing), and a
// driverless printer (ippeveprinter on a D-Bus system bus of its own) prints each paper on
// its own pages, runs out of paper, fails jobs and is switched off.
//
// libcups reads CUPS_SERVER once per process, so every test here shares one scheduler and
// one socket path; each test brings the queue into the state it needs.
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <iostream>
#include <memory>
#include <utility>

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cups/ipp.h>
#include <gtest/gtest.h>

#include "accounts/journal.h"
#include "app/messagebox.h"
#include "pdftools.h"
#include "platform/errorbox.h"
#include "platform/errors.h"
#include "printing/cupsqueue.h"
#include "printing/jobwatch.h"
#include "printing/printertrouble.h"
#include "printing/printmargin.h"
#include "printing/stats.h"
#include "tests/support/kioskfixture.h"
#include "tests/support/services.h"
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

// A printer in trouble, chosen by the device URI: trouble:/paper waits out of paper,
// trouble:/jam waits jammed, trouble:/wait waits for a printer that is not there (as the USB
// backend does for an unplugged one), trouble:/fail fails (exit 1).
// The time it gets into its state goes to out/state-at (milliseconds since the epoch). Its
// message comes before its state, so the state is never seen without its message (a poll
// between the two lines did, on a loaded machine).
const QByteArray kTroubleBackend = R"sh(#!/bin/sh
[ $# -eq 0 ] && { echo 'direct trouble "Unknown" "Velmora test printer"'; exit 0; }
stamp="$(dirname "$0")/../../out/state-at"
case "$DEVICE_URI" in
  */paper) echo "INFO: The printer is out of paper." >&2; echo "STATE: +media-empty-error" >&2 ;;
  */jam) echo "INFO: Paper jam." >&2; echo "STATE: +media-jam-error" >&2 ;;
  */wait) echo "INFO: Waiting for printer to become available." >&2
          echo "STATE: +connecting-to-device" >&2 ;;
  */fail) echo "ERROR: The printer is not responding." >&2; date +%s%3N >"$stamp"; exit 1 ;;
esac
date +%s%3N >"$stamp"
exec sleep 20
)sh";

// A printer that fails until it is fixed: flaky:/CODE/NAME exits CODE (1: the queue's error
// policy decides, 4: stop the queue) while out/NAME.broken exists, saying first that it is out
// of paper when that file says "paper"; otherwise it prints its page into a file
// out/NAME.page.PID of its own. The time of its last failure goes to out/NAME.failed-at.
const QByteArray kFlakyBackend = R"sh(#!/bin/sh
[ $# -eq 0 ] && { echo 'direct flaky "Unknown" "Velmora flaky test printer"'; exit 0; }
out="$(dirname "$0")/../../out"
name="${DEVICE_URI##*/}"
code="${DEVICE_URI#flaky:/}"; code="${code%%/*}"
if [ -e "$out/$name.broken" ]; then
  grep -q paper "$out/$name.broken" && echo "STATE: +media-empty-error" >&2
  echo "ERROR: The printer is out of order." >&2
  date +%s%3N >"$out/$name.failed-at"
  exit "$code"
fi
echo "STATE: -media-empty-error" >&2
cat >"$out/$name.page.$$"
exit 0
)sh";

// A dye-sublimation printer that tells its ribbon: supplies:/LEVEL/NAME reports the ribbon at
// LEVEL percent (low at 10) as such backends do, on standard error, and prints its page into
// out/NAME.page.PID.
const QByteArray kSuppliesBackend = R"sh(#!/bin/sh
[ $# -eq 0 ] && { echo 'direct supplies "Unknown" "Velmora supplies test printer"'; exit 0; }
out="$(dirname "$0")/../../out"
name="${DEVICE_URI##*/}"
level="${DEVICE_URI#supplies:/}"; level="${level%%/*}"
echo "ATTR: marker-colors=#00FFFF#FF00FF#FFFF00 marker-names=Ribbon marker-types=ribbonWax marker-levels=$level marker-low-levels=10 marker-high-levels=100" >&2
cat >"$out/$name.page.$$"
exit 0
)sh";

// CUPS prints a held job again by itself after this many seconds (JobRetryInterval).
constexpr int kRetrySeconds = 5;

struct ToolRun {
    bool ok = false;
    QString output;
};

ToolRun runTool(const QString& program, const QStringList& args) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, args);
    ToolRun run;
    run.ok = process.waitForFinished(hangBoundMs(30000)) &&
             process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (process.state() != QProcess::NotRunning)
        process.kill(), process.waitForFinished(hangBoundMs(5000));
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
// Who may do what at a scheduler: anyone anything (the tests' own), or as Debian's policy
// has it, the queue operations only @SYSTEM (root here) and the job operations a job's owner.
const char* const kAnyonePolicy =
    "DefaultAuthType None\n<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
    "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n";
const char* const kSystemPolicy =
    "DefaultAuthType Basic\n<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
    "<Policy default>\n"
    "  <Limit Send-Document Hold-Job Release-Job Restart-Job Cancel-Job>\n"
    "    Require user @OWNER @SYSTEM\n    Order deny,allow\n  </Limit>\n"
    "  <Limit CUPS-Add-Modify-Printer CUPS-Delete-Printer Pause-Printer Resume-Printer "
    "Enable-Printer Disable-Printer CUPS-Accept-Jobs CUPS-Reject-Jobs>\n"
    "    AuthType Default\n    Require user @SYSTEM\n    Order deny,allow\n  </Limit>\n"
    "  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n";

class Scheduler {
  public:
    explicit Scheduler(const char* policy = kAnyonePolicy) : policy_(policy) {}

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
        for (const char* dir :
             {"etc", "spool/tmp", "cache", "state", "log", "home", "out", "bin/backend"})
            QDir(root).mkpath(QLatin1String(dir));
        if (!linkServerBin(root + QStringLiteral("/bin")))
            return fail(QStringLiteral("no CUPS programs to link in /usr/lib/cups"));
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
                           "FileDevice Yes\nServerBin %1/bin\n")
                .arg(root)
                .toLocal8Bit());
        writeFile(root + QStringLiteral("/etc/cupsd.conf"),
                  QStringLiteral("Listen %1\nLogLevel info\nBrowsing No\nWebInterface No\n"
                                 "PreserveJobFiles Yes\nJobRetryInterval %2\n%3")
                      .arg(socket)
                      .arg(kRetrySeconds)
                      .arg(QLatin1String(policy_))
                      .toLocal8Bit());
        cupsd_.setProcessChannelMode(QProcess::MergedChannels);
        cupsd_.start(kCupsd, {QStringLiteral("-f"), QStringLiteral("-c"),
                              root + QStringLiteral("/etc/cupsd.conf"), QStringLiteral("-s"),
                              root + QStringLiteral("/etc/cups-files.conf")});
        if (!cupsd_.waitForStarted(hangBoundMs(kStartTimeoutMs)))
            return fail(QStringLiteral("cupsd did not start: ") + cupsd_.errorString());
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < hangBoundMs(kStartTimeoutMs)) {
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
        if (!cupsd_.waitForFinished(hangBoundMs(10000))) {
            cupsd_.kill();
            cupsd_.waitForFinished(hangBoundMs(5000));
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
    // When the test backend got into its state, or 0.
    qint64 stateAt() const {
        return readFile(base_.path() + QStringLiteral("/out/state-at")).trimmed().toLongLong();
    }
    void clearStateAt() const { QFile::remove(base_.path() + QStringLiteral("/out/state-at")); }
    // The flaky printer named queue: broken (reason "paper" says so) or fixed, and its pages.
    void breakPrinter(const QString& queue, const QByteArray& reason) const {
        writeFile(base_.path() + QStringLiteral("/out/") + queue + QStringLiteral(".broken"),
                  reason);
    }
    void fixPrinter(const QString& queue) const {
        QFile::remove(base_.path() + QStringLiteral("/out/") + queue + QStringLiteral(".broken"));
    }
    int pages(const QString& queue) const {
        return int(QDir(base_.path() + QStringLiteral("/out"))
                       .entryList({queue + QStringLiteral(".page.*")}, QDir::Files)
                       .size());
    }
    // When the flaky printer last failed and when its first page came out (milliseconds
    // since the epoch), or 0.
    qint64 failedAt(const QString& queue) const {
        return readFile(base_.path() + QStringLiteral("/out/") + queue +
                        QStringLiteral(".failed-at"))
            .trimmed()
            .toLongLong();
    }
    qint64 pageAt(const QString& queue) const {
        const QFileInfoList files = QDir(base_.path() + QStringLiteral("/out"))
                                        .entryInfoList({queue + QStringLiteral(".page.*")},
                                                       QDir::Files, QDir::Time | QDir::Reversed);
        return files.isEmpty() ? 0 : files.first().lastModified().toMSecsSinceEpoch();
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

    // CUPS's filters and backends, and the test backend "trouble" beside them.
    static bool linkServerBin(const QString& bin) {
        const QDir system(QStringLiteral("/usr/lib/cups"));
        if (!system.exists()) return false;
        for (const QFileInfo& f : system.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot))
            if (f.fileName() != QLatin1String("backend"))
                QFile::link(f.filePath(), bin + QLatin1Char('/') + f.fileName());
        for (const QFileInfo& f : QDir(system.filePath(QStringLiteral("backend")))
                                      .entryInfoList(QDir::Files | QDir::NoDotAndDotDot))
            QFile::link(f.filePath(), bin + QStringLiteral("/backend/") + f.fileName());
        for (const auto& [name, script] :
             {std::pair{"trouble", kTroubleBackend}, std::pair{"flaky", kFlakyBackend},
              std::pair{"supplies", kSuppliesBackend}}) {
            const QString path = bin + QStringLiteral("/backend/") + QLatin1String(name);
            if (!writeFile(path, script) ||
                !QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner |
                                                 QFile::ExeOwner | QFile::ReadGroup |
                                                 QFile::ExeGroup | QFile::ReadOther |
                                                 QFile::ExeOther))
                return false;
        }
        return true;
    }
    const char* policy_;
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

// The job watch asks the print service this often in these tests, so that they wait for
// conditions rather than seconds.
constexpr std::chrono::milliseconds kTestPoll{100};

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
        REQUIRE_SERVICE(schedulerUp,
                        "no CUPS scheduler for this test: " + scheduler->why.toStdString());
        k.create({}, [](KioskServices& s) { s.jobPollInterval = kTestPoll; });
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
        while (waited.elapsed() < hangBoundMs(kJobTimeoutMs)) {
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
        EXPECT_TRUE(e.text().startsWith(QStringLiteral("没有默认打印机，照片没有打印。")))
            << e.text().toStdString();
    }
    EXPECT_EQ(stats::Total(k.form->StatsImage, 1), 0u);
    EXPECT_EQ(readFile(k.path(QStringLiteral("out.dat"))), stats);
    EXPECT_FALSE(QFileInfo::exists(k.path(QStringLiteral("config.dat"))));
}

TEST_F(PrintQueue, DefaultQueueReceivesTheSheet) {
    REQUIRE_SERVICE(QFileInfo::exists(kBackend) && QFileInfo::exists(kPpd),
                    "cups-pdf is not installed (package printer-driver-cups-pdf)");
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
    while (arrived.isEmpty() && waited.elapsed() < hangBoundMs(kPdfTimeoutMs)) {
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
        REQUIRE_SERVICE(false, why.toStdString());
    REQUIRE_SERVICE(programAvailable(QStringLiteral("pdftoppm")),
                    "poppler-utils (pdftoppm) is not installed");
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
        REQUIRE_SERVICE(false, why.toStdString());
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
        REQUIRE_SERVICE(false, why.toStdString());
    const auto lp = [](const char* command, const QString& queue) {
        return [=] { scheduler->lp(QLatin1String(command), {queue}); };
    };
    const auto nothing = [] {};
    scheduler->lp(QStringLiteral("lpadmin"), {QStringLiteral("-x"), kQueue});  // no default
    const RefusalCase cases[] = {
        {"a queue that rejects jobs", "Name=Selphy\r\n", lp("cupsreject", kSelphy),
         [](const QString& t) {
             return t.startsWith(QStringLiteral("打印机“Selphy”拒绝了打印任务，照片没有打印。")) &&
                    t.contains(QStringLiteral("\nCUPS：")) &&
                    t.contains(QStringLiteral("not accepting"));
         }},
        {"an unknown queue", "Name=Nowhere\r\n", nothing,
         [](const QString& t) {
             return t.startsWith(QStringLiteral("打印机“Nowhere”没有安装，照片没有打印。"));
         }},
        {"no default queue", "", nothing,
         [](const QString& t) {
             return t.startsWith(QStringLiteral("没有默认打印机，照片没有打印。"));
         }},
        {"a page size the queue lacks", "Name=Dnp\r\nA6=w999h999\r\n", nothing,
         [](const QString& t) {
             return t.startsWith(QStringLiteral("打印机“Dnp”没有纸张“w999h999”")) &&
                    t.contains(QStringLiteral("w288h432"));
         }},
        {"A6 on a queue without that paper or custom sizes", "Name=Dnp\r\n", nothing,
         [](const QString& t) {
             return t.startsWith(QStringLiteral("打印机“Dnp”没有A6纸张，照片没有打印。")) &&
                    t.contains(QStringLiteral("A6=")) && t.contains(QStringLiteral("w288h432")) &&
                    !t.contains(QStringLiteral("158"));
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
        REQUIRE_SERVICE(false, why.toStdString());
    const struct {
        const char* what;
        QByteArray printer;
        QString text;
    } cases[] = {
        {"a named queue", "Name=Selphy\r\n",
         refusalText(PrintRefusal::NotAnswering, QStringLiteral("Selphy"), QString())},
        {"the default queue", "", refusalText(PrintRefusal::NotAnswering, QString(), QString())},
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
        EXPECT_LT(ms, kCupsAnswerMs + hangBoundMs(2000)) << "the kiosk waited past its bound";
        EXPECT_EQ(stats::Total(k.form->StatsImage, 1), 0u);
        EXPECT_TRUE(folderBytes() == before) << "the kiosk's folder changed";
    }
}

// The watch's boxes as they come, each with the time it came after the print returned.
class BoxClock {
  public:
    explicit BoxClock(KioskStandIns& standIns) : standIns_(standIns) {
        standIns_.onErrorBox = [this](const QString& text) {
            texts << text;
            ms << since.elapsed();
            at << QDateTime::currentMSecsSinceEpoch();
        };
        since.start();
    }
    ~BoxClock() { standIns_.onErrorBox = {}; }
    BoxClock(const BoxClock&) = delete;
    BoxClock& operator=(const BoxClock&) = delete;
    void restart() {
        texts.clear();
        ms.clear();
        at.clear();
        since.start();
    }
    // Waits until there are count boxes, at most boundMs after the restart.
    bool waitFor(int count, qint64 boundMs) {
        while (texts.size() < count && since.elapsed() < hangBoundMs(int(boundMs)))
            QTest::qWait(20);
        return texts.size() >= count;
    }

    QStringList texts;
    QList<qint64> ms;  // after the restart
    QList<qint64> at;  // milliseconds since the epoch
    QElapsedTimer since;

  private:
    KioskStandIns& standIns_;
};

// The outcomes the watch gives, while it lives.
struct OutcomeLog {
    explicit OutcomeLog(PrintJobWatch* watch)
        : heard(QObject::connect(watch, &PrintJobWatch::finished,
                                 [this](const QString&, int, JobOutcome o) { list << o; })),
          counted(QObject::connect(watch, &PrintJobWatch::answered,
                                   [this](const QString&, int) { ++answers; })) {}
    ~OutcomeLog() {
        QObject::disconnect(heard);
        QObject::disconnect(counted);
    }
    OutcomeLog(const OutcomeLog&) = delete;
    OutcomeLog& operator=(const OutcomeLog&) = delete;

    // Waits until the watch has taken more answers of the print service about its job, or
    // the job's end: what did not happen by then did not happen on what the service said.
    bool waitForAnswers(int more, int boundMs) {
        const int target = answers + more;
        return QTest::qWaitFor([&] { return answers >= target || !list.isEmpty(); },
                               hangBoundMs(boundMs));
    }

    QList<JobOutcome> list;
    int answers = 0;
    QMetaObject::Connection heard;
    QMetaObject::Connection counted;
};

// How long the watch may take from the printer's state to its box, in these tests: the
// bound the attendant is promised, plus the start of the test backend or driver; times the
// test time factor, as a sanitized or busy watch is slower than the kiosk's.
constexpr qint64 kBoxBoundMs = 5000;

const QString kFault = QStringLiteral("打印机出错：");

// What the journal holds of how job ended, read as the owner's tools read prints.db.
QString journalOutcome(TestKiosk& k, int job) {
    accounts::Journal journal;
    if (!journal.openExisting(k.path(accounts::kJournalFileName), true))
        return QStringLiteral("(no journal)");
    for (const accounts::PrintRecord& row : journal.unsent(1000))
        if (row.jobId == job) return row.outcome;
    return QStringLiteral("(no row of the job)");
}

// One print to queue, watched at the test's poll interval, and the box the trouble gives:
// its text begins with kFault and what and holds the service's message; within the bound of
// the time the printer got into its state (stateAt, milliseconds since the epoch, read
// after the box; the print's return when it gives 0); once; counted all the same. Then the
// job is canceled at the print service, which the watch also tells. Returns the box's time
// after the printer's state.
qint64 expectTrouble(TestKiosk& k, const std::function<void()>& print, const QString& queue,
                     const QString& what, const QString& cupsMessage, int countBefore,
                     const std::function<qint64()>& stateAt) {
    BoxClock boxes(k);
    OutcomeLog outcomes(k.form->PrintWatcher());
    print();
    const qint64 printed = QDateTime::currentMSecsSinceEpoch();
    boxes.restart();
    const int job = k.form->PrintWatch->watchedJob();
    EXPECT_GT(job, 0) << "no job was submitted";
    EXPECT_EQ(stats::Total(k.form->StatsImage, 1), uint32_t(countBefore + 1))
        << "the spooler accepted it: it counts";
    if (!boxes.waitFor(1, 2 * kBoxBoundMs)) {
        const JobStatus status = queryJob(queue, job, 2000);
        ADD_FAILURE() << "no box within " << 2 * kBoxBoundMs << " ms; the job's state "
                      << status.jobState << " (" << status.jobReasons.join(u',').toStdString()
                      << "), the printer's " << status.printerState << " ("
                      << status.printerReasons.join(u',').toStdString() << ")";
        return -1;
    }
    const QString expectedStart = kFault + QStringLiteral("打印机“%1”").arg(queue) + what;
    EXPECT_TRUE(boxes.texts[0].startsWith(expectedStart))
        << boxes.texts[0].toStdString() << "\nexpected to start with "
        << expectedStart.toStdString();
    EXPECT_TRUE(boxes.texts[0].contains(QStringLiteral("\nCUPS：") + cupsMessage))
        << boxes.texts[0].toStdString();
    const qint64 state = stateAt() > 0 ? stateAt() : printed;
    const qint64 ms = boxes.at[0] - state;
    EXPECT_LT(ms, kBoxBoundMs * testTimeFactor()) << "from the printer's state to the box";
    EXPECT_TRUE(outcomes.waitForAnswers(5, 2 * kBoxBoundMs)) << "the watch stopped asking";
    EXPECT_EQ(boxes.texts.size(), 1)
        << "once per job and kind: " << boxes.texts.join(QStringLiteral(" | ")).toStdString();
    // The journal keeps the service's words; a case that names none only wants the fault.
    const QString journaled = journalOutcome(k, job);
    if (cupsMessage.isEmpty())
        EXPECT_TRUE(journaled.startsWith(QStringLiteral("fault: "))) << journaled.toStdString();
    else
        EXPECT_EQ(journaled, QStringLiteral("fault: ") + cupsMessage) << "the print's row";

    if (k.form->PrintWatch->watchedJob() == job) {
        boxes.restart();
        const ToolRun canceled =
            scheduler->lp(QStringLiteral("cancel"), {QStringLiteral("%1-%2").arg(queue).arg(job)});
        EXPECT_TRUE(canceled.ok) << canceled.output.toStdString();
        EXPECT_TRUE(boxes.waitFor(1, kBoxBoundMs));
        if (!boxes.texts.isEmpty()) {
            EXPECT_TRUE(boxes.texts.last().startsWith(
                kFault + QStringLiteral("打印机“%1”的打印任务被取消。").arg(queue)))
                << boxes.texts.last().toStdString();
        }
        EXPECT_EQ(k.form->PrintWatch->watchedJob(), 0) << "the watch follows a canceled job";
    }
    EXPECT_EQ(outcomes.list, QList<JobOutcome>{JobOutcome::Canceled}) << "the job's outcome, once";
    EXPECT_EQ(journalOutcome(k, job), QStringLiteral("canceled"))
        << "the print's row in the journal";
    return ms;
}

TEST_F(PrintQueue, TroubleAtThePrinterReachesTheAttendant) {
    const struct {
        const char* what;
        const char* device;
        QString trouble;
        QString cupsMessage;
    } cases[] = {
        {"out of paper, waiting for it", "paper", QStringLiteral("缺纸。"),
         QStringLiteral("The printer is out of paper.")},
        {"jammed", "jam", QStringLiteral("卡纸。"), QStringLiteral("Paper jam.")},
        {"unplugged: waiting for the printer", "wait", QStringLiteral("未连接。"),
         QStringLiteral("Waiting for printer to become available.")},
    };
    // A queue for each case: the reasons a canceled backend set stay on its queue.
    int count = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString device = QLatin1String(c.device);
        const QString queue = QStringLiteral("Trouble") + device.left(1).toUpper() + device.mid(1);
        configurePrinter("Name=" + queue.toLatin1() + "\r\n");
        const ToolRun added =
            scheduler->lp(QStringLiteral("lpadmin"),
                          {QStringLiteral("-p"), queue, QStringLiteral("-E"), QStringLiteral("-v"),
                           QStringLiteral("trouble:/") + device, QStringLiteral("-o"),
                           QStringLiteral("printer-error-policy=retry-job")});
        ASSERT_TRUE(added.ok) << added.output.toStdString();
        scheduler->clearStateAt();
        const qint64 ms = expectTrouble(
            k, [this] { printConfirmed(); }, queue, c.trouble, c.cupsMessage, count++,
            [] { return scheduler->stateAt(); });
        std::cout << c.what << ": the box came " << ms << " ms after the printer's state\n";
    }
}

// The attendant at the kiosk's questions: each question box (TFrmMessageBox) that opens gets
// the next step's answer, after the step's fix of the printer; every margin dialog is
// confirmed. A question beyond the steps is recorded and closed with the close box.
class Attendant {
  public:
    struct Step {
        QString asks;  // the question holds this
        bool fix;      // the printer is fixed before the answer
        int key;       // Qt::Key_Return, Qt::Key_Escape, or 0: the close box
    };

    Attendant(std::vector<Step> steps, std::function<void()> fix)
        : steps_(std::move(steps)), fix_(std::move(fix)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] { look(); });
        timer_.start(20);
    }
    Attendant(const Attendant&) = delete;
    Attendant& operator=(const Attendant&) = delete;

    size_t answered() const { return size_t(texts.size()); }
    bool waitForAnswers(size_t count, int boundMs) {
        return QTest::qWaitFor([&] { return answered() >= count; }, boundMs);
    }

    QStringList texts;  // every question, in order
    int unexpected = 0;

  private:
    void look() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == last_) return;
        last_ = modal;
        if (auto* margin = qobject_cast<TFrmPrintMargin*>(modal)) {
            QWidget* target = margin->focusWidget();
            QTest::keyClick(target ? target : margin, Qt::Key_Return);
            return;
        }
        auto* box = qobject_cast<TFrmMessageBox*>(modal);
        if (!box) return;
        texts << box->Label1->text();
        if (size_t(texts.size()) > steps_.size()) {
            ++unexpected;
            box->reject();
            return;
        }
        const Step& step = steps_[texts.size() - 1];
        EXPECT_TRUE(texts.last().contains(step.asks))
            << texts.last().toStdString() << "\nexpected to hold " << step.asks.toStdString();
        if (step.fix) fix_();
        if (step.key == 0)
            box->reject();
        else
            QTest::keyClick(box->focusWidget() ? box->focusWidget() : box, Qt::Key(step.key));
    }

    std::vector<Step> steps_;
    std::function<void()> fix_;
    QTimer timer_;
    QPointer<QWidget> last_;
};

// A printer whose ribbon runs low: the attendant reads a calm line under the result (no
// box), the journal keeps the level and the print's outcome, and the owner's tools show them;
// a new ribbon takes the line away.
TEST_F(PrintQueue, ALowRibbonIsNoticedWithoutABox) {
    const QString queue = QStringLiteral("Supplies");
    configurePrinter("Name=Supplies\r\n");
    const auto setLevel = [&](int level) {
        const ToolRun added =
            scheduler->lp(QStringLiteral("lpadmin"),
                          {QStringLiteral("-p"), queue, QStringLiteral("-E"), QStringLiteral("-v"),
                           QStringLiteral("supplies:/%1/%2").arg(level).arg(queue)});
        ASSERT_TRUE(added.ok) << added.output.toStdString();
    };
    // Prints once and waits until the watch has followed the job to its end.
    const auto printAndFollow = [&] {
        OutcomeLog outcomes(k.form->PrintWatcher());
        printConfirmed();
        const int job = watchedJob();
        EXPECT_GT(job, 0) << "no job was submitted";
        EXPECT_TRUE(outcomes.waitForAnswers(1000, kJobTimeoutMs)) << "the job never ended";
        EXPECT_EQ(outcomes.list, QList<JobOutcome>{JobOutcome::Completed});
        return job;
    };
    const QPoint inBand(200, 520);
    const QColor background = k.form->Surface.pixel(inBand.x(), inBand.y());

    setLevel(8);
    const int job = printAndFollow();
    EXPECT_EQ(k.form->SupplyNotice,
              QStringLiteral("打印机“Supplies”的色带快用完了（剩 8%），请准备新的色带。"));
    EXPECT_EQ(k.form->Surface.pixel(inBand.x(), inBand.y()), QColor(0xFF, 0xF4, 0xCC))
        << "the notice's band under the result";
    EXPECT_EQ(k.errorBoxes, QStringList()) << "a low ribbon is no error";
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(journalOutcome(k, job), QStringLiteral("completed"));

    // The owner's tools, on the kiosk's folder as it is now.
    const QString tool = QStringLiteral(VELMORA_BUILD_DIR "/velmora-tool");
    const ToolRun check = runTool(tool, {QStringLiteral("check"), k.dir.path()});
    EXPECT_TRUE(check.output.contains(QStringLiteral("printer Supplies, supplies as last heard")) &&
                check.output.contains(QStringLiteral("Ribbon (ribbonWax) 8%, low at 10%: LOW")))
        << check.output.toStdString();
    const ToolRun counts = runTool(tool, {QStringLiteral("stats"), QStringLiteral("--csv"),
                                          k.path(QStringLiteral("out.dat"))});
    EXPECT_TRUE(counts.output.contains(QStringLiteral("\ncounted,,,1,0,0\nprinted,,,1,0,0\n")))
        << counts.output.toStdString();

    // The next kiosk start shows the last level heard until a print tells it again.
    k.form.reset();
    k.create({}, [](KioskServices& s) { s.jobPollInterval = kTestPoll; });
    k.show();
    k.putResult(600, 400);
    EXPECT_EQ(k.form->SupplyNotice,
              QStringLiteral("打印机“Supplies”的色带快用完了（剩 8%），请准备新的色带。"));

    setLevel(100);
    printAndFollow();
    EXPECT_EQ(k.form->SupplyNotice, QString()) << "a new ribbon";
    EXPECT_EQ(k.form->Surface.pixel(inBand.x(), inBand.y()), background);
}

TEST_F(PrintQueue, AStoppedQueueGoesOnAfterTheAttendantsEnter) {
    QString why;
    if (!gutenprintQueue(kSelphy, QStringLiteral("canon-cp1300"), {}, &why))
        REQUIRE_SERVICE(false, why.toStdString());
    const ToolRun disabled =
        scheduler->lp(QStringLiteral("cupsdisable"),
                      {QStringLiteral("-r"), QStringLiteral("Paper tray empty"), kSelphy});
    ASSERT_TRUE(disabled.ok) << disabled.output.toStdString();
    configurePrinter("Name=Selphy\r\n");
    QFile::remove(scheduler->output(kSelphy));
    Attendant attendant(
        {{kFault + QStringLiteral("打印机“Selphy”的打印队列已停止。"), true, Qt::Key_Return}},
        [] {});
    k.form->PrintResult();
    const int job = watchedJob();
    ASSERT_GT(job, 0);
    EXPECT_EQ(stats::Total(k.form->StatsImage, 1), 1u) << "the queue accepted it: it counts";
    ASSERT_TRUE(attendant.waitForAnswers(1, 2 * kBoxBoundMs)) << "no question";
    EXPECT_TRUE(attendant.texts[0].startsWith(kFault + QStringLiteral("打印机“Selphy”")));
    EXPECT_TRUE(attendant.texts[0].contains(QStringLiteral("\nCUPS：Paper tray empty")))
        << attendant.texts[0].toStdString();
    EXPECT_EQ(waitForJob(kSelphy, job).jobState, IPP_JSTATE_COMPLETED)
        << "the queue enabled by the kiosk printed the waiting job";
    EXPECT_TRUE(QFileInfo(scheduler->output(kSelphy)).size() > 0) << "no page came out";
    EXPECT_EQ(attendant.unexpected, 0) << attendant.texts.join(u'|').toStdString();
    EXPECT_TRUE(k.errorBoxes.isEmpty()) << k.errorBoxes.join(u'|').toStdString();
    scheduler->lp(QStringLiteral("cupsenable"), {kSelphy});
}

// A printer that fails until the attendant fixes it, under each error policy, and the
// attendant's choices: whatever is chosen, exactly one page of the customer comes out, also
// after CUPS's own retry time.
TEST_F(PrintQueue, AfterPrinterTroubleThePictureComesOutOnce) {
    using Step = Attendant::Step;
    const QString held = QStringLiteral("的打印任务被挂起");
    const QString stopped = QStringLiteral("的打印队列已停止");
    const QString heldBefore = QStringLiteral("上一张照片的打印任务被挂起");
    const QString waitsBefore = QStringLiteral("缺纸，上一张照片还在等待打印");
    const int enter = Qt::Key_Return, esc = Qt::Key_Escape, closeBox = 0;
    const struct {
        const char* what;
        const char* policy;
        int exitCode;
        const char* broken;            // what the broken printer's file says
        std::vector<Step> steps;       // the attendant's answers, in order
        std::vector<size_t> reprints;  // F2 again once this many questions are answered
        int counted;                   // prints counted
        QString errorBox;              // the one error box the case gives, or empty
        bool now;                      // the page came before CUPS would have tried again
    } cases[] = {
        {"retry-job: Enter after the fix releases the held job",
         "retry-job",
         1,
         "",
         {{held, true, enter}},
         {},
         1,
         {},
         true},
        {"retry-job: Enter before the fix, asked again, Enter after it",
         "retry-job",
         1,
         "",
         {{held, false, enter}, {held, true, enter}},
         {},
         1,
         {},
         true},
        {"retry-job: Esc gives the job up, then a reprint",
         "retry-job",
         1,
         "",
         {{held, true, esc}},
         {1},
         2,
         {},
         true},
        {"retry-job: F2 while held asks first; Esc prints nothing, CUPS's retry prints it",
         "retry-job",
         1,
         "",
         {{held, false, closeBox}, {heldBefore, true, esc}},
         {1},
         1,
         {},
         false},
        {"retry-current-job: F2 while it waits out of paper asks first; Esc prints nothing",
         "retry-current-job",
         1,
         "paper",
         {{waitsBefore, true, esc}},
         {0},
         1,
         QStringLiteral("缺纸"),
         true},
        {"stop-printer: Enter after the fix enables the queue",
         "stop-printer",
         1,
         "",
         {{stopped, true, enter}},
         {},
         1,
         {},
         true},
        {"a backend that stops the queue: Esc gives up, F2 asks, Esc, F2 asks, Enter after the "
         "fix",
         "retry-job",
         4,
         "",
         {{stopped, false, esc}, {stopped, false, esc}, {stopped, true, enter}},
         {1, 2},
         2,
         {},
         true},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString queue = QStringLiteral("Flaky%1").arg(++index);
        const ToolRun added = scheduler->lp(
            QStringLiteral("lpadmin"),
            {QStringLiteral("-p"), queue, QStringLiteral("-E"), QStringLiteral("-v"),
             QStringLiteral("flaky:/%1/%2").arg(c.exitCode).arg(queue), QStringLiteral("-o"),
             QStringLiteral("printer-error-policy=") + QLatin1String(c.policy)});
        ASSERT_TRUE(added.ok) << added.output.toStdString();
        scheduler->breakPrinter(queue, c.broken);
        configurePrinter("Name=" + queue.toLatin1() + "\r\n");
        k.errorBoxes.clear();
        const uint32_t before = stats::Total(k.form->StatsImage, 1);

        Attendant attendant(c.steps, [queue] { scheduler->fixPrinter(queue); });
        k.form->PrintResult();
        const int first = watchedJob();
        ASSERT_GT(first, 0) << "no job was submitted";
        int last = first;
        for (const size_t after : c.reprints) {
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    return attendant.answered() >= after && (after > 0 || !k.errorBoxes.isEmpty());
                },
                4 * kBoxBoundMs))
                << "no question or box before the reprint; questions: "
                << attendant.texts.join(u'|').toStdString();
            k.form->PrintResult();  // F2
            if (watchedJob() != 0) last = watchedJob();
        }
        EXPECT_TRUE(attendant.waitForAnswers(c.steps.size(), 4 * kBoxBoundMs))
            << "questions: " << attendant.texts.join(u'|').toStdString();
        scheduler->fixPrinter(queue);
        EXPECT_EQ(waitForJob(queue, last).jobState, IPP_JSTATE_COMPLETED) << "the last print";
        // A held job's page is no earlier than CUPS's retry unless the kiosk released it.
        if (c.now) {
            EXPECT_LT(scheduler->pageAt(queue), scheduler->failedAt(queue) + kRetrySeconds * 1000)
                << "the page waited for CUPS's retry";
        }
        // CUPS's own retry would print a held job again after its interval.
        QTest::qWait(kRetrySeconds * 1000 + 2000);
        EXPECT_EQ(scheduler->pages(queue), 1) << "pages of the customer";
        EXPECT_EQ(stats::Total(k.form->StatsImage, 1), before + uint32_t(c.counted));
        EXPECT_EQ(attendant.unexpected, 0) << attendant.texts.join(u'|').toStdString();
        for (const QString& text : attendant.texts)
            EXPECT_TRUE(text.startsWith(kFault + QStringLiteral("打印机“%1”").arg(queue)))
                << text.toStdString();
        if (c.errorBox.isEmpty()) {
            EXPECT_TRUE(k.errorBoxes.isEmpty()) << k.errorBoxes.join(u'|').toStdString();
        } else {
            EXPECT_TRUE(k.errorBoxes.size() == 1 && k.errorBoxes[0].contains(c.errorBox))
                << k.errorBoxes.join(u'|').toStdString();
        }
        scheduler->lp(QStringLiteral("lpadmin"), {QStringLiteral("-x"), queue});
    }
}

// --- A driverless printer ----------------------------------------------------------------

// The printer's description: A6 (also borderless), A5 and A4, taking PDF, at 300 dpi.
const QByteArray kEvePpd = R"ppd(*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "EVE.PPD"
*Manufacturer: "Velmora"
*Product: "(Eve)"
*ModelName: "Velmora Eve"
*ShortNickName: "Velmora Eve"
*NickName: "Velmora Eve"
*PSVersion: "(3010.000) 0"
*LanguageLevel: "3"
*ColorDevice: True
*DefaultColorSpace: RGB
*FileSystem: False
*Throughput: "1"
*TTRasterizer: Type42
*cupsVersion: 2.4
*cupsFilter2: "application/pdf application/pdf 0 -"
*DefaultResolution: 300dpi
*OpenUI *PageSize: PickOne
*OrderDependency: 10 AnySetup *PageSize
*DefaultPageSize: A4
*PageSize A6.Borderless: "<</PageSize[297.64 419.53]>>setpagedevice"
*PageSize A6: "<</PageSize[297.64 419.53]>>setpagedevice"
*PageSize A5: "<</PageSize[419.53 595.28]>>setpagedevice"
*PageSize A4: "<</PageSize[595.28 841.89]>>setpagedevice"
*CloseUI: *PageSize
*OpenUI *PageRegion: PickOne
*OrderDependency: 10 AnySetup *PageRegion
*DefaultPageRegion: A4
*PageRegion A6.Borderless: "<</PageSize[297.64 419.53]>>setpagedevice"
*PageRegion A6: "<</PageSize[297.64 419.53]>>setpagedevice"
*PageRegion A5: "<</PageSize[419.53 595.28]>>setpagedevice"
*PageRegion A4: "<</PageSize[595.28 841.89]>>setpagedevice"
*CloseUI: *PageRegion
*DefaultImageableArea: A4
*DefaultPaperDimension: A4
*ImageableArea A6.Borderless: "0 0 297.64 419.53"
*PaperDimension A6.Borderless: "297.64 419.53"
*ImageableArea A6: "12 12 285.64 407.53"
*PaperDimension A6: "297.64 419.53"
*ImageableArea A5: "12 12 407.53 583.28"
*PaperDimension A5: "419.53 595.28"
*ImageableArea A4: "12 12 583.28 829.89"
*PaperDimension A4: "595.28 841.89"
)ppd";

// Its print command, told by the file "mode" beside it how the next job goes: printed at
// once (empty), out of paper and waiting, failing, or printing slowly.
const QByteArray kEveCommand = R"sh(#!/bin/sh
here="$(dirname "$0")"
mode=$(cat "$here/mode" 2>/dev/null)
case "$mode" in
  paper) echo "STATE: +media-empty" >&2; date +%s%3N >"$here/state-at"; exec sleep 15 ;;
  fail) sleep 1; date +%s%3N >"$here/state-at"; exit 1 ;;
  slow) exec sleep 15 ;;
esac
exit 0
)sh";

const QByteArray kSystemBus =
    R"sh(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_type="method_call"/>
    <allow send_type="signal"/>
    <allow send_type="method_return"/>
    <allow send_type="error"/>
    <allow receive_type="method_call"/>
    <allow receive_type="signal"/>
    <allow receive_type="method_return"/>
    <allow receive_type="error"/>
  </policy>
</busconfig>
)sh";

// The kiosk user's one right of CUPS's administration: enabling a stopped queue, which
// polkit gives the members of group velmora-printer through cups-pk-helper by the package's
// rule. A scheduler with Debian's policy, a D-Bus system bus, polkitd and cups-pk-helper of
// the test's own run in a mount namespace whose /etc/polkit-1/rules.d holds only the
// package's rule and whose /etc/passwd and /etc/group know two users: one in the group, one
// not. Each runs the kiosk's enableQueue (velmora_enable_probe) or a method it must not have.
const char* const kRightScript = R"sh(
set -u
mount --bind "$T/rules" /etc/polkit-1/rules.d
mount --bind "$T/passwd" /etc/passwd
mount --bind "$T/group" /etc/group
export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$T/bus.sock"
dbus-daemon --nofork --config-file="$T/bus.conf" & bus=$!
i=0; while [ ! -S "$T/bus.sock" ] && [ $i -lt 100 ]; do sleep 0.05; i=$((i+1)); done
/usr/lib/polkit-1/polkitd --no-debug >"$T/polkitd.log" 2>&1 & polkit=$!
CUPS_SERVER="$SOCK" "$HELPER" >"$T/helper.log" 2>&1 & helper=$!
owned() {
  dbus-send --system --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner "string:$1" 2>/dev/null | grep -q true
}
i=0
until owned org.freedesktop.PolicyKit1 && owned org.opensuse.CupsPkHelper.Mechanism; do
  i=$((i+1)); [ $i -gt 200 ] && { echo "no polkitd or cups-pk-helper on the bus"; break; }
  sleep 0.05
done
setpriv --reuid="$AS" --regid="$AS" --init-groups env -i PATH=/usr/bin:/bin HOME=/ \
  CUPS_SERVER="$SOCK" DBUS_SYSTEM_BUS_ADDRESS="$DBUS_SYSTEM_BUS_ADDRESS" \
  QT_QPA_PLATFORM=offscreen sh -c "$RUN"
status=$?
kill $helper $polkit $bus 2>/dev/null
wait 2>/dev/null
exit $status
)sh";

// The program D-Bus starts for cups-pk-helper: each release keeps it elsewhere (Debian 12 in
// the architecture's library folder, Debian 13 in /usr/libexec), and its service file says where.
namespace {
QString cupsPkHelperProgram() {
    const QString service = QString::fromUtf8(readFile(QStringLiteral(
        "/usr/share/dbus-1/system-services/org.opensuse.CupsPkHelper.Mechanism.service")));
    for (const QString& line : service.split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("Exec="))) return line.mid(5).trimmed();
    return QStringLiteral("cups-pk-helper-mechanism");
}
}  // namespace

TEST_F(PrintQueue, OnlyTheKioskUserMayEnableAStoppedQueue) {
    const QString helper = cupsPkHelperProgram();
    for (const QString& program :
         {QStringLiteral("/usr/lib/polkit-1/polkitd"), helper,
          QStringLiteral("/usr/bin/dbus-daemon"), QStringLiteral("/usr/bin/unshare")})
        ASSERT_TRUE(QFileInfo::exists(program))
            << program.toStdString() << " is missing (packages polkitd, cups-pk-helper, dbus)";
    Scheduler guarded(kSystemPolicy);
    ASSERT_TRUE(guarded.start()) << guarded.why.toStdString();
    const QString queue = QStringLiteral("Guarded");
    ASSERT_TRUE(
        guarded
            .lp(QStringLiteral("lpadmin"), {QStringLiteral("-p"), queue, QStringLiteral("-E"),
                                            QStringLiteral("-v"), QStringLiteral("file:/dev/null")})
            .ok);

    // Everything the users run lies in a folder anyone may enter.
    QTemporaryDir t;
    ASSERT_TRUE(t.isValid());
    const QFileDevice::Permissions everyone = QFile::ReadOwner | QFile::WriteOwner |
                                              QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup |
                                              QFile::ReadOther | QFile::ExeOther;
    QFile::setPermissions(t.path(), everyone);
    const QString probe = t.filePath(QStringLiteral("velmora_enable_probe"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(VELMORA_BUILD_DIR "/velmora_enable_probe"), probe));
    QFile::setPermissions(probe, everyone);
    QDir(t.path()).mkdir(QStringLiteral("rules"));
    ASSERT_TRUE(QFile::copy(
        QStringLiteral(VELMORA_TEST_SOURCE_DIR "/../packaging/velmora-printer-enable.rules"),
        t.filePath(QStringLiteral("rules/60-velmora-printer-enable.rules"))));
    const int granted = 61001, other = 61002, group = 61003;
    ASSERT_TRUE(writeFile(t.filePath(QStringLiteral("passwd")),
                          readFile(QStringLiteral("/etc/passwd")) +
                              QStringLiteral("velmora-granted:x:%1:%1::/:/bin/sh\n"
                                             "velmora-other:x:%2:%2::/:/bin/sh\n")
                                  .arg(granted)
                                  .arg(other)
                                  .toLatin1()));
    ASSERT_TRUE(writeFile(t.filePath(QStringLiteral("group")),
                          readFile(QStringLiteral("/etc/group")) +
                              QStringLiteral("velmora-granted:x:%1:\nvelmora-other:x:%2:\n"
                                             "velmora-printer:x:%3:velmora-granted\n")
                                  .arg(granted)
                                  .arg(other)
                                  .arg(group)
                                  .toLatin1()));
    ASSERT_TRUE(writeFile(
        t.filePath(QStringLiteral("bus.conf")),
        QString::fromLatin1(kSystemBus).arg(t.filePath(QStringLiteral("bus.sock"))).toLatin1()));

    const QString deleteQueue =
        QStringLiteral(
            "dbus-send --system --print-reply --dest=org.opensuse.CupsPkHelper.Mechanism "
            "/ org.opensuse.CupsPkHelper.Mechanism.PrinterDelete string:%1")
            .arg(queue);
    const struct {
        const char* what;
        int user;
        QString run;
        bool allowed;
        bool stillStopped;
    } rows[] = {
        {"a user outside the group: the kiosk's enable is refused", other, probe + u' ' + queue,
         false, true},
        {"the kiosk user: no other method, such as deleting the queue", granted, deleteQueue, false,
         true},
        {"the kiosk user: the kiosk's enable", granted, probe + u' ' + queue, true, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_TRUE(guarded.lp(QStringLiteral("cupsdisable"), {queue}).ok);
        QProcess run;
        run.setProcessChannelMode(QProcess::MergedChannels);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("T"), t.path());
        env.insert(QStringLiteral("SOCK"), guarded.socket);
        env.insert(QStringLiteral("HELPER"), helper);
        env.insert(QStringLiteral("AS"), QString::number(r.user));
        env.insert(QStringLiteral("RUN"), r.run);
        run.setProcessEnvironment(env);
        run.start(QStringLiteral("unshare"), {QStringLiteral("-m"), QStringLiteral("sh"),
                                              QStringLiteral("-c"), QLatin1String(kRightScript)});
        ASSERT_TRUE(run.waitForFinished(hangBoundMs(60000)));
        const QString said = QString::fromLocal8Bit(run.readAll());
        std::cout << r.what << ": " << said.trimmed().toStdString() << '\n';
        EXPECT_EQ(run.exitCode() == 0, r.allowed) << said.toStdString();
        const ToolRun state = guarded.lp(QStringLiteral("lpstat"), {QStringLiteral("-p"), queue});
        EXPECT_TRUE(state.ok) << "the queue is gone: " << state.output.toStdString();
        EXPECT_EQ(state.output.contains(QStringLiteral("disabled")), r.stillStopped)
            << state.output.toStdString();
    }
    guarded.stop();
}

int unusedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    if (fd >= 0) ::close(fd);
    return port;
}

bool accepting(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool ok =
        fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0) ::close(fd);
    return ok;
}

// ippeveprinter as "Eve" on a port of its own, with the D-Bus system bus it needs, and the
// queue Eve that lpadmin -m everywhere makes from what it says of itself.
class Driverless : public PrintQueue {
  protected:
    void SetUp() override {
        PrintQueue::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        for (const char* program : {"/usr/sbin/ippeveprinter", "/usr/bin/dbus-daemon"})
            REQUIRE_SERVICE(
                QFileInfo::exists(QLatin1String(program)),
                std::string(program) + " is not installed (packages cups-ipp-utils, dbus)");
        const QString bus = dir_.filePath(QStringLiteral("bus.sock"));
        ASSERT_TRUE(writeFile(dir_.filePath(QStringLiteral("bus.conf")),
                              QString::fromLatin1(kSystemBus).arg(bus).toLatin1()));
        ASSERT_TRUE(writeFile(dir_.filePath(QStringLiteral("eve.ppd")), kEvePpd));
        ASSERT_TRUE(writeFile(dir_.filePath(QStringLiteral("print")), kEveCommand));
        QFile::setPermissions(dir_.filePath(QStringLiteral("print")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        dbus_.start(QStringLiteral("/usr/bin/dbus-daemon"),
                    {QStringLiteral("--nofork"),
                     QStringLiteral("--config-file=") + dir_.filePath(QStringLiteral("bus.conf"))});
        ASSERT_TRUE(dbus_.waitForStarted(hangBoundMs(5000)));
        QElapsedTimer waited;
        waited.start();
        while (!QFileInfo::exists(bus) && waited.elapsed() < hangBoundMs(5000)) QThread::msleep(20);
        ASSERT_TRUE(QFileInfo::exists(bus)) << "no D-Bus system bus";
        busAddress_ = QStringLiteral("unix:path=") + bus;
        port_ = unusedPort();
        ASSERT_GT(port_, 0);
        ASSERT_TRUE(startPrinter());
        const ToolRun added =
            scheduler->lp(QStringLiteral("lpadmin"),
                          {QStringLiteral("-p"), kEve, QStringLiteral("-E"), QStringLiteral("-v"),
                           uri(), QStringLiteral("-m"), QStringLiteral("everywhere")});
        ASSERT_TRUE(added.ok) << added.output.toStdString();
        // lpadmin returns before the scheduler has written the queue's description.
        QElapsedTimer described;
        described.start();
        while (!lookUpQueue(kEve).described && described.elapsed() < hangBoundMs(10000))
            QThread::msleep(50);
        ASSERT_TRUE(lookUpQueue(kEve).described) << "no description of the driverless queue";
        configurePrinter("Name=Eve\r\n");
    }

    void TearDown() override {
        // The cases share one scheduler. Were the queue left, the next case's lpadmin would
        // modify it: the scheduler makes the new description in the background while it
        // reads the old one, and a print can meet the queue with no document formats at all
        // ("Unsupported document-format"). A new queue has no description until it is made.
        if (scheduler && schedulerUp)
            scheduler->lp(QStringLiteral("lpadmin"), {QStringLiteral("-x"), kEve});
        for (QProcess* p : {&eve_, &dbus_})
            if (p->state() != QProcess::NotRunning)
                p->kill(), p->waitForFinished(hangBoundMs(5000));
    }

    bool startPrinter() {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), busAddress_);
        eve_.setProcessEnvironment(env);
        eve_.setProcessChannelMode(QProcess::MergedChannels);
        QDir(dir_.path()).mkpath(QStringLiteral("spool"));
        eve_.start(QStringLiteral("/usr/sbin/ippeveprinter"),
                   {QStringLiteral("-p"), QString::number(port_), QStringLiteral("-r"),
                    QStringLiteral("off"), QStringLiteral("-n"), QStringLiteral("localhost"),
                    QStringLiteral("-P"), dir_.filePath(QStringLiteral("eve.ppd")),
                    QStringLiteral("-c"), dir_.filePath(QStringLiteral("print")),
                    QStringLiteral("-d"), dir_.filePath(QStringLiteral("spool")), kEve});
        if (!eve_.waitForStarted(hangBoundMs(5000))) return false;
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < hangBoundMs(10000)) {
            if (eve_.state() == QProcess::NotRunning) {
                ADD_FAILURE() << "ippeveprinter stopped: " << eve_.readAll().toStdString();
                return false;
            }
            if (accepting(port_)) return true;
            QThread::msleep(50);
        }
        return false;
    }

    void setMode(const char* mode) {
        ASSERT_TRUE(writeFile(dir_.filePath(QStringLiteral("mode")), mode));
        QFile::remove(dir_.filePath(QStringLiteral("state-at")));
    }
    qint64 stateAt() const {
        return readFile(dir_.filePath(QStringLiteral("state-at"))).trimmed().toLongLong();
    }

    QString uri() const { return QStringLiteral("ipp://localhost:%1/ipp/print").arg(port_); }

    const QString kEve = QStringLiteral("Eve");
    QTemporaryDir dir_;
    QProcess dbus_, eve_;
    QString busAddress_;
    int port_ = 0;
};

// The resolution a queue is laid out at where its description states none: the one its
// print-quality choice gives the driver (as hpcups descriptions do), else 300 dpi.
TEST_F(PrintQueue, ResolutionFromTheDriverWhereTheDescriptionStatesNone) {
    const QByteArray noResolution = QByteArray(kEvePpd).replace("*DefaultResolution: 300dpi\n", "");
    const QByteArray quality =
        noResolution +
        "*OpenUI *OutputMode/Print Quality: PickOne\n"
        "*OrderDependency: 10 AnySetup *OutputMode\n"
        "*DefaultOutputMode: Normal\n"
        "*OutputMode Draft/Draft: \"<</HWResolution[300 300]>>setpagedevice\"\n"
        "*OutputMode Normal/Normal: \"<</HWResolution[600 600]>>setpagedevice\"\n"
        "*CloseUI: *OutputMode\n";
    const struct {
        const char* queue;
        QByteArray ppd;
        int dpi;
    } cases[] = {{"Quality", quality, 600}, {"Unstated", noResolution, 300}};
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.queue);
        const QString ppd = dir.filePath(QLatin1String(c.queue) + QStringLiteral(".ppd"));
        ASSERT_TRUE(writeFile(ppd, c.ppd));
        const ToolRun added = scheduler->lp(
            QStringLiteral("lpadmin"),
            {QStringLiteral("-p"), QLatin1String(c.queue), QStringLiteral("-E"),
             QStringLiteral("-v"), QStringLiteral("file:/dev/null"), QStringLiteral("-P"), ppd});
        ASSERT_TRUE(added.ok) << added.output.toStdString();
        EXPECT_EQ(lookUpQueue(QLatin1String(c.queue)).dpi, c.dpi);
    }
}

// Each paper on the printer's own page of its name, without a [Printer] key: the document
// the kiosk hands over has that page, and the job completes.
TEST_F(Driverless, PrintsEachPaperOnItsOwnPage) {
    const struct {
        uint8_t paperType;
        QSizeF pageMm;
    } papers[] = {{1, {105, 148}}, {2, {148, 210}}, {3, {210, 297}}};
    BoxClock boxes(k);
    const OutcomeLog outcomes(k.form->PrintWatcher());
    for (const auto& p : papers) {
        SCOPED_TRACE(int(p.paperType));
        PaperType = p.paperType;
        printConfirmed();
        const int job = watchedJob();
        ASSERT_GT(job, 0);
        EXPECT_EQ(stats::Total(k.form->StatsImage, p.paperType), 1u);
        ASSERT_EQ(waitForJob(kEve, job).jobState, 9) << scheduler->errorLog().toStdString();
        const PdfFacts facts = readPdfFacts(scheduler->spooledDocument(job));
        EXPECT_NEAR(facts.pageSizeMm.width(), p.pageMm.width(), 0.5);
        EXPECT_NEAR(facts.pageSizeMm.height(), p.pageMm.height(), 0.5);
        QElapsedTimer heard;
        heard.start();
        while (outcomes.list.size() < p.paperType && heard.elapsed() < hangBoundMs(2000))
            QTest::qWait(20);
        EXPECT_EQ(outcomes.list.value(p.paperType - 1, JobOutcome::Unfollowed),
                  JobOutcome::Completed);
    }
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join(QStringLiteral(" | ")).toStdString();
}

// A job the printer fails, the printer switched off in the middle of a job, the printer out
// of paper: each reaches the attendant within the bound, once, and the print counts.
TEST_F(Driverless, TroubleAtTheIppPrinterReachesTheAttendant) {
    const auto print = [this] { printConfirmed(); };
    const auto stamped = [this] { return stateAt(); };

    // CUPS's ipp backend gives a job the printer fails as canceled, saying where only in its
    // message; but one that ends before the backend asks again it calls completed, with
    // nothing the watch could tell from a print that came out. Such a try is made again (three
    // tries in a row came out so once, on a quiet machine).
    setMode("fail");
    int count = 0;
    qint64 ms = -1;
    for (int attempt = 0; attempt < 6 && ms < 0; ++attempt) {
        BoxClock boxes(k);
        const OutcomeLog outcomes(k.form->PrintWatcher());
        printConfirmed();
        ++count;
        EXPECT_EQ(stats::Total(k.form->StatsImage, 1), uint32_t(count));
        QElapsedTimer waited;
        waited.start();
        while (outcomes.list.isEmpty() && waited.elapsed() < hangBoundMs(int(2 * kBoxBoundMs)))
            QTest::qWait(20);
        if (boxes.texts.isEmpty() && outcomes.list == QList<JobOutcome>{JobOutcome::Completed}) {
            std::cout << "CUPS called the job the printer failed completed; once more\n";
            continue;
        }
        ASSERT_EQ(boxes.texts.size(), 1) << boxes.texts.join(QStringLiteral(" | ")).toStdString();
        EXPECT_TRUE(
            boxes.texts[0].startsWith(kFault + QStringLiteral("打印机“Eve”的打印任务被取消。")))
            << boxes.texts[0].toStdString();
        EXPECT_EQ(outcomes.list, QList<JobOutcome>{JobOutcome::Canceled});
        ms = boxes.at[0] - stateAt();
        EXPECT_LT(ms, kBoxBoundMs * testTimeFactor()) << "from the printer's state to the box";
    }
    EXPECT_GE(ms, 0) << "CUPS called every failed job completed";
    std::cout << "a job the IPP printer fails: the box came " << ms
              << " ms after the printer's state\n";

    // Switched off while it prints: the print service goes on saying "Printing.".
    setMode("slow");
    {
        BoxClock boxes(k);
        OutcomeLog outcomes(k.form->PrintWatcher());
        printConfirmed();
        const int job = watchedJob();
        ASSERT_GT(job, 0);
        EXPECT_EQ(stats::Total(k.form->StatsImage, 1), uint32_t(++count));
        QElapsedTimer printing;
        printing.start();
        while (queryJob(kEve, job, 1000).jobState != 5 && printing.elapsed() < hangBoundMs(10000))
            QTest::qWait(50);
        EXPECT_TRUE(outcomes.waitForAnswers(5, 10000)) << "the watch stopped asking";
        EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join(QStringLiteral(" | ")).toStdString();
        eve_.kill();
        eve_.waitForFinished(hangBoundMs(5000));
        boxes.restart();
        ASSERT_TRUE(boxes.waitFor(1, 2 * kBoxBoundMs)) << "no box after the printer went off";
        std::cout << "an IPP printer switched off mid-job: the box came " << boxes.ms[0]
                  << " ms after\n";
        EXPECT_TRUE(boxes.texts[0].startsWith(kFault + QStringLiteral("打印机“Eve”未连接。")))
            << boxes.texts[0].toStdString();
        EXPECT_LT(boxes.ms[0], kBoxBoundMs * testTimeFactor());
        scheduler->lp(QStringLiteral("cancel"), {QStringLiteral("Eve-%1").arg(job)});
        QElapsedTimer over;
        over.start();
        while (watchedJob() != 0 && over.elapsed() < hangBoundMs(int(kBoxBoundMs)))
            QTest::qWait(20);
        EXPECT_EQ(watchedJob(), 0) << "the watch follows a canceled job";
        ASSERT_TRUE(startPrinter());
    }

    setMode("paper");
    ms = expectTrouble(k, print, kEve, QStringLiteral("缺纸。"), QString(), count, stamped);
    std::cout << "an IPP printer out of paper: the box came " << ms
              << " ms after the printer's state\n";
}

}  // namespace
