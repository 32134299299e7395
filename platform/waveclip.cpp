#include "platform/waveclip.h"

#include <algorithm>
#include <cstdint>

#include <QByteArray>
#include <QIODevice>

#include "platform/littleendian.h"

namespace {

// Format tags of uncompressed samples, whose every field the header check can judge. A clip
// in any other format (ADPCM, MP3 in a wave file...) goes to the player, which decodes it or
// refuses it.
constexpr uint32_t kPcm = 1, kFloat = 3, kALaw = 6, kMuLaw = 7, kExtensible = 0xFFFE;

QString formatProblem(const QByteArray& fmt) {
    if (fmt.size() < 16) return QStringLiteral("its format chunk is too short");
    const uint32_t tag = readLittleEndian(fmt, 0, 2);
    const bool uncompressed =
        tag == kPcm || tag == kFloat || tag == kALaw || tag == kMuLaw || tag == kExtensible;
    if (readLittleEndian(fmt, 2, 2) == 0) return QStringLiteral("its format chunk has no channels");
    if (readLittleEndian(fmt, 4, 4) == 0)
        return QStringLiteral("its format chunk has no sample rate");
    if (readLittleEndian(fmt, 12, 2) == 0)
        return QStringLiteral("its format chunk has no block size");
    if (uncompressed && readLittleEndian(fmt, 14, 2) == 0)
        return QStringLiteral("its format chunk has no sample width");
    return QString();
}

}  // namespace

QString waveClipProblem(QIODevice& clip) {
    const QByteArray head = clip.read(12);
    if (head.size() < 12 || !head.startsWith("RIFF") || head.mid(8, 4) != "WAVE")
        return QStringLiteral("it is not a wave-audio clip");
    bool formatSeen = false;
    // Chunks: a four-letter name, a 32-bit size, the body and a pad byte to an even size.
    for (;;) {
        const QByteArray header = clip.read(8);
        if (header.size() < 8)
            return formatSeen ? QStringLiteral("it has no sound data")
                              : QStringLiteral("it has no format chunk");
        const QByteArray name = header.left(4);
        const qint64 size = readLittleEndian(header, 4, 4);
        if (name == "fmt ") {
            const QByteArray fmt = clip.read(std::min<qint64>(size, 64));
            if (fmt.size() < std::min<qint64>(size, 64))
                return QStringLiteral("its format chunk is cut short");
            QString problem = formatProblem(fmt);
            if (!problem.isEmpty()) return problem;
            formatSeen = true;
            if (size > 64 && clip.skip(size - 64) != size - 64)
                return QStringLiteral("it is cut short");
        } else if (name == "data") {
            return formatSeen ? QString()
                              : QStringLiteral("its sound data comes before its format");
        } else if (clip.skip(size) != size) {
            return QStringLiteral("it is cut short");
        }
        if (size % 2 != 0) clip.skip(1);
    }
}
