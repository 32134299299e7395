/*
 * Prepares a private runtime folder and a one-screen description, then runs the GoogleTest cases
 * under one application object. The environment must be complete before that object is built,
 * because Qt loads its platform plugin then.
 */
#include <cstdlib>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "platform/kioskapplication.h"

int main(int argc, char** argv) {
    // Headless on a kiosk-sized screen, whatever the calling shell has.
    QTemporaryDir runtime;
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    const QString config = runtime.filePath(QStringLiteral("screen.json"));
    QFile screen(config);
    if (screen.open(QIODevice::WriteOnly))
        screen.write(R"({"screens":[{"name":"kiosk","x":0,"y":0,"width":1024,"height":768,)"
                     R"("logicalDpi":96,"logicalBaseDpi":96,"dpr":1}]})");
    // Closing flushes the description to disk before the plugin reads it.
    screen.close();
    qputenv("QT_QPA_PLATFORM", (QStringLiteral("offscreen:configfile=") + config).toLocal8Bit());
    ::testing::InitGoogleTest(&argc, argv);
    KioskApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
