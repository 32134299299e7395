#pragma once

#include <QImage>

// A photo-like picture: smooth gradients with some detail, so a JPEG of it has real content
// and decodes at the cost of a photograph. The same seed gives the same pixels.
inline QImage photoLikePicture(int width, int height, int seed) {
    QImage image(width, height, QImage::Format_BGR888);
    for (int y = 0; y < height; ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            row[3 * x + 0] = uchar((x * 255 / width + seed * 40 + ((x * y) >> 6)) & 255);
            row[3 * x + 1] = uchar((y * 255 / height + seed * 70) & 255);
            row[3 * x + 2] =
                uchar(((x + y) * 128 / (width + height) + seed * 20 + (x ^ y) % 17) & 255);
        }
    }
    return image;
}
