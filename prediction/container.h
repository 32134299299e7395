#pragma once

#include <cstdint>
#include <optional>

#include <QByteArray>
#include <QImage>
#include <QString>

#include "prediction/boardlayout.h"
#include "prediction/decodepool.h"

// Template containers: a board container holds a layout header, a board picture and a mask
// picture; a baby container holds one baby picture. Both keep their first JPEG picture
// split around 100 filler bytes:
//
//   board: [0..41] layout  [42..95] unused  [96] L1 (int32 LE)  [100..149] first 50 bytes of
//          the board JPEG  [150..249] filler  [250..] the other L1 - 50 bytes
//          [L1 + 200] L2 (int32 LE)  [L1 + 204 ..] the mask JPEG, L2 bytes; anything after it
//          is ignored.
//   baby:  [0..99] unused  [100..149] first 50 bytes of the baby JPEG  [150..249] filler
//          [250..end of file] the rest of it.
//
// Containers are outside input: every length and offset is checked against the file's size
// (in 64 bits) before it is used, and a file whose structure does not hold is reported as a
// damaged template, never read past its end.

constexpr int kLayoutBytes = 42;
constexpr int kSplitOffset = 100;    // where the first 50 bytes of the first picture start
constexpr int kSplitHeadBytes = 50;  // bytes of the picture before the filler
constexpr int kFillerBytes = 100;
constexpr int kSplitTailOffset = 250;  // where the rest of the first picture starts
constexpr int kBoardLengthOffset = 96;
// The largest container file the kiosk reads: far above a board and mask of the largest
// pictures (kMaxJpegPixels) at the highest JPEG quality.
constexpr int64_t kMaxContainerBytes = int64_t(32) << 20;

// The container file's bytes, read through readBoundedFile: a regular file of at most
// kMaxContainerBytes. Throws KioskError("Cannot read <full path>: <reason>") otherwise.
QByteArray readContainerFile(const QString& path);

// The layout header, little-endian, from the first kLayoutBytes bytes of `header`.
BoardLayout parseBoardLayout(const char* header);
void writeBoardLayout(const BoardLayout& layout, char* header);

// A container split into its pieces, pictures still encoded.
struct BoardParts {
    BoardLayout layout;
    int32_t boardLength = 0;  // L1
    int32_t maskLength = 0;   // L2
    // What the kiosk hands the decoder for the board: bytes 100..149 and 250..end of file.
    // The decoder stops at the picture's end marker, so the bytes after it do no harm.
    QByteArray boardStream;
    QByteArray boardJpeg;       // exactly the L1 bytes of the stored board picture
    QByteArray maskJpeg;        // exactly the L2 bytes of the stored mask picture
    int64_t trailingBytes = 0;  // after the mask, ignored
};
struct BabyParts {
    QByteArray babyJpeg;  // bytes 100..149 and 250..end of file
};

// The structure of a container, checked. On failure `error` says what is wrong (in English,
// for template authors) and the value is empty.
template <typename T>
struct ContainerResult {
    std::optional<T> value;
    QString error;
    bool ok() const { return value.has_value(); }
};

ContainerResult<BoardParts> splitBoardContainer(const QByteArray& file);
ContainerResult<BabyParts> splitBabyContainer(const QByteArray& file);

// The decoded contents. Pictures are QImage::Format_BGR888 (greyscale as three equal
// channels).
struct BoardContents {
    BoardLayout layout;
    QImage board;
    QImage mask;
};
struct BabyContents {
    QImage baby;
};

// Split and decode. A damaged structure is reported in the result; a picture that does not
// decode throws KioskError with the decoder's message (the board's before the mask's). The
// board and the mask are decoded at once, on the decoding threads (prediction/decodepool.h). The
// file is taken by value as by startParseBoardContainer below.
ContainerResult<BoardContents> parseBoardContainer(QByteArray file);
ContainerResult<BabyContents> parseBabyContainer(QByteArray file);

// A container whose structure is checked and whose pictures are being decoded. take()
// gives the pictures or throws the first decoder error in the order parseBoardContainer
// reports them. Nothing is stored anywhere until the caller stores what take() returns.
struct PendingBoard {
    BoardLayout layout;
    PendingPicture board, mask;
    BoardContents take();
};
struct PendingBaby {
    PendingPicture baby;
    BabyContents take();
};

// The structure is checked now, as by splitBoardContainer and splitBabyContainer, and the
// decoding starts. The file is taken by value and its filler is overwritten so that the
// first picture lies in one piece: pass it with std::move to spare a copy.
ContainerResult<PendingBoard> startParseBoardContainer(QByteArray file);
ContainerResult<PendingBaby> startParseBabyContainer(QByteArray file);

// Writers for template authors. The pictures are stored exactly as given (no re-encoding),
// so the kiosk decodes what the author made. The unread bytes (board 42..95, baby 0..99,
// both filler runs 150..249) are written as zeros. Throws KioskError when a picture is
// shorter than 50 bytes or longer than a 32-bit length can say. The layout's text form, as
// authors write it, is prediction/layouttext.h.
QByteArray packBoardContainer(const BoardLayout& layout, const QByteArray& boardJpeg,
                              const QByteArray& maskJpeg);
QByteArray packBabyContainer(const QByteArray& babyJpeg);
