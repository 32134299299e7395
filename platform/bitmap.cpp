/*
 * Turns bitmap files into pictures and pictures back into bitmap files. For reading, readHeader
 * checks the headers and gathers size, masks and palette into a Header; decodeBitmap then
 * allocates the picture and lets readPlain or readRunLength fill it. Those two rely on what
 * readHeader settled, such as the bit depths it lets through and a palette of full length, so a
 * check loosened there needs a matching one here. Writing goes the other way without these types:
 * writeBitmap streams headers and rows to a device, and encodeBitmap points it at memory.
 */
#include "platform/bitmap.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <vector>

#include <QBuffer>

#include "platform/errors.h"
#include "platform/filereading.h"
#include "platform/littleendian.h"

namespace {

constexpr int64_t kFileHeaderBytes = 14;

enum Compression : uint32_t { kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kAlphaBitFields = 6 };

// Little-endian fields of a byte array whose length the caller has checked.
struct Bytes {
    const uchar* data;
    int64_t size;
    // Compares count with size - offset rather than adding offset and count, so large values
    // cannot overflow. With size 100 and offset 90, a count of 10 passes and 11 fails. The readers
    // below check nothing themselves; call this first.
    bool has(int64_t offset, int64_t count) const {
        return offset >= 0 && count >= 0 && offset <= size && count <= size - offset;
    }
    uint32_t u8(int64_t at) const { return data[at]; }
    uint32_t u16(int64_t at) const { return readLittleEndian(data + at, 2); }
    uint32_t u32(int64_t at) const { return readLittleEndian(data + at, 4); }
    int32_t i32(int64_t at) const { return int32_t(u32(at)); }
};

// The members stand in the byte order of palette entries and of Format_BGR888. The default is
// black, which readHeader relies on for missing palette entries.
struct Bgr {
    uchar b = 0, g = 0, r = 0;
};

// One channel of a bit-mask pixel, widened or narrowed to 8 bits the way the usual readers
// do (a 5-bit 31 becomes 248).
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    int bits = 0;
    explicit Channel(uint32_t m) : mask(m) {
        // Without a set bit the search for the shift would run past bit 31. A zero mask keeps bits
        // at 0, and of() then gives 0 for that channel. For 0x03E0 the loops find shift 5 and bits
        // 5.
        if (!m) return;
        while (!((m >> shift) & 1u)) ++shift;
        while (shift + bits < 32 && ((m >> (shift + bits)) & 1u)) ++bits;
    }
    uchar of(uint32_t pixel) const {
        if (!bits) return 0;
        const uint32_t v = (pixel & mask) >> shift;
        // Wider channels lose their low bits: a 10-bit 1023 is shifted right by 2 and gives 255.
        return uchar(bits <= 8 ? v << (8 - bits) : v >> (bits - 8));
    }
};

// What the pixel readers need to know. The palette is filled only for 1, 4 and 8 bits, the masks
// only for 16 and 32.
struct Header {
    int64_t width = 0;
    int64_t height = 0;  // always positive; topDown says the row order
    bool topDown = false;
    int bpp = 0;
    uint32_t compression = kRgb;
    uint32_t masks[3] = {0, 0, 0};  // red, green, blue
    std::vector<Bgr> palette;
    int64_t pixelOffset = 0;
};

