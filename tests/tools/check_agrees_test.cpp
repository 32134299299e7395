// velmora-tool check against the kiosk: the same damaged file goes to the kiosk's own reader
// and to check, and both must give the same verdict, read or refused.
#include <sys/stat.h>

#include <functional>

#include <QBuffer>
#include <QFile>
#include <QIODevice>
#include <QImage>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include "platform/bitmap.h"
#include "platform/errors.h"
#include "platform/jpeg.h"
#include "platform/waveclip.h"
#include "prediction/container.h"
#include "prediction/libraries.h"
#include "tests/support/testutil.h"
#include "tests/tools/toolrun.h"

namespace {

QByteArray le(uint32_t v, int width) {
    QByteArray out(width, '\0');
    for (int i = 0; i < width; ++i) out[i] = char((v >> (8 * i)) & 0xFF);
    return out;
}

// A 1024 x 768 background as Qt writes it: a 40-byte info header, 24 bits.
QByteArray background() {
    QImage picture(1024, 768, QImage::Format_RGB888);
    picture.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "BMP");
    return bytes;
}

// The same picture with the 56-byte info header (the 40 bytes and four masks, unused by a
// picture without bit fields).
QByteArray backgroundWith56ByteHeader() {
    QByteArray bytes = background();
    bytes.insert(14 + 40, QByteArray(16, '\0'));
    bytes.replace(14, 4, le(56, 4));
    bytes.replace(2, 4, le(qFromLittleEndian<quint32>(bytes.constData() + 2) + 16, 4));
    bytes.replace(10, 4, le(qFromLittleEndian<quint32>(bytes.constData() + 10) + 16, 4));
    return bytes;
}

QByteArray backgroundClaiming1000MoreBytes() {
    QByteArray bytes = background();
    bytes.replace(2, 4, le(qFromLittleEndian<quint32>(bytes.constData() + 2) + 1000, 4));
    return bytes;
}

QByteArray chunk(const QByteArray& name, const QByteArray& body) {
    return name + le(uint32_t(body.size()), 4) + body;
}
QByteArray wave(uint16_t tag, uint16_t blockSize, uint16_t bits, const QByteArray& samples) {
    const QByteArray fmt = le(tag, 2) + le(1, 2) + le(22050, 4) + le(22050u * blockSize, 4) +
                           le(blockSize, 2) + le(bits, 2);
    const QByteArray body = "WAVE" + chunk("fmt ", fmt) + chunk("data", samples);
    return "RIFF" + le(uint32_t(body.size()), 4) + body;
}
const QByteArray kSamples(2000, '\x40');

// A board container the kiosk reads: a small board and a mask of the same size.
QByteArray boardContainer() {
    QImage board(120, 90, QImage::Format_RGB888);
    board.fill(Qt::darkGreen);
    QImage mask(120, 90, QImage::Format_RGB888);
    mask.fill(Qt::white);
    return packBoardContainer(BoardLayout{}, encodeJpeg(board, 90), encodeJpeg(mask, 90));
}

bool writeSparse(const QString& path, const QByteArray& start, int64_t size) {
    if (!writeFile(path, start)) return false;
    QFile file(path);
    return file.open(QIODevice::ReadWrite) && file.resize(size);
}

// The kiosk's readers, each as the kiosk calls it at start or when it composes.
bool kioskReadsBitmap(const QString& path) {
    try {
        readBitmapFile(path);
        return true;
    } catch (const KioskError&) {
        return false;
    }
}
bool kioskPlaysClip(const QString& path) {
    QFile clip(path);
    return clip.open(QIODevice::ReadOnly) && waveClipProblem(clip).isEmpty();
}
bool kioskReadsBoard(const QString& path) {
    try {
        return parseBoardContainer(readContainerFile(path)).ok();
    } catch (const KioskError&) {
        return false;
    }
}
bool kioskReadsWordList(const QString& path) {
    try {
        loadWordList(path);
        return true;
    } catch (const KioskError&) {
        return false;
    }
}

// check's verdict on one file: refused when any problem (not a note) names it.
bool checkAccepts(const ToolRun& run, const QString& file) {
    for (const QString& line : run.lines)
        if (line.startsWith(file + QStringLiteral(": ")) &&
            !line.startsWith(file + QStringLiteral(": note: ")))
            return false;
    return true;
}

}  // namespace

