#pragma once

#include <QFont>
#include <QString>

// The Song face ("宋体"), which every dialog, picture and print of the kiosk is written in.

// The name the kiosk asks for, "宋体"; installSongSubstitute makes it a face of this system.
QString songFamily();

// The face that stands in for it: AR PL UMing CN, a Song-style CJK face from Debian's
// packages. A file read elsewhere (velmora-tool's SVG charts) names it directly.
QString songSubstituteFamily();

// Substitutes songSubstituteFamily() for "宋体" and "SimSun".
void installSongSubstitute();

// The Song face `pixelSize` pixels high, bold when asked.
QFont songFont(int pixelSize, bool bold = false);