// Walks the headers in file order and checks each part before reading it. An empty result means
// refusal, with the reason set; reason must not be null.
std::optional<Header> readHeader(const Bytes& in, int64_t maxPixels, QString* reason) {
    auto fail = [reason](const QString& text) {
        *reason = text;
        return std::nullopt;
    };
    // 18 bytes: the file header and the size field that opens the info header, which is read next.
    if (!in.has(0, kFileHeaderBytes + 4) || in.data[0] != 'B' || in.data[1] != 'M')
        return fail(QStringLiteral("not a bitmap file"));
    Header h;
    h.pixelOffset = in.u32(10);
    const int64_t infoSize = in.u32(kFileHeaderBytes);
    // The 12-byte header has unsigned 16-bit dimensions, three-byte palette entries and no
    // compression field, so compression keeps its default kRgb.
    const bool core = infoSize == 12;
    if (!core && infoSize != 40 && infoSize != 52 && infoSize != 56 && infoSize != 64 &&
        infoSize != 108 && infoSize != 124)
        return fail(QStringLiteral("unknown bitmap header of %1 bytes").arg(infoSize));
    // Covers the fixed offsets read below: they end at byte 12 of the short header and at byte 36
    // of the others, which have at least 40.
    if (!in.has(kFileHeaderBytes, infoSize))
        return fail(QStringLiteral("the bitmap is truncated inside its header"));
    const int64_t at = kFileHeaderBytes;
    int64_t paletteCount = 0;
    if (core) {
        h.width = in.u16(at + 4);
        h.height = in.u16(at + 6);
        h.bpp = int(in.u16(at + 10));
    } else {
        h.width = in.i32(at + 4);
        const int32_t height = in.i32(at + 8);
        h.topDown = height < 0;
        // Widened before the sign is turned, because the lowest 32-bit value has no positive
        // 32-bit counterpart.
        h.height = height < 0 ? -int64_t(height) : int64_t(height);
        h.bpp = int(in.u16(at + 14));
        h.compression = in.u32(at + 16);
        paletteCount = in.u32(at + 32);
    }
    if (h.width <= 0 || h.height <= 0)
        return fail(QStringLiteral("the bitmap is %1 x %2 pixels").arg(h.width).arg(h.height));
    // Both factors are at most 2^31, so the 64-bit product cannot overflow. The test comes before
    // any pixel memory is allocated.
    if (h.width * h.height > maxPixels)
        return fail(QStringLiteral("the bitmap is %1 x %2 pixels, more than the %3 allowed")
                        .arg(h.width)
                        .arg(h.height)
                        .arg(maxPixels));

    const bool indexed = h.bpp == 1 || h.bpp == 4 || h.bpp == 8;
    const bool bitFields = h.compression == kBitFields || h.compression == kAlphaBitFields;
    // The pixel readers depend on this list: readPlain takes whatever is not 1, 4, 8 or 24 bits as
    // 16 or 32, and readRunLength needs a palette.
    const bool known =
        (h.compression == kRgb && (indexed || h.bpp == 16 || h.bpp == 24 || h.bpp == 32)) ||
        (h.compression == kRle8 && h.bpp == 8) || (h.compression == kRle4 && h.bpp == 4) ||
        (bitFields && (h.bpp == 16 || h.bpp == 32));
    if (!known)
        return fail(QStringLiteral("unsupported bitmap of %1 bits per pixel, compression %2")
                        .arg(h.bpp)
                        .arg(h.compression));
    // readRunLength places its rows from the bottom up and does not look at topDown.
    if (h.topDown && (h.compression == kRle4 || h.compression == kRle8))
        return fail(QStringLiteral("a compressed bitmap cannot be stored top-down"));

    int64_t after = at + infoSize;  // where the masks of a 40-byte header, then the palette go
    if (bitFields) {
        // Headers above 40 bytes hold the masks inside themselves, in bytes already checked; after
        // a 40-byte header they follow it and need their own check.
        int64_t maskAt = at + 40;
        if (infoSize == 40) {
            // A fourth mask, for alpha, must be present but is not read.
            const int64_t count = h.compression == kAlphaBitFields ? 4 : 3;
            if (!in.has(maskAt, 4 * count))
                return fail(QStringLiteral("the bitmap is truncated inside its colour masks"));
            after += 4 * count;
        }
        for (int i = 0; i < 3; ++i) h.masks[i] = in.u32(maskAt + 4 * i);
    } else if (h.bpp == 16) {
        // Five bits a channel; the top bit of the pixel is ignored.
        h.masks[0] = 0x7C00, h.masks[1] = 0x03E0, h.masks[2] = 0x001F;
    } else if (h.bpp == 32) {
        h.masks[0] = 0xFF0000, h.masks[1] = 0xFF00, h.masks[2] = 0xFF;
    }

    if (indexed) {
        const int64_t full = int64_t(1) << h.bpp;
        // A count of 0 stands for the full palette, and an oversized one is cut to it: at 4 bits
        // both give 16.
        if (paletteCount <= 0 || paletteCount > full) paletteCount = full;
        const int64_t entryBytes = core ? 3 : 4;
        // Short palettes are common in old files; what is missing reads as black.
        const int64_t present = std::min(paletteCount, (in.size - after) / entryBytes);
        if (present <= 0) return fail(QStringLiteral("the bitmap is truncated before its palette"));
        // Sized for every index the bit depth can express, so the pixel readers need no range
        // check. A 4-bit file with 10 entries gets 10 colours, and indexes 10 to 15 stay black.
        h.palette.resize(size_t(full));
        for (int64_t i = 0; i < present; ++i) {
            const int64_t e = after + i * entryBytes;
            h.palette[size_t(i)] = Bgr{uchar(in.u8(e)), uchar(in.u8(e + 1)), uchar(in.u8(e + 2))};
        }
    }
    if (h.pixelOffset < kFileHeaderBytes + 12 || h.pixelOffset >= in.size)
        return fail(QStringLiteral("the bitmap's pixels start at %1, outside its %2 bytes")
                        .arg(h.pixelOffset)
                        .arg(in.size));
    return h;
}

