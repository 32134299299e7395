/*
 * Copies the running test binary to a temporary folder, starts the copy through setpriv with a
 * filter for just the current test, and judges the child by its exit and by gtest's summary line.
 * The child runs the same test body from its start, so that body has to branch on its user before
 * it calls this again.
 */
#include "unprivileged.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "testutil.h"

bool runAsUnprivileged(QString* output) {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const QString filter =
        QStringLiteral("--gtest_filter=%1.%2")
            .arg(QString::fromUtf8(test->test_suite_name()), QString::fromUtf8(test->name()));
    // A copy of this binary in a folder anyone may enter: the build folder may lie in a home
    // that "nobody" cannot reach.
    QTemporaryDir folder;
    const QString binary = folder.filePath(QStringLiteral("tests-as-nobody"));
    const QFileDevice::Permissions everyone = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                              QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                              QFileDevice::ExeOther;
    // QTemporaryDir gives its folder to the owner alone, so the folder is opened as well as the
    // copy.
    if (!folder.isValid() || !QFile::setPermissions(folder.path(), everyone) ||
        !QFile::copy(QCoreApplication::applicationFilePath(), binary) ||
        !QFile::setPermissions(binary, everyone)) {
        *output += QStringLiteral("cannot copy the test binary to ") + binary;
        return false;
    }
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), QStringLiteral("/tmp"));
    env.insert(QStringLiteral("HOME"), QStringLiteral("/tmp"));
    child.setProcessEnvironment(env);
    child.start(QStringLiteral("setpriv"),
                {QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                 QStringLiteral("--clear-groups"), binary, filter});
    const bool finished = child.waitForFinished(hangBoundMs(120000));
    *output += QString::fromLocal8Bit(child.readAll());
    // The output is read before this branch, so what a hung child printed still reaches the
    // caller.
    if (!finished) {
        child.kill();
        child.waitForFinished();
        return false;
    }
    // Exit code 0 is not enough: gtest also returns it when the filter matches nothing or the test
    // skips itself.
    return child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0 &&
           output->contains(QStringLiteral("[  PASSED  ] 1 test"));
}
