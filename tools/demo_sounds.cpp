// The demo folder's sound clips, synthesised: "speak.wav", a friendly chime melody that
// invites passers-by, and the short "button.wav" and "click.wav".
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include <QDir>
#include <QFile>

#include "tools/command.h"
#include "tools/demofiles.h"

namespace {

constexpr int kRate = 22050;
constexpr double kPi = 3.14159265358979323846;

// Mono 16-bit PCM samples in [-1, 1] as a RIFF wave file.
void saveWave(const std::vector<double>& samples, const QString& path) {
    const auto dataBytes = static_cast<uint32_t>(samples.size() * 2);
    QByteArray out;
    out.reserve(44 + static_cast<qsizetype>(dataBytes));
    const auto u32 = [&out](uint32_t v) {
        for (int i = 0; i < 4; ++i) out.append(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    const auto u16 = [&out](uint16_t v) {
        out.append(static_cast<char>(v & 0xFF));
        out.append(static_cast<char>(v >> 8));
    };
    out.append("RIFF");
    u32(36 + dataBytes);
    out.append("WAVEfmt ");
    u32(16);
    u16(1);  // PCM
    u16(1);  // mono
    u32(kRate);
    u32(kRate * 2);  // bytes a second
    u16(2);          // bytes a frame
    u16(16);
    out.append("data");
    u32(dataBytes);
    for (double s : samples) {
        const double clipped = std::max(-1.0, std::min(1.0, s));
        u16(static_cast<uint16_t>(static_cast<int16_t>(std::lround(clipped * 32767.0))));
    }
    writeDemoFile(path, out);
}

std::vector<double> silence(double seconds) {
    return std::vector<double>(static_cast<size_t>(seconds * kRate), 0.0);
}

// Adds a bell-like note: a few inharmonic partials with an exponential decay and a soft
// attack, so the chime neither clicks nor buzzes.
void addBell(std::vector<double>& track, double start, double frequency, double length,
             double loudness) {
    const struct {
        double ratio, gain, decay;
    } partials[] = {{1.0, 1.0, 2.2}, {2.0, 0.45, 3.5}, {3.01, 0.2, 5.0}, {4.2, 0.08, 7.0}};
    const auto first = static_cast<size_t>(start * kRate);
    const auto count = static_cast<size_t>(length * kRate);
    if (track.size() < first + count) track.resize(first + count, 0.0);
    for (size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double attack = std::min(1.0, t / 0.006);
        const double release = std::min(1.0, (length - t) / 0.05);  // ends at zero
        double v = 0;
        for (const auto& p : partials)
            v += p.gain * std::exp(-p.decay * t) * std::sin(2 * kPi * frequency * p.ratio * t);
        track[first + i] += loudness * attack * release * v;
    }
}

double note(int semitonesFromA4) {
    return 440.0 * std::pow(2.0, semitonesFromA4 / 12.0);
}

void writeDemoSounds(const QString& dir) {
    QDir().mkpath(dir);
    const QDir folder(dir);

    // A rising, then answering phrase in C major: C5 E5 G5 C6 | A5 G5 E5 G5 C6.
    std::vector<double> speak = silence(0.1);
    const struct {
        double at;
        int semitone;
        double length;
    } melody[] = {{0.10, 3, 0.9},  {0.40, 7, 0.9},  {0.70, 10, 0.9},
                  {1.00, 15, 1.3}, {1.70, 12, 0.8}, {2.00, 10, 0.8},
                  {2.30, 7, 0.8},  {2.60, 10, 0.9}, {2.95, 15, 1.6}};
    for (const auto& m : melody) addBell(speak, m.at, note(m.semitone), m.length, 0.32);
    addBell(speak, 2.95, note(3), 1.6, 0.18);  // a low C under the last note
    speak.resize(speak.size() + static_cast<size_t>(0.2 * kRate), 0.0);
    // Overlapping notes add up: bring the loudest moment to a comfortable level.
    double peak = 0;
    for (double s : speak) peak = std::max(peak, std::abs(s));
    if (peak > 0)
        for (double& s : speak) s *= 0.7 / peak;
    saveWave(speak, folder.filePath(QStringLiteral("speak.wav")));

    // The button sound: two quick rising blips.
    std::vector<double> button;
    addBell(button, 0.0, note(14), 0.07, 0.5);
    addBell(button, 0.06, note(19), 0.10, 0.5);
    saveWave(button, folder.filePath(QStringLiteral("button.wav")));

    // The click: a very short high tick with a fast decay.
    std::vector<double> click(static_cast<size_t>(0.03 * kRate), 0.0);
    for (size_t i = 0; i < click.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double fade = std::min(1.0, (0.03 - t) / 0.005);
        click[i] = 0.7 * std::exp(-t * 220) * std::sin(2 * kPi * 2600 * t) * fade +
                   0.25 * std::exp(-t * 400) * std::sin(2 * kPi * 5200 * t) * fade;
    }
    saveWave(click, folder.filePath(QStringLiteral("click.wav")));
}

const DemoWriterRegistrar demoSoundsWriter({20, "sounds (speak.wav, button.wav, click.wav)",
                                            writeDemoSounds});

}  // namespace
