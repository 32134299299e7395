#pragma once

#include <stdexcept>

#include <QString>

// An error that no command handles itself. It travels up to the application's event
// dispatch (KioskApplication::notify), which shows its text in the standard error box;
// the command ends there and the kiosk goes on running.
class KioskError : public std::runtime_error {
  public:
    explicit KioskError(const QString& text)
        : std::runtime_error(text.toStdString()), text_(text), detail_(text) {}
    // The attendant's words (Chinese: the file or device, and what to do) with the English
    // technical detail on a line of its own below them. velmora-tool and the logs, whose
    // readers are the owner and the developers, report the detail alone.
    KioskError(const QString& attendant, const QString& detail)
        : std::runtime_error(detail.toStdString()),
          text_(attendant + QLatin1Char('\n') + detail),
          detail_(detail) {}
    // What the error box shows.
    const QString& text() const { return text_; }
    // The English detail; the whole text for an error made from one text.
    const QString& detail() const { return detail_; }

  private:
    QString text_;
    QString detail_;
};
