#pragma once

#include <optional>

#include <QString>

#include "prediction/boardlayout.h"

// The layout header of a board container (prediction/container.h) as a small text file, one
// place a line, as template authors write it (velmora-tool templates pack-board --layout reads
// it; inspect prints it and unpack writes it):
//   face1 = L T W H
//   face2 = L T W H
//   baby  = L T W H
//   twin  = L T W H
//   word1 = X Y SIZE
//   word2 = X Y SIZE
// Blank lines and lines starting with '#' are ignored; keys left out stay 0. Parsing fails
// (nullopt, `error` set) on an unknown key, a wrong count of numbers or a value out of range
// (places and positions 0..65535, sizes 0..255).
QString layoutToText(const BoardLayout& layout);
std::optional<BoardLayout> layoutFromText(const QString& text, QString* error);
// One key of that format: "face1", "face2", "baby", "twin" take 4 numbers, "word1", "word2"
// take 3. Same checks as layoutFromText.
bool setLayoutField(BoardLayout& layout, const QString& key, const QString& numbers,
                    QString* error);
