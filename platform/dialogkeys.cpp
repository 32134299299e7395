/*
 * Gives a dialog its Enter, F7 and Esc behaviour through one event filter shared by the dialog and
 * its controls. A key press is mapped to a virtual key, dialogKeyFor sorts it into confirm, cancel
 * or other, and the filter runs the matching action. Returning true stops the event there; false
 * lets it go on to the control.
 */
#include "platform/dialogkeys.h"

#include <utility>

#include <QDialog>
#include <QKeyEvent>
#include <QPushButton>

#include "platform/keymap.h"

namespace {

// Lives as a child of its dialog, so it goes with it.
class DialogKeyFilter : public QObject {
  public:
    DialogKeyFilter(QDialog& dialog, DialogKeyActions actions)
        : QObject(&dialog), dialog_(dialog), actions_(std::move(actions)) {
        // Empty actions are replaced here so that eventFilter can call both without a test;
        // calling an empty std::function throws.
        if (!actions_.confirm) actions_.confirm = [&dialog] { dialog.accept(); };
        if (!actions_.cancel) actions_.cancel = [&dialog] { dialog.reject(); };
    }

  protected:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        const auto* key = static_cast<const QKeyEvent*>(event);
        switch (dialogKeyFor(virtualKeyFor(*key))) {
            case DialogKey::Confirm:
                if (actions_.enterPressesFocusedButton) {
                    // With the focus on anything but a push button, Enter still falls through to
                    // confirm.
                    if (auto* button = qobject_cast<QPushButton*>(dialog_.focusWidget())) {
                        button->click();
                        return true;
                    }
                }
                actions_.confirm();
                return true;
            case DialogKey::Cancel: actions_.cancel(); return true;
            case DialogKey::Other: break;
        }
        return false;
    }

  private:
    QDialog& dialog_;
    DialogKeyActions actions_;
};

}  // namespace

DialogKey dialogKeyFor(int virtualKey) {
    if (virtualKey == vk::Return) return DialogKey::Confirm;
    if (virtualKey == vk::Escape || virtualKey == vk::F(7)) return DialogKey::Cancel;
    return DialogKey::Other;
}

void useKioskDialogKeys(QDialog& dialog, DialogKeyActions actions) {
    auto* filter = new DialogKeyFilter(dialog, std::move(actions));
    dialog.installEventFilter(filter);
    // The search takes in nested controls too, but a control added later does not get the filter.
    for (QWidget* control : dialog.findChildren<QWidget*>()) control->installEventFilter(filter);
}
