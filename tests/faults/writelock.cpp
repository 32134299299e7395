/*
 * Takes write access to one path away for the life of an object and gives it back in the
 * destructor. The constructor picks the means by effective user id, chattr for root and permission
 * bits for others, then tries a real write to learn whether it worked. The destructor chooses its
 * undo the same way, so the user id must not change between the two.
 */
#include "writelock.h"

#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "tests/support/testutil.h"

namespace {
bool isRoot() {
    return geteuid() == 0;
}

bool chattr(const QString& flag, const QString& path) {
    QProcess process;
    process.start(QStringLiteral("chattr"), {flag, path});
    return process.waitForFinished(hangBoundMs(10000)) &&
           process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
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
    // Asked of the file system itself, since a call that reports success does not prove that
    // writes are refused.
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
        // A trial lock on a throwaway file. It is declared after dir, so it is released before the
        // folder is removed; an immutable file could not be deleted.
        const WriteLock lock(probe);
        return lock.locked();
    }();
    return can;
}
