/*
 * Builds small wave files in memory and checks how clips are judged and played. The builders nest:
 * fmt() makes a format body, chunk() gives a body its name and size, and riff() puts the file
 * header before the joined chunks. The first test hands the bytes straight to waveClipProblem; the
 * player and click tests write one well-formed clip to a temporary folder, so that what they see
 * comes from the device or the path and not from the clip.
 */
#include <QBuffer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "platform/errors.h"
#include "platform/sound.h"
#include "platform/waveclip.h"
#include "support/testutil.h"

namespace {

// Least significant byte first, as RIFF stores its numbers: le(1000, 4) is e8 03 00 00. Bytes of
// the value beyond width are dropped; width may be at most 4, since a shift by 32 or more is
// undefined for uint32_t.
QByteArray le(uint32_t value, int width) {
    QByteArray bytes;
    for (int i = 0; i < width; ++i) bytes += char((value >> (8 * i)) & 0xff);
    return bytes;
}

// The name must have four characters, hence the space in "fmt ". The size field leaves out the
// padding byte: a body of 5 is stored with size 5 but fills 8 + 5 + 1 bytes, and a reader that
// forgets the padding misses the next chunk.
QByteArray chunk(const char* name, const QByteArray& body) {
    QByteArray bytes = QByteArray(name, 4) + le(uint32_t(body.size()), 4) + body;
    if (body.size() % 2) bytes += '\0';
    return bytes;
}

// A "fmt " body: tag, channels, rate, bytes a second, block size, sample width.
QByteArray fmt(uint32_t tag, uint32_t channels, uint32_t rate, uint32_t block, uint32_t width) {
    // The block size is taken as given, not worked out from channels and width, so a case can set
    // any one field to zero by itself.
    return le(tag, 2) + le(channels, 2) + le(rate, 4) + le(rate * block, 4) + le(block, 2) +
           le(width, 2);
}

// The size counts "WAVE" and the chunks but not the eight bytes before them: without chunks it is
// 4, in a file of 12 bytes.
QByteArray riff(const QByteArray& chunks) {
    return "RIFF" + le(uint32_t(4 + chunks.size()), 4) + "WAVE" + chunks;
}

// A bare body of 16 bytes without its chunk header, so that cases can shorten or extend it before
// wrapping.
const QByteArray kPcm = fmt(1, 1, 22050, 2, 16);
const QByteArray kData = chunk("data", QByteArray(64, '\0'));

struct ClipCase {
    const char* name;
    QByteArray bytes;
    const char* problem;  // empty: playable
};

TEST(WaveClip, ProblemsReadFromTheChunks) {
    // The two short formats differ. left(14) is cut before wrapping, so the size field honestly
    // says 14; left(12 + 8 + 10) cuts the finished file after 10 of the 16 bytes its size field
    // still promises.
    const ClipCase cases[] = {
        {"16-bit PCM", riff(chunk("fmt ", kPcm) + kData), ""},
        {"8-bit stereo PCM", riff(chunk("fmt ", fmt(1, 2, 8000, 2, 8)) + kData), ""},
        {"32-bit float", riff(chunk("fmt ", fmt(3, 1, 44100, 4, 32)) + kData), ""},
        {"mu-law", riff(chunk("fmt ", fmt(7, 1, 8000, 1, 8)) + kData), ""},
        {"a list chunk of odd size first",
         riff(chunk("LIST", QByteArray(5, 'x')) + chunk("fmt ", kPcm) + kData), ""},
        {"a format chunk with an extension", riff(chunk("fmt ", kPcm + le(0, 2)) + kData), ""},
        {"not RIFF", "RIFX" + riff(chunk("fmt ", kPcm) + kData).mid(4),
         "it is not a wave-audio clip"},
        {"an AVI file", riff(kData).replace(8, 4, "AVI "), "it is not a wave-audio clip"},
        {"eleven bytes", riff({}).left(11), "it is not a wave-audio clip"},
        {"only the header", riff({}), "it has no format chunk"},
        {"no channels", riff(chunk("fmt ", fmt(1, 0, 22050, 2, 16)) + kData),
         "its format chunk has no channels"},
        {"no sample rate", riff(chunk("fmt ", fmt(1, 1, 0, 2, 16)) + kData),
         "its format chunk has no sample rate"},
        {"no block size", riff(chunk("fmt ", fmt(1, 1, 22050, 0, 16)) + kData),
         "its format chunk has no block size"},
        {"no sample width", riff(chunk("fmt ", fmt(1, 1, 22050, 2, 0)) + kData),
         "its format chunk has no sample width"},
        // Compressed samples are the player's to decode or refuse.
        {"IMA ADPCM", riff(chunk("fmt ", fmt(0x11, 1, 22050, 256, 4)) + kData), ""},
        {"MS ADPCM", riff(chunk("fmt ", fmt(0x02, 2, 22050, 512, 4)) + kData), ""},
        {"MP3 in a wave file, no sample width",
         riff(chunk("fmt ", fmt(0x55, 1, 22050, 1, 0)) + kData), ""},
        {"an unknown sample format", riff(chunk("fmt ", fmt(0x7777, 1, 22050, 2, 16)) + kData), ""},
        {"compressed samples without a block size",
         riff(chunk("fmt ", fmt(0x11, 1, 22050, 0, 4)) + kData),
         "its format chunk has no block size"},
        {"a format chunk of 14 bytes", riff(chunk("fmt ", kPcm.left(14)) + kData),
         "its format chunk is too short"},
        {"a format chunk cut by the end of the file", riff(chunk("fmt ", kPcm)).left(12 + 8 + 10),
         "its format chunk is cut short"},
        {"data before the format", riff(kData + chunk("fmt ", kPcm)),
         "its sound data comes before its format"},
        {"no data chunk", riff(chunk("fmt ", kPcm)), "it has no sound data"},
        {"a chunk longer than the file", riff(chunk("fmt ", kPcm) + "LIST" + le(1000, 4) + "ab"),
         "it is cut short"},
    };
    for (const ClipCase& c : cases) {
        // QBuffer needs a non-const array and does not copy it, so the copy is declared first and
        // outlives the buffer.
        QByteArray bytes = c.bytes;
        QBuffer clip(&bytes);
        ASSERT_TRUE(clip.open(QIODevice::ReadOnly));
        EXPECT_EQ(waveClipProblem(clip), QString::fromLatin1(c.problem)) << c.name;
    }
}

// Without any audio output the player refuses the clip when it opens it, with a text of
// its own; a machine with a sound device cannot show this.
TEST(SpeechPlayer, NoAudioOutputRefusesTheOpen) {
    if (hasAudioOutput()) GTEST_SKIP() << "this machine has an audio output";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("speak.wav"));
    ASSERT_TRUE(writeFile(path, riff(chunk("fmt ", kPcm) + kData)));
    const std::unique_ptr<SpeechPlayer> player = makeMediaSpeechPlayer();
    try {
        player->open(path);
        // Without this an open that throws nothing would pass unnoticed.
        ADD_FAILURE() << "opened without an audio output";
    } catch (const KioskError& error) {
        EXPECT_EQ(error.detail(), QStringLiteral("No audio output device: ") + path +
                                      QStringLiteral(" cannot be played"));
    }
    EXPECT_FALSE(player->isPlaying());
}

