// velmora-tool preview: the result a board template gives, composed by the kiosk's own code,
// so an owner sees a new template before a customer does.
#include <cstdio>
#include <optional>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QRegularExpression>

#include "capture/partnerphotofile.h"
#include "platform/errors.h"
#include "prediction/container.h"
#include "prediction/libraries.h"
#include "tools/command.h"
#include "tools/preview.h"

namespace {

// parse() hands this text back as its error when the board or -o is missing or there are more than
// two plain arguments; narrower mistakes get a sentence of their own.
const char* const kPreviewUsage =
    "usage: velmora-tool preview BOARD.dat [BABY.dat] [--faces A.jpg [B.jpg]] "
    "[--words \"FIRST\" [\"SECOND\"]] [--size WxH] [--outline] -o OUT.png";

// A photo as the kiosk takes a partner photo (the kiosk's own reader: a bitmap by its name,
// anything else JPEG with its EXIF turn applied, within the kiosk's size caps).
std::optional<QImage> loadPhoto(const QString& path, QString* error) {
    try {
        // The reader reports a bad photo by throwing KioskError. Catching it here gives the caller
        // the same empty result and message as parse() does, so both can end in fail().
        return readPartnerPhoto(path);
    } catch (const KioskError& e) {
        *error = e.detail();
        return std::nullopt;
    }
}

struct Options {
    QString board, baby, out;
    QStringList faces, words;
    // Kept apart from the list because --words with nothing after it is still a choice: it gives
    // two empty lines instead of the library's words.
    bool wordsGiven = false;
    QSize box = kResultBox;
    bool outline = false;
};

// Options that take a list take the arguments up to the next option.
std::optional<Options> parse(const QStringList& args, QString* error) {
    Options o;
    QStringList positional;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        // Looks one argument ahead and moves the loop's own index, so parsing goes on after the
        // last item taken. In "--faces a.jpg b.jpg c.dat" the limit of 2 stops it before c.dat,
        // which then counts as the board; in "--faces a.jpg c.dat" the container would be taken as
        // the second face.
        auto takeList = [&](QStringList& into, int most) {
            while (i + 1 < args.size() && !args[i + 1].startsWith(QLatin1String("--")) &&
                   args[i + 1] != QLatin1String("-o") && into.size() < most)
                into << args[++i];
        };
        if (a == QLatin1String("-o")) {
            if (i + 1 >= args.size()) {
                *error = QStringLiteral("-o needs a file name");
                return std::nullopt;
            }
            o.out = args[++i];
        } else if (a == QLatin1String("--faces")) {
            takeList(o.faces, 2);
            if (o.faces.isEmpty()) {
                *error = QStringLiteral("--faces needs one or two pictures");
                return std::nullopt;
            }
        } else if (a == QLatin1String("--words")) {
            o.wordsGiven = true;
            takeList(o.words, 2);
        } else if (a == QLatin1String("--size")) {
            // At most five digits a side, so toInt() cannot overflow: the largest value is 99999.
            // The pattern lets 0 through, hence the tests for it below.
            static const QRegularExpression form(QStringLiteral(R"(^(\d{1,5})x(\d{1,5})$)"));
            // With no argument left, an empty string is matched and fails, so a missing size and a
            // misspelt one share one message.
            const QRegularExpressionMatch m =
                form.match(i + 1 < args.size() ? args[i + 1] : QString());
            if (!m.hasMatch() || m.captured(1).toInt() <= 0 || m.captured(2).toInt() <= 0) {
                *error =
                    QStringLiteral("--size takes WIDTHxHEIGHT in pixels, for example 1748x1240");
                return std::nullopt;
            }
            ++i;
            o.box = QSize(m.captured(1).toInt(), m.captured(2).toInt());
        } else if (a == QLatin1String("--outline")) {
            o.outline = true;
        } else if (a.startsWith(QLatin1String("-"))) {
            *error = QStringLiteral("unknown option %1").arg(a);
            return std::nullopt;
        } else {
            positional << a;
        }
    }
    if (positional.isEmpty() || positional.size() > 2 || o.out.isEmpty()) {
        *error = QLatin1String(kPreviewUsage);
        return std::nullopt;
    }
    o.board = positional[0];
    if (positional.size() == 2) o.baby = positional[1];
    return o;
}

