/*
 * Runs the kiosk program on a virtual X screen with a sound server of its own, sends it keys and
 * clicks, and reads back its windows, pictures, sound and output. The constructor starts the
 * servers and fills kioskEnv_, the environment that the kiosk, the window manager and the X tools
 * start with, so a change to it reaches only processes started afterwards. A test then prepares
 * the demo folder, may add a window manager or a Wayland compositor, launches the kiosk and waits
 * for its window, whose id windowId_ holds for focusing. Waiting means polling outside tools
 * within a limit passed through hangBoundMs. Failures come back as false, empty or null results,
 * often with a reason in error_. The destructor ends the processes and keeps the evidence of a
 * failed test.
 */
#include "desktop.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include "platform/captionbar.h"
#include "support/testutil.h"

#include <grp.h>
#include <unistd.h>

// Takes the first line of the file that starts with key=, whatever section it is in, so "volume=
// 70" gives "70" for volume. The key goes into the pattern as it is and must be plain text without
// regular expression characters. A missing key and an empty value both give an empty string.
QString settingsValue(const QString& configPath, const QString& key) {
    const QRegularExpression line(QStringLiteral("^%1=(.*)$").arg(key),
                                  QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = line.match(QString::fromLatin1(readFile(configPath)));
    return m.hasMatch() ? m.captured(1).trimmed() : QString();
}

// Cuts the samples, 16-bit little-endian mono, into windows of 10 ms and calls a window sound when
// one sample exceeds the noise floor. Neighbouring sound windows merge into spans, in order of
// time. An incomplete window at the end is ignored.
QList<SoundSpan> soundSpans(const QByteArray& samples) {
    // The times below count 10 ms for each window, which is exact only while the rate is a
    // multiple of 100.
    constexpr int kWindow = kRecordingRate / 100;  // 10 ms
    constexpr int kNoiseFloor = 30;                // of 32767
    // Shorter pauses do not split a span: after one that ends at 50 ms, a window at 140 ms extends
    // it (90 < 100), while one at 150 ms starts a new span.
    constexpr qint64 kJoinMs = 100;
    QList<SoundSpan> spans;
    const qsizetype count = samples.size() / 2;
    for (qsizetype first = 0; first + kWindow <= count; first += kWindow) {
        bool sound = false;
        for (qsizetype i = first; i < first + kWindow && !sound; ++i) {
            // The low byte comes first. Going through uint8_t keeps a negative char from spreading
            // its sign into the high byte: E0 FF becomes 0xFFE0, which is -32 and counts as sound.
            const auto value = int16_t(uint16_t(uint8_t(samples[2 * i])) |
                                       uint16_t(uint8_t(samples[2 * i + 1]) << 8));
            // Widened to int first, since the absolute value of -32768 does not fit in 16 bits.
            sound = std::abs(int(value)) > kNoiseFloor;
        }
        if (!sound) continue;
        const qint64 startMs = first * 1000 / kRecordingRate;
        if (!spans.isEmpty() && startMs - spans.last().endMs < kJoinMs)
            spans.last().endMs = startMs + 10;
        else
            spans.append({startMs, startMs + 10});
    }
    return spans;
}

// Compares the gaps between spans and the silence after the last one; the silence before the first
// is not counted. Spans 200-500 and 900-1000 in a recording of 1500 ms have a gap of 400 and a
// tail of 500, so the result is 500. Without any span the result is 0, so a caller must check for
// an empty list itself to notice a silent recording.
qint64 longestSilenceMs(const QList<SoundSpan>& spans, qint64 recordingMs) {
    if (spans.isEmpty()) return 0;
    qint64 longest = recordingMs - spans.last().endMs;
    for (qsizetype i = 1; i < spans.size(); ++i)
        longest = std::max(longest, spans[i].startMs - spans[i - 1].endMs);
    return longest;
}

namespace {
QString artifactDir() {
    return kBuildDir + QStringLiteral("/e2e-artifacts");
}

QString currentTestName() {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // GoogleTest has no current test while none is running, and the artifacts still need a name.
    if (!info) return QStringLiteral("outside-test");
    // Parameterised names hold slashes; artifacts stay in one folder.
    QString name = QString::fromLatin1(info->test_suite_name()) + QLatin1Char('.') +
                   QString::fromLatin1(info->name());
    return name.replace(QLatin1Char('/'), QLatin1Char('_'));
}

// The folder to must exist already, because QFile::copy creates no folders; those below it are
// made as the iterator reaches them, ahead of their files. QFile::copy also refuses to overwrite,
// so the target should be empty. The first failure ends the copy and leaves what was copied so
// far.
bool copyTree(const QString& from, const QString& to) {
    QDir target(to);
    // Hidden entries are listed only on request; without the flag, dot files would be missing from
    // the copy.
    QDirIterator it(from, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString relative = QDir(from).relativeFilePath(source);
        if (it.fileInfo().isDir()) {
            if (!target.mkpath(relative)) return false;
        } else if (!QFile::copy(source, target.filePath(relative))) {
            return false;
        }
    }
    return true;
}

// The demo folder, written once for all the test processes of this build and tool: writing it
// takes about a second, and every test, a process of its own under CTest, starts from a copy.
// It is named after the tool's size and time, so a rebuilt tool writes a new one, and renamed
// into place only when complete, so a test starting beside another never sees half of one.
const QString& demoTemplate(QString* error) {
    // Set only on success, so a failed attempt leaves it empty and the next call in this process
    // tries again.
    static QString path;
    if (!path.isEmpty()) return path;
    const QString tool = kBuildDir + QStringLiteral("/velmora-tool");
    const QFileInfo built(tool);
    const QString shelf = kBuildDir + QStringLiteral("/e2e-demo");
    const QString name =
        QStringLiteral("%1-%2").arg(built.size()).arg(built.lastModified().toMSecsSinceEpoch());
    const QString shared = shelf + QLatin1Char('/') + name;
    // The final name appears only through the rename below, so a folder found here is complete.
    if (QFileInfo(shared).isDir()) return path = shared;

    // QTemporaryDir does not create missing parents, so the shelf has to be there first.
    QDir(shelf).mkpath(QStringLiteral("."));
    // Sits on the same shelf as the final folder, so that the rename stays within one file system.
    // If another process wins the race, the destructor of fresh removes this spare copy. The new-
    // prefix keeps the clean-up at the end from deleting a folder that another process is still
    // writing.
    QTemporaryDir fresh(shelf + QStringLiteral("/new-XXXXXX"));
    QProcess writer;
    writer.start(tool, {QStringLiteral("demo-data"), fresh.path()});
    if (!writer.waitForFinished(hangBoundMs(120000)) ||
        writer.exitStatus() != QProcess::NormalExit || writer.exitCode() != 0) {
        *error = QStringLiteral("demo-data failed: ") +
                 QString::fromLocal8Bit(writer.readAllStandardError());
        return path;
    }
    // Another test may have put its own in place first; either is whole.
    if (!QDir().rename(fresh.path(), shared) && !QFileInfo(shared).isDir()) {
        *error = QStringLiteral("cannot rename the demo folder to ") + shared;
        return path;
    }
    // The folders of earlier tools.
    for (const QString& old : QDir(shelf).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (old != name && !old.startsWith(QLatin1String("new-")))
            QDir(shelf + QLatin1Char('/') + old).removeRecursively();
    return path = shared;
}

// Pause between two checks in the waiting loops. The limit is tested between checks, so a loop can
// overrun it by the length of its last one.
constexpr int kPollMs = 100;
}  // namespace

// Each step that fails puts its reason in error_ and ends the construction there, leaving the
// later members unset. The sound server comes before the display, so that it is also there for
// Server::Own.
Desktop::Desktop(Server server, QSize screen)
    : screen_(screen), kioskEnv_(QProcessEnvironment::systemEnvironment()) {
    if (server == Server::None) {
        error_ = QStringLiteral("no desktop was asked for");
        return;
    }
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("xprop")).isEmpty()) {
        error_ = QStringLiteral("Xvfb, xdotool or xprop is not installed");
        return;
    }
    if (QStandardPaths::findExecutable(QStringLiteral("pulseaudio")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("parec")).isEmpty()) {
        error_ = QStringLiteral("pulseaudio or parec is not installed");
        return;
    }
    if (!startSoundServer()) return;
    // An inherited platform choice, such as offscreen, would keep the Qt programs from opening
    // windows on the X server.
    kioskEnv_.remove(QStringLiteral("QT_QPA_PLATFORM"));
    // No Xvfb in this case: the DISPLAY that was inherited stays in force until useDisplay sets
    // another.
    if (server == Server::Own) return;
    // Xvfb inherits the write end and reports its display number there; this process reads it from
    // the other end.
    int fds[2];
    if (pipe(fds) != 0) {
        error_ = QStringLiteral("pipe failed");
        return;
    }
    xvfb_ = std::make_unique<QProcess>();
    xvfb_->setProgram(QStringLiteral("Xvfb"));
    // -displayfd picks a free display number and tells us which. -noreset: by default the
    // server resets when its last client leaves, and a program connecting during the reset
    // (a kiosk started after one that ended) is refused.
    xvfb_->setArguments(
        {QStringLiteral("-displayfd"), QString::number(fds[1]), QStringLiteral("-screen"),
         QStringLiteral("0"), QStringLiteral("%1x%2x24").arg(screen.width()).arg(screen.height()),
         QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-noreset")});
    // The child has no use for the read end; closing it leaves this process as the only reader.
    xvfb_->setChildProcessModifier([fd = fds[0]] { ::close(fd); });
    // Once the child has its copy, this process must close its own write end. While that stayed
    // open, the read below would see no end of file if Xvfb exits without writing a number.
    xvfb_->start();
    ::close(fds[1]);
    QByteArray number;
    char c;
    QElapsedTimer timer;
    timer.start();
    // Collects the digits up to the newline: the bytes 9, 9 and newline give "99", and the display
    // becomes ":99". If Xvfb exits early, the pipe ends and number stays empty.
    while (timer.elapsed() < hangBoundMs(10000) && ::read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    ::close(fds[0]);
    if (number.isEmpty()) {
        error_ = QStringLiteral("Xvfb did not start: ") +
                 QString::fromLocal8Bit(xvfb_->readAllStandardError());
        return;
    }
    useDisplay(QStringLiteral(":") + QString::fromLatin1(number));
}

// Processes that are already running keep the display they were started with.
void Desktop::useDisplay(const QString& display) {
    display_ = display;
    kioskEnv_.insert(QStringLiteral("DISPLAY"), display_);
}

// The kiosk goes first, while its servers still run, then the recorder, window manager and
// compositor, and last the X and sound servers they are clients of. In the other order the clients
// would lose their connections and could write errors into the log. GoogleTest reports a failure
// for the current test only, so a Desktop has to be destroyed before its test ends if the
// artifacts are to be kept.
Desktop::~Desktop() {
    if (kiosk_ && kiosk_->state() != QProcess::NotRunning) {
        kiosk_->kill();
        kiosk_->waitForFinished(hangBoundMs(3000));
    }
    for (const std::unique_ptr<QProcess>* server :
         {&recorder_, &windowManager_, &compositor_, &xvfb_, &pulse_}) {
        if (!*server) continue;
        (*server)->terminate();
        if (!(*server)->waitForFinished(hangBoundMs(3000))) (*server)->kill();
    }
    // What a failure needs to be understood is kept; a pass leaves nothing unless asked to.
    if (::testing::Test::HasFailure() || qEnvironmentVariableIsSet("VELMORA_E2E_KEEP")) {
        QDir().mkpath(artifactDir());
        const QString prefix =
            artifactDir() + QLatin1Char('/') + currentTestName() + QLatin1Char('-');
        for (const QString& name : QDir(shots_.path()).entryList(QDir::Files)) {
            // QFile::copy does not overwrite, so a picture from an earlier run has to go first.
            QFile::remove(prefix + name);
            QFile::copy(shots_.filePath(name), prefix + name);
        }
        QFile log(prefix + QStringLiteral("kiosk.log"));
        if (log.open(QIODevice::WriteOnly)) log.write(kioskOutput().toUtf8());
    }
}

// Starts PulseAudio as a child process and waits until its socket exists. Only then does
// PULSE_SERVER enter kioskEnv_, so this has to come before the kiosk is launched.
bool Desktop::startSoundServer() {
    // Its own runtime folder and socket, so it meets no other sound server on the machine.
    QFile::setPermissions(sound_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    soundSocket_ = sound_.filePath(QStringLiteral("native"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), sound_.path());
    env.insert(QStringLiteral("HOME"), sound_.path());
    pulse_ = std::make_unique<QProcess>();
    pulse_->setProcessEnvironment(env);
    pulse_->setProcessChannelMode(QProcess::MergedChannels);
    // With -n the default script is skipped and only the two modules named here are loaded. The
    // null sink kiosk plays to no hardware, and its monitor, kiosk.monitor, is what startRecording
    // listens to. The process stays in the foreground so that the destructor can end it, and the
    // idle time of -1 keeps it running while it has no clients.
    pulse_->start(QStringLiteral("pulseaudio"),
                  {QStringLiteral("-n"), QStringLiteral("--daemonize=no"),
                   QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--disable-shm"),
                   QStringLiteral("--load=module-null-sink sink_name=kiosk"),
                   QStringLiteral("--load=module-native-protocol-unix auth-anonymous=1 socket=") +
                       soundSocket_});
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < hangBoundMs(10000) && pulse_->state() != QProcess::NotRunning &&
           !QFileInfo::exists(soundSocket_))
        QThread::msleep(kPollMs);
    if (!QFileInfo::exists(soundSocket_)) {
        // Without an event loop QProcess reads its pipe only during a wait, so this short one
        // collects the server's message for error_.
        pulse_->waitForFinished(100);
        error_ = QStringLiteral("the sound server did not start: ") +
                 QString::fromLocal8Bit(pulse_->readAll());
        return false;
    }
    kioskEnv_.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + soundSocket_);
    return true;
}

// Call it once the display is set and before the kiosk starts, so that the kiosk's window is
// managed from the beginning.
bool Desktop::startWindowManager() {
    if (QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty()) {
        error_ = QStringLiteral("openbox is not installed");
        return false;
    }
    // A home of its own: the system's default key and mouse bindings, whatever the user set.
    QProcessEnvironment env = kioskEnv_;
    env.insert(QStringLiteral("HOME"), windowManagerHome_.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"),
               windowManagerHome_.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"),
               windowManagerHome_.filePath(QStringLiteral("cache")));
    windowManager_ = std::make_unique<QProcess>();
    windowManager_->setProcessEnvironment(env);
    windowManager_->setProcessChannelMode(QProcess::MergedChannels);
    windowManager_->start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < hangBoundMs(10000) &&
           windowManager_->state() != QProcess::NotRunning) {
        // A window manager that follows the EWMH standard puts this property on the root window,
        // so its appearance shows that openbox has taken over the screen.
        if (windowProperty(QStringLiteral("root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK"))
                .contains(QStringLiteral("window id")))
            return true;
        QThread::msleep(kPollMs);
    }
    error_ = QStringLiteral("openbox did not start: ") +
             QString::fromLocal8Bit(windowManager_->readAll());
    return false;
}

// Returns the value as xprop prints it; "root" stands for the root window in place of an id. A
// failed call, a window that is gone and a property that is not set all give an empty string.
QString Desktop::windowProperty(const QString& windowId, const QString& property) {
    QProcess xprop;
    xprop.setProcessEnvironment(kioskEnv_);
    xprop.start(QStringLiteral("xprop"),
                windowId == QLatin1String("root")
                    ? QStringList{QStringLiteral("-root"), property}
                    : QStringList{QStringLiteral("-id"), windowId, property});
    if (!xprop.waitForFinished(hangBoundMs(5000)) || xprop.exitCode() != 0) return QString();
    // NAME(TYPE) = value, or NAME(TYPE): window id # 0x..., or NAME:  not found.
    const QString out = QString::fromUtf8(xprop.readAllStandardOutput()).trimmed();
    // Everything up to the type's closing bracket is dropped: "_NET_WM_PID(CARDINAL) = 1234" gives
    // "1234". The reply for a property that is not set has no bracket.
    const qsizetype type = out.indexOf(QLatin1Char(')'));
    if (type < 0) return QString();
    QString value = out.mid(type + 1).trimmed();
    if (value.startsWith(QLatin1Char('=')) || value.startsWith(QLatin1Char(':')))
        value.remove(0, 1);
    return value.trimmed();
}

// Points the kiosk at a socket path where no server listens. It has to be called before the
// launch; startRecording uses soundSocket_ and still reaches the real server.
void Desktop::withoutAudioOutput() {
    kioskEnv_.insert(QStringLiteral("PULSE_SERVER"),
                     QStringLiteral("unix:") + sound_.filePath(QStringLiteral("none")));
}

bool Desktop::startRecording() {
    recorder_ = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + soundSocket_);
    recorder_->setProcessEnvironment(env);
    // parec writes straight into the file, so recording goes on without this process reading a
    // pipe, and recordedMs can follow the size while it grows.
    recorder_->setStandardOutputFile(sound_.filePath(QStringLiteral("recording.raw")));
    // A short latency keeps the file close to what is playing now.
    recorder_->start(
        QStringLiteral("parec"),
        {QStringLiteral("--device=kiosk.monitor"), QStringLiteral("--raw"),
         QStringLiteral("--format=s16le"), QStringLiteral("--channels=1"),
         QStringLiteral("--rate=%1").arg(kRecordingRate), QStringLiteral("--latency-msec=20")});
    if (!recorder_->waitForStarted(hangBoundMs(5000))) {
        error_ = QStringLiteral("parec did not start");
        return false;
    }
    // The monitor runs all the time: the first samples arrive at once.
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < hangBoundMs(5000) && recordedMs() == 0) QThread::msleep(20);
    if (recordedMs() == 0) error_ = QStringLiteral("parec records nothing");
    // True only when samples have reached the file, so the sound a test triggers next falls inside
    // the recording.
    return recordedMs() > 0;
}

