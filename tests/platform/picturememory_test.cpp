// Memory of large pictures: released buffers are handed out again to pictures of the same
// size, never while a copy still uses them, and no more than a bounded total is kept; what
// malloc keeps free after large pictures goes back to the system when asked.
#include <vector>

#include <QFile>

#include <gtest/gtest.h>

#include "platform/jpeg.h"
#include "platform/picturememory.h"

namespace {

// 1600 x 1200 x 3 bytes: a board picture.
constexpr int kWidth = 1600, kHeight = 1200;

bool storeInUse() {
    const int64_t before = pictureMemoryFigures().mapped + pictureMemoryFigures().reused;
    const QImage probe = newPicture(kWidth, kHeight, QImage::Format_BGR888);
    return pictureMemoryFigures().mapped + pictureMemoryFigures().reused > before;
}

TEST(PictureMemory, ReleasedBuffersServeTheNextPictureOfTheSameSize) {
    if (!storeInUse()) GTEST_SKIP() << "pictures are plain QImages in this build (sanitizer)";
    const uchar* first = nullptr;
    {
        QImage a = newPicture(kWidth, kHeight, QImage::Format_BGR888);
        ASSERT_FALSE(a.isNull());
        EXPECT_EQ(a.bytesPerLine(), kWidth * 3);
        a.fill(Qt::red);
        first = a.constBits();
    }
    QImage b = newPicture(kWidth, kHeight, QImage::Format_BGR888);
    EXPECT_EQ(b.constBits(), first);
    // While b lives, its buffer is nobody else's; a copy keeps it alive past b.
    QImage copy = b;
    b = QImage();
    const QImage c = newPicture(kWidth, kHeight, QImage::Format_BGR888);
    EXPECT_NE(c.constBits(), first);
    // Another size never takes it; rows of an odd width are padded as QImage pads them.
    const QImage odd = newPicture(kWidth + 1, kHeight, QImage::Format_BGR888);
    EXPECT_EQ(odd.bytesPerLine(), QImage(kWidth + 1, 1, QImage::Format_BGR888).bytesPerLine());
    EXPECT_NE(odd.constBits(), first);
    copy = QImage();
    EXPECT_EQ(newPicture(kWidth, kHeight, QImage::Format_BGR888).constBits(), first);
}

TEST(PictureMemory, KeepsABoundedTotal) {
    {
        std::vector<QImage> many;
        for (int i = 0; i < 20; ++i)
            many.push_back(newPicture(kWidth, kHeight, QImage::Format_BGR888));
    }
    EXPECT_LE(pictureMemoryFigures().keptBytes, kKeptPictureBytes);
    EXPECT_TRUE(newPicture(0, 10, QImage::Format_BGR888).isNull());
    EXPECT_EQ(newPicture(10, 10, QImage::Format_BGR888).size(), QSize(10, 10));
}

TEST(PictureMemory, DecodingReusesADetachedPictureOfTheSameSize) {
    QImage picture(kWidth, kHeight, QImage::Format_BGR888);
    picture.fill(Qt::blue);
    const QByteArray jpeg = encodeJpeg(picture, 90);
    QImage target = newPicture(kWidth, kHeight, QImage::Format_BGR888);
    const uchar* memory = target.constBits();
    decodeJpegInto(jpeg, target);
    EXPECT_EQ(target.constBits(), memory);
    EXPECT_EQ(target, decodeJpeg(jpeg));
    // A shared picture is left to its other owner.
    const QImage other = target;
    decodeJpegInto(encodeJpeg(QImage(kWidth, kHeight, QImage::Format_RGB32), 90), target);
    EXPECT_NE(target.constBits(), other.constBits());
    EXPECT_EQ(other, decodeJpeg(jpeg));
}

// Anonymous resident memory of the process in kB (RssAnon of /proc/self/status).
double anonymousResidentKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("RssAnon:"))
            return line.mid(8).trimmed().split(' ').value(0).toDouble();
    return -1;
}

TEST(PictureMemory, FreedPicturesGoBackToTheSystem) {
    if (!storeInUse()) GTEST_SKIP() << "malloc is the sanitizer's in this build";
    // A large picture freed raises malloc's mmap threshold: the next ones come from its heap,
    // as a customer's pictures do after the first of the day.
    QImage(2000, 2000, QImage::Format_RGB32).fill(Qt::red);
    std::vector<QImage> pictures;
    for (int i = 0; i < 24; ++i) {
        pictures.emplace_back(1000, 1000, QImage::Format_RGB32);
        pictures.back().fill(Qt::blue);
    }
    // Held after them in the heap, so the freed pictures are no free top that free() trims.
    QImage held(500, 500, QImage::Format_RGB32);
    held.fill(Qt::green);
    pictures.clear();
    const double kept = anonymousResidentKb();
    returnFreedMemory();
    const double returned = anonymousResidentKb();
    // 24 pictures of 3.8 MB: most of their 92 MB leaves the process.
    EXPECT_GT(kept - returned, 60 * 1024.0) << kept << " kB before, " << returned << " kB after";
    EXPECT_FALSE(held.isNull());
}

}  // namespace
