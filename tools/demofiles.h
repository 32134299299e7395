#pragma once

#include <stdexcept>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QImage>
#include <QString>

#include "platform/bitmap.h"
#include "platform/fonts.h"

// Shared by the demo writers: files land in folders made on the way, and a failure ends
// `velmora-tool demo-data` with the path it could not write.

inline void writeDemoFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

// A 24-bit Windows bitmap, as the kiosk's pictures are.
inline void writeDemoBitmap(const QString& path, const QImage& picture) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !writeBitmap(file, picture))
        throw std::runtime_error("cannot write " + path.toStdString());
}
