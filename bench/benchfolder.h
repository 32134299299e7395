#pragma once

#include <QCoreApplication>
#include <QProcess>
#include <QString>
#include <QStringList>

// Writes the demo folder into dir with velmora-tool (built beside the benchmark): templates,
// word lists, pictures, sounds and settings with the demo camera and the PDF printer, as an
// owner gets it. Returns what went wrong, empty when the folder is ready.
inline QString writeDemoFolder(const QString& dir) {
    QProcess tool;
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(QCoreApplication::applicationDirPath() + QStringLiteral("/velmora-tool"),
               {QStringLiteral("demo-data"), dir});
    if (!tool.waitForFinished(120000) || tool.exitStatus() != QProcess::NormalExit ||
        tool.exitCode() != 0)
        return QStringLiteral("velmora-tool demo-data failed: ") +
               QString::fromLocal8Bit(tool.readAll());
    return QString();
}
