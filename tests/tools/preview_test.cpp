// velmora-tool preview against the kiosk's own result picture.
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "platform/errors.h"
#include "platform/gbk.h"
#include "platform/jpeg.h"
#include "prediction/compose.h"
#include "prediction/container.h"
#include "tests/support/hostilefiles.h"
#include "tests/support/kioskfixture.h"
#include "tests/support/testutil.h"
#include "tests/tools/toolrun.h"

namespace {

// A picture whose every pixel differs from its neighbours, so a shifted or stretched pixel
// shows.
QImage gradient(int width, int height, int seed) {
    QImage picture(width, height, QImage::Format_RGB32);
    // Going right moves red by 3 and blue by 1, going down moves green by 5 and blue by 1, each
    // wrapping at 256. The seed shifts the three channels by different amounts, so pictures with
    // different seeds can be told apart: with seed 1, pixel (0, 0) is (1, 7, 13), with seed 2 it
    // is (2, 14, 26).
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.setPixel(
                x, y,
                qRgb((x * 3 + seed) % 256, (y * 5 + seed * 7) % 256, (x + y + seed * 13) % 256));
    return picture;
}

// A mask with soft ovals at the places, grey elsewhere, so every blend weight occurs.
QImage mask(int width, int height, const BoardLayout& layout) {
    QImage picture(width, height, QImage::Format_RGB32);
    // The same colour is the last stop of each gradient below, so an oval fades into the ground
    // without a hard rim.
    picture.fill(QColor(40, 90, 140));
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    // Without this the default pen would draw a thin black line around each oval.
    p.setPen(Qt::NoPen);
    for (const Placement& place :
         {layout.Face1Place, layout.Face2Place, layout.BabyPlace, layout.TwinPlace}) {
        // The radius is half the width. A face place of 180 by 240 gets a radius of 90 in an oval
        // reaching 120 up and down, and beyond the radius the last colour continues, so its top
        // and bottom 30 rows look like the ground.
        QRadialGradient g(QPointF(place.Left + place.Width / 2.0, place.Top + place.Height / 2.0),
                          place.Width / 2.0);
        g.setColorAt(0, Qt::white);
        g.setColorAt(0.8, QColor(200, 220, 240));
        g.setColorAt(1, QColor(40, 90, 140));
        p.setBrush(g);
        p.drawEllipse(QRect(place.Left, place.Top, place.Width, place.Height));
    }
    return picture;
}

// Places for a board of 800 by 600. They don't overlap and all end inside the board: the lowest,
// the twin, stops at row 530. Tests that need a bad layout change a copy of this one.
BoardLayout crafted() {
    BoardLayout l;
    l.Face1Place = {40, 60, 180, 240};
    l.Face2Place = {560, 60, 180, 240};
    l.BabyPlace = {300, 100, 200, 200};
    l.TwinPlace = {300, 330, 200, 200};
    l.Word1Pos = {40, 420};
    l.Word1Size = 30;
    l.Word2Pos = {40, 500};
    l.Word2Size = 24;
    return l;
}

// A kiosk folder with one board in `folder`, one baby, one line in every word list, and two
// face photos beside it.
struct PreviewFolder : TestKiosk {
    QString board, baby, face1, face2;
    // Writes all files at once, so the tool can run straight after construction. The kiosk form
    // needs create() and show() as well, which the tests that compare against files alone leave
    // out.
    explicit PreviewFolder(const QString& folder, const BoardLayout& layout = crafted()) {
        board = path(folder + QStringLiteral("/b.dat"));
        baby = path(QStringLiteral("data1/a.dat"));
        face1 = path(QStringLiteral("face1.jpg"));
        face2 = path(QStringLiteral("face2.jpg"));
        // Board, baby and the two faces are gradients with seeds 1 to 4, so a picture used in the
        // wrong place changes the result. The mask is built from the same layout as the container,
        // which keeps its ovals on the places.
        writeFile(board, packBoardContainer(layout, encodeJpeg(gradient(800, 600, 1), 92),
                                            encodeJpeg(mask(800, 600, layout), 92)));
        writeFile(baby, packBabyContainer(encodeJpeg(gradient(120, 130, 2), 90)));
        // Both photos are 3:4 like the 180 by 240 face places, but differ in size, so each needs
        // its own scale.
        writeFile(face1, encodeJpeg(gradient(90, 120, 3), 90));
        writeFile(face2, encodeJpeg(gradient(96, 128, 4), 90));
        writeFile(path(QStringLiteral("word.dat")), *encodeGbk(QStringLiteral("甲乙丙丁\r\n")));
        // This line holds a real tab between the two halves. The words test below depends on it.
        writeFile(path(QStringLiteral("word1.dat")), *encodeGbk(QStringLiteral("天地\t玄黄\r\n")));
    }
};

QImage loadPng(const QString& path) {
    // QImage equality also compares the pixel format, so both sides of a comparison must be
    // brought to one format first. A file that can't be read gives a null image, and two null
    // images are equal, which is why the tests check exit codes or sizes before they compare.
    return QImage(path, "PNG").convertToFormat(QImage::Format_BGR888);
}

}  // namespace

