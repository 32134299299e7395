#pragma once

#include <exception>
#include <functional>

class QString;
class QWidget;

// The platform's standard error box: the text, caption "Velmora", the error icon and one
// OK button, modal.
void showErrorBox(const QString& text);

// The window that owns the error boxes from now on (the main form, which names itself as it
// is made): a box stands in front of it and the window system keeps it there. Until then, or
// once the owner is gone, a box has no owner.
void setErrorBoxOwner(QWidget* owner);

// The box for an exception that reached the kiosk's top: a KioskError's own text, any other
// exception's what() read as local 8-bit text.
void showErrorBox(const std::exception& error);

// While it lives, showErrorBox hands its texts to handler instead of showing the box (an
// empty handler changes nothing); the one before comes back after. The main form holds one
// for its KioskServices::errorBox, which tests fill with a recorder so that nothing waits
// for a click.
class ErrorBoxHandlerScope {
  public:
    explicit ErrorBoxHandlerScope(std::function<void(const QString&)> handler);
    ~ErrorBoxHandlerScope();
    ErrorBoxHandlerScope(const ErrorBoxHandlerScope&) = delete;
    ErrorBoxHandlerScope& operator=(const ErrorBoxHandlerScope&) = delete;

  private:
    std::function<void(const QString&)> previous_;
    bool installed_;
};
