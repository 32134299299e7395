#pragma once

#include <stdexcept>

#include <QString>

// An error that no command handles itself. It travels up to the application's event
// dispatch (KioskApplication::notify), which shows its text in the standard error box;
// the command ends there and the kiosk goes on running.
class KioskError : public std::runtime_error {
  public:
    explicit KioskError(const QString& text)
        : std::runtime_error(text.toStdString()), text_(text) {}
    const QString& text() const { return text_; }

  private:
    QString text_;
};