QByteArray Desktop::recording() const {
    return readFile(sound_.filePath(QStringLiteral("recording.raw")));
}

// One mono sample takes two bytes: at a rate of 8000, a file of 16000 bytes is 1000 ms. A missing
// file has size 0 and so gives 0.
qint64 Desktop::recordedMs() const {
    return QFileInfo(sound_.filePath(QStringLiteral("recording.raw"))).size() * 1000 /
           (2 * kRecordingRate);
}

// Reads the title from between the first quote after the equals sign and the last quote of the
// reply, so quotes inside it are kept. An empty result can mean an empty title, a missing property
// or a window that is gone.
QString Desktop::windowTitle(const QString& windowId) {
    QProcess xprop;
    QProcessEnvironment env = kioskEnv_;
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));  // the text, not escapes
    xprop.setProcessEnvironment(env);
    xprop.start(QStringLiteral("xprop"),
                {QStringLiteral("-id"), windowId, QStringLiteral("_NET_WM_NAME")});
    if (!xprop.waitForFinished(hangBoundMs(5000)) || xprop.exitCode() != 0) return QString();
    // _NET_WM_NAME(UTF8_STRING) = "title"
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("= \"(.*)\"$"))
            .match(QString::fromUtf8(xprop.readAllStandardOutput()).trimmed());
    return m.hasMatch() ? m.captured(1) : QString();
}

