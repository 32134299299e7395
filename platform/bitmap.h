#pragma once

#include <cstdint>

#include <QByteArray>
#include <QIODevice>
#include <QImage>
#include <QString>

// Windows bitmap files: the one reader of every bitmap the kiosk loads (the background, the
// buttons, the snapshot, partner photos, the archive's pictures), and the one writer of every
// bitmap the kiosk and velmora-tool write (the snapshot, the archive, the demo files).

// The most pixels a bitmap (or a template picture) may have: 4096 x 4096. Every picture the
// kiosk writes stays below it, so whatever it archives reads back.
constexpr int64_t kMaxPicturePixels = int64_t(1) << 24;
// The largest bitmap file read: the pixels of the largest picture at 32 bits, plus headers
// and a palette.
constexpr int64_t kMaxBitmapFileBytes = kMaxPicturePixels * 4 + 64 * 1024;

// Decodes a bitmap file held in memory into a QImage::Format_BGR888 picture. Accepts the
// headers of 12, 40, 52, 56, 64, 108 and 124 bytes; 1, 4 and 8 bits with a palette
// (uncompressed, RLE4, RLE8), 16 and 32 bits (plain or with bit masks, alpha ignored) and
// 24 bits; bottom-up and top-down rows. Every byte the header asks for is checked against
// the data before it is read. On refusal returns a null picture and sets `reason` (English,
// without the file's name): a truncated file, a picture over maxPixels, an unknown header
// or compression. Pixels a compressed bitmap skips take palette entry 0; no pixel is ever
// left unwritten.
QImage decodeBitmap(const QByteArray& bytes, QString* reason,
                    int64_t maxPixels = kMaxPicturePixels);

// The bitmap file at path, read through readBoundedFile (regular files only, at most
// kMaxBitmapFileBytes). Throws KioskError("Cannot read <full path>: <reason>") when the file
// cannot be read or is not a sound bitmap.
QImage readBitmapFile(const QString& path, int64_t maxPixels = kMaxPicturePixels);

// Writes `picture` to `out` as a 24-bit bitmap file: a 14-byte file header, a 40-byte
// BITMAPINFOHEADER (uncompressed, no palette, the picture's dots per metre as resolution,
// 2834 (72 dpi) where it has none) and bottom-up rows of blue, green, red, each padded with
// zero bytes to a multiple of four. Alpha is dropped and the colour channels are written as
// stored (a premultiplied picture as if drawn over black). Rows go out in blocks of about a
// megabyte, so a 4K frame's 25 MB are never held twice. Written here rather than by Qt's
// writer, which takes about four times as long for a 1920 x 1080 frame. Returns false for a
// null picture, a file over 2 GB, or when `out` refuses a write.
bool writeBitmap(QIODevice& out, const QImage& picture);

// The same file in memory; empty for a null picture or a file over 2 GB.
QByteArray encodeBitmap(const QImage& picture);
