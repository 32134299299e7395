/*
 * Exercises the container format from three sides: the JPEG decoder it relies on, the pack, split
 * and parse functions together with the layout's text form, and the main form's two readers. Small
 * generated pictures are packed into byte arrays, then read back as stored or after chosen bytes
 * were cut or overwritten. Two kinds of failure are kept apart. A damaged structure comes back as
 * a result with an error text, or as false from the form, while undecodable or oversized input
 * throws KioskError. The form tests write the same bytes to files and also check that a failed
 * read leaves the form's pictures alone.
 */
#include "prediction/container.h"

#include <cstdio>
#include <vector>

#include <QtEndian>

#include <gtest/gtest.h>
#include <jpeglib.h>

#include "platform/errors.h"
#include "platform/jpeg.h"
#include "prediction/layouttext.h"
#include "support/hostilefiles.h"
#include "tests/prediction/templatefixture.h"
#include "tests/support/testutil.h"

namespace {

// A one-component JPEG (libjpeg's default error handler is enough for a test's own data).
QByteArray greyJpeg(int width, int height) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = 1;
    cinfo.in_color_space = JCS_GRAYSCALE;
    // The defaults are derived from in_color_space, so that field has to be set first. The quality
    // call must follow, because the defaults include quantisation tables of their own.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 95, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<unsigned char> row(static_cast<size_t>(width));
    // The library advances next_scanline with each row written, which is what ends this loop.
    while (cinfo.next_scanline < cinfo.image_height) {
        // A ramp from dark to light: at width 50 it runs from 0 at x = 0 to 49 * 255 / 50 = 249 at
        // x = 49.
        for (int x = 0; x < width; ++x) row[size_t(x)] = uchar((x * 255) / width);
        JSAMPROW p = row.data();
        jpeg_write_scanlines(&cinfo, &p, 1);
    }
    // Finishing flushes the last bytes and stores the final buffer and size, so neither may be
    // used before this call.
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // This copies the bytes. The memory that jpeg_mem_dest allocated belongs to the caller and is
    // not released by jpeg_destroy_compress, hence the free that follows.
    QByteArray out(reinterpret_cast<const char*>(buffer), qsizetype(size));
    free(buffer);
    return out;
}

// The values all differ, so two swapped fields cannot go unnoticed. 65535 and 255 are the largest
// values that a two-byte field and a one-byte size can hold, and would show a signed or narrowed
// read.
BoardLayout sampleLayout() {
    BoardLayout l;
    l.Face1Place = {10, 20, 300, 400};
    l.Face2Place = {500, 21, 301, 401};
    l.BabyPlace = {700, 800, 250, 260};
    l.TwinPlace = {65535, 1, 2, 3};
    l.Word1Pos = {111, 1150};
    l.Word2Pos = {222, 1180};
    l.Word1Size = 36;
    l.Word2Size = 255;
    return l;
}

// Compares the serialised forms, so two layouts count as equal when writeBoardLayout gives the
// same kLayoutBytes bytes for both.
bool sameLayout(const BoardLayout& a, const BoardLayout& b) {
    char x[kLayoutBytes], y[kLayoutBytes];
    writeBoardLayout(a, x);
    writeBoardLayout(b, y);
    return std::equal(x, x + kLayoutBytes, y);
}

// Overwrites four bytes in place, so offset + 4 must lie within the file. The non-const data()
// detaches first, which keeps a QByteArray sharing the same bytes unchanged.
void putI32(QByteArray& file, qsizetype offset, int32_t value) {
    qToLittleEndian<qint32>(value, reinterpret_cast<uchar*>(file.data() + offset));
}

// Members are initialised in declaration order, so the pictures must stay above the container
// files packed from them.
struct Fixture {
    QByteArray board = testJpeg(64, 48, QColor(200, 40, 30));
    QByteArray mask = testJpeg(32, 24, QColor(250, 250, 250));  // another size than the board
    QByteArray baby = testJpeg(40, 40, QColor(90, 140, 230));
    QByteArray boardFile = packBoardContainer(sampleLayout(), board, mask);
    QByteArray babyFile = packBabyContainer(baby);
};

}  // namespace

