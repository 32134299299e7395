// The bounded readers of outside files: whole files, bitmaps and JPEG pictures.
#include <chrono>
#include <future>

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include "platform/bitmap.h"
#include "platform/errors.h"
#include "platform/filereading.h"
#include "platform/jpeg.h"
#include "platform/profilefile.h"
#include "support/hostilefiles.h"
#include "support/testutil.h"

namespace {

using namespace std::chrono_literals;

QImage quadrants(int width, int height) {
    QImage picture(width, height, QImage::Format_BGR888);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.setPixelColor(x, y,
                                  y < height / 2 ? (x < width / 2 ? Qt::red : Qt::green)
                                                 : (x < width / 2 ? Qt::blue : Qt::white));
    return picture;
}

QByteArray qtBitmap(const QImage& picture) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(picture.save(&buffer, "BMP"));
    return bytes;
}

// A bitmap file from its parts: file header, info header of `infoSize` bytes (40 or more;
// 12 gives the old core header), optional masks and palette, then the pixel bytes.
struct BitmapParts {
    int infoSize = 40;
    int width = 0;
    int height = 0;
    int bpp = 24;
    uint32_t compression = 0;
    QByteArray extra;  // masks after a 40-byte header, or the palette
    QByteArray pixels;
};
QByteArray handBitmap(const BitmapParts& p) {
    QByteArray info(p.infoSize, '\0');
    auto put16 = [&info](int at, uint32_t v) {
        qToLittleEndian<quint16>(quint16(v), reinterpret_cast<uchar*>(info.data() + at));
    };
    auto put32 = [&info](int at, uint32_t v) {
        qToLittleEndian<quint32>(v, reinterpret_cast<uchar*>(info.data() + at));
    };
    put32(0, uint32_t(p.infoSize));
    if (p.infoSize == 12) {
        put16(4, uint32_t(p.width)), put16(6, uint32_t(p.height)), put16(8, 1),
            put16(10, uint32_t(p.bpp));
    } else {
        put32(4, uint32_t(p.width)), put32(8, uint32_t(p.height)), put16(12, 1);
        put16(14, uint32_t(p.bpp)), put32(16, p.compression);
    }
    QByteArray file(14, '\0');
    const uint32_t offset = uint32_t(14 + info.size() + p.extra.size());
    file[0] = 'B', file[1] = 'M';
    qToLittleEndian<quint32>(uint32_t(offset + p.pixels.size()),
                             reinterpret_cast<uchar*>(file.data() + 2));
    qToLittleEndian<quint32>(offset, reinterpret_cast<uchar*>(file.data() + 10));
    return file + info + p.extra + p.pixels;
}

QByteArray palette(std::initializer_list<QColor> colours) {
    QByteArray out;
    for (const QColor& c : colours) {
        out += char(c.blue());
        out += char(c.green());
        out += char(c.red());
        out += char(0);
    }
    return out;
}

QImage expectBitmap(const QByteArray& bytes) {
    QString reason;
    QImage picture = decodeBitmap(bytes, &reason);
    EXPECT_FALSE(picture.isNull()) << reason.toStdString();
    EXPECT_EQ(picture.format(), QImage::Format_BGR888);
    return picture;
}

// Colours Qt's own writer stores in every depth it writes, read back exactly.
TEST(BitmapReader, ReadsWhatQtWritesInEveryDepth) {
    const QImage source = quadrants(13, 7);  // odd sizes: row padding matters
    const struct {
        const char* name;
        QImage picture;
    } cases[] = {
        {"24-bit", source},
        {"32-bit", source.convertToFormat(QImage::Format_RGB32)},
        {"32-bit with alpha", source.convertToFormat(QImage::Format_ARGB32)},
        {"8-bit palette", source.convertToFormat(QImage::Format_Indexed8)},
        {"1-bit", source.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither)},
    };
    for (const auto& c : cases) {
        const QImage read = expectBitmap(qtBitmap(c.picture));
        EXPECT_EQ(read, c.picture.convertToFormat(QImage::Format_BGR888)) << c.name;
    }
}