// The row of the picture that stored row `stored` goes to.
int64_t targetRow(const Header& h, int64_t stored) {
    // Picture row 0 is the top. In a bottom-up bitmap of 3 rows, stored row 0 goes to row 2.
    return h.topDown ? stored : h.height - 1 - stored;
}

bool readPlain(const Bytes& in, const Header& h, QImage& out, QString* reason) {
    // Rows are padded to whole 32-bit words: 3 pixels at 24 bits are 72 bits, which round up to
    // 96, so 12 bytes.
    const int64_t stride = ((h.width * h.bpp + 31) / 32) * 4;
    // The last row may come without its padding; everything else must be there.
    const int64_t need = stride * (h.height - 1) + (h.width * h.bpp + 7) / 8;
    // This one check covers every read in the loops below. Two rows of 3 pixels at 24 bits need 12
    // + 9 = 21 bytes.
    if (!in.has(h.pixelOffset, need)) {
        *reason = QStringLiteral("the bitmap is truncated: its pixels need %1 bytes, %2 are there")
                      .arg(need)
                      .arg(in.size - h.pixelOffset);
        return false;
    }
    const Channel red(h.masks[0]), green(h.masks[1]), blue(h.masks[2]);
    for (int64_t y = 0; y < h.height; ++y) {
        const int64_t row = h.pixelOffset + y * stride;
        uchar* dst = out.scanLine(int(targetRow(h, y)));
        for (int64_t x = 0; x < h.width; ++x, dst += 3) {
            Bgr c;
            switch (h.bpp) {
                // The leftmost pixel is in the highest bit: x = 9 reads bit 6 of the second byte.
                // At 4 bits the high half comes first.
                case 1: c = h.palette[(in.u8(row + x / 8) >> (7 - x % 8)) & 1u]; break;
                case 4: c = h.palette[(in.u8(row + x / 2) >> (x % 2 ? 0 : 4)) & 15u]; break;
                case 8: c = h.palette[in.u8(row + x)]; break;
                case 24:
                    c = Bgr{uchar(in.u8(row + 3 * x)), uchar(in.u8(row + 3 * x + 1)),
                            uchar(in.u8(row + 3 * x + 2))};
                    break;
                default: {
                    const uint32_t p = h.bpp == 16 ? in.u16(row + 2 * x) : in.u32(row + 4 * x);
                    c = Bgr{blue.of(p), green.of(p), red.of(p)};
                }
            }
            dst[0] = c.b, dst[1] = c.g, dst[2] = c.r;
        }
    }
    return true;
}

