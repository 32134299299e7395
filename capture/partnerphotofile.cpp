/*
 * Turns a partner's photo file into a face picture of bounded size, and tells which files a folder
 * offers. The name's suffix picks the reader. A JPEG goes through its header, a reduced decode, a
 * shrink and a turn, while a bitmap is only read and shrunk. No state is kept between calls.
 */
#include "capture/partnerphotofile.h"

#include <cmath>

#include <QDir>
#include <QFileInfo>

#include "platform/bitmap.h"
#include "platform/errors.h"
#include "platform/filereading.h"
#include "platform/jpeg.h"

namespace {

// The smallest of libjpeg's reductions (1, 2, 4, 8) that brings the picture within the
// decoder's pixel limit; the caller's header check has already refused anything beyond 8.
int scaleDenominator(int64_t width, int64_t height) {
    for (int d : {1, 2, 4}) {
        // Rounds up as libjpeg does, so the product is the decoded size: a width of 4001 at 2
        // gives 2001.
        const int64_t w = (width + d - 1) / d, h = (height + d - 1) / d;
        if (w * h <= kMaxJpegPixels) return d;
    }
    return 8;
}

QImage readPartnerJpeg(const QString& path) {
    const QByteArray bytes = readBoundedFile(path, kMaxPartnerPhotoFileBytes);
    try {
        JpegLimits limits;
        limits.maxPixels = kMaxPartnerPhotoPixels;
        // The header comes first because the denominator depends on its size; the same limits then
        // go to the decode.
        const JpegInfo info = readJpegInfo(bytes, limits);
        limits.scaleDenominator = scaleDenominator(info.width, info.height);
        const QImage decoded = decodeJpeg(bytes, limits);
        // Scaled before it is turned: the turn then moves a quarter of the pixels or fewer.
        return applyExifOrientation(fitPixels(decoded, kPartnerPhotoKeptPixels), info.orientation);
    } catch (const KioskError& error) {
        // The decoder sees only bytes, so the path is added here. A refusal from readBoundedFile
        // is raised outside the try and passes unchanged.
        throw readRefusal(path, error.detail());
    }
}

}  // namespace

QImage fitPixels(const QImage& picture, int64_t maxPixels) {
    const int64_t pixels = int64_t(picture.width()) * picture.height();
    if (pixels <= maxPixels) return picture;
    // The root splits the reduction over both sides: 4000 x 3000 with a limit of 4194304 gives
    // about 0.591, so 2364 x 1773, or 4191372 pixels.
    const double factor = std::sqrt(double(maxPixels) / double(pixels));
    const int width = std::max(1, int(std::floor(picture.width() * factor)));
    const int height = std::max(1, int(std::floor(picture.height() * factor)));
    // Both sides are already in proportion, so Qt need not adjust them. Smooth scaling may change
    // the pixel format, hence the conversion.
    return picture.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_BGR888);
}

QImage readPartnerPhoto(const QString& path) {
    if (QFileInfo(path).suffix().toLower() == QLatin1String("bmp"))
        return fitPixels(readBitmapFile(path), kPartnerPhotoKeptPixels);
    return readPartnerJpeg(path);
}

bool isOfferedPartnerPhoto(const QString& path, const QString& folder) {
    const QFileInfo file(path);
    const QString suffix = file.suffix().toLower();
    if (suffix != QLatin1String("jpg") && suffix != QLatin1String("jpeg") &&
        suffix != QLatin1String("bmp"))
        return false;
    if (!file.isFile() || file.isHidden()) return false;
    const QString root = QFileInfo(folder).canonicalFilePath();
    // Compares the folder the name lies in, not a link's target, so a linked photo counts where
    // its link is. A missing folder resolves to an empty path and is refused before two empty
    // paths could match.
    return !root.isEmpty() && QFileInfo(file.absolutePath()).canonicalFilePath() == root;
}

QString photoFolderMissingText(const QString& folderPath) {
    return QStringLiteral(
               "找不到照片文件夹 %1：请建立这个文件夹，放入伴侣照片（.jpg、.jpeg "
               "或 .bmp）后再选照片。")
        .arg(QDir::toNativeSeparators(folderPath));
}