// Runs a tool to its end and returns its trimmed standard output. After a timeout the tool is
// killed and whatever it had written is still returned, so callers have to judge by ok and not by
// the text.
QString Desktop::run(const QString& program, const QStringList& args, int timeoutMs, bool* ok) {
    QProcess p;
    // The test's tools (xdotool, the screenshots) work on the X server, also where the kiosk
    // is given a Wayland display.
    QProcessEnvironment env = kioskEnv_;
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    p.setProcessEnvironment(env);
    p.start(program, args);
    const bool finished = p.waitForFinished(hangBoundMs(timeoutMs));
    if (!finished) {
        p.kill();
        p.waitForFinished(hangBoundMs(1000));
    }
    *ok = finished && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
}

bool Desktop::prepareDemoFolder() {
    const QString& demo = demoTemplate(&error_);
    if (demo.isEmpty()) return false;
    if (!copyTree(demo, folder())) {
        error_ = QStringLiteral("copying the demo folder failed");
        return false;
    }
    // launchKiosk runs this copy from inside the demo folder. QFile::copy carries the permissions
    // over, so it stays executable.
    return QFile::copy(kBuildDir + QStringLiteral("/velmora"), file(QStringLiteral("velmora")));
}

void Desktop::setKioskEnvironment(const QString& name, const QString& value) {
    kioskEnv_.insert(name, value);
}

