#pragma once

#include <QString>

class QIODevice;

// The kiosk's one judgement of a sound clip before it reaches the player, without the player
// itself, so that the owner's tool judges the clips the way the kiosk does.

// What makes a wave clip unplayable, read from its chunks: empty when it is a RIFF "WAVE"
// file whose "fmt " chunk has at least one channel, a sample rate and a block size (and, for
// PCM, float, A-law or mu-law samples or the extensible form, a sample width), followed by a
// "data" chunk. The sample format itself is the player's to judge: a compressed clip passes
// here and plays when a decoder is installed. Reads from the device's current position;
// never past its end.
QString waveClipProblem(QIODevice& clip);
