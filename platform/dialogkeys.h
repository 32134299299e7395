#pragma once

#include <functional>

class QDialog;

// The kiosk's one rule for the keys of its dialogs: Enter (main keyboard or keypad) confirms,
// F7 and Esc cancel, whichever control has the focus. Every other key is the focused
// control's (digits, arrows, Tab, Space).
enum class DialogKey { Other, Confirm, Cancel };

// What a key of the kiosk's key map (platform/keymap.h) means to a dialog.
DialogKey dialogKeyFor(int virtualKey);

// What one dialog does on those keys.
struct DialogKeyActions {
    std::function<void()> confirm = {};  // Enter; QDialog::accept when empty
    std::function<void()> cancel = {};   // F7 and Esc; QDialog::reject when empty
    // Enter on a focused push button presses that button rather than confirming ("取消" then
    // cancels), as the kiosk's yes-or-no question and input dialog do.
    bool enterPressesFocusedButton = false;
};

// Gives a dialog the kiosk's keys: the dialog and every control it holds when this is called
// see Enter, F7 and Esc before the control does (a list, a spin box or a button would
// otherwise take Enter for itself), and those keys go no further. Call it at the end of the
// dialog's constructor, once its controls exist.
void useKioskDialogKeys(QDialog& dialog, DialogKeyActions actions);
