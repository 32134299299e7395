#pragma once

#include <cstdint>

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QString>

// Files an attacker or a careless owner could put in the kiosk's folders, made in the test.

// A JPEG of the picture, progressive (about ten scans), 4:4:4 sampling.
QByteArray progressiveJpeg(const QImage& picture, int quality = 90);
// A baseline JPEG of width x height filled with one colour, encoded row by row so that a
// phone-sized picture never exists in memory.
QByteArray plainJpeg(int width, int height, QColor colour, int quality = 80);
// The JPEG with the size in its frame header (SOF0..SOF2) replaced: a small file that claims
// a huge picture. Returns the data unchanged when it has no frame header.
QByteArray withClaimedSize(QByteArray jpeg, int width, int height);
// The JPEG with an APP1 EXIF block holding only the orientation tag, in Intel ("II") or
// Motorola ("MM") byte order, right after its start marker.
QByteArray withExifOrientation(const QByteArray& jpeg, int orientation, bool bigEndian);

// A FIFO at path (no writer ever opens it); false when the file system refuses.
bool makeFifo(const QString& path);
// A sparse file of `bytes` bytes (nothing written, so it costs no disk).
bool makeSparseFile(const QString& path, int64_t bytes);