// RLE4 and RLE8: runs and absolute stretches of palette indexes, rows bottom-up. The stream
// must reach its end marker or fill every row; anything shorter is a truncated file.
bool readRunLength(const Bytes& in, const Header& h, QImage& out, QString* reason) {
    // The whole picture is filled first, because the stream may jump over pixels, end a row early
    // or stop before the last row.
    const Bgr background = h.palette[0];
    for (int64_t y = 0; y < h.height; ++y) {
        uchar* dst = out.scanLine(int(y));
        for (int64_t x = 0; x < h.width; ++x, dst += 3)
            dst[0] = background.b, dst[1] = background.g, dst[2] = background.r;
    }
    const bool four = h.compression == kRle4;
    int64_t x = 0, y = 0, at = h.pixelOffset;
    // Draws one pixel if it lies inside the picture and moves right either way. Here y counts from
    // the bottom row.
    auto put = [&](uint32_t index) {
        if (x < h.width && y < h.height) {
            const Bgr c = h.palette[index];
            uchar* dst = out.scanLine(int(h.height - 1 - y)) + 3 * x;
            dst[0] = c.b, dst[1] = c.g, dst[2] = c.r;
        }
        ++x;
    };
    auto truncated = [reason] {
        *reason = QStringLiteral("the bitmap is truncated inside its compressed pixels");
        return false;
    };
    while (y < h.height) {
        if (!in.has(at, 2)) return truncated();
        const uint32_t count = in.u8(at), value = in.u8(at + 1);
        at += 2;
        if (count > 0) {
            // Only the pixels inside the row are drawn, so a stream of long runs past the
            // right edge costs no more than its own bytes.
            const uint32_t inside = uint32_t(std::clamp<int64_t>(h.width - x, 0, count));
            // In RLE4 the two halves of the byte alternate: a count of 5 with 0x12 gives 1, 2, 1,
            // 2, 1.
            for (uint32_t i = 0; i < inside; ++i)
                put(four ? (i % 2 ? value & 15u : value >> 4) : value);
            x += count - inside;
        } else if (value == 0) {
            x = 0, ++y;
        } else if (value == 1) {
            // The end marker is a success even with rows left; they keep the background.
            return true;
        } else if (value == 2) {
            if (!in.has(at, 2)) return truncated();
            // A jump to the right and up. It may leave the picture: put ignores an x too far
            // right, and a y too high ends the loop.
            x += in.u8(at), y += in.u8(at + 1);
            at += 2;
        } else {
            // Here value is the number of pixels, 3 to 255. In RLE4 two share a byte, so 5 pixels
            // take 3 bytes.
            const int64_t bytes = four ? (value + 1) / 2 : value;
            if (!in.has(at, bytes)) return truncated();
            const uint32_t inside = uint32_t(std::clamp<int64_t>(h.width - x, 0, value));
            for (uint32_t i = 0; i < inside; ++i) {
                const uint32_t b = in.u8(at + (four ? i / 2 : i));
                put(four ? (i % 2 ? b & 15u : b >> 4) : b);
            }
            x += value - inside;
            // 3 bytes advance by 4. If this steps past the end of the data, the next has()
            // refuses.
            at += (bytes + 1) / 2 * 2;  // absolute stretches end on a 16-bit boundary
        }
    }
    return true;
}

}  // namespace

QImage decodeBitmap(const QByteArray& bytes, QString* reason, int64_t maxPixels) {
    QString ignored;
    if (!reason) reason = &ignored;
    // Only a view: it points into bytes and is valid for this call.
    const Bytes in{reinterpret_cast<const uchar*>(bytes.constData()), bytes.size()};
    const std::optional<Header> header = readHeader(in, maxPixels, reason);
    if (!header) return QImage();
    // The new picture's memory is not initialised; each reader writes every pixel before it
    // returns true.
    QImage out(int(header->width), int(header->height), QImage::Format_BGR888);
    if (out.isNull()) {
        *reason = QStringLiteral("out of memory for a %1 x %2 bitmap")
                      .arg(header->width)
                      .arg(header->height);
        return QImage();
    }
    const bool compressed = header->compression == kRle4 || header->compression == kRle8;
    if (!(compressed ? readRunLength(in, *header, out, reason)
                     : readPlain(in, *header, out, reason)))
        return QImage();
    return out;
}