// A missing button or click sound plays the platform's default sound instead; a clip that
// exists does not (whether the device takes it is not reported).
TEST(ClickSound, AMissingClipPlaysTheDefaultSound) {
    QTemporaryDir dir;
    const QString clip = dir.filePath(QStringLiteral("click.wav"));
    ASSERT_TRUE(writeFile(clip, riff(chunk("fmt ", kPcm) + kData)));
    int defaultSounds = 0;
    // The callback counts in place of a real default sound. It holds a reference to the counter,
    // which is therefore declared before the player.
    const std::unique_ptr<ClickSound> sound = makeMediaClickSound([&] { ++defaultSounds; });
    // The counts run on over the plays, so an unchanged number means that the default sound stayed
    // silent.
    const struct {
        QString path;
        int defaultSounds;  // after this play
    } plays[] = {{dir.filePath(QStringLiteral("button.wav")), 1},
                 {clip, 1},
                 {dir.path(), 2},  // a folder is no clip
                 {clip, 2},
                 {dir.filePath(QStringLiteral("click.wav.missing")), 3}};
    for (const auto& p : plays) {
        sound->play(p.path);
        // Read straight after play(), so the fallback has to run before play() returns.
        EXPECT_EQ(defaultSounds, p.defaultSounds) << p.path.toStdString();
    }
}

}  // namespace