TEST(CheckAgreesWithTheKiosk, SameVerdictOnEachDamagedFile) {
    struct Case {
        const char* what;
        const char* file;  // relative to the kiosk's folder
        std::function<bool(const QString& path)> write;
        std::function<bool(const QString& path)> kioskAccepts;
        bool accepted;  // what both must say
    };
    const Case cases[] = {
        {"background as Qt writes it", "main.bmp",
         [](const QString& p) { return writeFile(p, background()); }, kioskReadsBitmap, true},
        {"background with a 56-byte info header", "main.bmp",
         [](const QString& p) { return writeFile(p, backgroundWith56ByteHeader()); },
         kioskReadsBitmap, true},
        {"background whose header claims 1000 more bytes", "main.bmp",
         [](const QString& p) { return writeFile(p, backgroundClaiming1000MoreBytes()); },
         kioskReadsBitmap, true},
        {"background cut in half", "main.bmp",
         [](const QString& p) { return writeFile(p, background().left(1179675)); },
         kioskReadsBitmap, false},
        {"background that is a FIFO", "main.bmp",
         [](const QString& p) { return ::mkfifo(QFile::encodeName(p).constData(), 0600) == 0; },
         kioskReadsBitmap, false},
        {"invitation in PCM", "speak.wav",
         [](const QString& p) { return writeFile(p, wave(1, 2, 16, kSamples)); }, kioskPlaysClip,
         true},
        // The player decodes compressed samples; only the fields every clip needs are judged.
        {"invitation in MS ADPCM (format tag 2)", "speak.wav",
         [](const QString& p) { return writeFile(p, wave(2, 512, 4, kSamples)); }, kioskPlaysClip,
         true},
        {"invitation with a block size of 0", "speak.wav",
         [](const QString& p) { return writeFile(p, wave(1, 0, 16, kSamples)); }, kioskPlaysClip,
         false},
        {"invitation with an empty data chunk", "speak.wav",
         [](const QString& p) { return writeFile(p, wave(1, 2, 16, {})); }, kioskPlaysClip, true},
        {"invitation without a data chunk", "speak.wav",
         [](const QString& p) { return writeFile(p, wave(1, 2, 16, {}).chopped(8)); },
         kioskPlaysClip, false},
        {"board container", "board1/a.dat",
         [](const QString& p) { return writeFile(p, boardContainer()); }, kioskReadsBoard, true},
        // What follows the mask is never read, but the file is over the cap before that.
        {"board container over the 32 MiB cap", "board1/a.dat",
         [](const QString& p) { return writeSparse(p, boardContainer(), kMaxContainerBytes + 1); },
         kioskReadsBoard, false},
        {"board container of exactly the cap", "board1/a.dat",
         [](const QString& p) { return writeSparse(p, boardContainer(), kMaxContainerBytes); },
         kioskReadsBoard, true},
        // A line has no bound of its own: a list of one long line starts the kiosk.
        {"word list with a line of 100000 bytes", "word.dat",
         [](const QString& p) { return writeFile(p, QByteArray(100000, 'w') + "\r\n"); },
         kioskReadsWordList, true},
        {"word list with line ends of CR alone", "word.dat",
         [](const QString& p) { return writeFile(p, "one\rtwo\rthree\r"); }, kioskReadsWordList,
         true},
        {"word list over its 16 MiB bound", "word.dat",
         [](const QString& p) { return writeSparse(p, "first\r\n", kMaxWordListBytes + 10); },
         kioskReadsWordList, true},
        {"word list that is a FIFO", "word.dat",
         [](const QString& p) { return ::mkfifo(QFile::encodeName(p).constData(), 0600) == 0; },
         kioskReadsWordList, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString file = QString::fromLatin1(c.file);
        const QString path = dir.filePath(file);
        ASSERT_TRUE(c.write(path));
        EXPECT_EQ(c.kioskAccepts(path), c.accepted) << "the kiosk's reader";
        const ToolRun run = runTool({QStringLiteral("check"), dir.path()});
        EXPECT_EQ(checkAccepts(run, file), c.accepted)
            << "velmora-tool check:\n"
            << run.lines.join(QLatin1Char('\n')).toStdString();
    }
}