TEST(Jpeg, DecodesToBgrRowsLikeQtAndIgnoresBytesAfterTheEndMarker) {
    const QByteArray jpeg = testJpeg(37, 23, QColor(10, 200, 120));
    QImage viaQt;
    ASSERT_TRUE(viaQt.loadFromData(jpeg, "JPG"));
    const QImage decoded = decodeJpeg(jpeg);
    EXPECT_EQ(decoded.format(), QImage::Format_BGR888);
    EXPECT_EQ(decoded, viaQt.convertToFormat(QImage::Format_BGR888));
    // The appended bytes begin with another start-of-image marker, so a decoder that went on after
    // the first picture would meet what looks like a second one. The explicit length of 19 counts
    // the two marker bytes and the 17 characters of text.
    EXPECT_EQ(
        decodeJpeg(jpeg + QByteArray("\xff\xd8 trailing garbage", 19) + QByteArray(5000, 'x')),
        decoded);
}

TEST(Jpeg, ATruncatedPictureIsRefusedUnlessAskedFor) {
    const QByteArray jpeg = testJpeg(64, 64, QColor(30, 60, 90));
    // The stale text shows that a clean decode empties the warning instead of leaving an earlier
    // message in place.
    QString warning = QStringLiteral("stale");
    EXPECT_EQ(decodeJpeg(jpeg, &warning), decodeJpeg(jpeg));
    EXPECT_TRUE(warning.isEmpty());
    // Cut half-way through the entropy-coded data that follows the start-of-scan marker.
    const qsizetype sos = jpeg.indexOf(QByteArray("\xff\xda", 2));
    ASSERT_GT(sos, 0);
    const QByteArray cut = jpeg.left((sos + jpeg.size()) / 2);
    try {
        // Without acceptTruncated the shortfall is an error, even though the caller passed
        // somewhere to put a warning.
        decodeJpeg(cut, &warning);
        ADD_FAILURE() << "a truncated picture was decoded";
    } catch (const KioskError& error) {
        EXPECT_EQ(error.text(), QLatin1String("Premature end of JPEG file"));
    }
    JpegLimits lenient;
    lenient.acceptTruncated = true;
    // The picture keeps the full size given in its header although about half of the scan data is
    // absent, and the same message now arrives as a warning.
    EXPECT_EQ(decodeJpeg(cut, lenient, &warning).size(), QSize(64, 64));
    EXPECT_EQ(warning, QLatin1String("Premature end of JPEG file"));
}

TEST(Jpeg, GreyscaleBecomesThreeEqualChannels) {
    const QImage decoded = decodeJpeg(greyJpeg(50, 10));
    ASSERT_EQ(decoded.format(), QImage::Format_BGR888);
    bool sawDark = false, sawLight = false;
    for (int y = 0; y < decoded.height(); ++y)
        for (int x = 0; x < decoded.width(); ++x) {
            // The row start is asked for on each pass because QImage rows may be padded: 50 pixels
            // take 150 bytes, which is not a multiple of four.
            const uchar* p = decoded.constScanLine(y) + 3 * x;
            ASSERT_EQ(p[0], p[1]);
            ASSERT_EQ(p[1], p[2]);
            // The ramp spans 0 to 249 before compression. The bounds of 40 and 210 leave room for
            // JPEG loss and still prove that the picture is not one flat tone.
            sawDark |= p[0] < 40;
            sawLight |= p[0] > 210;
        }
    EXPECT_TRUE(sawDark && sawLight);
}

