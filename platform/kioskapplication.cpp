#include "platform/kioskapplication.h"

#include <exception>

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "platform/errorbox.h"
#include "platform/fonts.h"

KioskApplication::KioskApplication(int& argc, char** argv) : QApplication(argc, argv) {
    // Only the name: on X11 a display name would be appended to every window's title, and
    // each window's title is its own caption. The error box carries "Velmora" itself.
    setApplicationName(QStringLiteral("Velmora"));
    installSongSubstitute();
    installPlatformTranslation(*this);
}

bool installPlatformTranslation(QCoreApplication& app) {
    auto* translator = new QTranslator(&app);
    const bool loaded =
        translator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"),
                         QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    if (!loaded || !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return false;
    }
    return true;
}

bool KioskApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        showErrorBox(error);
    }
    return false;
}