// The one writer gives a 24-bit colour picture the bytes Qt's writer gives it (the same
// headers, resolution, zero padding and bottom-up rows), and the reader reads it back.
TEST(BitmapWriter, WritesWhatQtWritesForColourPictures) {
    for (const QSize size : {QSize(1, 1), QSize(5, 3), QSize(6, 2), QSize(7, 4), QSize(13, 7)}) {
        const QImage source = quadrants(size.width(), size.height());
        for (const QImage::Format format :
             {QImage::Format_BGR888, QImage::Format_RGB888, QImage::Format_RGB32}) {
            SCOPED_TRACE(testing::Message()
                         << size.width() << "x" << size.height() << " format " << int(format));
            QImage picture = source.convertToFormat(format);
            picture.setDotsPerMeterX(5905);
            picture.setDotsPerMeterY(3000 + size.width());
            const QByteArray written = encodeBitmap(picture);
            EXPECT_EQ(written, qtBitmap(picture.convertToFormat(QImage::Format_RGB32)));
            EXPECT_EQ(written.size(), 54 + (size.width() * 3 + 3) / 4 * 4 * size.height());
            EXPECT_EQ(expectBitmap(written), source);
        }
    }
    EXPECT_TRUE(encodeBitmap(QImage()).isEmpty());
}

// Rows of colours, top row first.
QImage rowsOf(std::initializer_list<std::initializer_list<QColor>> rows) {
    QImage p(int(rows.begin()->size()), int(rows.size()), QImage::Format_BGR888);
    int y = 0;
    for (const auto& row : rows) {
        int x = 0;
        for (const QColor& c : row) p.setPixelColor(x++, y, c);
        ++y;
    }
    return p;
}

TEST(BitmapReader, ReadsTheOtherLayoutsOfTheFormat) {
    const QColor red(255, 0, 0), blue(0, 0, 255), green(0, 255, 0), white(255, 255, 255);
    const QImage square = rowsOf({{red, blue}, {green, white}});
    const QByteArray bottomUp24(
        "\x00\xFF\x00\xFF\xFF\xFF\0\0"
        "\x00\x00\xFF\xFF\x00\x00\0\0",
        16);
    const QByteArray topDown24(
        "\x00\x00\xFF\xFF\x00\x00\0\0"
        "\x00\xFF\x00\xFF\xFF\xFF\0\0",
        16);
    const QByteArray pal = palette({red, blue, green, white});
    const struct {
        const char* name;
        BitmapParts parts;
        QImage want;
    } cases[] = {
        {"core header", {12, 2, 2, 24, 0, {}, bottomUp24}, square},
        {"top-down rows", {40, 2, -2, 24, 0, {}, topDown24}, square},
        // 5-6-5 masks; a channel's top value widens as other readers widen it (31 -> 248).
        {"16-bit masks",
         {40, 2, 2, 16, 3, QByteArray("\x00\xF8\0\0\xE0\x07\0\0\x1F\0\0\0", 12),
          QByteArray("\xE0\x07\xFF\xFF\x00\xF8\x1F\x00", 8)},
         rowsOf(
             {{QColor(248, 0, 0), QColor(0, 0, 248)}, {QColor(0, 252, 0), QColor(248, 252, 248)}})},
        // Runs of one index each, end of line, end of bitmap.
        {"RLE8 runs",
         {40, 2, 2, 8, 1, pal, QByteArray("\x01\x02\x01\x03\0\0\x01\0\x01\x01\0\x01", 12)},
         square},
        // An absolute stretch of three indexes, padded to 16 bits.
        {"RLE8 absolute",
         {40, 3, 1, 8, 1, pal, QByteArray("\0\x03\0\x01\x02\0\0\x01", 8)},
         rowsOf({{red, blue, green}})},
        // A delta skips the bottom row's second pixel: it takes palette entry 0.
        {"RLE8 delta",
         {40, 2, 2, 8, 1, pal, QByteArray("\x01\x02\0\x02\x01\0\0\0\x02\x03\0\x01", 12)},
         rowsOf({{white, white}, {green, red}})},
        {"RLE4 runs", {40, 2, 2, 4, 2, pal, QByteArray("\x02\x23\0\0\x02\x01\0\x01", 8)}, square},
    };
    for (const auto& c : cases) {
        QString reason;
        const QImage read = decodeBitmap(handBitmap(c.parts), &reason);
        EXPECT_EQ(read, c.want) << c.name << ": " << reason.toStdString();
    }
}

