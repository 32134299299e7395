#pragma once

// Substitutes a Song-style CJK face from Debian's packages (AR PL UMing) for "宋体" and
// "SimSun", the faces the kiosk's dialogs and pictures are written for.
void installSongSubstitute();
