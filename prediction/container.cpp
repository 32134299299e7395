/*
 * Converts between template container bytes and their layout and pictures, in both directions.
 * Reading starts with a check of the structure, and the picture offsets used afterwards rest on
 * it. The split functions then copy the still encoded pieces out, while the startParse functions
 * close the gap inside the file's own buffer and hand views of it to PendingPicture for decoding.
 * The parse functions are a start followed at once by take(). The pack functions write the same
 * offsets, so what they produce passes the structure check.
 */
#include "prediction/container.h"

#include <cstring>
#include <limits>

#include <QtEndian>

#include "platform/errors.h"
#include "platform/filereading.h"

namespace {

// Does no bounds check: the caller must have made sure that offset + 2 bytes exist. The low byte
// comes first, so bytes 2C 01 read as 300, and the pointer need not be aligned.
uint16_t u16At(const char* p, int offset) {
    return qFromLittleEndian<quint16>(reinterpret_cast<const uchar*>(p + offset));
}
void putU16(char* p, int offset, uint16_t v) {
    qToLittleEndian<quint16>(v, reinterpret_cast<uchar*>(p + offset));
}
// The value is signed, so a length with its top bit set comes out negative and falls to the
// lower-bound checks in locateBoardPictures.
int32_t i32At(const QByteArray& file, int64_t offset) {
    return qFromLittleEndian<qint32>(reinterpret_cast<const uchar*>(file.constData() + offset));
}
QByteArray i32Bytes(int32_t v) {
    QByteArray out(4, '\0');
    qToLittleEndian<qint32>(v, reinterpret_cast<uchar*>(out.data()));
    return out;
}

// Takes eight bytes, which is why parseBoardLayout steps its places by 8. The field order must
// stay that of putPlacement.
Placement placementAt(const char* p, int offset) {
    return {u16At(p, offset), u16At(p, offset + 2), u16At(p, offset + 4), u16At(p, offset + 6)};
}
void putPlacement(char* p, int offset, const Placement& place) {
    putU16(p, offset, place.Left);
    putU16(p, offset + 2, place.Top);
    putU16(p, offset + 4, place.Width);
    putU16(p, offset + 6, place.Height);
}

// The first picture of both kinds: its first 50 bytes, then everything from the end of the
// filler on.
QByteArray joinSplitPicture(const QByteArray& file, int64_t tailLength) {
    // Callers must have checked that the file has at least 250 bytes and that tailLength stays
    // inside it. A tail of 0 is valid and gives just the 50 head bytes.
    QByteArray out;
    out.reserve(kSplitHeadBytes + qsizetype(tailLength));
    out.append(file.constData() + kSplitOffset, kSplitHeadBytes);
    out.append(file.constData() + kSplitTailOffset, qsizetype(tailLength));
    return out;
}

// Header bytes up to the filler's end with the picture's first 50 bytes in place.
QByteArray splitPictureFront(const QByteArray& header100, const QByteArray& jpeg) {
    // The offsets come out right only with a header of exactly 100 bytes and a picture of at least
    // 50. A 1000-byte picture gives 100 + 50 + 100 + 950 = 1200 bytes, so a mask length appended
    // next lands at L1 + 200, where locateBoardPictures reads it.
    QByteArray out = header100;
    out.append(jpeg.left(kSplitHeadBytes));
    out.append(QByteArray(kFillerBytes, '\0'));
    out.append(jpeg.mid(kSplitHeadBytes));
    return out;
}

// Runs before any bytes are laid out, since a picture under 50 bytes would pull the filler and all
// after it forward. The same minimum is applied to the mask, although the reader accepts a mask of
// one byte.
void checkPackable(const QByteArray& jpeg, const char* what) {
    if (jpeg.size() < kSplitHeadBytes)
        throw KioskError(QStringLiteral("the %1 picture is %2 bytes; a container needs at least %3")
                             .arg(QLatin1String(what))
                             .arg(jpeg.size())
                             .arg(kSplitHeadBytes));
    // The mask's length field sits at L1 + 200 and must itself fit a signed 32-bit offset.
    if (int64_t(jpeg.size()) > int64_t(std::numeric_limits<int32_t>::max()) - 1024)
        throw KioskError(
            QStringLiteral("the %1 picture is too large for a container").arg(QLatin1String(what)));
}

}  // namespace

BoardLayout parseBoardLayout(const char* header) {
    BoardLayout layout;
    layout.Face1Place = placementAt(header, 0);
    layout.Face2Place = placementAt(header, 8);
    layout.BabyPlace = placementAt(header, 16);
    layout.TwinPlace = placementAt(header, 24);
    layout.Word1Pos = {u16At(header, 32), u16At(header, 34)};
    layout.Word2Pos = {u16At(header, 36), u16At(header, 38)};
    // The cast to unsigned keeps sizes above 127 positive where char is signed: byte C8 gives 200,
    // not -56.
    layout.Word1Size = uint8_t(header[40]);
    layout.Word2Size = uint8_t(header[41]);
    return layout;
}