// Every hostile bitmap is refused with a reason, and never read past its end.
TEST(BitmapReader, RefusesHostileBitmaps) {
    const QByteArray good = qtBitmap(quadrants(64, 48));
    QByteArray lyingPixels = good;  // the header claims 100000 x 100000 pixels
    qToLittleEndian<qint32>(100000, reinterpret_cast<uchar*>(lyingPixels.data() + 18));
    qToLittleEndian<qint32>(100000, reinterpret_cast<uchar*>(lyingPixels.data() + 22));
    QByteArray badOffset = good;
    qToLittleEndian<quint32>(0x7FFFFFF0u, reinterpret_cast<uchar*>(badOffset.data() + 10));
    QByteArray jpegInside = good;
    qToLittleEndian<quint32>(4, reinterpret_cast<uchar*>(jpegInside.data() + 30));
    const QByteArray pal = palette({Qt::red, Qt::blue});
    const struct {
        const char* name;
        QByteArray bytes;
        const char* reason;
    } cases[] = {
        {"truncated rows", good.left(good.size() - 200), "truncated"},
        {"truncated header", good.left(30), "truncated"},
        {"decompression bomb", lyingPixels, "more than the 16777216 allowed"},
        {"pixels outside the file", badOffset, "outside"},
        {"JPEG compression", jpegInside, "unsupported"},
        {"not a bitmap", QByteArray("GIF89a and more bytes than a header"), "not a bitmap"},
        {"RLE8 without its end",
         handBitmap({40, 4, 4, 8, 1, pal, QByteArray("\x04\x01\x00\x00\x04\x01", 6)}), "truncated"},
        {"empty", QByteArray(), "not a bitmap"},
    };
    for (const auto& c : cases) {
        QString reason;
        const QImage read = decodeBitmap(c.bytes, &reason);
        EXPECT_TRUE(read.isNull()) << c.name;
        EXPECT_TRUE(reason.contains(QLatin1String(c.reason)))
            << c.name << ": " << reason.toStdString();
    }
}

// The file readers: only regular files, never more than the limit, the file named in every
// refusal. A FIFO or a device must not block the reader, so each read runs with a bound.
TEST(BoundedFile, RefusesWhatIsNotASmallRegularFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString fifo = dir.filePath(QStringLiteral("pipe.bmp"));
    ASSERT_TRUE(makeFifo(fifo));
    const QString big = dir.filePath(QStringLiteral("big.bmp"));
    ASSERT_TRUE(makeSparseFile(big, kMaxBitmapFileBytes + 1));
    const QString small = dir.filePath(QStringLiteral("small.bmp"));
    ASSERT_TRUE(writeFile(small, qtBitmap(quadrants(4, 4))));
    const struct {
        const char* name;
        QString path;
        const char* reason;
    } cases[] = {
        {"FIFO", fifo, "not a regular file"},
        {"device", QStringLiteral("/dev/zero"), "not a regular file"},
        {"folder", dir.path(), "not a regular file"},
        {"too large", big, "more than the"},
        {"missing", dir.filePath(QStringLiteral("none.bmp")), "No such file"},
    };
    for (const auto& c : cases) {
        auto read = std::async(std::launch::async, [&c] {
            try {
                readBitmapFile(c.path);
                return QStringLiteral("read");
            } catch (const KioskError& error) {
                return error.detail();
            }
        });
        ASSERT_EQ(read.wait_for(hangBound(10s)), std::future_status::ready)
            << c.name << " blocked the reader";
        const QString text = read.get();
        EXPECT_TRUE(text.startsWith(
            QStringLiteral("Cannot read %1: ").arg(QFileInfo(c.path).absoluteFilePath())))
            << c.name << ": " << text.toStdString();
        EXPECT_TRUE(text.contains(QLatin1String(c.reason))) << c.name << ": " << text.toStdString();
    }
    EXPECT_EQ(readBitmapFile(small).size(), QSize(4, 4));
    EXPECT_THROW(readBoundedFile(small, 10), KioskError);
    EXPECT_EQ(readBoundedFile(small, 1 << 20), readFile(small));
}

