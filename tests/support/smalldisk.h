#pragma once

// A small tmpfs of the test's own, to fill up: the disk-full cases of the kiosk's saves.
// Mounting needs root (CAP_SYS_ADMIN); where it is not allowed, mounted() is false and why()
// says so, for GTEST_SKIP. The disk is detached when the object goes.

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

class SmallDisk {
  public:
    static constexpr qint64 PageSize = 4096;

    // Mounts a tmpfs of the given size on folder (an existing folder, whose files are hidden
    // while the disk is there), or on a new temporary folder when folder is empty.
    explicit SmallDisk(qint64 bytes, const QString& folder = {})
        : path_(folder.isEmpty() ? own_.path() : folder) {
        const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0755";
        if (::mount("tmpfs", QFile::encodeName(path_).constData(), "tmpfs", 0,
                    options.constData()) == 0)
            mounted_ = true;
        else
            why_ = QStringLiteral("cannot mount a tmpfs (%1): run as root to test a full disk")
                       .arg(QString::fromLocal8Bit(std::strerror(errno)));
    }
    ~SmallDisk() {
        if (mounted_) ::umount2(QFile::encodeName(path_).constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return mounted_; }
    const QString& why() const { return why_; }
    const QString& path() const { return path_; }
    // The filler's name in the disk's root; listings of the disk leave it out.
    static QString fillerName() { return QStringLiteral(".filler"); }

    // Whole pages a file of this size takes.
    static qint64 pages(qint64 bytes) { return (bytes + PageSize - 1) / PageSize; }

    // Fills the disk with the filler until a write fails, then gives back the given number of
    // whole pages. Returns false when the disk could not be filled.
    bool fill(qint64 freePages = 0) {
        const QByteArray name = QFile::encodeName(path_ + QLatin1Char('/') + fillerName());
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (fd < 0) return false;
        const QByteArray chunk(int(PageSize), 'f');
        off_t size = ::lseek(fd, 0, SEEK_END);
        for (;;) {
            const ssize_t n = ::write(fd, chunk.constData(), size_t(chunk.size()));
            if (n <= 0) break;
            size += n;
        }
        const bool full = errno == ENOSPC;
        // A last partial page is given back first, so the free space is whole pages.
        const off_t keep = (size / PageSize - freePages) * PageSize;
        const bool shrunk = keep >= 0 && ::ftruncate(fd, keep) == 0;
        ::close(fd);
        return full && shrunk && freeBytes() == freePages * PageSize;
    }
    // Removes the filler.
    void empty() { QFile::remove(path_ + QLatin1Char('/') + fillerName()); }

    qint64 freeBytes() const {
        struct statvfs info = {};
        if (::statvfs(QFile::encodeName(path_).constData(), &info) != 0) return -1;
        return qint64(info.f_bavail) * qint64(info.f_frsize);
    }

  private:
    QTemporaryDir own_;
    QString path_;
    bool mounted_ = false;
    QString why_;
};
