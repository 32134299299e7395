#pragma once

#include <cstdint>

#include <QImage>
#include <QString>

// Reading a partner photo: a picture file from the photo folders, chosen by the attendant.

// The largest partner photo accepted, by the pixels its header gives: 64 megapixels, above
// the 48- and 50-megapixel photos of today's phones. A JPEG is decoded at a half, a quarter
// or an eighth of its size as needed, so no more than kMaxJpegPixels are ever decoded.
constexpr int64_t kMaxPartnerPhotoPixels = int64_t(64) << 20;
// The largest partner JPEG file read.
constexpr int64_t kMaxPartnerPhotoFileBytes = int64_t(64) << 20;
// A partner photo is kept at most this size (2048 x 2048 in pixels), its proportions kept:
// its place on a board is a few hundred pixels wide, and the archive stores it as a bitmap
// that must read back.
constexpr int64_t kPartnerPhotoKeptPixels = int64_t(4) << 20;

// The picture at path as a QImage::Format_BGR888 face picture. A name ending in ".bmp" (any
// case) is read as a bitmap, anything else as JPEG with its EXIF orientation applied. A
// picture over kPartnerPhotoKeptPixels is scaled down to it. Only regular files are read.
// Throws KioskError("Cannot read <full path>: <reason>") for a file that cannot be read, is
// damaged or truncated, or is over the limits.
QImage readPartnerPhoto(const QString& path);

// The picture scaled down (smoothly, proportions kept) to at most maxPixels; a smaller
// picture is returned as it is.
QImage fitPixels(const QImage& picture, int64_t maxPixels);

// Whether path is a partner photo the dialog of `folder` offers: a regular file (a link to
// one counts) whose name ends in .jpg, .jpeg or .bmp (any case), not hidden, lying directly
// in `folder`. FIFOs, devices, folders and anything above or beside the folder are not.
bool isOfferedPartnerPhoto(const QString& path, const QString& folder);

// The attendant's text when the photo folder of a one-person run does not exist: it names the
// folder (its full path) and says what to do.
QString photoFolderMissingText(const QString& folderPath);