// Composes a result in the kiosk form, then has the tool draw the same board, baby, faces and
// words, and demands identical pixels. The commands of the two cases differ in nothing but the
// board's folder, so the tool has to work out from there whether one or two photos count and
// whether twins are drawn.
TEST(Preview, GivesTheKiosksResultPixelForPixel) {
    struct Case {
        const char* folder;
        bool testTwoed, testtwins;
    };
    for (const Case& c : {Case{"board1", false, false}, Case{"board3", true, true}}) {
        SCOPED_TRACE(c.folder);
        PreviewFolder kiosk(QLatin1String(c.folder));
        kiosk.create();
        kiosk.show();
        TFrmMain& form = *kiosk.form;
        // The form is put by hand into the state it would have before composing, without walking
        // through its screens.
        form.TestTwoed = c.testTwoed;
        form.Testtwins = c.testtwins;
        form.Sexed1 = true;
        form.TestSex = true;
        form.Babyed = true;
        // Decoded from the very files the tool is given, so JPEG loss is the same on both sides.
        form.Face1Bitmap = decodeJpeg(readFile(kiosk.face1));
        form.Face2Bitmap = decodeJpeg(readFile(kiosk.face2));
        form.FaceCount = c.testTwoed ? 2 : 1;
        form.ScreenState = ScreenFace;
        form.ComposeResult();
        // If composing had failed, ResultBitmap would not be a result worth comparing, so the case
        // stops here.
        ASSERT_EQ(form.ScreenState, ScreenResult);
        // The word list has one line, so whichever line the form draws, the word is known. It must
        // come without the line end.
        ASSERT_EQ(form.Word1, QStringLiteral("甲乙丙丁"));

        const QString out = kiosk.path(QStringLiteral("preview.png"));
        const ToolRun run =
            runTool({QStringLiteral("preview"), kiosk.board, kiosk.baby, QStringLiteral("--faces"),
                     kiosk.face1, kiosk.face2, QStringLiteral("--words"), form.Word1, form.Word2,
                     QStringLiteral("-o"), out});
        ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
        const QImage preview = loadPng(out);
        // 531 / 800 gives the scale 0.66375 that the outline test below also uses.
        ASSERT_EQ(preview.size(), QSize(531, 399));
        EXPECT_TRUE(preview == form.ResultBitmap);
    }
}

