#pragma once

#include <QByteArray>

class QImage;

// Encodes a picture as a baseline JPEG with three colour components and no chroma
// subsampling, quality 1..100, the density given in dots per inch. The same picture always
// gives the same bytes. Throws KioskError with libjpeg's message on failure.
QByteArray encodeBaselineJpeg(const QImage& picture, int quality, int dotsPerInch);
