#include "desktop.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QThread>

#include <unistd.h>

namespace {
const QString kBuildDir = QStringLiteral(VELMORA_BUILD_DIR);
QString artifactDir() { return kBuildDir + QStringLiteral("/e2e-artifacts"); }
}  // namespace

Desktop::Desktop() {
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) {
        error_ = QStringLiteral("Xvfb or xdotool is not installed");
        return;
    }
    int fds[2];
    if (pipe(fds) != 0) {
        error_ = QStringLiteral("pipe failed");
        return;
    }
    xvfb_ = std::make_unique<QProcess>();
    xvfb_->setProgram(QStringLiteral("Xvfb"));
    // -displayfd picks a free display number and tells us which.
    xvfb_->setArguments({QStringLiteral("-displayfd"), QString::number(fds[1]),
                         QStringLiteral("-screen"), QStringLiteral("0"),
                         QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"),
                         QStringLiteral("tcp")});
    xvfb_->setChildProcessModifier([fd = fds[0]] { ::close(fd); });
    xvfb_->start();
    ::close(fds[1]);
    QByteArray number;
    char c;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 10000 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (number.isEmpty()) {
        error_ = QStringLiteral("Xvfb did not start: ") + QString::fromLocal8Bit(xvfb_->readAllStandardError());
        return;
    }
    display_ = QStringLiteral(":") + QString::fromLatin1(number);
    QDir().mkpath(artifactDir());
}

Desktop::~Desktop() {
    if (kiosk_ && kiosk_->state() != QProcess::NotRunning) {
        kiosk_->kill();
        kiosk_->waitForFinished(3000);
    }
    if (xvfb_) {
        xvfb_->terminate();
        if (!xvfb_->waitForFinished(3000)) xvfb_->kill();
    }
}

QString Desktop::run(const QString& program, const QStringList& args, int timeoutMs, bool* ok) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display_);
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    p.setProcessEnvironment(env);
    p.start(program, args);
    const bool finished = p.waitForFinished(timeoutMs);
    if (!finished) p.kill();
    *ok = finished && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
}

bool Desktop::prepareDemoFolder() {
    bool ok = false;
    QProcess tool;
    tool.start(kBuildDir + QStringLiteral("/velmora-tool"), {QStringLiteral("demo-data"), folder()});
    ok = tool.waitForFinished(120000) && tool.exitCode() == 0;
    if (!ok) {
        error_ = QStringLiteral("demo-data failed: ") + QString::fromLocal8Bit(tool.readAllStandardError());
        return false;
    }
    return QFile::copy(kBuildDir + QStringLiteral("/velmora"), file(QStringLiteral("velmora")));
}

bool Desktop::startKiosk(int timeoutMs) {
    kiosk_ = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display_);
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    kiosk_->setProcessEnvironment(env);
    kiosk_->setProcessChannelMode(QProcess::MergedChannels);
    kiosk_->setWorkingDirectory(folder());
    kiosk_->start(file(QStringLiteral("velmora")), {});
    if (!kiosk_->waitForStarted(5000)) return false;
    QElapsedTimer timer;
    timer.start();
    bool ok = false;
    while (timer.elapsed() < timeoutMs && kioskRunning()) {
        windowId_ = run(QStringLiteral("xdotool"),
                        {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                         QStringLiteral("--name"), QStringLiteral("^Velmora$")},
                        3000, &ok)
                        .section(QLatin1Char('\n'), 0, 0);
        if (ok && !windowId_.isEmpty()) break;
        QThread::msleep(100);
    }
    if (windowId_.isEmpty()) return false;
    // A fresh X server starts with NumLock off; the kiosk must not depend on it, but keycode()
    // wants a known state.
    return xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), windowId_});
}

bool Desktop::kioskRunning() const { return kiosk_ && kiosk_->state() != QProcess::NotRunning; }

int Desktop::waitForExit(int timeoutMs) {
    if (!kiosk_) return -1;
    if (kiosk_->state() != QProcess::NotRunning && !kiosk_->waitForFinished(timeoutMs)) return -1;
    return kiosk_->exitStatus() == QProcess::NormalExit ? kiosk_->exitCode() : -1;
}

bool Desktop::xdotool(const QStringList& args) {
    bool ok = false;
    run(QStringLiteral("xdotool"), args, 10000, &ok);
    return ok;
}

bool Desktop::keycode(int code) {
    bool ok = false;
    run(QStringLiteral("xdotool"), {QStringLiteral("key"), QString::number(code)}, 10000, &ok);
    return ok;
}

QImage Desktop::screenshot(const QString& name) {
    const QString path = artifactDir() + QLatin1Char('/') + name + QStringLiteral(".png");
    bool ok = false;
    run(kBuildDir + QStringLiteral("/velmora-grab"), {path}, 10000, &ok);
    return ok ? QImage(path) : QImage();
}

QString Desktop::kioskOutput() const {
    return kiosk_ ? QString::fromLocal8Bit(kiosk_->readAll()) : QString();
}