// Mirror of parseBoardLayout; a change to an offset here must be made there too. Touches bytes 0
// to 41 and leaves the rest of the header to the caller.
void writeBoardLayout(const BoardLayout& layout, char* header) {
    putPlacement(header, 0, layout.Face1Place);
    putPlacement(header, 8, layout.Face2Place);
    putPlacement(header, 16, layout.BabyPlace);
    putPlacement(header, 24, layout.TwinPlace);
    putU16(header, 32, layout.Word1Pos.X);
    putU16(header, 34, layout.Word1Pos.Y);
    putU16(header, 36, layout.Word2Pos.X);
    putU16(header, 38, layout.Word2Pos.Y);
    header[40] = char(layout.Word1Size);
    header[41] = char(layout.Word2Size);
}

namespace {

// Where the pictures of a board container lie, once its structure holds.
struct BoardLocation {
    // 64-bit, so that sums of two 32-bit lengths from the file cannot overflow during the checks.
    int64_t l1 = 0, l2 = 0, maskOffset = 0;
};

// Each check makes the next read possible: 250 bytes cover the length at 96, and a valid L1 gives
// the place of L2. With L1 = 1000, L2 is read at 1200 and the mask starts at 1204. Returns nullopt
// with `error` set at the first check that fails, and leaves `error` alone on success.
std::optional<BoardLocation> locateBoardPictures(const QByteArray& file, QString& error) {
    const int64_t size = file.size();
    if (size < kSplitTailOffset) {
        error = QStringLiteral(
                    "damaged board container: the file is %1 bytes, shorter than "
                    "the %2 bytes of its fixed part")
                    .arg(size)
                    .arg(kSplitTailOffset);
        return std::nullopt;
    }
    const int64_t l1 = i32At(file, kBoardLengthOffset);
    if (l1 < kSplitHeadBytes) {
        error = QStringLiteral(
                    "damaged board container: board picture length %1 at offset "
                    "96 is below %2")
                    .arg(l1)
                    .arg(kSplitHeadBytes);
        return std::nullopt;
    }
    // The mask's length field follows the board picture: offset L1 + 200, four bytes.
    const int64_t maskLengthOffset = l1 + (kSplitTailOffset - kSplitHeadBytes);
    // A file of exactly 250 bytes gets this far but fails here, because even the smallest L1 of 50
    // puts the mask's length at 250 to 253.
    if (maskLengthOffset + 4 > size) {
        error = QStringLiteral(
                    "damaged board container: board picture length %1 reaches "
                    "past the end of the file (%2 bytes)")
                    .arg(l1)
                    .arg(size);
        return std::nullopt;
    }
    const int64_t l2 = i32At(file, maskLengthOffset);
    const int64_t maskOffset = maskLengthOffset + 4;
    // An empty mask is refused as well as one that runs too far; a mask ending exactly at the end
    // of the file is accepted.
    if (l2 <= 0 || maskOffset + l2 > size) {
        error = QStringLiteral(
                    "damaged board container: mask picture length %1 at offset %2 "
                    "does not fit the %3 bytes left in the file")
                    .arg(l2)
                    .arg(maskLengthOffset)
                    .arg(size - maskOffset);
        return std::nullopt;
    }
    return BoardLocation{l1, l2, maskOffset};
}

QString babyTooShort(int64_t size) {
    return QStringLiteral(
               "damaged baby container: the file is %1 bytes, shorter than "
               "the %2 bytes of its fixed part")
        .arg(size)
        .arg(kSplitTailOffset);
}

// The first picture of a container in one piece without a copy: its first 50 bytes are
// moved over the end of the filler, right before the rest. `file` must not be shared.
QByteArray joinInPlace(QByteArray& file) {
    // data() gives a shared array its own copy first, so the caller's bytes stay intact at the
    // price of copying the file.
    char* bytes = file.data();
    // Bytes 100 to 149 go to 200 to 249, inside the filler, so the layout, L1 and the mask keep
    // their values and offsets.
    std::memmove(bytes + kSplitTailOffset - kSplitHeadBytes, bytes + kSplitOffset,
                 size_t(kSplitHeadBytes));
    const int64_t start = kSplitTailOffset - kSplitHeadBytes;
    // The result is a view that owns nothing: it is valid only while the buffer of `file` lives
    // unchanged. A 1000-byte file gives the 800 bytes from offset 200 on.
    return QByteArray::fromRawData(bytes + start, qsizetype(file.size() - start));
}

}  // namespace

