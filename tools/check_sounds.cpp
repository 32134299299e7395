// velmora-tool check: the three sound clips.
#include "tools/check.h"

#include <array>
#include <utility>

#include <QFile>
#include <QFileInfo>

#include "platform/waveclip.h"

namespace check {

// Checks that each of the three clips is there, can be opened and passes the kiosk's own test of
// wave files, reporting at most one problem per clip and going on to the next.
void checkSounds(Report& report, const QString& dir) {
    const std::array<std::pair<const char*, const char*>, 3> sounds{{
        {"speak.wav", " (no invitation is played)"},
        {"button.wav", " (the desktop's bell sounds when the mouse reaches a button)"},
        {"click.wav", " (the desktop's bell sounds when a button is pressed)"},
    }};
    for (const auto& [name, missing] : sounds) {
        const QString file = QLatin1String(name);
        QFile clip(dir + file);
        // A folder of that name counts as missing too, and each clip's message tells what the
        // customer then hears or misses.
        if (!QFileInfo(clip).isFile()) {
            report.problem(file, QStringLiteral("missing") + QLatin1String(missing));
            continue;
        }
        if (!clip.open(QIODevice::ReadOnly)) {
            report.problem(file, QStringLiteral("cannot be read: ") + clip.errorString());
            continue;
        }
        // The kiosk's own judgement before a clip reaches the player.
        if (const QString wrong = waveClipProblem(clip); !wrong.isEmpty())
            report.problem(file, wrong);
    }
}

}  // namespace check
