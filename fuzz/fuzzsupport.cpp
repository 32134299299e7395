/*
 * Gives the fuzz targets scratch files, a Qt application without a window system, and a way to
 * stop on failure. Setup failures end in contractBroken too, so a target cannot carry on without
 * its files.
 */
#include "fuzzsupport.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include "platform/fonts.h"

namespace {
QTemporaryDir& scratchFolder() {
    // Made on first use and shared by later calls, so equal names give the same path.
    static QTemporaryDir folder;
    if (!folder.isValid()) contractBroken("no scratch folder", __FILE__, __LINE__);
    return folder;
}
}  // namespace

QString scratchPath(const QString& name) {
    return scratchFolder().filePath(name);
}

void writeScratch(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        contractBroken("cannot write the scratch file", __FILE__, __LINE__);
}

void ensureGuiApplication() {
    if (QGuiApplication::instance()) return;
    // Must be set before the application is constructed, which is when Qt chooses its platform.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // QGuiApplication keeps references to argc and argv, so they must outlive this call.
    static int argc = 1;
    static char name[] = "velmora-fuzz";
    static char* argv[] = {name, nullptr};
    static std::unique_ptr<QGuiApplication> app = std::make_unique<QGuiApplication>(argc, argv);
    installSongSubstitute();
}

void contractBroken(const char* what, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, what);
    std::abort();
}