// Runs the tool several times on one board, changing one option each time, and compares every
// picture with the plain one. This works because samples and words come out the same on each run.
TEST(Preview, WithoutPhotosDrawsSamplesAndTheFolderWords) {
    PreviewFolder kiosk(QStringLiteral("board1"));
    const QString plain = kiosk.path(QStringLiteral("plain.png"));
    const QString outlined = kiosk.path(QStringLiteral("outlined.png"));
    ASSERT_EQ(
        runTool({QStringLiteral("preview"), kiosk.board, QStringLiteral("-o"), plain}).exitCode, 0);
    ASSERT_EQ(runTool({QStringLiteral("preview"), kiosk.board, QStringLiteral("--outline"),
                       QStringLiteral("-o"), outlined})
                  .exitCode,
              0);
    const QImage a = loadPng(plain), b = loadPng(outlined);
    ASSERT_EQ(a.size(), QSize(531, 399));
    ASSERT_EQ(b.size(), a.size());
    // The outline of face 1 runs along its scaled place (40, 60 at s = 0.66375), and only there.
    const Rect face1 = scalePlacement(crafted().Face1Place, scaleFactor(531, 800));
    int changedOnEdge = 0;
    // Walks down one column just inside the left edge, leaving out 4 rows at both ends to stay
    // clear of the corners. Of about 151 rows more than 53 must change, so the outline needn't
    // alter each pixel it crosses.
    for (int y = face1.Top + 4; y < face1.Bottom - 4; ++y)
        changedOnEdge += a.pixel(face1.Left + 1, y) != b.pixel(face1.Left + 1, y);
    EXPECT_GT(changedOnEdge, (face1.Bottom - face1.Top) / 3);
    // This pixel lies left of and above every scaled place, so the outline option must leave it
    // alone.
    EXPECT_EQ(a.pixel(5, 5), b.pixel(5, 5));
    // A sample face fills the place: it differs from the same board with a given face.
    const QString given = kiosk.path(QStringLiteral("given.png"));
    ASSERT_EQ(runTool({QStringLiteral("preview"), kiosk.board, QStringLiteral("--faces"),
                       kiosk.face1, QStringLiteral("-o"), given})
                  .exitCode,
              0);
    const QPoint centre((face1.Left + face1.Right) / 2, (face1.Top + face1.Bottom) / 2);
    EXPECT_NE(loadPng(given).pixel(centre), a.pixel(centre));
    // Without --words, the words of the kiosk's first result: the only line of each list.
    const QString worded = kiosk.path(QStringLiteral("worded.png"));
    // The second word is passed with a backslash and the letter t, two characters. The picture can
    // equal the plain one only if the tool turns them into the tab that stands in word1.dat.
    ASSERT_EQ(runTool({QStringLiteral("preview"), kiosk.board, QStringLiteral("--words"),
                       QStringLiteral("甲乙丙丁"), QStringLiteral("天地\\t玄黄"),
                       QStringLiteral("-o"), worded})
                  .exitCode,
              0);
    EXPECT_TRUE(loadPng(worded) == a);
    const QString other = kiosk.path(QStringLiteral("other.png"));
    ASSERT_EQ(runTool({QStringLiteral("preview"), kiosk.board, QStringLiteral("--words"),
                       QStringLiteral("甲乙丙丁"), QStringLiteral("天地玄黄"), QStringLiteral("-o"),
                       other})
                  .exitCode,
              0);
    // The counterpart of the check above: dropping the tab must change the picture, so the
    // equality there really depends on the words drawn.
    EXPECT_FALSE(loadPng(other) == a);
}

// Compares the tool with composeResultPicture called directly on the same files, so no kiosk form
// is needed. Here --words carries one word, and the expected input leaves word2 at its default.
TEST(Preview, SizeFitsTheBoardIntoTheGivenBox) {
    PreviewFolder kiosk(QStringLiteral("board2"));
    const QString out = kiosk.path(QStringLiteral("big.png"));
    const ToolRun run =
        runTool({QStringLiteral("preview"), kiosk.board, kiosk.baby, QStringLiteral("--faces"),
                 kiosk.face1, kiosk.face2, QStringLiteral("--words"), QStringLiteral("甲乙"),
                 QStringLiteral("--size"), QStringLiteral("1748x1240"), QStringLiteral("-o"), out});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    CompositionInput input;
    const ContainerResult<BoardContents> board = parseBoardContainer(readFile(kiosk.board));
    // The contents may be read only after this check, since a failed parse has no value.
    ASSERT_TRUE(board.ok());
    input.board = board.value->board;
    input.mask = board.value->mask;
    input.layout = board.value->layout;
    input.baby = parseBabyContainer(readFile(kiosk.baby)).value->baby;
    input.face1 = decodeJpeg(readFile(kiosk.face1));
    input.face2 = decodeJpeg(readFile(kiosk.face2));
    // Set by hand here, while the tool is told nothing but the board's path and the two photos.
    input.twoFaces = true;
    input.word1 = QStringLiteral("甲乙");
    const QImage expected = composeResultPicture(input, 1748, 1240);
    // The smaller scale wins: 1748 / 800 is 2.185 and 1240 / 600 is 2.067, so the height fills the
    // box and the width becomes 800 * 2.067, or 1653.
    ASSERT_EQ(expected.size(), QSize(1653, 1240));
    EXPECT_TRUE(loadPng(out) == expected);
    // A size that is not WIDTHxHEIGHT is refused.
    EXPECT_EQ(runTool({QStringLiteral("preview"), kiosk.board, QStringLiteral("--size"),
                       QStringLiteral("big"), QStringLiteral("-o"), out})
                  .exitCode,
              1);
}