// The kiosk folder a library file lies in, when it lies in one.
QString kioskFolderOf(const QString& containerPath) {
    // For /kiosk/board2/a.dat this gives "/kiosk/": one step up from the file's folder, with a
    // closing slash so that a file name can be appended directly. It is empty when cdUp() fails,
    // which the caller has to test.
    QDir dir = QFileInfo(containerPath).absoluteDir();
    return dir.cdUp() ? dir.absolutePath() + QLatin1Char('/') : QString();
}

// The places drawn on this input, with the colour each is outlined in.
void drawOutlines(QImage& picture, const CompositionInput& input) {
    // Places are in board pixels, while the picture may have been rendered at another size. One
    // factor, taken from the two widths, serves both directions.
    const double s = scaleFactor(picture.width(), input.board.width());
    struct Mark {
        const char* name;
        const Placement* place;
        // False for a place this run does not use, so a second face or twin left in the layout is
        // not outlined on a board that ignores it.
        bool drawn;
        QColor colour;
    };
    const BoardLayout& l = input.layout;
    const Mark marks[] = {{"face1", &l.Face1Place, true, QColor(230, 30, 30)},
                          {"face2", &l.Face2Place, input.twoFaces, QColor(30, 80, 230)},
                          {"baby", &l.BabyPlace, true, QColor(20, 170, 40)},
                          {"twin", &l.TwinPlace, input.twins, QColor(200, 30, 200)}};
    QPainter p(&picture);
    QFont font = p.font();
    font.setPixelSize(12);
    p.setFont(font);
    for (const Mark& m : marks) {
        if (!m.drawn || m.place->Width == 0 || m.place->Height == 0) continue;
        const QRect r = scalePlacement(*m.place, s).toQRect();
        p.setPen(QPen(m.colour, 2, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        // The 2 pixel pen straddles the edge it follows. Drawn one pixel in, it stays inside the
        // place: for x 10 to 109 it covers columns 10 and 11 on the left, 108 and 109 on the
        // right.
        p.drawRect(r.adjusted(1, 1, -1, -1));
        p.setPen(m.colour);
        // drawText() takes the baseline, so 14 pixels down leaves room for the 12 pixel letters
        // under the dashed line.
        p.drawText(r.topLeft() + QPoint(4, 14), QLatin1String(m.name));
    }
}

// Fills one CompositionInput step by step (board, baby, number of faces, photos, words,
// resolution) and then renders it once. The board comes first because its layout and folder decide
// the later defaults. A failing step ends the command through fail() before an output file is
// written.
int runPreview(const QStringList& args) {
    QString error;
    const std::optional<Options> o = parse(args, &error);
    if (!o) return fail(error);

    const std::optional<QByteArray> boardFile = readCommandFile(o->board, &error);
    if (!boardFile) return fail(error);
    CompositionInput input;
    // Parsing can fail in two ways, by a result that is not ok() or by a thrown KioskError. Both
    // are told with the file's name in front.
    try {
        const ContainerResult<BoardContents> board = parseBoardContainer(*boardFile);
        if (!board.ok()) return fail(QStringLiteral("%1: %2").arg(o->board, board.error));
        input.board = board.value->board;
        input.mask = board.value->mask;
        input.layout = board.value->layout;
    } catch (const KioskError& e) {
        return fail(QStringLiteral("%1: %2").arg(o->board, e.detail()));
    }
    if (!o->baby.isEmpty()) {
        const std::optional<QByteArray> babyFile = readCommandFile(o->baby, &error);
        if (!babyFile) return fail(error);
        try {
            const ContainerResult<BabyContents> baby = parseBabyContainer(*babyFile);
            if (!baby.ok()) return fail(QStringLiteral("%1: %2").arg(o->baby, baby.error));
            input.baby = baby.value->baby;
        } catch (const KioskError& e) {
            return fail(QStringLiteral("%1: %2").arg(o->baby, e.detail()));
        }
    } else {
        input.baby = sampleBaby();
    }

    // What a run on this board looks like: the library folder says it, else the places.
    const QString folder = QFileInfo(o->board).absoluteDir().dirName().toLower();
    // The folder name outranks the layout: in board2 there are two faces and no twins, even when
    // the layout has a twin place. board1 means one face, board3 two faces and twins.
    if (folder == QLatin1String("board1") || folder == QLatin1String("board2") ||
        folder == QLatin1String("board3")) {
        input.twoFaces = folder != QLatin1String("board1");
        input.twins = folder == QLatin1String("board3");
    } else {
        // A place with either side 0 counts as not used, the same test drawOutlines() makes.
        input.twoFaces = input.layout.Face2Place.Width > 0 && input.layout.Face2Place.Height > 0;
        input.twins = input.layout.TwinPlace.Width > 0 && input.layout.TwinPlace.Height > 0;
    }

    // Samples go in first and given photos replace them one by one, so a single --faces picture
    // leaves the second face a sample.
    input.face1 = sampleFace(true);
    input.face2 = sampleFace(false);
    for (int i = 0; i < o->faces.size(); ++i) {
        const std::optional<QImage> face = loadPhoto(o->faces[i], &error);
        if (!face) return fail(error);
        (i == 0 ? input.face1 : input.face2) = *face;
    }

    if (o->wordsGiven) {
        // "\t" typed on a command line stands for the TAB that splits the second line.
        input.word1 = o->words.value(0);
        input.word2 = o->words.value(1).replace(QLatin1String("\\t"), QLatin1String("\t"));
    } else {
        // The words of the first result after a start, when the board lies in a kiosk folder.
        const QString kiosk = kioskFolderOf(o->board);
        QStringList word, word1, word2;
        try {
            // The lists load in order and the first failure skips the rest, while those already
            // loaded stay. If word1.dat fails, the first line still comes from word.dat and the
            // second falls back to the sample text.
            if (!kiosk.isEmpty()) {
                word = loadWordList(kiosk + QStringLiteral("word.dat"));
                word1 = loadWordList(kiosk + QStringLiteral("word1.dat"));
                word2 = loadWordList(kiosk + QStringLiteral("word2.dat"));
            }
        } catch (const KioskError&) {
        }
        uint32_t state = 0;
        const WordPick pick = pickWords(word, word1, word2, input.twoFaces, true, state);
        // The lists are tested here, not the pick: sample text stands in for a missing list, while
        // a pick without a second word gives an empty line.
        input.word1 = word.isEmpty() ? QStringLiteral("示例文字：未来宝宝") : pick.word1;
        input.word2 =
            word1.isEmpty() ? QStringLiteral("示例第二行") : pick.word2.value_or(QString());
    }
    input.logicalDpi = kPreviewDpi;

    QImage picture;
    try {
        picture = renderResult(input, o->box);
    } catch (const KioskError& e) {
        return fail(QStringLiteral("%1: the kiosk cannot compose with this board: %2")
                        .arg(o->board, e.detail()));
    }
    if (o->outline) {
        // QPainter cannot paint on every QImage format, an indexed one for example, so the picture
        // is converted before the outlines go on.
        picture = picture.convertToFormat(QImage::Format_RGB32);
        drawOutlines(picture, input);
    }
    // The format is named outright, so the file holds a PNG whatever ending the user gave it.
    if (!picture.save(o->out, "PNG")) return fail(QStringLiteral("cannot write %1").arg(o->out));
    std::printf("%s: %d x %d\n", qPrintable(o->out), picture.width(), picture.height());
    return 0;
}

// Constructing this object at program start is what hands runPreview over; nothing else here
// refers to that function.
const ToolCommandRegistrar previewCommand(
    {"preview",
     "BOARD.dat [BABY.dat] [--faces A.jpg [B.jpg]] [--words \"..\" [\"..\"]] [--size WxH] "
     "[--outline] -o OUT.png  compose a template as the kiosk would",
     runPreview});

}  // namespace
