#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Runs the built velmora-tool (build/velmora-tool) and collects what it says.
struct ToolRun {
    int exitCode = -1;
    QStringList lines;  // standard output, one entry a line
    QString errors;     // standard error
};
ToolRun runTool(const QStringList& args);

// Copies a folder tree; false on failure.
bool copyTree(const QString& from, const QString& to);
