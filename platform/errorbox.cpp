/*
 * Shows an error text, through an installed handler if there is one and otherwise in a modal box.
 * Both forms of showErrorBox end in the text form, which logs before it shows. The handler and the
 * owner window are shared by the whole program; scopes swap the handler and must end in reverse
 * order of their creation.
 */
#include "platform/errorbox.h"

#include <QMessageBox>
#include <QPointer>
#include <QShowEvent>
#include <QString>

#include "platform/errors.h"
#include "platform/logging.h"
#include "platform/windowhold.h"

namespace {
// The standard box, centred on the screen by its own size.
class ErrorBox : public QMessageBox {
  public:
    ErrorBox(const QString& text, QWidget* owner)
        : QMessageBox(QMessageBox::Critical, QStringLiteral("Velmora"), text, QMessageBox::Ok,
                      owner) {
        useKioskDialogFrame(*this);
    }

  protected:
    void showEvent(QShowEvent* event) override {
        QMessageBox::showEvent(event);
        // Only when the program shows the box, not when the window system does, and after the base
        // handler has settled its size.
        if (!event->spontaneous()) centreOnScreen(*this);
    }
};

// The QPointer turns null when the window is destroyed, so a later box simply has no owner.
QPointer<QWidget>& owner() {
    static QPointer<QWidget> o;
    return o;
}

std::function<void(const QString&)>& handler() {
    static std::function<void(const QString&)> h;
    return h;
}
}  // namespace

ErrorBoxHandlerScope::ErrorBoxHandlerScope(std::function<void(const QString&)> h)
    : installed_(bool(h)) {
    // An empty handler leaves the current one in force, and the destructor then restores nothing.
    if (!installed_) return;
    previous_ = std::move(handler());
    handler() = std::move(h);
}

ErrorBoxHandlerScope::~ErrorBoxHandlerScope() {
    if (installed_) handler() = std::move(previous_);
}

void setErrorBoxOwner(QWidget* window) {
    owner() = window;
}

void showErrorBox(const QString& text) {
    qCWarning(lcPlatform).noquote() << "error box:" << text;  // what the attendant was shown
    if (handler()) {
        handler()(text);
        return;
    }
    ErrorBox box(text, owner());
    box.exec();
}

void showErrorBox(const std::exception& error) {
    // The pointer form of the cast gives null for other exceptions, whose what() is read in the
    // local encoding.
    const auto* kiosk = dynamic_cast<const KioskError*>(&error);
    showErrorBox(kiosk ? kiosk->text() : QString::fromLocal8Bit(error.what()));
}