TEST(Jpeg, UndecodableDataThrowsTheDecodersMessage) {
    const struct {
        QByteArray data;
        // An empty message means that the exact wording is not fixed and any non-empty error text
        // will do.
        const char* message;
    } cases[] = {
        {QByteArray("GIF89a not a jpeg"), "Not a JPEG file: starts with 0x47 0x49"},
        {QByteArray(), "Empty input file"},
        {testJpeg(16, 16, Qt::red).left(100), ""},  // the header itself is cut off
    };
    for (const auto& c : cases) {
        try {
            decodeJpeg(c.data);
            ADD_FAILURE() << "decoded " << c.data.size() << " bytes";
        } catch (const KioskError& e) {
            EXPECT_FALSE(e.text().isEmpty());
            if (*c.message) {
                EXPECT_EQ(e.text(), QLatin1String(c.message));
            }
        }
    }
}

TEST(Jpeg, HugeHeaderIsRefusedBeforeAllocating) {
    // A valid stream whose frame header claims 60000 x 60000 pixels.
    QByteArray jpeg = testJpeg(8, 8, Qt::blue);
    const qsizetype sof = jpeg.indexOf(QByteArray("\xff\xc0", 2));
    ASSERT_GT(sof, 0);
    // After the two marker bytes come a two-byte segment length and one byte of sample precision,
    // which puts the height at offset 5 and the width at offset 7, both big-endian.
    qToBigEndian<quint16>(60000, reinterpret_cast<uchar*>(jpeg.data() + sof + 5));
    qToBigEndian<quint16>(60000, reinterpret_cast<uchar*>(jpeg.data() + sof + 7));
    EXPECT_THROW(decodeJpeg(jpeg), KioskError);
}

// The checks pin down the file map. The layout starts at 0, the board length is at 96, the first
// 50 board bytes are at 100, filler runs from 150 to 249, and the rest of the board starts at 250.
// The mask length follows at board length + 200, then the mask itself.
TEST(Container, PackedBoardReadsBackAsStored) {
    Fixture f;
    const ContainerResult<BoardParts> parts = splitBoardContainer(f.boardFile);
    ASSERT_TRUE(parts.ok()) << parts.error.toStdString();
    EXPECT_EQ(parts.value->boardJpeg, f.board);
    EXPECT_EQ(parts.value->maskJpeg, f.mask);
    EXPECT_EQ(parts.value->boardLength, f.board.size());
    EXPECT_EQ(parts.value->trailingBytes, 0);
    // The fixed places of the format.
    EXPECT_EQ(f.boardFile.size(), 200 + f.board.size() + 4 + f.mask.size());
    EXPECT_EQ(f.boardFile.mid(100, 50), f.board.left(50));
    EXPECT_EQ(f.boardFile.mid(150, 100), QByteArray(100, '\0'));
    // The stored length covers the whole board picture, including the 50 bytes placed before the
    // filler.
    EXPECT_EQ(qFromLittleEndian<qint32>(f.boardFile.constData() + 96), f.board.size());

    const ContainerResult<BoardContents> read = parseBoardContainer(f.boardFile);
    ASSERT_TRUE(read.ok());
    EXPECT_TRUE(sameLayout(read.value->layout, sampleLayout()));
    EXPECT_EQ(read.value->board, decodeJpeg(f.board));
    EXPECT_EQ(read.value->mask, decodeJpeg(f.mask));
    // The mask keeps its own size and is not scaled to the 64 x 48 board.
    EXPECT_EQ(read.value->mask.size(), QSize(32, 24));
}

// A baby container has the same 100-byte head and the same split around the filler, but the packer
// leaves the head zero, so no picture length is stored. The picture simply runs to the end of the
// file.
TEST(Container, PackedBabyReadsBackAsStored) {
    Fixture f;
    EXPECT_EQ(f.babyFile.size(), 200 + f.baby.size());
    EXPECT_EQ(f.babyFile.left(100), QByteArray(100, '\0'));
    const ContainerResult<BabyContents> read = parseBabyContainer(f.babyFile);
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read.value->baby, decodeJpeg(f.baby));
    EXPECT_EQ(splitBabyContainer(f.babyFile).value->babyJpeg, f.baby);
}

