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

// The Song face for words drawn into pictures (the composed result, the print): hinted as
// fontconfig sets it for the face on this machine. Qt hands hinting to fontconfig only while
// the application is unscaled and turns it off for every font of a scaled one, which would
// make the words of a print depend on the screen it was composed on.
QFont pictureFont(int pixelSize, bool bold = false);