// Settings and archive lists: a FIFO reads as an unreadable file (never opened), a huge file
// is refused by name before it is read.
TEST(BoundedFile, ProfileFilesAreBounded) {
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("config.dat"));
    ASSERT_TRUE(makeFifo(fifo));
    auto load = std::async(std::launch::async, [&fifo] { return ProfileFile::load(fifo); });
    ASSERT_EQ(load.wait_for(hangBound(10s)), std::future_status::ready)
        << "a FIFO blocked the settings";
    EXPECT_FALSE(load.get().hasSection(QStringLiteral("Print")));

    const QString big = dir.filePath(QStringLiteral("lis.dat"));
    ASSERT_TRUE(makeSparseFile(big, 200 << 20));
    try {
        ProfileFile::load(big);
        FAIL() << "a 200 MB lis.dat was read";
    } catch (const KioskError& error) {
        EXPECT_TRUE(
            error.detail().startsWith(QStringLiteral("Cannot read %1: the file is 209715200 bytes")
                                          .arg(QFileInfo(big).absoluteFilePath())))
            << error.text().toStdString();
    }
}

// --- JPEG

QString decodeError(const QByteArray& jpeg, const JpegLimits& limits = JpegLimits()) {
    try {
        decodeJpeg(jpeg, limits);
    } catch (const KioskError& error) {
        return error.text();
    }
    return QString();
}

TEST(JpegLimitsTest, RefusesBombsAndTruncatedFilesBeforeTheyCost) {
    const QByteArray small = encodeJpeg(quadrants(64, 64), 90);
    const QByteArray progressive = progressiveJpeg(quadrants(64, 64));
    const qsizetype scan = small.indexOf(QByteArray("\xFF\xDA", 2));
    JpegLimits tightMemory;
    tightMemory.maxDecoderMemory = 8 << 20;
    JpegLimits fewScans;
    fewScans.maxScans = 2;
    JpegLimits partner;  // a partner photo's header limit is larger than a template's
    partner.maxPixels = int64_t(64) << 20;
    partner.scaleDenominator = 2;  // as a partner photo of that size is decoded
    const struct {
        const char* name;
        QByteArray jpeg;
        JpegLimits limits;
        const char* error;
    } cases[] = {
        {"baseline header bomb", withClaimedSize(small, 13377, 13377), {}, "13377 x 13377 pixels"},
        {"progressive header bomb", withClaimedSize(progressive, 13377, 13377), {}, "more than"},
        // Within the pixel limit of a partner photo, but its coefficients (8192 x 8192 x 3
        // x 2 bytes) are far over libjpeg's memory limit: refused before they are allocated.
        {"progressive memory bomb", withClaimedSize(progressive, 8192, 8192), partner,
         "more decoding memory than the"},
        {"progressive over a small memory limit", progressiveJpeg(quadrants(2048, 2048)),
         tightMemory, "more decoding memory than the"},
        {"too many scans", progressive, fewScans, "more than 2 scans"},
        {"truncated in the scan", small.left((scan + small.size()) / 2), {}, "Premature end"},
        {"truncated in the header", small.left(scan / 2), {}, ""},
        {"not a JPEG", QByteArray("BM not a jpeg at all"), {}, "Not a JPEG file"},
    };
    for (const auto& c : cases) {
        const auto started = std::chrono::steady_clock::now();
        const QString error = decodeError(c.jpeg, c.limits);
        EXPECT_FALSE(error.isEmpty()) << c.name << " was decoded";
        EXPECT_TRUE(error.contains(QLatin1String(c.error)))
            << c.name << ": " << error.toStdString();
        // Refused from the header or the first bytes: far below a second.
        EXPECT_LT(std::chrono::steady_clock::now() - started, hangBound(5s)) << c.name;
    }
    // The same files within their limits decode.
    EXPECT_EQ(decodeJpeg(progressive).size(), QSize(64, 64));
    JpegLimits lenient;
    lenient.acceptTruncated = true;
    QString warning;
    EXPECT_EQ(decodeJpeg(small.left((scan + small.size()) / 2), lenient, &warning).size(),
              QSize(64, 64));
    EXPECT_EQ(warning, QLatin1String("Premature end of JPEG file"));
}