TEST(Container, LayoutHeaderIsLittleEndianInFieldOrder) {
    QByteArray header(kLayoutBytes, '\0');
    // Byte i holds i + 1, so each value reveals the offset it was read from. BabyPlace.Top sits at
    // offset 18, where the bytes 0x13 and 0x14 give 0x1413 in little-endian order.
    for (int i = 0; i < kLayoutBytes; ++i) header[i] = char(i + 1);
    const BoardLayout l = parseBoardLayout(header.constData());
    EXPECT_EQ(l.Face1Place.Left, 0x0201);
    EXPECT_EQ(l.Face1Place.Height, 0x0807);
    EXPECT_EQ(l.Face2Place.Left, 0x0a09);
    EXPECT_EQ(l.BabyPlace.Top, 0x1413);
    EXPECT_EQ(l.TwinPlace.Height, 0x201f);
    EXPECT_EQ(l.Word1Pos.X, 0x2221);
    EXPECT_EQ(l.Word2Pos.Y, 0x2827);
    EXPECT_EQ(l.Word1Size, 0x29);
    EXPECT_EQ(l.Word2Size, 0x2a);
    QByteArray back(kLayoutBytes, '\0');
    // Writing the layout back and comparing all 42 bytes also covers the fields not checked one by
    // one above.
    writeBoardLayout(l, back.data());
    EXPECT_EQ(back, header);
}

// An all-zero header is a valid layout and not a sign of damage.
TEST(Container, ZeroHeaderReadsWithEmptyPlaces) {
    Fixture f;
    QByteArray file = packBoardContainer(BoardLayout{}, f.board, f.mask);
    ASSERT_EQ(file.left(42), QByteArray(42, '\0'));
    const ContainerResult<BoardContents> read = parseBoardContainer(file);
    ASSERT_TRUE(read.ok());
    EXPECT_TRUE(sameLayout(read.value->layout, BoardLayout{}));
    EXPECT_EQ(read.value->board, decodeJpeg(f.board));
}

TEST(Container, UnreadBytesDoNotMatter) {
    Fixture f;
    const ContainerResult<BoardContents> plain = parseBoardContainer(f.boardFile);
    ASSERT_TRUE(plain.ok());

    QByteArray filled = f.boardFile;
    // Bytes 42 to 95 lie between the layout and the board length. The loop must stop before 96, or
    // it would change that length.
    for (int i = 42; i < 96; ++i) filled[i] = char(0xA5);
    for (int i = 150; i < 250; ++i) filled[i] = char(i * 7);
    filled.append(QByteArray("extra bytes after the mask picture"));
    const ContainerResult<BoardContents> read = parseBoardContainer(filled);
    ASSERT_TRUE(read.ok());
    EXPECT_TRUE(sameLayout(read.value->layout, sampleLayout()));
    EXPECT_EQ(read.value->board, plain.value->board);
    EXPECT_EQ(read.value->mask, plain.value->mask);
    // The appended text is 34 characters long. Bytes after the mask are counted but are no error.
    EXPECT_EQ(splitBoardContainer(filled).value->trailingBytes, 34);

    // A baby container whose first 100 bytes hold a board header and changed filler.
    QByteArray baby = f.babyFile;
    // The copied head includes a board length at offset 96, which must not affect how much of the
    // baby picture is read.
    baby.replace(0, 100, f.boardFile.left(100));
    for (int i = 150; i < 250; ++i) baby[i] = char(0xFF);
    const ContainerResult<BabyContents> babyRead = parseBabyContainer(baby);
    ASSERT_TRUE(babyRead.ok());
    EXPECT_EQ(babyRead.value->baby, decodeJpeg(f.baby));
}

