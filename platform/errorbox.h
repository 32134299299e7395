#pragma once

#include <functional>

class QString;
class QWidget;

// The platform's standard error box: the text, caption "Velmora", the error icon and one
// OK button, modal.
void showErrorBox(const QString& text);

// Tests replace the box with a recorder so that nothing waits for a click. Pass an empty
// function to restore the real box.
void setErrorBoxHandler(std::function<void(const QString&)> handler);
