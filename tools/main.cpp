/*
 * Runs one velmora-tool command per start and returns its result as the exit code. Registrar
 * objects such as demoCommand fill two shared lists as they are constructed. main looks the first
 * argument up in the command list and hands over the rest; demo-data walks the other list, calling
 * its writers in rank order.
 */
#include <algorithm>
#include <cstdio>
#include <exception>

#include <QFile>
#include <QGuiApplication>

#include "platform/fonts.h"
#include "platform/version.h"
#include "tools/command.h"

namespace {
// The list is built on the first call, so a registrar constructed early in another source file
// never pushes into a vector that does not exist yet.
std::vector<ToolCommand>& commands() {
    static std::vector<ToolCommand> list;
    return list;
}
std::vector<DemoWriter>& writers() {
    static std::vector<DemoWriter> list;
    return list;
}

int usage() {
    std::fprintf(
        stderr, "usage: velmora-tool COMMAND [ARGS]\n       velmora-tool --version\n\ncommands:\n");
    std::vector<ToolCommand> sorted = commands();
    std::sort(sorted.begin(), sorted.end(), [](const ToolCommand& a, const ToolCommand& b) {
        return qstrcmp(a.name, b.name) < 0;
    });
    for (const ToolCommand& c : sorted) std::fprintf(stderr, "  %-12s %s\n", c.name, c.usage);
    return 2;
}

int demoData(const QStringList& args) {
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: velmora-tool demo-data DIR\n");
        return 2;
    }
    std::vector<DemoWriter> sorted = writers();
    // Writers of equal rank keep their registration order: ranks 2, 1, 1 run as second, third,
    // first.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const DemoWriter& a, const DemoWriter& b) { return a.rank < b.rank; });
    for (const DemoWriter& w : sorted) {
        try {
            w.write(args[0]);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "velmora-tool: writing %s: %s\n", w.what, e.what());
            return 1;
        }
    }
    return 0;
}

const ToolCommandRegistrar demoCommand(
    {"demo-data", "DIR  write a complete demo kiosk folder (pictures, sounds, templates, settings)",
     demoData});
}  // namespace

int fail(const QString& text) {
    std::fputs(qPrintable(QStringLiteral("velmora-tool: ") + text + QLatin1Char('\n')), stderr);
    return 1;
}

// An empty file gives an empty array, not nullopt; error is set only when opening fails.
std::optional<QByteArray> readCommandFile(const QString& path, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    return file.readAll();
}

ToolCommandRegistrar::ToolCommandRegistrar(const ToolCommand& command) {
    commands().push_back(command);
}
DemoWriterRegistrar::DemoWriterRegistrar(const DemoWriter& writer) {
    writers().push_back(writer);
}
const std::vector<ToolCommand>& toolCommands() {
    return commands();
}
const std::vector<DemoWriter>& demoWriters() {
    return writers();
}

int main(int argc, char** argv) {
    // Answered before the application exists, so it needs no Qt platform plugin.
    if (askedForVersion(argc, argv)) {
        std::printf("velmora-tool %s\n", velmoraVersion());
        return 0;
    }
    // Drawing text and pictures needs a GUI application, never a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    installSongSubstitute();
    // Qt has already taken out options it handles itself, such as -platform; mid(1) drops the
    // program name.
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) return usage();
    const QString name = args.takeFirst();
    for (const ToolCommand& c : commands())
        if (name == QLatin1String(c.name)) return c.run(args);
    return usage();
}
