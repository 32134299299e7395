#include "writelock.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
bool isRoot() {
    return geteuid() == 0;
}

bool chattr(const QString& flag, const QString& path) {
    QProcess process;
    process.start(QStringLiteral("chattr"), {flag, path});
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

// Whether a write through the path would still succeed: a file opened for appending, or a
// new file made in a folder.
bool writable(const QString& path) {
    if (QFileInfo(path).isDir()) {
        QFile probe(path + QStringLiteral("/.write-probe"));
        const bool made = probe.open(QIODevice::WriteOnly);
        if (made) probe.remove();
        return made;
    }
    QFile file(path);
    return file.open(QIODevice::Append);
}
}  // namespace

WriteLock::WriteLock(const QString& path) : path_(path) {
    if (isRoot()) {
        immutable_ = chattr(QStringLiteral("+i"), path_);
    } else {
        const bool dir = QFileInfo(path_).isDir();
        QFile::setPermissions(
            path_, dir ? QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                             QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther
                       : QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    }
    locked_ = !writable(path_);
}

WriteLock::~WriteLock() {
    if (immutable_) {
        chattr(QStringLiteral("-i"), path_);
    } else if (!isRoot()) {
        const bool dir = QFileInfo(path_).isDir();
        QFile::setPermissions(path_,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                  (dir ? QFileDevice::ExeOwner : QFileDevice::Permissions()));
    }
}

bool WriteLock::available() {
    static const bool can = [] {
        if (!isRoot()) return true;
        QTemporaryDir dir;
        const QString probe = dir.filePath(QStringLiteral("probe"));
        QFile file(probe);
        if (!file.open(QIODevice::WriteOnly)) return false;
        file.close();
        const WriteLock lock(probe);
        return lock.locked();
    }();
    return can;
}

bool runAsUnprivileged(QString* output) {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const QString filter =
        QStringLiteral("--gtest_filter=%1.%2")
            .arg(QString::fromUtf8(test->test_suite_name()), QString::fromUtf8(test->name()));
    // A copy of this binary in a folder anyone may enter: the build folder may lie in a home
    // that "nobody" cannot reach.
    QTemporaryDir folder;
    const QString binary = folder.filePath(QStringLiteral("faults-as-nobody"));
    const QFileDevice::Permissions everyone = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                              QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                              QFileDevice::ExeOther;
    if (!folder.isValid() || !QFile::setPermissions(folder.path(), everyone) ||
        !QFile::copy(QCoreApplication::applicationFilePath(), binary) ||
        !QFile::setPermissions(binary, everyone)) {
        *output += QStringLiteral("cannot copy the test binary to ") + binary;
        return false;
    }
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), QStringLiteral("/tmp"));
    env.insert(QStringLiteral("HOME"), QStringLiteral("/tmp"));
    child.setProcessEnvironment(env);
    child.start(QStringLiteral("setpriv"),
                {QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                 QStringLiteral("--clear-groups"), binary, filter});
    const bool finished = child.waitForFinished(120000);
    *output += QString::fromLocal8Bit(child.readAll());
    if (!finished) {
        child.kill();
        child.waitForFinished();
        return false;
    }
    return child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0 &&
           output->contains(QStringLiteral("[  PASSED  ] 1 test"));
}