// What a kiosk run by a Wayland compositor nested in this desktop's X server gets: the demo
// folder, a runtime folder of its own and the sound server's socket (which takes anonymous
// clients) reach user uid; nothing else of the test's changes hands.
bool Desktop::prepareWaylandUser(uint uid) {
    if (!waylandRuntime_.isValid()) {
        error_ = QStringLiteral("no runtime folder for the compositor");
        return false;
    }
    // Changing the owner to another user needs root. It covers only what exists now, so the demo
    // folder has to be filled first; files added later would still belong to the test's user.
    for (const QString& path : {folder(), waylandRuntime_.path()}) {
        QDirIterator it(path, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                        QDirIterator::Subdirectories);
        // The iterator lists only what is inside the folder, so the folder itself is handed over
        // here. The uid serves as the group id too.
        if (::chown(path.toLocal8Bit().constData(), uid, uid) != 0) {
            error_ = QStringLiteral("cannot give %1 to user %2").arg(path).arg(uid);
            return false;
        }
        // lchown changes a symbolic link itself and not the file it points to, which may lie
        // outside these folders.
        while (it.hasNext())
            if (::lchown(it.next().toLocal8Bit().constData(), uid, uid) != 0) {
                error_ = QStringLiteral("cannot give %1 to user %2").arg(it.filePath()).arg(uid);
                return false;
            }
    }
    // Execute permission alone lets the other user open the socket by its full path, but not list
    // the folder.
    QFile::setPermissions(sound_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                             QFile::ExeOther | QFile::ExeGroup);
    kioskEnv_.insert(QStringLiteral("XDG_RUNTIME_DIR"), waylandRuntime_.path());
    kioskEnv_.insert(QStringLiteral("HOME"), waylandRuntime_.path());
    // A value of 0 or more makes launchKiosk switch to this user before it runs the program.
    kioskUid_ = int(uid);
    return true;
}

