#pragma once

#include <cstdint>
#include <limits>

#include <QImage>
#include <QString>

#include "platform/rect.h"
#include "platform/rounding.h"
#include "prediction/boardlayout.h"

// The result picture: a board template fitted to a box, the faces and the baby blended in
// through the board's mask, and the words written on top. Everything here works on
// pictures in memory and needs no window.
//
// The arithmetic decides pixels, so it follows one rule everywhere: weights, ratios and the
// scale factor are held as doubles; the expressions built from them are evaluated in
// extended precision (long double, the x87 64-bit significand on x86-64) and cut toward
// zero with Trunc. Rounding instead would move results by one (a board value 5 blended
// with 0 through mask 51 gives 3, not 4; 800 x 600 fits 568 x 399 as 531 x 399, not 532).

static_assert(std::numeric_limits<long double>::digits >= 64,
              "the composition needs a long double with a 64-bit significand");

// Cuts toward zero, never rounds.
inline int Trunc(long double value) {
    return static_cast<int>(value);
}

// Fits width x height into the box with the ratio kept, scaling up as well as down, so the
// result touches two opposite sides of the box. Width and height must be positive.
void FitSize(int& width, int& height, int boxWidth, int boxHeight);

// The scale factor from the stored board to the fitted one.
double scaleFactor(int fittedWidth, int boardWidth);

// A placement of the stored board in pixels of the fitted board:
// (trunc(Left x s), trunc(Top x s)) with size trunc(Width x s) by trunc(Height x s).
Rect scalePlacement(const Placement& place, double s);

// A font size of the layout (points at the stored board size) at scale s, in points.
int scaledFontSize(uint8_t points, double s);

// One channel of the blend: trunc((1 - m/255) x board + (m/255) x picture).
int blendChannel(int mask, int board, int picture);

// Blends `picture`, stretched by nearest pixel to the size of `rect`, into `board` at
// `rect`, each channel weighted by the same channel of `mask` at the same board pixel.
// `board` and `mask` are QImage::Format_BGR888 pictures of one size; `picture` may be in
// any format (a null picture blends as black). An empty rectangle changes nothing. Columns
// past the board's right edge are left out. A rectangle that reaches below the board's
// last row is refused with KioskError before the board is touched.
void BlendIntoBoard(QImage& board, const QImage& picture, const Rect& rect, const QImage& mask);

// Nearest-pixel stretch of any picture into a QImage::Format_BGR888 picture of `size`;
// the same pixels as stretchNearest followed by a conversion to 24 bits.
QImage stretchToBgr(const QImage& source, const QSize& size);

// What a result picture is made of.
struct CompositionInput {
    QImage board;  // the stored board picture
    QImage mask;   // its mask picture, stretched to the board when used
    QImage face1, face2, baby;
    BoardLayout layout;
    bool twoFaces = false;  // face 2 is drawn and the second line of words is left out
    bool twins = false;     // the baby is drawn a second time at TwinPlace
    QString word1, word2;   // a TAB in word2 starts a second line
    int logicalDpi = 96;    // of the screen, for the font sizes
    // Empty: the words are sized for this picture. Otherwise the box of the picture the
    // attendant saw (the screen's): the words are sized as there and enlarged with the
    // picture, so that a picture composed again at print size keeps the screen's
    // proportions (sizing them afresh cuts the point size at another scale, and a line that
    // just fits on the screen could overflow on paper).
    QSize wordsAsIn;
};

// True when a and b hold the same pictures and values wherever composeResultPicture reads
// them (face 2 only with two faces, word 2 only without), so that they compose the same
// picture. Pictures shared between the two compare at once.
bool composesAlike(const CompositionInput& a, const CompositionInput& b);

// Builds the result picture into a new QImage::Format_BGR888 picture: the board fitted to
// boxWidth x boxHeight, faces and babies blended in drawing order, then the words. Throws
// KioskError for a null board or a placement below the fitted board; nothing is returned
// then.
QImage composeResultPicture(const CompositionInput& input, int boxWidth, int boxHeight);

// The box a picture for a rectangle of `rectangle` pixels is built in: the rectangle itself,
// or, when it holds more than maxPixels, the largest box of its ratio (cut toward zero)
// that does not. A print rectangle at a queue's 1200 dpi would otherwise ask for pictures
// of hundreds of megabytes.
QSize boxWithinPixels(const QSize& rectangle, int64_t maxPixels);

// Writes the words of `input` on `picture` (the fitted board at scale s): Word1 always,
// Word2 unless input.twoFaces. Song face, black, background left as it is; each text's
// top-left corner is its character cell's top-left corner at the scaled position. The sizes
// follow input.wordsAsIn.
void drawWords(QImage& picture, const CompositionInput& input, double s);
