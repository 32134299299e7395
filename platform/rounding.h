#pragma once

#include <cmath>
#include <cstdint>

// The kiosk's two roundings of reals to whole pixels, shared by framing, composition,
// printing and velmora-tool.

// Rounds to the nearest integer, an exact half to the even neighbour. std::nearbyint follows
// the current rounding mode, which the kiosk never changes from the default (to nearest, ties
// to even); std::round would round halves away from zero and move frames and prints by a
// pixel.
inline int64_t Nearest(long double x) {
    return static_cast<int64_t>(std::nearbyint(x));
}

// The pixel height of a font of `points` at `dpi` dots per inch, rounded as font heights are
// on the kiosk's original platform (an exact half away from zero): 12 points at 96 dpi give
// 16 pixels, 9 points at 300 dpi 38. The product is taken in 64 bits.
inline int pointsToPixels(int points, int dpi) {
    const int64_t product = static_cast<int64_t>(points) * dpi;
    const int64_t half = product >= 0 ? 36 : -36;
    return static_cast<int>((product + half) / 72);
}