// Only prepares: launchKiosk starts cage later, as the process in kiosk_, so exit codes and output
// read afterwards are those of cage with the kiosk inside it.
bool Desktop::runKioskUnderCage(uint uid) {
    for (const char* program : {"cage", "Xwayland"})
        if (QStandardPaths::findExecutable(QLatin1String(program)).isEmpty()) {
            error_ = QLatin1String(program) + QStringLiteral(" is not installed");
            return false;
        }
    if (!prepareWaylandUser(uid)) return false;
    // cage's X11 backend draws into DISPLAY when no Wayland display is given.
    kioskEnv_.remove(QStringLiteral("WAYLAND_DISPLAY"));
    underCage_ = true;
    return true;
}

// Runs Weston as a window on the X server, as large as the screen, and waits for its Wayland
// socket. A kiosk launched afterwards finds that socket through WAYLAND_DISPLAY and the shared
// runtime folder.
bool Desktop::startWeston(uint uid) {
    if (QStandardPaths::findExecutable(QStringLiteral("weston")).isEmpty()) {
        error_ = QStringLiteral("weston is not installed");
        return false;
    }
    if (!prepareWaylandUser(uid)) return false;
    const QString socket = QStringLiteral("velmora-weston");
    compositor_ = std::make_unique<QProcess>();
    compositor_->setProcessEnvironment(kioskEnv_);
    compositor_->setProcessChannelMode(QProcess::MergedChannels);
    // Runs in the child before weston is executed. The groups must change before the user, since
    // after setuid the process has no right to change them. _exit leaves without running the exit
    // handlers copied from the test process.
    compositor_->setChildProcessModifier([uid] {
        if (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0) ::_exit(126);
    });
    // Its default configuration (no weston.ini): the desktop shell with its panel and keys.
    compositor_->start(QStringLiteral("weston"),
                       {QStringLiteral("--backend=x11-backend.so"),
                        QStringLiteral("--width=%1").arg(screen_.width()),
                        QStringLiteral("--height=%1").arg(screen_.height()),
                        QStringLiteral("--socket=") + socket, QStringLiteral("--no-config")});
    // Ready for the kiosk when its socket is there (the kiosk's start screen is waited for).
    const QString path = waylandRuntime_.filePath(socket);
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < hangBoundMs(30000) && compositor_->state() != QProcess::NotRunning) {
        if (QFileInfo::exists(path)) {
            // The session's display, as a desktop session hands it to the kiosk's unit.
            kioskEnv_.insert(QStringLiteral("WAYLAND_DISPLAY"), socket);
            return true;
        }
        QThread::msleep(kPollMs);
    }
    error_ =
        QStringLiteral("weston did not start: ") + QString::fromLocal8Bit(compositor_->readAll());
    return false;
}

