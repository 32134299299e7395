#pragma once

#include <cstdint>

#include <QByteArray>
#include <QImage>
#include <QString>

// JPEG through libjpeg-turbo, in process.

// What one decode may cost, checked before anything large is allocated. The defaults suit
// the kiosk's own pictures (templates, the head outline).
//
// Pixels of the whole picture as its header gives them: 4096 x 4096.
constexpr int64_t kMaxJpegPixels = int64_t(1) << 24;
// Bytes of the largest decoded result (four bytes a pixel while CMYK is converted).
constexpr int64_t kMaxJpegPixelBytes = kMaxJpegPixels * 4;
// libjpeg's own working memory: a progressive picture keeps every coefficient of the whole
// picture, which the output size does not bound. Enough for a progressive 48-megapixel
// photo with the usual 4:2:0 sampling.
constexpr int64_t kMaxJpegDecoderMemory = int64_t(160) * 1024 * 1024;
// Scans of one picture: a progressive photo has about ten; thousands of tiny scans would
// each walk the whole picture.
constexpr int kMaxJpegScans = 100;

struct JpegLimits {
    int64_t maxPixels = kMaxJpegPixels;
    int64_t maxDecoderMemory = kMaxJpegDecoderMemory;
    int maxScans = kMaxJpegScans;
    // 1, 2, 4 or 8: the picture is decoded at that fraction of its size (libjpeg scales
    // while it decodes, so a large photo never exists at full size).
    int scaleDenominator = 1;
    // A file that ends before its picture does, or whose picture data stops early at a
    // marker, is refused unless this is set; then the decoder fills the missing area grey
    // and says so through `warning`.
    bool acceptTruncated = false;
};

// What the header says, without decoding: the full size, the EXIF orientation (1..8, 1 when
// the file has none or an unreadable one) and whether the picture is progressive.
struct JpegInfo {
    int width = 0;
    int height = 0;
    bool progressive = false;
    int orientation = 1;
};
// Throws KioskError as decodeJpeg does for data that is not a JPEG picture or a picture over
// limits.maxPixels.
JpegInfo readJpegInfo(const QByteArray& data, const JpegLimits& limits = JpegLimits());

// Decodes a JPEG file held in memory into a QImage::Format_BGR888 picture: colour and
// greyscale (three equal channels) pictures, CMYK/YCCK converted to colour. Decoding stops
// at the picture's end marker, so bytes after it are ignored. Throws KioskError with the
// decoder's own message when the data is not a decodable JPEG picture, and a KioskError of
// its own (naming the limit) when the picture is over the limits, and the decoder's warning
// as the error when picture data is missing ("Premature end of JPEG file", "Corrupt JPEG
// data: premature end of data segment"). Other warnings (stray bytes between markers,
// which many cameras write) are not errors. The EXIF orientation is not applied.
QImage decodeJpeg(const QByteArray& data, const JpegLimits& limits, QString* warning = nullptr);
// The same with the default limits.
QImage decodeJpeg(const QByteArray& data);
// The same with the default limits; `warning` receives the decoder's first warning, or stays
// empty for a clean picture.
QImage decodeJpeg(const QByteArray& data, QString* warning);

// The picture turned as an EXIF orientation (1..8) asks: 6 is turned a quarter clockwise,
// 8 a quarter anticlockwise, 3 half a turn, 2, 4, 5 and 7 are mirrored as well. Any other
// value leaves the picture as it is.
QImage applyExifOrientation(const QImage& picture, int orientation);

// The same decoding into `target`: when `target` is already a QImage::Format_BGR888 picture
// of the JPEG's size that shares its pixels with no other QImage, the rows are written over
// its own memory; otherwise `target` is replaced by a picture from newPicture (which reuses
// the memory of a released picture of the same size). Same errors as decodeJpeg; after an
// error `target` holds whatever rows were decoded, so callers decode into a picture of their
// own and store it only on success. Safe to run on several threads at once.
void decodeJpegInto(const QByteArray& data, QImage& target, QString* warning = nullptr);

// How encodeJpeg writes a picture: always baseline, three colour components, no optimised
// tables, so the same picture always gives the same bytes.
struct JpegEncoding {
    int quality = 90;  // 1..100, clamped
    // Colour sampled at every pixel (4:4:4) instead of libjpeg's default 4:2:0: the head
    // outline's thin red lines keep their colour.
    bool fullColourResolution = false;
    // Above 0, the JFIF header gives this density in dots per inch; otherwise it keeps
    // libjpeg's default (no unit, aspect ratio 1:1).
    int dotsPerInch = 0;
};

// Encodes a picture as a JPEG file as `encoding` says. Any QImage format is accepted; alpha
// is dropped. Throws KioskError with libjpeg's message on failure, and for a null picture.
QByteArray encodeJpeg(const QImage& image, const JpegEncoding& encoding);
// The same at `quality` with libjpeg's defaults (4:2:0 sampling, no density).
QByteArray encodeJpeg(const QImage& image, int quality);