QImage readBitmapFile(const QString& path, int64_t maxPixels) {
    const QByteArray bytes = readBoundedFile(path, kMaxBitmapFileBytes);
    QString reason;
    QImage picture = decodeBitmap(bytes, &reason, maxPixels);
    if (picture.isNull()) throw readRefusal(path, reason);
    return picture;
}

namespace {
// Qt's resolution for a picture that has none: 72 dots per inch.
quint32 dotsPerMetre(int value) {
    // 72 / 0.0254 is 2834.6, cut to 2834.
    return static_cast<quint32>(value ? value : 2834);
}
}  // namespace

bool writeBitmap(QIODevice& out, const QImage& picture) {
    // Blue, green, red rows (a decoded JPEG or bitmap is already one) are the file's own rows.
    const QImage rowsOf = picture.format() == QImage::Format_BGR888
                              ? picture
                              : picture.convertToFormat(QImage::Format_BGR888);
    // Catches a null picture as well as a conversion that failed.
    if (rowsOf.isNull()) return false;
    const qint64 width = rowsOf.width(), height = rowsOf.height();
    // Rounds up to a multiple of four: 5 pixels are 15 bytes and take 16.
    const qint64 stride = (width * 3 + 3) & ~qint64(3);
    constexpr qint64 kHeaders = kFileHeaderBytes + 40;
    const qint64 fileSize = kHeaders + stride * height;
    // Refused before the first write, so out is untouched.
    if (fileSize > 0x7fffffff) return false;
    // Starts as zeros, and the fields not set below count on that: no compression and no palette
    // entries.
    uchar header[kHeaders] = {};
    header[0] = 'B';
    header[1] = 'M';
    writeLittleEndian(header + 2, static_cast<quint32>(fileSize), 4);
    writeLittleEndian(header + 10, static_cast<quint32>(kHeaders), 4);
    writeLittleEndian(header + 14, 40, 4);
    writeLittleEndian(header + 18, static_cast<quint32>(width), 4);
    writeLittleEndian(header + 22, static_cast<quint32>(height), 4);  // positive: bottom-up
    writeLittleEndian(header + 26, 1, 2);                             // planes
    writeLittleEndian(header + 28, 24, 2);                            // bits a pixel
    writeLittleEndian(header + 34, static_cast<quint32>(stride * height), 4);
    writeLittleEndian(header + 38, dotsPerMetre(picture.dotsPerMeterX()), 4);
    writeLittleEndian(header + 42, dotsPerMetre(picture.dotsPerMeterY()), 4);
    if (out.write(reinterpret_cast<const char*>(header), kHeaders) != kHeaders) return false;
    // A 1920-pixel row takes 5760 bytes, so a block holds 182 rows. The minimum of 1 matters for
    // rows over a megabyte: with 0 the loop below would never advance.
    const qint64 rowsABlock = std::max<qint64>(1, (1 << 20) / stride);
    QByteArray block(static_cast<qsizetype>(rowsABlock * stride), '\0');  // padding stays 0
    for (qint64 first = 0; first < height; first += rowsABlock) {
        // The last block may be shorter: 1080 rows make five blocks of 182 and one of 170.
        const qint64 rows = std::min(rowsABlock, height - first);
        for (qint64 r = 0; r < rows; ++r) {
            // File row first + r is the picture's row height - 1 - (first + r).
            const int y = static_cast<int>(height - 1 - (first + r));
            // Copies the pixels without the padding, so the block's zero bytes survive its reuse.
            std::memcpy(block.data() + r * stride, rowsOf.constScanLine(y),
                        static_cast<size_t>(width * 3));
        }
        if (out.write(block.constData(), rows * stride) != rows * stride) return false;
    }
    return true;
}

QByteArray encodeBitmap(const QImage& picture) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Returns a new empty array, so a partly written file never reaches the caller.
    if (!writeBitmap(buffer, picture)) return QByteArray();
    return bytes;
}
