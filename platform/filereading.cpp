#include "platform/filereading.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>

#include "platform/descriptor.h"
#include "platform/errors.h"

namespace {

[[noreturn]] void refuse(const QString& path, const QString& reason) {
    throw readRefusal(path, reason);
}

QString systemReason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

}  // namespace

KioskError readRefusal(const QString& path, const QString& reason) {
    const QString full = QFileInfo(path).absoluteFilePath();
    return KioskError(
        QStringLiteral("无法读取文件 %1：文件缺失、损坏、太大或不是普通文件。请把完好的文件放回原处"
                       "（或请技术人员检查），然后重试。")
            .arg(full),
        QStringLiteral("Cannot read %1: %2").arg(full, reason));
}

namespace {

// Reads a regular file to its end or to one byte past maxBytes, whichever comes first.
QByteArray readUpTo(const QString& path, int64_t maxBytes, bool refuseLarger) {
    const QByteArray name = QFile::encodeName(path);
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer forever.
    const Descriptor file(::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (file.get() < 0) refuse(path, systemReason(errno));
    struct stat info = {};
    if (::fstat(file.get(), &info) != 0) refuse(path, systemReason(errno));
    if (!S_ISREG(info.st_mode)) refuse(path, QStringLiteral("not a regular file"));
    if (refuseLarger && int64_t(info.st_size) > maxBytes)
        refuse(path, QStringLiteral("the file is %1 bytes, more than the %2 allowed")
                         .arg(int64_t(info.st_size))
                         .arg(maxBytes));

    // The size is taken from the open file, but the file may still grow while it is read:
    // read at most one byte past the limit to notice.
    QByteArray bytes;
    bytes.resize(qsizetype(std::min<int64_t>(int64_t(info.st_size), maxBytes + 1)));
    int64_t done = 0;
    for (;;) {
        if (done == bytes.size()) {
            if (done > maxBytes) break;
            bytes.resize(qsizetype(std::min<int64_t>(maxBytes + 1, done + 65536)));
        }
        const ssize_t got =
            ::read(file.get(), bytes.data() + done, size_t(int64_t(bytes.size()) - done));
        if (got < 0) {
            if (errno == EINTR) continue;
            refuse(path, systemReason(errno));
        }
        if (got == 0) break;
        done += got;
    }
    bytes.resize(qsizetype(done));
    return bytes;
}

}  // namespace

QByteArray readBoundedFile(const QString& path, int64_t maxBytes) {
    QByteArray bytes = readUpTo(path, maxBytes, true);
    if (bytes.size() > maxBytes)
        refuse(path, QStringLiteral("the file is more than the %1 bytes allowed").arg(maxBytes));
    return bytes;
}

QByteArray readFileHead(const QString& path, int64_t maxBytes, bool* cut) {
    QByteArray bytes = readUpTo(path, maxBytes, false);
    *cut = bytes.size() > maxBytes;
    if (*cut) bytes.truncate(qsizetype(maxBytes));
    return bytes;
}
