#pragma once

#include <optional>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QStringList>

// velmora-tool subcommands register themselves from their own source files, so each
// subsystem keeps its tooling beside nothing but its own code.
struct ToolCommand {
    const char* name;
    const char* usage;                    // one line: arguments and what the command does
    int (*run)(const QStringList& args);  // args exclude the command name; returns exit status
};

struct ToolCommandRegistrar {
    explicit ToolCommandRegistrar(const ToolCommand& command);
};

// `velmora-tool demo-data DIR` runs every registered demo writer in order of rank, each
// writing its own part of a complete kiosk folder. A writer throws std::runtime_error on
// failure.
struct DemoWriter {
    int rank;
    const char* what;
    void (*write)(const QString& dir);
};

struct DemoWriterRegistrar {
    explicit DemoWriterRegistrar(const DemoWriter& writer);
};

const std::vector<ToolCommand>& toolCommands();
const std::vector<DemoWriter>& demoWriters();

// Said on standard error as "velmora-tool: <text>"; returns the exit status 1.
int fail(const QString& text);
// A file a command was given, whole; nullopt and *error naming the file when it cannot be read.
std::optional<QByteArray> readCommandFile(const QString& path, QString* error);
