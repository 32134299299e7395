/*
 * Test helpers that run the built command line tool as a separate process and copy folder trees.
 */
#include "tests/tools/toolrun.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include "tests/support/testutil.h"

ToolRun runTool(const QStringList& args) {
    QProcess process;
    process.setProgram(QStringLiteral(VELMORA_BUILD_DIR "/velmora-tool"));
    process.setArguments(args);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Lets the tool draw with Qt on a machine without a display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(env);
    process.start();
    ToolRun run;
    // Also taken when the program can't be started; exitCode then keeps its -1.
    if (!process.waitForFinished(hangBoundMs(120000))) {
        process.kill();
        process.waitForFinished();
        run.errors = QStringLiteral("velmora-tool did not finish");
        return run;
    }
    // After a crash the process's exit code means nothing, so -1 stands for it.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.lines = QString::fromUtf8(process.readAllStandardOutput())
                    .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    run.errors = QString::fromUtf8(process.readAllStandardError());
    return run;
}

bool copyTree(const QString& from, const QString& to) {
    if (!QDir().mkpath(to)) return false;
    QDirIterator it(from, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        // The rest of the path keeps its leading slash, as long as `from` has no trailing one:
        // from "/a", "/a/b/c" gives "/b/c".
        const QString target = to + source.mid(from.size());
        if (QFileInfo(source).isDir()) {
            if (!QDir().mkpath(target)) return false;
        } else if (!QFile::copy(source, target)) {
            return false;
        }
    }
    return true;
}