// Success means that the process was started, not that its window is there; waitForKioskWindow
// checks that. Replacing kiosk_ destroys the earlier QProcess together with its unread output, and
// a kiosk still running in it is killed.
bool Desktop::launchKiosk() {
    if (kiosk_) kioskOutput();  // keeps what an earlier kiosk wrote
    kiosk_ = std::make_unique<QProcess>();
    kiosk_->setProcessEnvironment(kioskEnv_);
    kiosk_->setProcessChannelMode(QProcess::MergedChannels);
    kiosk_->setWorkingDirectory(folder());
    // The old id belongs to the earlier kiosk's window; focusKiosk fails until a new one is found.
    windowId_.clear();
    if (kioskUid_ >= 0) {
        kiosk_->setChildProcessModifier([uid = uid_t(kioskUid_)] {
            if (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0)
                ::_exit(126);
        });
    }
    if (underCage_) {
        // -d: no decorations from cage; the kiosk ends cage as it ends.
        kiosk_->start(QStringLiteral("cage"), {QStringLiteral("-d"), QStringLiteral("--"),
                                               file(QStringLiteral("velmora"))});
        return kiosk_->waitForStarted(5000);
    }
    kiosk_->start(file(QStringLiteral("velmora")), {});
    return kiosk_->waitForStarted(hangBoundMs(5000));
}

bool Desktop::startKiosk(int timeoutMs) {
    return launchKiosk() && waitForKioskWindow(timeoutMs);
}

// An error box has the same title as the kiosk's main window, so only the width tells them apart.
// This needs a screen at least 600 pixels wide.
QStringList Desktop::errorBoxes() {
    QStringList boxes;
    for (const QString& id : visibleWindows(QStringLiteral("^Velmora$")))
        if (windowGeometry(id).width() < 600) boxes << id;
    return boxes;
}

