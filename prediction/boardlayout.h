#pragma once

#include <cstdint>

// A place in the stored board picture: Left, Top, Width, Height.
struct Placement {
    uint16_t Left = 0, Top = 0, Width = 0, Height = 0;
    bool operator==(const Placement&) const = default;
};

struct WordPos {
    uint16_t X = 0, Y = 0;
    bool operator==(const WordPos&) const = default;
};

// The layout header of a board container (its first 42 bytes, little-endian).
struct BoardLayout {
    Placement Face1Place, Face2Place, BabyPlace, TwinPlace;
    WordPos Word1Pos, Word2Pos;
    uint8_t Word1Size = 0, Word2Size = 0;
    bool operator==(const BoardLayout&) const = default;
};