ContainerResult<BoardParts> splitBoardContainer(const QByteArray& file) {
    ContainerResult<BoardParts> result;
    const std::optional<BoardLocation> at = locateBoardPictures(file, result.error);
    if (!at) return result;
    const int64_t size = file.size();
    BoardParts parts;
    parts.layout = parseBoardLayout(file.constData());
    parts.boardLength = int32_t(at->l1);
    parts.maskLength = int32_t(at->l2);
    // For a 2000-byte file with L1 = 1000 and L2 = 500, the stream has 50 + 1750 = 1800 bytes, the
    // board picture 50 + 950 = 1000, the mask lies at 1204 to 1703, and 296 bytes trail.
    parts.boardStream = joinSplitPicture(file, size - kSplitTailOffset);
    parts.boardJpeg = joinSplitPicture(file, at->l1 - kSplitHeadBytes);
    parts.maskJpeg = file.mid(qsizetype(at->maskOffset), qsizetype(at->l2));
    parts.trailingBytes = size - (at->maskOffset + at->l2);
    result.value = std::move(parts);
    return result;
}

ContainerResult<BabyParts> splitBabyContainer(const QByteArray& file) {
    ContainerResult<BabyParts> result;
    const int64_t size = file.size();
    if (size < kSplitTailOffset) {
        result.error = babyTooShort(size);
        return result;
    }
    result.value = BabyParts{joinSplitPicture(file, size - kSplitTailOffset)};
    return result;
}

BoardContents PendingBoard::take() {
    BoardContents contents;
    contents.layout = layout;
    // The board is taken before the mask, which settles whose error is thrown when both fail.
    contents.board = board.take();
    contents.mask = mask.take();
    return contents;
}

BabyContents PendingBaby::take() {
    return BabyContents{baby.take()};
}

ContainerResult<PendingBoard> startParseBoardContainer(QByteArray file) {
    ContainerResult<PendingBoard> result;
    const std::optional<BoardLocation> at = locateBoardPictures(file, result.error);
    if (!at) return result;
    PendingBoard pending;
    pending.layout = parseBoardLayout(file.constData());
    // The board stream runs on past the board picture to the end of the file, as the kiosk
    // hands it to the decoder; the decoder stops at the picture's end marker. The join comes
    // first: it may give the file memory of its own, which the mask is then read from.
    const QByteArray board = joinInPlace(file);
    const QByteArray mask =
        QByteArray::fromRawData(file.constData() + at->maskOffset, qsizetype(at->l2));
    // Both arrays are views into one buffer, so `file` is passed along with each of them.
    pending.board = PendingPicture(board, file);
    pending.mask = PendingPicture(mask, file);
    result.value = std::move(pending);
    return result;
}

ContainerResult<PendingBaby> startParseBabyContainer(QByteArray file) {
    ContainerResult<PendingBaby> result;
    if (file.size() < kSplitTailOffset) {
        result.error = babyTooShort(file.size());
        return result;
    }
    const QByteArray baby = joinInPlace(file);
    result.value = PendingBaby{PendingPicture(baby, file)};
    return result;
}

QByteArray readContainerFile(const QString& path) {
    return readBoundedFile(path, kMaxContainerBytes);
}

ContainerResult<BoardContents> parseBoardContainer(QByteArray file) {
    ContainerResult<BoardContents> result;
    // Moving the array on avoids a second reference to its buffer, which would make joinInPlace
    // copy the whole file.
    ContainerResult<PendingBoard> pending = startParseBoardContainer(std::move(file));
    if (!pending.ok()) {
        result.error = pending.error;
        return result;
    }
    result.value = pending.value->take();
    return result;
}

ContainerResult<BabyContents> parseBabyContainer(QByteArray file) {
    ContainerResult<BabyContents> result;
    ContainerResult<PendingBaby> pending = startParseBabyContainer(std::move(file));
    if (!pending.ok()) {
        result.error = pending.error;
        return result;
    }
    result.value = pending.value->take();
    return result;
}

QByteArray packBoardContainer(const BoardLayout& layout, const QByteArray& boardJpeg,
                              const QByteArray& maskJpeg) {
    checkPackable(boardJpeg, "board");
    checkPackable(maskJpeg, "mask");
    QByteArray header(kSplitOffset, '\0');
    writeBoardLayout(layout, header.data());
    // checkPackable has bounded the size, so the narrowing to 32 bits loses nothing.
    qToLittleEndian<qint32>(qint32(boardJpeg.size()),
                            reinterpret_cast<uchar*>(header.data() + kBoardLengthOffset));
    QByteArray out = splitPictureFront(header, boardJpeg);
    out.append(i32Bytes(int32_t(maskJpeg.size())));
    out.append(maskJpeg);
    return out;
}

QByteArray packBabyContainer(const QByteArray& babyJpeg) {
    checkPackable(babyJpeg, "baby");
    // No length is stored for a baby picture: it runs to the end of the file, so anything appended
    // here would be read as part of it.
    return splitPictureFront(QByteArray(kSplitOffset, '\0'), babyJpeg);
}
