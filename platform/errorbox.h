#pragma once

#include <exception>
#include <functional>

class QString;
class QWidget;

// The platform's standard error box: the text, caption "Velmora", the error icon and one
// OK button, modal.
void showErrorBox(const QString& text);

// The box for an exception that reached the kiosk's top: a KioskError's own text, any other
// exception's what() read as local 8-bit text.
void showErrorBox(const std::exception& error);

// Tests replace the box with a recorder so that nothing waits for a click. Pass an empty
// function to restore the real box.
void setErrorBoxHandler(std::function<void(const QString&)> handler);
