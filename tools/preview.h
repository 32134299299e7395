#pragma once

#include <QImage>
#include <QSize>

#include "platform/screenlayout.h"
#include "prediction/compose.h"

// What the tool composes, and how: every picture the tool makes of a template goes through
// renderResult, so the tool shows exactly what the kiosk's own composition gives.

// The size of the kiosk's result area (kResultRect): the box every result on the screen (and
// so every print) is fitted into.
inline constexpr QSize kResultBox{kResultRect.width(), kResultRect.height()};
// The kiosk screen's logical resolution, which turns the words' points into pixels.
inline constexpr int kPreviewDpi = 96;

// The size a board of boardSize takes when fitted into box (FitSize's rule).
QSize fittedResultSize(const QSize& boardSize, const QSize& box);

// The result picture of input fitted into box, built by the kiosk's composition. At kResultBox
// it is the kiosk's ResultBitmap for the same inputs, byte for byte. Throws KioskError where
// the kiosk's composition refuses (a place below the board, no board picture).
QImage renderResult(const CompositionInput& input, const QSize& box);

// Stand-ins for an owner who has no photos at hand: a face cut at 3 : 4 as the kiosk cuts
// them (man or woman), and a baby picture.
QImage sampleFace(bool man);
QImage sampleBaby();
