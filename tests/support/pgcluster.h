#pragma once

// A private PostgreSQL cluster for the accounts tests and benchmark: initdb and pg_ctl of the
// server the release installs (package postgresql: 15 on Debian 12, 17 on Debian 13) run as
// the postgres user (the test command runs as root), data and Unix socket in a temporary
// folder of its own, no TCP, trust authentication. Stopped and removed when the object goes.
// Where it cannot start (no PostgreSQL, not root), started() is false and why() says so.

#include <pwd.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "tests/support/hangbound.h"

class PgCluster {
  public:
    // The server programs of the newest PostgreSQL installed (Debian keeps each major version
    // in /usr/lib/postgresql/VERSION/bin, off the PATH; pg_config names the client's folder,
    // not the server's); empty when there is none.
    static QString binDir() {
        int newest = 0;
        const QDir versions(QStringLiteral("/usr/lib/postgresql"));
        for (const QString& name : versions.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            bool number = false;
            const int version = name.toInt(&number);
            if (number && version > newest &&
                QFileInfo(versions.filePath(name + QStringLiteral("/bin/initdb"))).isExecutable())
                newest = version;
        }
        return newest ? QStringLiteral("/usr/lib/postgresql/%1/bin/").arg(newest) : QString();
    }

    PgCluster() : dir_(QDir::tempPath() + QStringLiteral("/velmora-pg-XXXXXX")) {
        const passwd* pg = ::getpwnam("postgres");
        if (!pg || ::geteuid() != 0 || binDir().isEmpty()) {
            why_ = QStringLiteral(
                "needs root and a PostgreSQL server in /usr/lib/postgresql/VERSION/bin "
                "(package postgresql; scripts/deps.sh installs it)");
            return;
        }
        if (::chown(QFile::encodeName(dir_.path()).constData(), pg->pw_uid, pg->pw_gid) != 0) {
            why_ = QStringLiteral("cannot give %1 to postgres").arg(dir_.path());
            return;
        }
        if (!asPostgres(QStringLiteral("initdb"),
                        {QStringLiteral("-D"), dataDir(), QStringLiteral("-A"),
                         QStringLiteral("trust"), QStringLiteral("-U"), QStringLiteral("postgres"),
                         QStringLiteral("-E"), QStringLiteral("UTF8"), QStringLiteral("--locale=C"),
                         QStringLiteral("--no-sync")})) {
            why_ = QStringLiteral("initdb failed: ") + output_;
            return;
        }
        started_ = start();
        if (!started_) why_ = QStringLiteral("pg_ctl start failed: ") + output_;
    }
    ~PgCluster() {
        if (running_) stop(QStringLiteral("immediate"));
    }
    PgCluster(const PgCluster&) = delete;
    PgCluster& operator=(const PgCluster&) = delete;

    bool started() const { return started_; }
    const QString& why() const { return why_; }
    QString socketDir() const { return dir_.path(); }
    // A libpq connection string for user on the cluster's postgres database.
    QString conninfo(const QString& user = QStringLiteral("postgres")) const {
        return QStringLiteral("host=%1 port=5432 dbname=postgres user=%2").arg(socketDir(), user);
    }

    // pg_ctl start, waiting until the server takes connections.
    bool start() {
        running_ = asPostgres(
            QStringLiteral("pg_ctl"),
            {QStringLiteral("-D"), dataDir(), QStringLiteral("-l"),
             dir_.filePath(QStringLiteral("log")), QStringLiteral("-w"), QStringLiteral("-o"),
             QStringLiteral("-c listen_addresses='' -k %1 -c fsync=off -c max_connections=300")
                 .arg(socketDir()),
             QStringLiteral("start")});
        return running_;
    }
    // "immediate" is a crash as far as the clients can tell; "fast" a clean stop.
    bool stop(const QString& mode = QStringLiteral("fast")) {
        const bool ok = asPostgres(QStringLiteral("pg_ctl"),
                                   {QStringLiteral("-D"), dataDir(), QStringLiteral("-m"), mode,
                                    QStringLiteral("-w"), QStringLiteral("stop")});
        if (ok) running_ = false;
        return ok;
    }

  private:
    QString dataDir() const { return dir_.filePath(QStringLiteral("data")); }
    bool asPostgres(const QString& program, const QStringList& args) {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.setWorkingDirectory(dir_.path());
        p.start(QStringLiteral("runuser"),
                QStringList{QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--"),
                            binDir() + program} +
                    args);
        const bool ok = p.waitForFinished(hangBoundMs(60000)) &&
                        p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        output_ = QString::fromLocal8Bit(p.readAll());
        return ok;
    }

    QTemporaryDir dir_;
    bool started_ = false, running_ = false;
    QString why_, output_;
};
