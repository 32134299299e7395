#pragma once

#include <QApplication>

// The application object. Its event dispatch is where errors that no command handles end
// up: the error's text is shown in the standard error box and the kiosk goes on running.
class KioskApplication : public QApplication {
  public:
    KioskApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};
