/*
 * Helpers for tests: readable failure output, timers that deal with modal dialogs, and whole-file
 * reads, writes and snapshots. The dialog helpers poll from the event loop, so they keep working
 * while a dialog's own nested loop blocks the test.
 */
#include "testutil.h"

#include <ostream>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTimer>
#include <QWidget>

void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

std::string errorLines(const QStringList& texts) {
    return texts.join(QLatin1Char('\n')).toStdString();
}

void whenModalOpens(std::function<void(QWidget*)> action) {
    auto tries = std::make_shared<int>(0);
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [action, tries, poll]() {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            action(modal);
            *poll = nullptr;  // break the cycle
        } else if (++*tries < 500 * testTimeFactor()) {
            // The timer takes its own copy of the function, so clearing *poll during a run does
            // not destroy the closure being executed. With a factor of 1 the polling gives up
            // after about 500 x 10 ms = 5 s, without calling action.
            QTimer::singleShot(10, *poll);
        } else {
            *poll = nullptr;
        }
    };
    QTimer::singleShot(0, *poll);
}

ModalDismisser::ModalDismisser() : timer_(new QTimer) {
    QObject::connect(timer_, &QTimer::timeout, [this] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            dialog->reject();
            ++dismissed;
        }
    });
    timer_->start(10);
}

ModalDismisser::~ModalDismisser() {
    delete timer_;
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

bool replaceFile(const QString& path, const QByteArray& bytes) {
    // Written to a temporary file and renamed by commit(), so a failure leaves the old content in
    // place.
    QSaveFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.commit();
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    // A file that cannot be opened reads the same as an empty one.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

int bitmapDepth(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return 0;
    const QByteArray head = file.read(30);
    if (head.size() < 30 || !head.startsWith("BM")) return 0;
    // Bits per pixel, low byte first: 18 00 gives 24. The uchar casts prevent sign extension.
    return static_cast<uchar>(head[28]) | static_cast<uchar>(head[29]) << 8;
}

std::map<QString, QByteArray> filesUnder(const QString& root,
                                         const std::function<bool(const QString&)>& skip) {
    std::map<QString, QByteArray> files;
    const QDir dir(root);
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = dir.relativeFilePath(path);
        // Both skip and the keys use paths relative to root, so snapshots of different folders can
        // be compared.
        if (!skip || !skip(relative)) files[relative] = readFile(path);
    }
    return files;
}
