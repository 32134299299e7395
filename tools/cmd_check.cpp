// velmora-tool check DIR: everything the kiosk reads in its folder, read the way the kiosk
// reads it, with one line per problem. An owner who adds templates or moves a kiosk finds a
// bad file here instead of in front of a customer. Nothing in DIR is ever written.
// The checks themselves are in tools/check_*.cpp, one file a kind of file.
#include <cstdio>

#include <QDir>
#include <QFileInfo>

#include "tools/check.h"
#include "tools/command.h"

namespace {

int runCheck(const QStringList& args) {
    if (args.size() != 1 || args[0].startsWith(QLatin1String("--"))) {
        std::fprintf(stderr, "usage: velmora-tool check DIR\n");
        return 2;
    }
    if (!QFileInfo(args[0]).isDir()) {
        std::fprintf(stderr, "velmora-tool: %s is not a folder\n", qPrintable(args[0]));
        return 2;
    }
    QString dir = QDir(args[0]).absolutePath();
    if (!dir.endsWith(QLatin1Char('/'))) dir += QLatin1Char('/');

    check::Report report;
    check::checkScreenPictures(report, dir);
    check::checkSounds(report, dir);
    const KioskSettings settings = check::checkConfig(report, dir);
    check::checkStats(report, dir);
    check::checkJournal(report, dir);
    const check::Libraries libs = check::checkLibraries(report, dir, settings);
    check::checkWordLists(report, dir, libs.boards);
    check::checkArchive(report, dir, settings, libs);

    int problems = 0, notes = 0;
    for (const check::Finding& f : report.findings()) {
        std::printf("%s: %s%s\n", qPrintable(f.file), f.note ? "note: " : "", qPrintable(f.text));
        (f.note ? notes : problems)++;
    }
    std::printf("%s: %d template%s checked, %d problem%s, %d note%s\n", qPrintable(args[0]),
                libs.containers, libs.containers == 1 ? "" : "s", problems,
                problems == 1 ? "" : "s", notes, notes == 1 ? "" : "s");
    return problems > 0 ? 1 : 0;
}

const ToolCommandRegistrar checkCommand(
    {"check",
     "DIR  check everything the kiosk reads in its folder (never writes); "
     "exit 1 when something is wrong",
     runCheck});

}  // namespace
