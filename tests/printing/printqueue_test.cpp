// A real print queue: a cupsd of the test's own (own configuration, spool and socket) with a
// cups-pdf queue as the default printer. The kiosk prints to it through QPrinter and CUPS as
// it would to a printer, and the PDF that cups-pdf makes is checked.
//
// libcups reads CUPS_SERVER once per process, so every test here shares one scheduler and
// one socket path; each test brings the queue into the state it needs.
#include <pwd.h>
#include <unistd.h>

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

#include "pdftools.h"
#include "platform/errors.h"
#include "printing/printmargin.h"
#include "printing/stats.h"
#include "tests/app/fakes.h"
#include "tests/support/testutil.h"

namespace {

const QString kCupsd = QStringLiteral("/usr/sbin/cupsd");
const QString kBackend = QStringLiteral("/usr/lib/cups/backend/cups-pdf");
const QString kPpd = QStringLiteral("/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd");
const QString kQueue = QStringLiteral("VelmoraTestQueue");
constexpr int kStartTimeoutMs = 20000;
constexpr int kPdfTimeoutMs = 90000;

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
        if (!QFileInfo::exists(kBackend) || !QFileInfo::exists(kPpd))
            return fail(
                QStringLiteral("cups-pdf is not installed (package printer-driver-cups-pdf)"));
        if (geteuid() != 0)
            return fail(
                QStringLiteral("the cups-pdf backend runs only under a scheduler started as root"));
        if (!base_.isValid()) return fail(QStringLiteral("no temporary folder"));
        // The filters run as user lp and must reach the spool folder.
        QFile::setPermissions(base_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                QFile::ReadGroup | QFile::ExeGroup |
                                                QFile::ReadOther | QFile::ExeOther);
        const QString root = base_.path();
        for (const char* dir : {"etc", "spool/tmp", "cache", "state", "log", "home"})
            QDir(root).mkpath(QLatin1String(dir));
        socket = root + QStringLiteral("/cups.sock");
        writeFile(
            root + QStringLiteral("/etc/cups-files.conf"),
            QStringLiteral("ServerRoot %1/etc\nRequestRoot %1/spool\nTempDir %1/spool/tmp\n"
                           "CacheDir %1/cache\nStateDir %1/state\nAccessLog %1/log/access_log\n"
                           "ErrorLog %1/log/error_log\nPageLog %1/log/page_log\n"
                           "Printcap %1/state/printcap\nUser lp\nGroup lp\nSystemGroup root\n")
                .arg(root)
                .toLocal8Bit());
        writeFile(
            root + QStringLiteral("/etc/cupsd.conf"),
            QStringLiteral("Listen %1\nLogLevel info\nBrowsing No\nWebInterface No\n"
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

class PrintQueue : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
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
    static void TearDownTestSuite() {
        if (scheduler) scheduler->stop();
        delete scheduler;
        scheduler = nullptr;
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
    // The user-defined paper of 105 x 158 mm (the sheet plus 10 mm); CUPS turns the landscape
    // page onto it, so the sheet is reported upright, in whole points (297 x 447).
    EXPECT_NEAR(facts.pageSizeMm.width(), 105, 0.5);
    EXPECT_NEAR(facts.pageSizeMm.height(), 158, 0.5);
}

}  // namespace
