#include "platform/kioskapplication.h"

#include <exception>

#include "platform/errorbox.h"
#include "platform/errors.h"
#include "platform/fonts.h"

KioskApplication::KioskApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("Velmora"));
    setApplicationDisplayName(QStringLiteral("Velmora"));
    installSongSubstitute();
}

bool KioskApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const KioskError& error) {
        showErrorBox(error.text());
    } catch (const std::exception& error) {
        showErrorBox(QString::fromLocal8Bit(error.what()));
    }
    return false;
}
