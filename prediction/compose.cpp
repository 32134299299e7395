#include "prediction/compose.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include "platform/errors.h"
#include "platform/fonts.h"
#include "platform/picturememory.h"
#include "platform/surface.h"

namespace {

// m / 255 for every mask value, each held as a double.
const std::array<double, 256>& maskWeights() {
    static const std::array<double, 256> weights = [] {
        std::array<double, 256> w{};
        for (int m = 0; m < 256; ++m)
            w[static_cast<size_t>(m)] = static_cast<double>(static_cast<long double>(m) / 255);
        return w;
    }();
    return weights;
}

// The blend of one channel without floating point where that is provably the same: the
// exact value is k / 255 with k = (255 - m) B + m P. When k is not a multiple of 255 the
// exact value lies at least 1/255 away from an integer, far beyond the extended-precision
// error, so both truncate alike. Only on a multiple (about one channel in 255, besides the
// exact mask values 0 and 255) does the floating-point result decide whether it lands just
// under the integer, and there it is computed as the rule says.
inline uchar blendByte(const double* weights, int m, int b, int p) {
    const int k = (255 - m) * b + m * p;
    const int q = k / 255;
    if (k != q * 255 || m == 0 || m == 255) return static_cast<uchar>(q);
    const long double w = weights[m];
    return static_cast<uchar>(Trunc((1.0L - w) * b + w * p));
}

// Row or column of the source pixel that each target pixel from `first` to `first + count`
// takes (as stretchNearest), times `step`.
std::vector<int> nearestIndex(int sourceLength, int targetLength, int first, int count, int step) {
    std::vector<int> index(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        index[static_cast<size_t>(i)] =
            static_cast<int>(int64_t(first + i) * sourceLength / targetLength) * step;
    return index;
}

// The part `region` of a nearest-pixel stretch of `source` to `size`, as a
// QImage::Format_BGR888 picture of the region's size: a placement cut off at the board's
// edge is stretched only as far as it shows, and the mask only where something is blended.
// `region` must lie inside `size`.
QImage stretchRegion(const QImage& source, const QSize& size, const QRect& region) {
    if (size.isEmpty() || region.isEmpty()) return QImage();
    const int columns = region.width(), rows = region.height();
    QImage out = newPicture(columns, rows, QImage::Format_BGR888);
    if (out.isNull())
        throw KioskError(
            QStringLiteral("Out of memory for a %1 x %2 picture").arg(columns).arg(rows));
    if (source.isNull()) {
        out.fill(0);
        return out;
    }
    if (source.format() != QImage::Format_BGR888) {
        // Nearest sampling and a per-pixel format conversion commute. Pictures of under a
        // byte a pixel cannot be addressed byte-wise and are converted first; so is any
        // picture that is not stretched whole.
        if (source.depth() < 8 || region.size() != size)
            return stretchRegion(source.convertToFormat(QImage::Format_BGR888), size, region);
        return stretchNearest(source, size).convertToFormat(QImage::Format_BGR888);
    }
    const std::vector<int> column =
        nearestIndex(source.width(), size.width(), region.left(), columns, 3);
    const std::vector<int> row =
        nearestIndex(source.height(), size.height(), region.top(), rows, 1);
    const size_t rowBytes = size_t(columns) * 3;
    for (int y = 0; y < rows; ++y) {
        uchar* dst = out.scanLine(y);
        if (y > 0 && row[size_t(y)] == row[size_t(y) - 1]) {
            std::memcpy(dst, out.constScanLine(y - 1), rowBytes);
            continue;
        }
        const uchar* src = source.constScanLine(row[size_t(y)]);
        for (int x = 0; x < columns; ++x, dst += 3) {
            const uchar* s = src + column[size_t(x)];
            dst[0] = s[0];
            dst[1] = s[1];
            dst[2] = s[2];
        }
    }
    return out;
}

// What of `rect` can be blended into a board of `boardSize`: the columns left of the right
// edge. Throws for a rectangle above, left of or below the board, before anything changes.
int blendColumns(const QSize& boardSize, const Rect& rect) {
    if (rect.width() <= 0 || rect.height() <= 0) return 0;
    if (rect.Left < 0 || rect.Top < 0 || rect.Bottom > boardSize.height())
        throw KioskError(QStringLiteral("Scan line index out of range"));
    // Templates are made so that nothing reaches past the right edge; what does is cut off.
    return std::max(0, std::min(rect.width(), boardSize.width() - rect.Left));
}

// The blend of the first `columns` columns of `rect`; maskRow(r) points at the mask's
// value under the rectangle's first pixel of row r.
template <typename MaskRow>
void blendRows(QImage& board, const QImage& picture, const Rect& rect, int columns,
               MaskRow maskRow) {
    const QImage work = stretchRegion(picture, QSize(rect.width(), rect.height()),
                                      QRect(0, 0, columns, rect.height()));
    const double* weights = maskWeights().data();
    const int bytes = columns * 3;
    for (int r = 0; r < rect.height(); ++r) {
        uchar* b = board.scanLine(rect.Top + r) + size_t(rect.Left) * 3;
        const uchar* m = maskRow(r);
        const uchar* p = work.constScanLine(r);
        for (int i = 0; i < bytes; ++i) b[i] = blendByte(weights, m[i], b[i], p[i]);
    }
}

// BlendIntoBoard with the mask given as the stored mask picture, stretched to the board
// only under the placement: the same pixels as stretching the whole mask first.
void blendThroughStoredMask(QImage& board, const QImage& picture, const Rect& rect,
                            const QImage& storedMask) {
    const int columns = blendColumns(board.size(), rect);
    if (columns <= 0) return;
    const QImage mask =
        stretchRegion(storedMask, board.size(), QRect(rect.Left, rect.Top, columns, rect.height()));
    blendRows(board, picture, rect, columns, [&mask](int r) { return mask.constScanLine(r); });
}

int scaled(uint16_t value, double s) {
    return Trunc(static_cast<long double>(value) * s);
}

// Places the top-left corner of the text's character cell at (x, y), as text drawn from
// its top edge is placed. Qt draws from the baseline, which lies one ascent lower.
void drawTextFromTop(QPainter& painter, int x, int y, const QString& text) {
    if (text.isEmpty()) return;
    painter.drawText(QPoint(x, y + painter.fontMetrics().ascent()), text);
}

}  // namespace

void FitSize(int& width, int& height, int boxWidth, int boxHeight) {
    const double ratio = static_cast<double>(static_cast<long double>(width) / height);
    if (width > height) {
        width = boxWidth;
        height = Trunc(boxWidth / static_cast<long double>(ratio));
        if (height > boxHeight) {
            height = boxHeight;
            width = Trunc(boxHeight * static_cast<long double>(ratio));
        }
    } else {
        height = boxHeight;
        width = Trunc(boxHeight * static_cast<long double>(ratio));
        if (width > boxWidth) {
            width = boxWidth;
            height = Trunc(boxWidth / static_cast<long double>(ratio));
        }
    }
}

double scaleFactor(int fittedWidth, int boardWidth) {
    return static_cast<double>(static_cast<long double>(fittedWidth) / boardWidth);
}

Rect scalePlacement(const Placement& place, double s) {
    Rect r;
    r.Left = scaled(place.Left, s);
    r.Top = scaled(place.Top, s);
    r.Right = r.Left + scaled(place.Width, s);
    r.Bottom = r.Top + scaled(place.Height, s);
    return r;
}

int scaledFontSize(uint8_t points, double s) {
    return Trunc(static_cast<long double>(points) * s);
}

int blendChannel(int mask, int board, int picture) {
    const long double w = maskWeights()[static_cast<size_t>(mask)];
    return Trunc((1.0L - w) * board + w * picture);
}

QImage stretchToBgr(const QImage& source, const QSize& size) {
    return stretchRegion(source, size, QRect(QPoint(0, 0), size));
}

void BlendIntoBoard(QImage& board, const QImage& picture, const Rect& rect, const QImage& mask) {
    if (rect.width() <= 0 || rect.height() <= 0) return;
    if (board.format() != QImage::Format_BGR888 || mask.format() != QImage::Format_BGR888 ||
        mask.size() != board.size())
        throw KioskError(
            QStringLiteral("The board and its mask must be 24-bit pictures of one size"));
    const int columns = blendColumns(board.size(), rect);
    if (columns <= 0) return;
    blendRows(board, picture, rect, columns,
              [&](int r) { return mask.constScanLine(rect.Top + r) + size_t(rect.Left) * 3; });
}

bool composesAlike(const CompositionInput& a, const CompositionInput& b) {
    return a.twoFaces == b.twoFaces && a.twins == b.twins && a.layout == b.layout &&
           a.logicalDpi == b.logicalDpi && a.wordsAsIn == b.wordsAsIn && a.word1 == b.word1 &&
           (a.twoFaces || a.word2 == b.word2) && a.board == b.board && a.mask == b.mask &&
           a.face1 == b.face1 && (!a.twoFaces || a.face2 == b.face2) && a.baby == b.baby;
}

QImage composeResultPicture(const CompositionInput& input, int boxWidth, int boxHeight) {
    if (input.board.isNull()) throw KioskError(QStringLiteral("No board picture to compose"));
    int width = input.board.width(), height = input.board.height();
    FitSize(width, height, boxWidth, boxHeight);
    if (width <= 0 || height <= 0) throw KioskError(QStringLiteral("The result area is empty"));
    const QSize fitted(width, height);
    const double s = scaleFactor(width, input.board.width());
    const BoardLayout& layout = input.layout;
    struct Item {
        const QImage* picture;
        Rect place;
    };
    std::vector<Item> items{{&input.face1, scalePlacement(layout.Face1Place, s)}};
    if (input.twoFaces) items.push_back({&input.face2, scalePlacement(layout.Face2Place, s)});
    items.push_back({&input.baby, scalePlacement(layout.BabyPlace, s)});
    if (input.twins) items.push_back({&input.baby, scalePlacement(layout.TwinPlace, s)});
    // A place below the board is refused before the (possibly print-sized) board is made.
    for (const Item& item : items) blendColumns(fitted, item.place);

    QImage board = stretchToBgr(input.board, fitted);
    // The working mask is needed only under the places, so only that much of it is made.
    for (const Item& item : items)
        blendThroughStoredMask(board, *item.picture, item.place, input.mask);

    drawWords(board, input, s);
    return board;
}

QSize boxWithinPixels(const QSize& rectangle, int64_t maxPixels) {
    const int64_t pixels = int64_t(rectangle.width()) * rectangle.height();
    if (rectangle.isEmpty() || pixels <= maxPixels) return rectangle;
    const long double k = std::sqrt(static_cast<long double>(maxPixels) / pixels);
    QSize box(Trunc(rectangle.width() * k), Trunc(rectangle.height() * k));
    // The square root is inexact; step down until the box fits.
    while (int64_t(box.width()) * box.height() > maxPixels) box -= QSize(1, 1);
    return box.expandedTo(QSize(1, 1));
}

void drawWords(QImage& picture, const CompositionInput& input, double s) {
    const BoardLayout& layout = input.layout;
    // The sizes are those of the picture the words are sized for (this one, or the screen's),
    // then enlarged by `grow`.
    double sizedAt = s, grow = 1;
    if (!input.wordsAsIn.isEmpty() && !input.board.isNull()) {
        int width = input.board.width(), height = input.board.height();
        FitSize(width, height, input.wordsAsIn.width(), input.wordsAsIn.height());
        if (width > 0 && width != picture.width()) {
            sizedAt = scaleFactor(width, input.board.width());
            grow = double(picture.width()) / width;
        }
    }
    // A size that comes out as 0 points has no height to draw with; such words are left out.
    const int firstPixels =
        pointsToPixels(scaledFontSize(layout.Word1Size, sizedAt), input.logicalDpi);
    const int secondPixels =
        pointsToPixels(scaledFontSize(layout.Word2Size, sizedAt), input.logicalDpi);
    const bool first = !input.word1.isEmpty() && firstPixels > 0;
    const bool second = !input.twoFaces && !input.word2.isEmpty() && secondPixels > 0;
    if (!first && !second) return;

    QPainter painter(&picture);
    painter.setPen(Qt::black);
    painter.setBackgroundMode(Qt::TransparentMode);
    // Enlarged words take a fractional size (in points at the picture's own resolution), so
    // that no rounding of whole pixels changes their width against the picture's.
    const auto font = [&painter, grow](int pixels) {
        QFont f = pictureFont(pixels);
        if (grow != 1) f.setPointSizeF(pixels * grow * 72.0 / painter.device()->logicalDpiY());
        return f;
    };
    if (first) {
        painter.setFont(font(firstPixels));
        drawTextFromTop(painter, scaled(layout.Word1Pos.X, s), scaled(layout.Word1Pos.Y, s),
                        input.word1);
    }
    if (second) {
        painter.setFont(font(secondPixels));
        const int x = scaled(layout.Word2Pos.X, s), y = scaled(layout.Word2Pos.Y, s);
        const qsizetype tab = input.word2.indexOf(QLatin1Char('\t'));
        if (tab < 0) {
            drawTextFromTop(painter, x, y, input.word2);
        } else {
            // The second line sits one text height of the whole entry plus 2 pixels lower;
            // further TABs stay in it.
            const int h = painter.fontMetrics().size(Qt::TextSingleLine, input.word2).height();
            drawTextFromTop(painter, x, y, input.word2.left(tab));
            drawTextFromTop(painter, x, y + h + 2, input.word2.mid(tab + 1));
        }
    }
}