bool Desktop::waitForKioskWindow(int timeoutMs) {
    windowId_.clear();
    QElapsedTimer timer;
    timer.start();
    // Without a process in kiosk_, the loop still waits, for a kiosk that something other than
    // launchKiosk started.
    while (timer.elapsed() < hangBoundMs(timeoutMs) && (!kiosk_ || kioskRunning())) {
        const QStringList windows = visibleWindows(QStringLiteral("^Velmora$"));
        for (const QString& id : windows) {
            // Scaled, Qt rounds the window's size to whole scaled pixels: a 3840-pixel screen
            // at 2.8125 is 1365 of them, 3839 of the screen's.
            const QSize size = windowGeometry(id).size();
            // An error box has the right title too, but fails this comparison by its size.
            if (std::abs(size.width() - screen_.width()) <= 1 &&
                std::abs(size.height() - screen_.height()) <= 1) {
                windowId_ = id;
                break;
            }
        }
        if (!windowId_.isEmpty()) break;
        QThread::msleep(kPollMs);
    }
    if (windowId_.isEmpty()) return false;
    // Keys from xdotool go to the focused window, and without a window manager nothing else may
    // give the kiosk the focus.
    return focusKiosk();
}

bool Desktop::kioskRunning() const {
    return kiosk_ && kiosk_->state() != QProcess::NotRunning;
}

// Gives the exit code of a normal exit, and -1 when there is no kiosk, when it crashed or when it
// still runs after the timeout. It does not stop a kiosk that is still running.
int Desktop::waitForExit(int timeoutMs) {
    if (!kiosk_) return -1;
    // The state is checked first because waitForFinished also returns false for a process that has
    // already ended.
    if (kiosk_->state() != QProcess::NotRunning && !kiosk_->waitForFinished(hangBoundMs(timeoutMs)))
        return -1;
    return kiosk_->exitStatus() == QProcess::NormalExit ? kiosk_->exitCode() : -1;
}

// readAll empties the buffer, so the text is gathered in kioskLog_. Each call returns everything
// so far, including the output of earlier kiosks.
QString Desktop::kioskOutput() {
    // Without an event loop here, the process reads its pipe only when asked to wait.
    if (kiosk_ && kiosk_->state() == QProcess::Running) kiosk_->waitForReadyRead(0);
    if (kiosk_) kioskLog_ += QString::fromLocal8Bit(kiosk_->readAll());
    return kioskLog_;
}

bool Desktop::xdotool(const QStringList& args) {
    bool ok = false;
    run(QStringLiteral("xdotool"), args, 10000, &ok);
    return ok;
}

// xdotool takes a number of several digits as an X keycode, which presses that key whatever symbol
// the layout gives it.
bool Desktop::keycode(int code) {
    return key(QString::number(code));
}

bool Desktop::key(const QString& keysym) {
    return xdotool({QStringLiteral("key"), keysym});
}

// Sends the text key by key, 30 ms apart, to the window that has the focus.
bool Desktop::type(const QString& text) {
    return xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text});
}

// With --sync xdotool returns only once the window has the focus, so the keys sent next arrive
// there.
bool Desktop::focusKiosk() {
    return !windowId_.isEmpty() &&
           xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), windowId_});
}

// The pattern is a regular expression matched against window titles. xdotool search also exits
// with an error when nothing matches, so an empty list can mean no window or a failed search.
QStringList Desktop::visibleWindows(const QString& titlePattern) {
    bool ok = false;
    const QString out = run(QStringLiteral("xdotool"),
                            {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                             QStringLiteral("--name"), titlePattern},
                            5000, &ok);
    return ok ? out.split(QLatin1Char('\n'), Qt::SkipEmptyParts) : QStringList();
}

QString Desktop::waitForDialog(const QString& caption, int timeoutMs) {
    // Anchored only at the start: the caption "Velmora" also finds a window called "Velmora
    // settings".
    const QString pattern = QLatin1Char('^') + QRegularExpression::escape(caption);
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < hangBoundMs(timeoutMs)) {
        const QStringList windows = visibleWindows(pattern);
        if (!windows.isEmpty()) {
            const QString id = windows.constFirst();
            // A window that has just appeared may refuse the focus or vanish again; in that case
            // the search goes on until the time is up.
            if (xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), id})) return id;
        }
        QThread::msleep(kPollMs);
    }
    return QString();
}

bool Desktop::waitForWindowGone(const QString& windowId, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < hangBoundMs(timeoutMs)) {
        // The pattern "." matches any title that is not empty, so this works for windows with a
        // title. One that is hidden but still exists counts as gone.
        if (!visibleWindows(QStringLiteral(".")).contains(windowId)) return true;
        QThread::msleep(kPollMs);
    }
    return false;
}