TEST(Container, DamagedStructureIsReportedNotRead) {
    Fixture f;
    const qsizetype l1 = f.board.size();
    auto withL1 = [&](int32_t v) {
        QByteArray file = f.boardFile;
        putI32(file, 96, v);
        return file;
    };
    auto withL2 = [&](int32_t v) {
        QByteArray file = f.boardFile;
        // The mask length lies after 100 bytes of head, 100 of filler and the l1 bytes of the
        // board, so its place depends on the board length and this edit leaves that length intact.
        putI32(file, l1 + 200, v);
        return file;
    };
    // The lengths probe both sides of the limits. A board length below 50 contradicts the fixed
    // first part. The mask length field must also fit, so the largest board length is the file
    // size - 204, and - 203 is one too many. The extreme values would overflow 32-bit sums or a
    // negation.
    const struct {
        const char* what;
        QByteArray file;
    } cases[] = {
        {"empty file", QByteArray()},
        {"header only", f.boardFile.left(99)},
        {"one byte short of the fixed part", f.boardFile.left(249)},
        {"cut inside the board picture", f.boardFile.left(300)},
        {"cut inside the mask length", f.boardFile.left(l1 + 202)},
        {"cut inside the mask picture", f.boardFile.chopped(1)},
        {"negative board length", withL1(-1)},
        {"board length below 50", withL1(49)},
        {"board length far past the end", withL1(0x7fffffff)},
        {"board length one past what fits", withL1(int32_t(f.boardFile.size() - 203))},
        {"negative mask length", withL2(-100)},
        {"most negative mask length", withL2(INT32_MIN)},
        {"zero mask length", withL2(0)},
        {"mask length one past the end", withL2(int32_t(f.mask.size() + 1))},
        {"huge mask length", withL2(0x7fffffff)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ContainerResult<BoardContents> read = parseBoardContainer(c.file);
        EXPECT_FALSE(read.ok());
        EXPECT_TRUE(read.error.startsWith(QLatin1String("damaged board container: ")))
            << read.error.toStdString();
    }
    // 249 is one byte short of the 250 that come before the second part of the picture.
    for (qsizetype size : {0, 1, 100, 249}) {
        const ContainerResult<BabyContents> read = parseBabyContainer(f.babyFile.left(size));
        EXPECT_FALSE(read.ok());
        EXPECT_TRUE(read.error.startsWith(QLatin1String("damaged baby container: ")));
    }
}

TEST(Container, PackRefusesPicturesShorterThanTheSplit) {
    Fixture f;
    EXPECT_THROW(packBoardContainer(BoardLayout{}, f.board.left(49), f.mask), KioskError);
    EXPECT_THROW(packBoardContainer(BoardLayout{}, f.board, QByteArray(10, 'x')), KioskError);
    EXPECT_THROW(packBabyContainer(QByteArray()), KioskError);
}

TEST(Container, LayoutTextRoundTripsAndRejectsBadLines) {
    QString error;
    const std::optional<BoardLayout> back = layoutFromText(layoutToText(sampleLayout()), &error);
    ASSERT_TRUE(back) << error.toStdString();
    EXPECT_TRUE(sameLayout(*back, sampleLayout()));

    // Comments, blank lines, spaces around the equals sign, and either commas or spaces between
    // numbers are accepted. Places that the text does not mention stay zero.
    const std::optional<BoardLayout> partial =
        layoutFromText(QStringLiteral("# a comment\n\n face1 = 1, 2, 3, 4\nword2=5 6 7\n"), &error);
    ASSERT_TRUE(partial);
    EXPECT_EQ(partial->Face1Place.Width, 3);
    EXPECT_EQ(partial->Word2Size, 7);
    EXPECT_EQ(partial->BabyPlace.Width, 0);

    // In turn: an unknown key, too few numbers, a size above one byte, a value above 16 bits, a
    // non-number, a missing equals sign and a negative value.
    for (const char* bad :
         {"face3 = 1 2 3 4", "face1 = 1 2 3", "word1 = 1 2 256", "baby = 1 2 3 65536",
          "twin = 1 2 x 4", "face1 1 2 3 4", "word1 = -1 2 3"}) {
        // Cleared on each pass so that the message from the previous bad line cannot satisfy the
        // check.
        error.clear();
        EXPECT_FALSE(layoutFromText(QString::fromLatin1(bad), &error)) << bad;
        EXPECT_TRUE(error.startsWith(QLatin1String("line 1: "))) << bad;
    }
}

// --- The main form's readers

TEST(ContainerForm, SuccessfulReadsReplaceTheTemplatePictures) {
    Fixture f;
    TemplateKiosk kiosk;
    TFrmMain& form = kiosk.create();
    ASSERT_TRUE(writeFile(kiosk.path(QStringLiteral("b.dat")), f.boardFile));
    ASSERT_TRUE(writeFile(kiosk.path(QStringLiteral("d.dat")), f.babyFile));
    ASSERT_TRUE(form.ReadBoardContainer(kiosk.path(QStringLiteral("b.dat"))));
    EXPECT_TRUE(sameLayout(form.Layout, sampleLayout()));
    EXPECT_EQ(form.BoardBitmap, decodeJpeg(f.board));
    EXPECT_EQ(form.BoardMaskBitmap, decodeJpeg(f.mask));
    EXPECT_EQ(form.BoardBitmap.format(), QImage::Format_BGR888);
    ASSERT_TRUE(form.ReadBabyContainer(kiosk.path(QStringLiteral("d.dat"))));
    EXPECT_EQ(form.BabyBitmap, decodeJpeg(f.baby));
}

TEST(ContainerForm, FailedReadsChangeNothing) {
    Fixture f;
    TemplateKiosk kiosk;
    TFrmMain& form = kiosk.create();
    // The board in this file is good and its layout differs from the form's, so a reader that
    // stored either one before decoding the mask would be caught. Packing accepts the 200 filler
    // bytes, so it does not check that a picture is a JPEG.
    QByteArray badMask = packBoardContainer(BoardLayout{}, f.board, QByteArray(200, 'm'));
    QByteArray badBoard = f.boardFile;
    badBoard[100] = 'X';  // the board picture no longer starts as a JPEG
    QByteArray badBaby = f.babyFile;
    // Offset 101 is the second byte of the start-of-image marker, as the picture begins at 100.
    badBaby[101] = 0;
    ASSERT_TRUE(writeFile(kiosk.path(QStringLiteral("short.dat")), f.boardFile.left(120)));
    ASSERT_TRUE(writeFile(kiosk.path(QStringLiteral("cut.dat")), f.boardFile.chopped(10)));
    ASSERT_TRUE(writeFile(kiosk.path(QStringLiteral("badmask.dat")), badMask));
    ASSERT_TRUE(writeFile(kiosk.path(QStringLiteral("badboard.dat")), badBoard));
    ASSERT_TRUE(writeFile(kiosk.path(QStringLiteral("badbaby.dat")), badBaby));
    ASSERT_TRUE(QDir(kiosk.dir.path()).mkdir(QStringLiteral("folder.dat")));

    // A picture that differs from those in the files, so any assignment made by a failed read
    // shows up.
    const QImage board = decodeJpeg(testJpeg(8, 8, Qt::green));
    form.Layout = sampleLayout();
    form.BoardBitmap = board;
    form.BoardMaskBitmap = board;
    form.BabyBitmap = board;
    auto unchanged = [&] {
        EXPECT_TRUE(sameLayout(form.Layout, sampleLayout()));
        EXPECT_EQ(form.BoardBitmap, board);
        EXPECT_EQ(form.BoardMaskBitmap, board);
        EXPECT_EQ(form.BabyBitmap, board);
    };
    auto pathOf = [&](const char* name) {
        // An empty name stands for an empty path, not for a path inside the kiosk's folder.
        return *name ? kiosk.path(QLatin1String(name)) : QString();
    };
    for (const char* name : {"", "missing.dat", "folder.dat", "short.dat", "cut.dat"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(form.ReadBoardContainer(pathOf(name)));
        unchanged();
    }
    // The cut board file is not tried here. A baby container stores no picture length, so a
    // missing tail is not a structural fault that would return false.
    for (const char* name : {"", "missing.dat", "folder.dat", "short.dat"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(form.ReadBabyContainer(pathOf(name)));
        unchanged();
    }

    for (const char* name : {"badmask.dat", "badboard.dat"}) {
        SCOPED_TRACE(name);
        try {
            form.ReadBoardContainer(kiosk.path(QLatin1String(name)));
            ADD_FAILURE() << "no error";
        } catch (const KioskError& e) {
            // A picture that fails to decode throws instead of returning false, and the detail
            // names the file ahead of the decoder's own message.
            EXPECT_TRUE(e.detail().startsWith(QStringLiteral("Cannot read %1: Not a JPEG file")
                                                  .arg(kiosk.path(QLatin1String(name)))))
                << e.what();
        }
        unchanged();
    }
    EXPECT_THROW(form.ReadBabyContainer(kiosk.path(QStringLiteral("badbaby.dat"))), KioskError);
    unchanged();
}

// Containers that would cost the kiosk without bound are refused by name and change nothing;
// what is not a regular file is not read at all, like a missing one.
TEST(ContainerForm, HostileContainersAreRefusedByName) {
    Fixture f;
    TemplateKiosk kiosk;
    TFrmMain& form = kiosk.create();
    // 13377 x 13377 is 178944129 pixels, over the limit of 16777216. The progressive picture
    // claims 4096 x 4096, exactly that limit, so the pixel count alone does not rule it out and it
    // is refused for its short data.
    const QByteArray bomb = withClaimedSize(f.board, 13377, 13377);
    const QByteArray progressiveBomb =
        withClaimedSize(progressiveJpeg(QImage(64, 64, QImage::Format_RGB32)), 4096, 4096);
    ASSERT_TRUE(writeFile(kiosk.path(QStringLiteral("bomb.dat")),
                          packBoardContainer(sampleLayout(), bomb, f.mask)));
    ASSERT_TRUE(writeFile(kiosk.path(QStringLiteral("maskbomb.dat")),
                          packBoardContainer(sampleLayout(), f.board, progressiveBomb)));
    // Half of the picture is gone, yet the structure still holds, so the shortfall is found by the
    // JPEG decoder and thrown.
    ASSERT_TRUE(writeFile(kiosk.path(QStringLiteral("cutbaby.dat")),
                          f.babyFile.chopped(f.baby.size() / 2)));
    ASSERT_TRUE(makeSparseFile(kiosk.path(QStringLiteral("huge.dat")), kMaxContainerBytes + 1));
    ASSERT_TRUE(makeFifo(kiosk.path(QStringLiteral("pipe.dat"))));

    const QImage board = decodeJpeg(testJpeg(8, 8, Qt::green));
    form.BoardBitmap = form.BoardMaskBitmap = form.BabyBitmap = board;
    const struct {
        const char* name;
        bool baby;
        const char* reason;
    } cases[] = {
        {"bomb.dat", false, "13377 x 13377 pixels, more than the 16777216 allowed"},
        {"maskbomb.dat", false, "premature end of data segment"},
        {"cutbaby.dat", true, "Premature end of JPEG file"},
        {"huge.dat", false, "the file is 33554433 bytes, more than the 33554432 allowed"},
        {"huge.dat", true, "the file is 33554433 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = kiosk.path(QLatin1String(c.name));
        try {
            // The returned value does not matter here: coming back at all, with true or false,
            // counts as a failure on the next line.
            c.baby ? form.ReadBabyContainer(path) : form.ReadBoardContainer(path);
            ADD_FAILURE() << "read";
        } catch (const KioskError& e) {
            EXPECT_TRUE(e.detail().startsWith(QStringLiteral("Cannot read %1: ").arg(path)))
                << e.what();
            EXPECT_TRUE(e.detail().contains(QLatin1String(c.reason))) << e.what();
        }
        EXPECT_EQ(form.BabyBitmap, board);
        EXPECT_EQ(form.BoardMaskBitmap, board);
    }
    EXPECT_EQ(form.BoardBitmap, board);
    // Opening a FIFO for reading normally blocks until a writer appears, and this test provides
    // none, so a reader that simply opened the path would hang here.
    EXPECT_FALSE(form.ReadBoardContainer(kiosk.path(QStringLiteral("pipe.dat"))));
    EXPECT_FALSE(form.ReadBabyContainer(kiosk.path(QStringLiteral("pipe.dat"))));
}
