#pragma once

#include <QApplication>

// Loads Qt's own Chinese texts (Debian package qt6-translations-l10n) into the application,
// so the standard buttons and dialogs speak Chinese ("确定", "取消", the file dialog's
// labels) whatever the machine's locale; false when the translation is not installed.
bool installPlatformTranslation(QCoreApplication& app);

// The application object. Its event dispatch is where errors that no command handles end
// up: the error's text is shown in the standard error box and the kiosk goes on running.
class KioskApplication : public QApplication {
  public:
    KioskApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};