TEST(Preview, APlaceBelowTheBoardIsTheKiosksError) {
    BoardLayout layout = crafted();
    layout.BabyPlace.Top = 500;  // 500 + 200 rows on a board of 600
    PreviewFolder kiosk(QStringLiteral("board1"), layout);
    const QString out = kiosk.path(QStringLiteral("refused.png"));
    // No baby and no faces are given, so the board's layout alone must cause the refusal, even
    // when samples are drawn.
    const ToolRun run =
        runTool({QStringLiteral("preview"), kiosk.board, QStringLiteral("-o"), out});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.errors.contains(
        QStringLiteral("the kiosk cannot compose with this board: Scan line index out of range")))
        << run.errors.toStdString();
    // A refused preview must not leave a picture behind that could be taken for a result.
    EXPECT_FALSE(QFile::exists(out));
}

// A face photo is read as the kiosk reads a partner photo: a phone's EXIF turn is applied (a
// photo taken with the phone held upright shows upright), and a photo over the kiosk's caps
// is refused, naming the file.
TEST(Preview, TakesFacePhotosAsTheKioskTakesPartnerPhotos) {
    PreviewFolder kiosk(QStringLiteral("board1"));
    // Orientation 6: the stored picture is shown turned a quarter clockwise.
    const QByteArray stored = encodeJpeg(gradient(120, 90, 5), 90);
    const QString turned = kiosk.path(QStringLiteral("turned.jpg"));
    writeFile(turned, withExifOrientation(stored, 6, false));
    const QString upright = kiosk.path(QStringLiteral("upright.bmp"));
    // The reference is the decoded picture turned by Qt and saved as BMP, which loses nothing. A
    // second JPEG encoding would change pixels and break the exact comparison.
    ASSERT_TRUE(decodeJpeg(stored).transformed(QTransform().rotate(90)).save(upright, "BMP"));
    QImage previews[2];
    const QString faces[2] = {turned, upright};
    for (int i = 0; i < 2; ++i) {
        const QString out = kiosk.path(QStringLiteral("p%1.png").arg(i));
        const ToolRun run =
            runTool({QStringLiteral("preview"), kiosk.board, QStringLiteral("--faces"), faces[i],
                     QStringLiteral("-o"), out});
        ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
        previews[i] = loadPng(out);
    }
    EXPECT_TRUE(previews[0] == previews[1]);

    const QString huge = kiosk.path(QStringLiteral("huge.jpg"));
    // Made from the small picture with a claimed size of 80 million pixels, so the test needs no
    // really huge photo.
    writeFile(huge, withClaimedSize(stored, 10000, 8000));
    const ToolRun refused =
        runTool({QStringLiteral("preview"), kiosk.board, QStringLiteral("--faces"), huge,
                 QStringLiteral("-o"), kiosk.path(QStringLiteral("h.png"))});
    EXPECT_NE(refused.exitCode, 0);
    EXPECT_TRUE(refused.errors.contains(QStringLiteral("Cannot read ") + huge))
        << refused.errors.toStdString();
}