QRect Desktop::windowGeometry(const QString& windowId) {
    bool ok = false;
    const QString out =
        run(QStringLiteral("xdotool"),
            {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), windowId}, 5000, &ok);
    if (!ok) return QRect();
    // The tool prints lines of the form NAME=value, and other names are skipped. X=10, Y=20,
    // WIDTH=400 and HEIGHT=300 give a rectangle of 400 by 300 at (10, 20). Moving an edge keeps
    // the size, so the order of the lines does not matter.
    QRect r;
    for (const QString& line : out.split(QLatin1Char('\n'))) {
        const QString name = line.section(QLatin1Char('='), 0, 0);
        const int value = line.section(QLatin1Char('='), 1).toInt();
        if (name == QLatin1String("X")) r.moveLeft(value);
        if (name == QLatin1String("Y")) r.moveTop(value);
        if (name == QLatin1String("WIDTH")) r.setWidth(value);
        if (name == QLatin1String("HEIGHT")) r.setHeight(value);
    }
    return r;
}

// The point counts from the window's top left corner. --sync lets the pointer arrive before the
// button is pressed. Afterwards it moves to (1000, 760) on the screen, so that no hover effect
// stays at the clicked point in later pictures.
bool Desktop::clickInWindow(const QString& windowId, QPoint point) {
    return xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"),
                    QStringLiteral("--window"), windowId, QString::number(point.x()),
                    QString::number(point.y()), QStringLiteral("click"), QStringLiteral("1"),
                    QStringLiteral("mousemove"), QStringLiteral("1000"), QStringLiteral("760")});
}

int Desktop::captionBar() const {
    // Goes by whether startWindowManager has created the process. With a window manager, captions
    // are its work and the height here is 0.
    return windowManager_ ? 0 : kCaptionBarHeight;
}

// The file stays in shots_, from where the destructor copies it after a failure; a second shot
// under the same name replaces it. The fixed pixel format lets pictures be compared without regard
// to how the file stored them.
QImage Desktop::screenshot(const QString& name) {
    const QString path = shots_.filePath(name + QStringLiteral(".png"));
    bool ok = false;
    run(kBuildDir + QStringLiteral("/velmora-grab"), {path}, 10000, &ok);
    return ok ? QImage(path).convertToFormat(QImage::Format_RGB32) : QImage();
}

QImage Desktop::waitForScreen(const QString& name, const std::function<bool(const QImage&)>& done,
                              int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    // Takes at least one picture, even with a timeout of 0. done never gets a null image, and the
    // last shot stays on disk to show what the screen looked like when the wait failed.
    do {
        const QImage shot = screenshot(name);
        if (!shot.isNull() && done(shot)) return shot;
        QThread::msleep(kPollMs);
    } while (timer.elapsed() < hangBoundMs(timeoutMs));
    return QImage();
}

// Cuts the window out of a picture of the whole screen, so it must not be covered by another one.
// Its position is read once, so it must not move during the call either.
QImage Desktop::windowPicture(const QString& windowId, const QString& name) {
    const QRect geometry = windowGeometry(windowId);
    if (geometry.isEmpty()) return QImage();
    // Painted: the same on two screenshots in a row.
    QImage previous;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < hangBoundMs(5000)) {
        const QImage shot = screenshot(name);
        if (shot.isNull()) return QImage();
        const QImage picture = shot.copy(geometry);
        // previous starts out null and equals no real picture, so the earliest result comes from
        // the second shot. A window that keeps changing, as with a blinking cursor, may run into
        // the timeout.
        if (picture == previous) return picture;
        previous = picture;
        QThread::msleep(kPollMs);
    }
    return QImage();
}

// Has velmora-grab show an error box with this text in the kiosk's environment and photographs it,
// for comparison with the kiosk's own. No other window whose title starts with "Velmora" should be
// visible, since waitForDialog takes the first match.
QImage Desktop::referenceErrorBox(const QString& text) {
    QProcess box;
    box.setProcessEnvironment(kioskEnv_);
    box.setProcessChannelMode(QProcess::MergedChannels);
    box.start(kBuildDir + QStringLiteral("/velmora-grab"), {QStringLiteral("--error-box"), text});
    if (!box.waitForStarted(hangBoundMs(5000))) return QImage();
    QImage picture;
    const QString id = waitForDialog(QStringLiteral("Velmora"));
    if (!id.isEmpty()) {
        picture = windowPicture(id, QStringLiteral("reference-box"));
        // Closes the box, which waitForDialog has focused, so that the process can end by itself.
        key(QStringLiteral("Return"));
    }
    if (!box.waitForFinished(hangBoundMs(5000))) {
        box.kill();
        box.waitForFinished(hangBoundMs(1000));
    }
    if (picture.isNull())
        error_ = QStringLiteral("no reference box (windows: %1): %2")
                     .arg(visibleWindows(QStringLiteral(".")).join(QLatin1Char(' ')),
                          QString::fromLocal8Bit(box.readAll()));
    return picture;
}