TEST(JpegLimitsTest, DecodesAtAFractionOfTheSize) {
    const QByteArray jpeg = plainJpeg(800, 600, QColor(10, 200, 30));
    for (int d : {1, 2, 4, 8}) {
        JpegLimits limits;
        limits.scaleDenominator = d;
        const QImage picture = decodeJpeg(jpeg, limits);
        EXPECT_EQ(picture.size(), QSize(800 / d, 600 / d)) << d;
        EXPECT_NEAR(picture.pixelColor(picture.width() / 2, picture.height() / 2).green(), 200, 4);
    }
}

// Where the stored picture's top-left and top-right corners are shown for each EXIF
// orientation (0 top-left, 1 top-right, 2 bottom-right, 3 bottom-left).
TEST(JpegLimitsTest, ExifOrientationIsReadAndApplied) {
    const QImage stored = quadrants(64, 32);  // red top-left, green top-right
    const QByteArray plain = encodeJpeg(stored, 95);
    const struct {
        int orientation;
        int red;
        int green;
        bool turned;
    } cases[] = {{1, 0, 1, false}, {2, 1, 0, false}, {3, 2, 3, false}, {4, 3, 2, false},
                 {5, 0, 3, true},  {6, 1, 2, true},  {7, 2, 1, true},  {8, 3, 0, true}};
    for (bool bigEndian : {false, true}) {
        for (const auto& c : cases) {
            const QByteArray jpeg = withExifOrientation(plain, c.orientation, bigEndian);
            EXPECT_EQ(readJpegInfo(jpeg).orientation, c.orientation);
            const QImage shown = applyExifOrientation(decodeJpeg(jpeg), c.orientation);
            EXPECT_EQ(shown.size(), c.turned ? QSize(32, 64) : QSize(64, 32)) << c.orientation;
            const int w = shown.width(), h = shown.height();
            const QPoint corners[4] = {{4, 4}, {w - 5, 4}, {w - 5, h - 5}, {4, h - 5}};
            EXPECT_GT(shown.pixelColor(corners[c.red]).red(), 200) << c.orientation;
            EXPECT_LT(shown.pixelColor(corners[c.red]).green(), 60) << c.orientation;
            EXPECT_GT(shown.pixelColor(corners[c.green]).green(), 200) << c.orientation;
            EXPECT_LT(shown.pixelColor(corners[c.green]).red(), 60) << c.orientation;
        }
    }
    EXPECT_EQ(readJpegInfo(plain).orientation, 1);
    EXPECT_EQ(readJpegInfo(withExifOrientation(plain, 9, false)).orientation, 1);
}

}  // namespace
