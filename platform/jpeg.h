#pragma once

#include <cstdint>

#include <QByteArray>
#include <QImage>
#include <QString>

// JPEG through libjpeg-turbo, in process.

// Largest picture decodeJpeg allocates (bytes of the 24-bit result). A header that asks for
// more is refused before anything is allocated.
constexpr int64_t kMaxJpegPixelBytes = int64_t(512) * 1024 * 1024;

// Decodes a JPEG file held in memory into a QImage::Format_BGR888 picture: colour and
// greyscale (three equal channels) pictures, CMYK/YCCK converted to colour. Decoding stops
// at the picture's end marker, so bytes after it are ignored. Throws KioskError with the
// decoder's own message when the data is not a decodable JPEG picture, and a KioskError of
// its own when the picture is too large to hold. Warnings (a truncated file, whose missing
// area the decoder fills grey) are not errors.
QImage decodeJpeg(const QByteArray& data);
// The same, and when `warning` is given it receives the decoder's first warning (for example
// "Premature end of JPEG file"), or stays empty for a clean picture.
QImage decodeJpeg(const QByteArray& data, QString* warning);

// The same decoding into `target`: when `target` is already a QImage::Format_BGR888 picture
// of the JPEG's size that shares its pixels with no other QImage, the rows are written over
// its own memory; otherwise `target` is replaced by a picture from newPicture (which reuses
// the memory of a released picture of the same size). Same errors as decodeJpeg; after an
// error `target` holds whatever rows were decoded, so callers decode into a picture of their
// own and store it only on success. Safe to run on several threads at once.
void decodeJpegInto(const QByteArray& data, QImage& target, QString* warning = nullptr);

// Encodes a picture as a baseline JPEG file (quality 1..100, clamped; 4:2:0 sampling).
// Any QImage format is accepted; alpha is dropped. Throws KioskError on failure or for a
// null picture.
QByteArray encodeJpeg(const QImage& image, int quality);
