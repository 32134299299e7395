#include "platform/atomicfile.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QString>

#include "platform/descriptor.h"
#include "platform/errors.h"

namespace {

[[noreturn]] void refuse(const QString& path) {
    throw writeRefusal(path);
}

// True when the file system holding the path's folder (or the nearest folder above it that
// exists) is mounted read-only: after a disk fault ext4 remounts itself so
// (errors=remount-ro), and every write of the kiosk fails from then on.
bool onReadOnlyDisk(const QString& path) {
    QFileInfo folder(QFileInfo(path).absolutePath());
    while (!folder.exists() && !folder.isRoot()) folder = QFileInfo(folder.absolutePath());
    struct statvfs disk = {};
    return ::statvfs(QFile::encodeName(folder.absoluteFilePath()).constData(), &disk) == 0 &&
           (disk.f_flag & ST_RDONLY) != 0;
}

bool writeAll(int fd, const QByteArray& bytes) {
    const char* at = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, at, size_t(left));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;  // ENOSPC, EIO, EDQUOT... a short write is retried
        at += n;
        left -= n;
    }
    return true;
}

// Data on the disk, then the descriptor closed; any step may report a deferred write error.
bool finish(Descriptor& file) {
    return ::fsync(file.get()) == 0 && file.close();
}

bool syncFolderEntries(const QByteArray& folder) {
    const int fd =
        ::open(folder.isEmpty() ? "." : folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    Descriptor dir(fd);
    // Some file systems cannot sync a folder at all; their renames are as safe as they get.
    if (::fsync(dir.get()) != 0 && errno != EINVAL) return false;
    return true;
}

QByteArray folderOf(const QString& path) {
    return QFile::encodeName(QFileInfo(path).absolutePath());
}

// The file a write to path lands in: a symbolic link's target, else path itself.
QString writeTarget(const QString& path) {
    const QFileInfo info(path);
    if (!info.isSymLink()) return info.absoluteFilePath();
    const QString target = info.symLinkTarget();  // absolute, also for a dangling link
    return target.isEmpty() ? info.absoluteFilePath() : target;
}

}  // namespace

KioskError writeRefusal(const QString& path, const QString& why) {
    const QString full = QFileInfo(path).absoluteFilePath();
    QString detail = QStringLiteral("Unable to write to %1").arg(full);
    if (!why.isEmpty()) detail += QStringLiteral(": ") + why;
    if (onReadOnlyDisk(full))
        return KioskError(QStringLiteral("磁盘已变成只读，无法写入 %1。从现在起本机什么都保存"
                                         "不了（照片、打印数量、存档和设置都不会保存）。请停止"
                                         "营业，重新启动电脑；仍然如此时请技术人员检查磁盘。")
                              .arg(full),
                          detail);
    return KioskError(QStringLiteral("无法写入 %1，这次的内容没有保存。请检查磁盘空间和文件夹"
                                     "权限（或请技术人员检查），然后重试。")
                          .arg(full),
                      detail);
}

void writeFileAtomically(const QString& path, const QByteArray& bytes) {
    const QString target = writeTarget(path);
    const QByteArray targetName = QFile::encodeName(target);

    struct stat old = {};
    const bool replacing = ::stat(targetName.constData(), &old) == 0;
    if (replacing && !S_ISREG(old.st_mode)) refuse(path);

    // A name of our own beside the file, so the rename stays inside one file system.
    QByteArray tempName;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        tempName =
            targetName + '.' + QByteArray::number(QRandomGenerator::global()->generate(), 36);
        fd = ::open(tempName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) refuse(path);
    Descriptor file(fd);
    const auto abandon = [&]() {
        file.close();
        ::unlink(tempName.constData());
        refuse(path);
    };
    if (replacing && ::fchmod(file.get(), old.st_mode & 07777) != 0) abandon();
    if (!writeAll(file.get(), bytes) || !finish(file)) abandon();
    if (::rename(tempName.constData(), targetName.constData()) != 0) abandon();
    if (!syncFolderEntries(folderOf(target))) refuse(path);
}

void writeFileDurably(const QString& path, const QByteArray& bytes) {
    const QByteArray name = QFile::encodeName(QFileInfo(path).absoluteFilePath());
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) refuse(path);
    Descriptor file(fd);
    if (!writeAll(file.get(), bytes) || !finish(file) || !syncFolderEntries(folderOf(path))) {
        file.close();
        ::unlink(name.constData());
        refuse(path);
    }
}

void renameDurably(const QString& from, const QString& to) {
    if (::rename(QFile::encodeName(QFileInfo(from).absoluteFilePath()).constData(),
                 QFile::encodeName(QFileInfo(to).absoluteFilePath()).constData()) != 0)
        refuse(to);
    if (!syncFolderEntries(folderOf(to))) refuse(to);
}

void syncFolder(const QString& folder) {
    if (!syncFolderEntries(QFile::encodeName(QFileInfo(folder).absoluteFilePath()))) refuse(folder);
}
