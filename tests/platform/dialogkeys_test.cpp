// The one key rule of the kiosk's dialogs, on a dialog of a box and two buttons.
#include "platform/dialogkeys.h"
#include "tests/support/testutil.h"

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Names a control in the case table, since the widgets themselves exist only once a KeyedDialog is
// built.
enum Focus { Box, OkButton, CancelButton };

// A dialog as the kiosk builds one: its controls, then the keys; every answer is logged.
struct KeyedDialog {
    // Must stay ahead of the pointers, whose initialisers pass it as parent. It owns the three
    // controls and deletes them with itself.
    QDialog dialog;
    QLineEdit* box = new QLineEdit(&dialog);
    QPushButton* ok = new QPushButton(QStringLiteral("确定"), &dialog);
    QPushButton* cancel = new QPushButton(QStringLiteral("取消"), &dialog);
    QStringList log;

    explicit KeyedDialog(bool enterPressesFocusedButton) {
        // An auto-default button could be clicked by QDialog itself on Enter. With both off, an
        // answer to Enter comes from the keys under test.
        ok->setAutoDefault(false);
        cancel->setAutoDefault(false);
        QObject::connect(ok, &QPushButton::clicked, [this] { log << QStringLiteral("ok"); });
        QObject::connect(cancel, &QPushButton::clicked,
                         [this] { log << QStringLiteral("cancel"); });
        // The actions log other words than the buttons do, confirm against ok and dismiss against
        // cancel, so the log tells an action from a click.
        useKioskDialogKeys(dialog, {.confirm = [this] { log << QStringLiteral("confirm"); },
                                    .cancel = [this] { log << QStringLiteral("dismiss"); },
                                    .enterPressesFocusedButton = enterPressesFocusedButton});
    }

    QWidget* control(Focus focus) const {
        // The casts give the arms one type; QLineEdit* and QPushButton* do not convert to each
        // other.
        return focus == Box        ? static_cast<QWidget*>(box)
               : focus == OkButton ? static_cast<QWidget*>(ok)
                                   : static_cast<QWidget*>(cancel);
    }
};

TEST(DialogKeys, TheKioskKeyMapDecides) {
    const Qt::KeyboardModifiers pad = Qt::KeypadModifier;
    const struct {
        const char* what;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        Focus focus;
        bool enterPressesFocusedButton;
        const char* answer;  // what the dialog logs; empty: the key is the control's
    } cases[] = {
        {"Enter in the box", Qt::Key_Return, {}, Box, false, "confirm"},
        {"keypad Enter in the box", Qt::Key_Enter, pad, Box, false, "confirm"},
        {"Enter on the cancel button", Qt::Key_Return, {}, CancelButton, false, "confirm"},
        {"Enter presses a focused cancel button", Qt::Key_Return, {}, CancelButton, true, "cancel"},
        {"keypad Enter presses a focused ok button", Qt::Key_Enter, pad, OkButton, true, "ok"},
        {"Enter in the box with focused-button pressing", Qt::Key_Return, {}, Box, true, "confirm"},
        {"Esc", Qt::Key_Escape, {}, Box, false, "dismiss"},
        {"Esc on the ok button", Qt::Key_Escape, {}, OkButton, true, "dismiss"},
        {"F7", Qt::Key_F7, {}, OkButton, false, "dismiss"},
        {"F7 in the box", Qt::Key_F7, {}, Box, true, "dismiss"},
        {"F8", Qt::Key_F8, {}, Box, false, ""},
        {"Space on a button is the button's", Qt::Key_Space, {}, CancelButton, false, "cancel"},
        {"a letter is the box's", Qt::Key_A, {}, Box, false, ""},
        {"keypad 7 with NumLock off is the box's", Qt::Key_Home, pad, Box, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new dialog for each row, so the log holds this row's answer alone.
        KeyedDialog d(c.enterPressesFocusedButton);
        d.dialog.show();
        d.dialog.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&d.dialog, hangBoundMs(5000)));
        QWidget* target = d.control(c.focus);
        target->setFocus();
        // Ends the test before the key is sent if the focus went elsewhere, as the answer to Enter
        // depends on it.
        ASSERT_EQ(d.dialog.focusWidget(), target);
        QTest::keyClick(target, c.key, c.modifiers);
        // Comparing the whole log also rules out a double answer: Enter on the focused cancel
        // button must give cancel alone, not cancel,confirm.
        EXPECT_EQ(d.log.join(QLatin1Char(',')), QString::fromLatin1(c.answer));
        EXPECT_TRUE(d.dialog.isVisible());  // the actions alone answer, nothing else closes it
    }
}

// Typing reaches the box; only Enter is taken from it.
TEST(DialogKeys, OtherKeysReachTheFocusedControl) {
    KeyedDialog d(false);
    d.box->setFocus();
    QTest::keyClicks(d.box, QStringLiteral("12"));
    QTest::keyClick(d.box, Qt::Key_Return);
    EXPECT_EQ(d.box->text(), QStringLiteral("12"));
    // One entry in all: the digits must not have logged anything either.
    EXPECT_EQ(d.log, QStringList{QStringLiteral("confirm")});
}

// Without actions of its own a dialog accepts on Enter and rejects on F7 and Esc.
TEST(DialogKeys, AcceptAndRejectByDefault) {
    const struct {
        Qt::Key key;
        int result;
    } cases[] = {{Qt::Key_Return, QDialog::Accepted},
                 {Qt::Key_Escape, QDialog::Rejected},
                 {Qt::Key_F7, QDialog::Rejected}};
    for (const auto& c : cases) {
        QDialog dialog;
        auto* box = new QLineEdit(&dialog);
        // No actions are passed, so the dialog's visibility and result are what shows the answer.
        useKioskDialogKeys(dialog, {});
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog, hangBoundMs(5000)));
        // A QDialog's result starts at 0, which is also Rejected. With -1, which is neither
        // outcome, a Rejected read below must have been set by the key.
        dialog.setResult(-1);
        QTest::keyClick(box, c.key);
        EXPECT_FALSE(dialog.isVisible()) << c.key;
        EXPECT_EQ(dialog.result(), c.result) << c.key;
    }
}

}  // namespace
