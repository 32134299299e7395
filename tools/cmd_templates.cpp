// Template tooling for authors: pack board and baby containers from JPEG files, look inside
// a container, and take one apart again. The pictures are stored byte for byte as given, so
// what the kiosk decodes is exactly what the author made.
#include <cstdio>
#include <optional>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/errors.h"
#include "platform/jpeg.h"
#include "prediction/container.h"
#include "prediction/layouttext.h"
#include "tools/command.h"

namespace {

// For results, notes and warnings, which go to standard output. The line break is added here, so
// texts are passed without one.
void say(const QString& text) {
    std::fputs(qPrintable(text + QLatin1Char('\n')), stdout);
}
// An existing file is emptied on opening, so callers prepare and check all the bytes first.
bool writeAll(const QString& path, const QByteArray& bytes, QString* error) {
    QFile file(path);
    // A short write counts as a failure, and flush() brings out an error still hidden in QFile's
    // buffer, such as a full disk, before success is reported.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush()) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

// Decodes a picture as the kiosk will; nullopt and `error` set when it does not decode (a
// truncated picture included: the kiosk refuses it). A damaged picture that still decodes
// (stray bytes between its markers) is told as a warning.
std::optional<QImage> tryDecode(const QByteArray& jpeg, const QString& what, QString* error,
                                bool* warned = nullptr) {
    try {
        QString warning;
        QImage image = decodeJpeg(jpeg, &warning);
        if (!warning.isEmpty()) {
            say(QStringLiteral("warning: the %1 picture: %2").arg(what, warning));
            // Set to true here but not cleared on a clean picture, so the caller must start it at
            // false and reset it between pictures.
            if (warned) *warned = true;
        }
        return image;
    } catch (const KioskError& e) {
        *error = QStringLiteral("the %1 picture does not decode: %2").arg(what, e.detail());
        return std::nullopt;
    }
}

QString sizeText(const QImage& image) {
    return QStringLiteral("%1 x %2").arg(image.width()).arg(image.height());
}

// Places that reach outside the board picture are allowed (the kiosk clips them) but are
// almost always a mistake of the author.
QStringList layoutWarnings(const BoardLayout& l, const QImage& board) {
    QStringList warnings;
    auto check = [&](const char* name, const Placement& p) {
        // A side of 0 means the place is not used, so its position does not matter.
        if (p.Width == 0 || p.Height == 0) return;
        // A place may end exactly on the edge: on a board 1000 wide, Left 900 with Width 100 is
        // fine and Width 101 is warned about.
        if (p.Left + p.Width > board.width() || p.Top + p.Height > board.height())
            warnings << QStringLiteral("warning: %1 place reaches outside the %2 board picture")
                            .arg(QLatin1String(name), sizeText(board));
    };
    check("face1", l.Face1Place);
    check("face2", l.Face2Place);
    check("baby", l.BabyPlace);
    check("twin", l.TwinPlace);
    // A text position is a point, so equality is already outside: on a board 1000 wide the last
    // column is 999. Only the start is checked, not how far the text runs.
    if (l.Word1Pos.X >= board.width() || l.Word1Pos.Y >= board.height())
        warnings << QStringLiteral("warning: word1 starts outside the board picture");
    if (l.Word2Pos.X >= board.width() || l.Word2Pos.Y >= board.height())
        warnings << QStringLiteral("warning: word2 starts outside the board picture");
    return warnings;
}

enum class Kind { Board, Baby };

// --board / --baby, else the library folder's name (board1.., data1..), else whichever
// structure the file holds; a guess is said aloud, as a damaged board also reads as a baby.
Kind kindOf(const QStringList& flags, const QString& path, const QByteArray& file) {
    // The flags come before the folder name and the content. If both are given, --board wins.
    if (flags.contains(QStringLiteral("--board"))) return Kind::Board;
    if (flags.contains(QStringLiteral("--baby"))) return Kind::Baby;
    const QString folder = QFileInfo(path).absoluteDir().dirName().toLower();
    // A match on the beginning of the lowered name, so Board12 counts as a board too.
    if (folder.startsWith(QLatin1String("board"))) return Kind::Board;
    if (folder.startsWith(QLatin1String("data"))) return Kind::Baby;
    // A split that works is not enough to call the file a board; its mask must also decode. The
    // decoded picture is thrown away, and a failure of either test leads to the note below.
    const ContainerResult<BoardParts> parts = splitBoardContainer(file);
    if (parts.ok()) {
        try {
            decodeJpeg(parts.value->maskJpeg);
            return Kind::Board;
        } catch (const KioskError&) {
        }
    }
    say(QStringLiteral("note: %1 is taken as a baby container (no sound board structure in it); "
                       "give --board or --baby to choose")
            .arg(path));
    return Kind::Baby;
}

// Splits arguments into positional ones and "--key value" / "--flag" options.
struct Arguments {
    // Arguments that do not begin with "--", in the order given. A single dash is not treated as
    // an option, so "-x" lands here.
    QStringList positional;
    QStringList flags;
    // Keys without their dashes, in command-line order and with repeats kept, so the reader
    // decides what a repeated option means.
    QList<QPair<QString, QString>> options;
};
// Shared by the commands that have options: each passes the ones it accepts, with or without a
// value, and anything else beginning with "--" is an error.
std::optional<Arguments> parseArguments(const QStringList& args, const QStringList& withValue,
                                        const QStringList& flags, QString* error) {
    Arguments out;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (!a.startsWith(QLatin1String("--"))) {
            out.positional << a;
        } else if (flags.contains(a)) {
            out.flags << a;
        } else if (withValue.contains(a)) {
            if (i + 1 >= args.size()) {
                *error = QStringLiteral("%1 needs a value").arg(a);
                return std::nullopt;
            }
            // "--face1 10,20,300,400" becomes the pair "face1" and "10,20,300,400". The next
            // argument is taken as the value even when it begins with dashes.
            out.options.append({a.mid(2), args[++i]});
        } else {
            *error = QStringLiteral("unknown option %1").arg(a);
            return std::nullopt;
        }
    }
    return out;
}

// Builds the layout, reads both pictures and decodes them, and only then packs and writes, so a
// mistake in the input leaves an existing OUT.dat untouched. Layout warnings come after the write
// and do not change the exit status.
int packBoard(const QStringList& args) {
    QString error;
    const QStringList keys{QStringLiteral("--layout"), QStringLiteral("--face1"),
                           QStringLiteral("--face2"),  QStringLiteral("--baby"),
                           QStringLiteral("--twin"),   QStringLiteral("--word1"),
                           QStringLiteral("--word2")};
    const std::optional<Arguments> parsed = parseArguments(args, keys, {}, &error);
    if (!parsed) return fail(error);
    if (parsed->positional.size() != 3)
        return fail(
            QStringLiteral("usage: pack-board OUT.dat BOARD.jpg MASK.jpg [--layout FILE] "
                           "[--face1 L,T,W,H] [--face2 ..] [--baby ..] [--twin ..] "
                           "[--word1 X,Y,SIZE] [--word2 ..]"));
    // The starting point for fields that neither a layout file nor an option sets.
    BoardLayout layout;
    // The layout file first, so single options given beside it win.
    for (const auto& [key, value] : parsed->options) {
        if (key != QLatin1String("layout")) continue;
        const std::optional<QByteArray> text = readCommandFile(value, &error);
        if (!text) return fail(error);
        const std::optional<BoardLayout> fromFile =
            layoutFromText(QString::fromUtf8(*text), &error);
        if (!fromFile) return fail(QStringLiteral("%1: %2").arg(value, error));
        // Replaces the whole layout, so of several --layout files the last one counts and they are
        // not merged.
        layout = *fromFile;
    }
    // A second pass over the same options, this time for single fields. In "--word1 5,5,20
    // --layout l.txt" the word1 option still wins, though it stands first.
    for (const auto& [key, value] : parsed->options)
        if (key != QLatin1String("layout") && !setLayoutField(layout, key, value, &error))
            return fail(error);

    const std::optional<QByteArray> board = readCommandFile(parsed->positional[1], &error);
    if (!board) return fail(error);
    const std::optional<QByteArray> mask = readCommandFile(parsed->positional[2], &error);
    if (!mask) return fail(error);
    // Decoding is a check and yields the sizes for the warnings below; the container is packed
    // from the bytes as read, not from this image.
    const std::optional<QImage> boardImage = tryDecode(*board, QStringLiteral("board"), &error);
    if (!boardImage) return fail(error);
    const std::optional<QImage> maskImage = tryDecode(*mask, QStringLiteral("mask"), &error);
    if (!maskImage) return fail(error);

    QByteArray container;
    try {
        container = packBoardContainer(layout, *board, *mask);
    } catch (const KioskError& e) {
        return fail(e.detail());
    }
    if (!writeAll(parsed->positional[0], container, &error)) return fail(error);
    for (const QString& w : layoutWarnings(layout, *boardImage)) say(w);
    // A mask of another size is accepted, so this is a note and the command still returns 0.
    if (maskImage->size() != boardImage->size())
        say(QStringLiteral("note: the %1 mask is stretched to the %2 board when used")
                .arg(sizeText(*maskImage), sizeText(*boardImage)));
    say(QStringLiteral("%1: board container, %2 bytes")
            .arg(parsed->positional[0])
            .arg(container.size()));
    return 0;
}

// The same order as packBoard(), with one picture and no layout: read, test decode, pack, write.
int packBaby(const QStringList& args) {
    if (args.size() != 2) return fail(QStringLiteral("usage: pack-baby OUT.dat BABY.jpg"));
    QString error;
    const std::optional<QByteArray> baby = readCommandFile(args[1], &error);
    if (!baby) return fail(error);
    // The decoded image is dropped at once; what matters is whether it could be made.
    if (!tryDecode(*baby, QStringLiteral("baby"), &error)) return fail(error);
    QByteArray container;
    try {
        container = packBabyContainer(*baby);
    } catch (const KioskError& e) {
        return fail(e.detail());
    }
    if (!writeAll(args[0], container, &error)) return fail(error);
    say(QStringLiteral("%1: baby container, %2 bytes").arg(args[0]).arg(container.size()));
    return 0;
}

// Prints what the kiosk would read and everything that is wrong; 0 only for a sound file.
int inspectBoard(const QString& path, const QByteArray& file) {
    // Without a readable structure there is nothing more to show, so this ends here. Later faults
    // are gathered in status, and one bad picture does not hide the state of the other.
    const ContainerResult<BoardParts> parts = splitBoardContainer(file);
    if (!parts.ok()) return fail(QStringLiteral("%1: %2").arg(path, parts.error));
    const BoardParts& p = *parts.value;
    say(QStringLiteral("%1: board container, %2 bytes").arg(path).arg(file.size()));
    // The text is trimmed because say() adds its own line break.
    say(layoutToText(p.layout).trimmed());
    QString error;
    bool warned = false;
    // This decodes boardStream, while unpack() writes out boardJpeg; the two are separate fields
    // of the split result.
    const std::optional<QImage> board =
        tryDecode(p.boardStream, QStringLiteral("board"), &error, &warned);
    // A picture that decodes with a warning makes the file unsound, so the status is 1 even though
    // its details are still printed.
    int status = warned ? 1 : 0;
    if (board) {
        say(QStringLiteral("board picture: %1 bytes, %2").arg(p.boardLength).arg(sizeText(*board)));
        for (const QString& w : layoutWarnings(p.layout, *board)) say(w);
    } else {
        status = fail(QStringLiteral("%1: %2").arg(path, error));
    }
    // Cleared because tryDecode() does not do it; otherwise a warning about the board would be
    // counted against the mask.
    warned = false;
    const std::optional<QImage> mask =
        tryDecode(p.maskJpeg, QStringLiteral("mask"), &error, &warned);
    // Set only on a warning, so a clean mask does not wipe out a fault found in the board.
    if (warned) status = 1;
    if (mask)
        say(QStringLiteral("mask picture: %1 bytes, %2").arg(p.maskLength).arg(sizeText(*mask)));
    else
        status = fail(QStringLiteral("%1: %2").arg(path, error));
    // Extra bytes are mentioned but leave the status as it is, as do the layout warnings above.
    if (p.trailingBytes > 0)
        say(QStringLiteral("%1 bytes after the mask picture (ignored)").arg(p.trailingBytes));
    return status;
}

// A baby container has one picture, so a failed decode can end the check at once, unlike in
// inspectBoard(). A warning still gives 1 after the details are shown.
int inspectBaby(const QString& path, const QByteArray& file) {
    const ContainerResult<BabyParts> parts = splitBabyContainer(file);
    if (!parts.ok()) return fail(QStringLiteral("%1: %2").arg(path, parts.error));
    say(QStringLiteral("%1: baby container, %2 bytes").arg(path).arg(file.size()));
    QString error;
    bool warned = false;
    const std::optional<QImage> baby =
        tryDecode(parts.value->babyJpeg, QStringLiteral("baby"), &error, &warned);
    if (!baby) return fail(QStringLiteral("%1: %2").arg(path, error));
    say(QStringLiteral("baby picture: %1 bytes, %2")
            .arg(parts.value->babyJpeg.size())
            .arg(sizeText(*baby)));
    return warned ? 1 : 0;
}

int inspect(const QStringList& args) {
    QString error;
    const std::optional<Arguments> parsed =
        parseArguments(args, {}, {QStringLiteral("--board"), QStringLiteral("--baby")}, &error);
    if (!parsed) return fail(error);
    if (parsed->positional.isEmpty())
        return fail(QStringLiteral("usage: inspect FILE.dat... [--board|--baby]"));
    int status = 0;
    // Each file is handled on its own, and one that cannot be read does not stop those after it.
    for (const QString& path : parsed->positional) {
        const std::optional<QByteArray> file = readCommandFile(path, &error);
        if (!file) {
            status = fail(error);
            continue;
        }
        const int one = kindOf(parsed->flags, path, *file) == Kind::Board
                            ? inspectBoard(path, *file)
                            : inspectBaby(path, *file);
        // A good file does not reset the status: results of 0, 1 and 0 give 1. With several
        // failures the last one's value is returned.
        if (one != 0) status = one;
    }
    return status;
}

// Splits a container into files named after it. For a board, these are the two pictures and the
// layout as text, the same three kinds of input pack-board takes.
int unpack(const QStringList& args) {
    QString error;
    const std::optional<Arguments> parsed =
        parseArguments(args, {}, {QStringLiteral("--board"), QStringLiteral("--baby")}, &error);
    if (!parsed) return fail(error);
    if (parsed->positional.size() != 2)
        return fail(QStringLiteral("usage: unpack FILE.dat OUTDIR [--board|--baby]"));
    const QString& path = parsed->positional[0];
    const QDir out(parsed->positional[1]);
    // mkpath(".") makes the directory itself with its missing parents, and succeeds when it is
    // already there. It runs before the container is read, so the directory can remain after a
    // failed read.
    if (!out.mkpath(QStringLiteral(".")))
        return fail(QStringLiteral("cannot create %1").arg(out.path()));
    const std::optional<QByteArray> file = readCommandFile(path, &error);
    if (!file) return fail(error);
    // Everything before the last dot, so "summer.v2.dat" gives "summer.v2-board.jpg".
    const QString base = QFileInfo(path).completeBaseName();
    // Writes one part and prints its path once it is written. On failure the message is left in
    // the shared error for the caller to pass to fail().
    auto put = [&](const QString& name, const QByteArray& bytes) {
        const QString target = out.filePath(base + name);
        if (!writeAll(target, bytes, &error)) return false;
        say(target);
        return true;
    };
    if (kindOf(parsed->flags, path, *file) == Kind::Board) {
        const ContainerResult<BoardParts> parts = splitBoardContainer(*file);
        if (!parts.ok()) return fail(QStringLiteral("%1: %2").arg(path, parts.error));
        // The first failed write stops the rest; parts already written stay in the directory.
        if (!put(QStringLiteral("-board.jpg"), parts.value->boardJpeg) ||
            !put(QStringLiteral("-mask.jpg"), parts.value->maskJpeg) ||
            !put(QStringLiteral("-layout.txt"), layoutToText(parts.value->layout).toUtf8()))
            return fail(error);
        return 0;
    }
    const ContainerResult<BabyParts> parts = splitBabyContainer(*file);
    if (!parts.ok()) return fail(QStringLiteral("%1: %2").arg(path, parts.error));
    if (!put(QStringLiteral("-baby.jpg"), parts.value->babyJpeg)) return fail(error);
    return 0;
}

// The string before the help text is the word typed after velmora-tool, and the last member is the
// function that gets the arguments following it.
const ToolCommandRegistrar packBoardCommand(
    {"pack-board",
     "OUT.dat BOARD.jpg MASK.jpg [--layout FILE] [--face1 L,T,W,H] [--face2 ..] [--baby ..] "
     "[--twin ..] [--word1 X,Y,SIZE] [--word2 ..]  make a board container",
     packBoard});
const ToolCommandRegistrar packBabyCommand({"pack-baby", "OUT.dat BABY.jpg  make a baby container",
                                            packBaby});
const ToolCommandRegistrar inspectCommand(
    {"inspect",
     "FILE.dat... [--board|--baby]  show a container's layout and pictures, or what is wrong",
     inspect});
const ToolCommandRegistrar unpackCommand(
    {"unpack",
     "FILE.dat OUTDIR [--board|--baby]  write a container's pictures (and layout) back out",
     unpack});

}  // namespace
