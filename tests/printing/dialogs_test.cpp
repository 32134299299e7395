/*
 * Drives the paper and margin dialogs with key events and button clicks and checks the layout,
 * texts, result codes and values that remain. Two tables of key sequences feed the parameterised
 * tests: a case builds its own dialog, makes it the active window with showActive, sends its keys
 * through press and compares what is left. That order matters, because press picks the receiver by
 * the focus and stops once the dialog is hidden. The other tests cover the fixed design, clicks,
 * the default-button state and how margin text is read as an integer.
 */
#include <climits>
#include <functional>
#include <vector>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "printing/printmargin.h"
#include "printing/selectpaper.h"
#include "tests/support/testutil.h"

namespace {

// One key as the attendant presses it; text keys go by their character.
struct Key {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    // Zero means there is no character, and press then sends key with modifiers. A nonzero text
    // wins, and both other fields are ignored.
    char text = 0;
};
// The key code is a mere filler here, because press looks at text first: ch('2') reaches the
// widget as the character 2 without modifiers.
Key ch(char c) {
    return Key{Qt::Key_unknown, Qt::NoModifier, c};
}
// Qt gives the main Enter key and the keypad one different codes, Key_Return and Key_Enter, so a
// dialog that handles one need not handle the other. The cases below use both.
const Key Enter{Qt::Key_Return}, KeypadEnter{Qt::Key_Enter, Qt::KeypadModifier},
    Esc{Qt::Key_Escape}, F7{Qt::Key_F7}, Backspace{Qt::Key_Backspace}, Up{Qt::Key_Up},
    Down{Qt::Key_Down}, Tab{Qt::Key_Tab};
// Keypad keys with NumLock off: 1, 3, 5 and the decimal point.
const Key PadEnd{Qt::Key_End, Qt::KeypadModifier},
    PadPageDown{Qt::Key_PageDown, Qt::KeypadModifier}, PadClear{Qt::Key_Clear, Qt::KeypadModifier},
    PadDelete{Qt::Key_Delete, Qt::KeypadModifier};

// Sends keys to whatever has the focus, as the keyboard does; stops once the dialog closed.
void press(QDialog& dialog, const std::vector<Key>& keys) {
    for (const Key& k : keys) {
        // Tested before each key, because a key in the middle of the list may close the dialog.
        // Keys left over are dropped without a failure, so the caller has to check the final state
        // itself.
        if (!dialog.isVisible()) return;
        // Looked up anew for each key, since Tab moves the focus between two keys of the same
        // list.
        QWidget* target = QApplication::focusWidget();
        // The application has no focus widget, or one in another window, while the dialog is not
        // active. The dialog's own focusWidget() still names the child that would take the keys.
        if (!target || target->window() != &dialog) target = dialog.focusWidget();
        // A fatal check in a helper ends the helper, not the test that called it; the caller still
        // runs its own comparisons.
        ASSERT_NE(target, nullptr);
        if (k.text)
            QTest::keyClick(target, k.text);
        else
            QTest::keyClick(target, k.key, k.modifiers);
    }
}

// Waits until the window system has made the dialog active, because before that the application's
// focus widget need not be inside it and focus checks would depend on timing. The wait is bounded,
// and running out of time is a failure.
void showActive(QDialog& dialog) {
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog, hangBoundMs(5000)));
}

// The place is relative to the parent widget, as geometry() gives it. The text is compared for
// labels and push buttons; for other widgets both casts give null, so callers pass an empty string
// for edits and spin boxes.
void expectGeometry(const QWidget* w, const QRect& place, const QString& text) {
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->geometry(), place) << w->objectName().toStdString();
    if (const auto* label = qobject_cast<const QLabel*>(w)) {
        EXPECT_EQ(label->text(), text) << w->objectName().toStdString();
    }
    if (const auto* button = qobject_cast<const QPushButton*>(w)) {
        EXPECT_EQ(button->text(), text) << w->objectName().toStdString();
    }
}

// Reads the palette and not painted pixels, and the comparison is exact: a slightly different blue
// fails.
bool isBlue(const QLabel* label) {
    return label->palette().color(QPalette::WindowText) == QColor(0, 0, 255);
}

// --- Paper dialog ------------------------------------------------------------------------

TEST(SelectPaper, FormAsDesigned) {
    TFrmSelectPaper dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("请选择打印纸张"));
    EXPECT_EQ(dialog.size(), QSize(341, 113));  // outer 347 x 138 less the dialog frame
    EXPECT_EQ(dialog.font().family(), QStringLiteral("宋体"));
    EXPECT_EQ(dialog.font().pixelSize(), 14);
    EXPECT_FALSE(dialog.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    expectGeometry(dialog.Label1, {24, 14, 217, 14},
                   QStringLiteral("A6:输入1 ,A5:输入2 ,A4:输入3   "));
    expectGeometry(dialog.Edit1, {24, 45, 142, 22}, {});
    expectGeometry(dialog.Button1, {214, 46, 50, 22}, QStringLiteral("确认"));
    expectGeometry(dialog.Button2, {265, 46, 50, 22}, QStringLiteral("取消"));
    // Set before the dialog is shown, because the label and the box are expected to reflect it
    // from the first moment: 3 gives A4 in the label and 3 in the box.
    dialog.PaperType = 3;
    showActive(dialog);
    EXPECT_EQ(dialog.Label2->text(), QStringLiteral("当前纸张:A4"));
    EXPECT_TRUE(isBlue(dialog.Label2));
    EXPECT_EQ(dialog.Edit1->text(), QStringLiteral("3"));
    // The selection is what lets the first typed digit replace the shown one: typing 2 over a
    // selected 3 gives 2, not 32.
    EXPECT_EQ(dialog.Edit1->selectedText(), QStringLiteral("3"));
    EXPECT_EQ(QApplication::focusWidget(), dialog.Edit1);
}

// The current-paper label grows from its corner to its whole text (its designed 42 pixels
// would show only "当前纸").
TEST(SelectPaper, CurrentPaperShownInFull) {
    // The last row is outside 1 to 3 and is shown as A4, the same as 3.
    const struct {
        uint8_t paper;
        const char* text;
    } rows[] = {{1, "当前纸张:A6"}, {2, "当前纸张:A5"}, {3, "当前纸张:A4"}, {7, "当前纸张:A4"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        TFrmSelectPaper dialog;
        dialog.PaperType = row.paper;
        showActive(dialog);
        const QString text = QString::fromUtf8(row.text);
        EXPECT_EQ(dialog.Label2->text(), text);
        EXPECT_EQ(dialog.Label2->pos(), QPoint(24, 80));
        const int textWidth = dialog.Label2->fontMetrics().horizontalAdvance(text);
        // Guards the test itself: if the font made the text 42 pixels wide or less, the width
        // check below would pass without the label having grown.
        EXPECT_GT(textWidth, 42);
        EXPECT_GE(dialog.Label2->width(), textWidth);
        EXPECT_GE(dialog.Label2->height(), dialog.Label2->fontMetrics().height());
        // Growing must not push the label out of the dialog: it starts at y 80 in a client area
        // 113 high, which leaves 33 pixels for its height.
        EXPECT_TRUE(dialog.rect().contains(dialog.Label2->geometry()));
    }
}

// One row of the key table. While the dialog is open edit is compared and result is ignored; once
// it is closed it is the other way round. The paper is compared in both cases, so a cancelled row
// repeats its start value there.
struct PaperKeys {
    const char* what;
    uint8_t start;
    std::vector<Key> keys;
    bool open;         // still open after the keys
    int result;        // QDialog result once closed
    uint8_t paper;     // PaperType afterwards
    const char* edit;  // Edit1 text while open
};

// GoogleTest prints a failing parameter through this operator; without it the message would show
// the raw bytes of the struct instead of the row's name.
std::ostream& operator<<(std::ostream& os, const PaperKeys& c) {
    return os << c.what;
}

class SelectPaperKeys : public ::testing::TestWithParam<PaperKeys> {};

TEST_P(SelectPaperKeys, Answer) {
    const PaperKeys& c = GetParam();
    TFrmSelectPaper dialog;
    // Has to precede showActive, since the keys are typed over the digit that the box shows for
    // this paper.
    dialog.PaperType = c.start;
    showActive(dialog);
    press(dialog, c.keys);
    EXPECT_EQ(dialog.isVisible(), c.open);
    EXPECT_EQ(dialog.PaperType, c.paper);
    if (c.open) {
        EXPECT_EQ(dialog.Edit1->text(), QString::fromLatin1(c.edit));
    } else {
        EXPECT_EQ(dialog.result(), c.result);
    }
}

// Fields run in the order of PaperKeys. Take "12 is not 1", which starts at paper 1: the 1
// replaces the selected digit, the 2 makes the text 12, and Enter finds no such paper, so the
// dialog stays open with an empty box and PaperType is still 1. Just the exact texts 1, 2 and 3
// are accepted. Characters that cannot be typed leave even the selected digit in place, which is
// why those rows end with 1 in the box.
INSTANTIATE_TEST_SUITE_P(
    Keys, SelectPaperKeys,
    ::testing::Values(
        PaperKeys{"2 then Enter sets A5", 3, {ch('2'), Enter}, false, QDialog::Accepted, 2, ""},
        PaperKeys{"keypad 3 then keypad Enter",
                  1,
                  {Key{Qt::Key_3, Qt::KeypadModifier, 0}, KeypadEnter},
                  false,
                  QDialog::Accepted,
                  3,
                  ""},
        PaperKeys{"NumLock off: keypad 3 then keypad Enter",
                  1,
                  {PadPageDown, KeypadEnter},
                  false,
                  QDialog::Accepted,
                  3,
                  ""},
        PaperKeys{"NumLock off: keypad 1 replaces the shown paper", 2, {PadEnd}, true, 0, 2, "1"},
        PaperKeys{"NumLock off: keypad 5 empties the box", 1, {PadClear, Enter}, true, 0, 1, ""},
        PaperKeys{"NumLock off: the keypad point cannot be typed", 1, {PadDelete}, true, 0, 1, "1"},
        PaperKeys{
            "the shown paper confirmed as it is", 2, {Enter}, false, QDialog::Accepted, 2, ""},
        PaperKeys{"5 empties the box", 1, {ch('5'), Enter}, true, 0, 1, ""},
        PaperKeys{"0 empties the box", 1, {ch('0'), Enter}, true, 0, 1, ""},
        PaperKeys{"12 is not 1", 1, {ch('1'), ch('2'), Enter}, true, 0, 1, ""},
        PaperKeys{
            "a digit with a space is not the digit", 1, {ch('2'), ch(' '), Enter}, true, 0, 1, ""},
        PaperKeys{"an empty box stays open", 2, {Backspace, Enter}, true, 0, 2, ""},
        PaperKeys{"then Esc cancels", 1, {ch('5'), Enter, Esc}, false, QDialog::Rejected, 1, ""},
        PaperKeys{"then F7 cancels", 1, {ch('5'), Enter, F7}, false, QDialog::Rejected, 1, ""},
        PaperKeys{"F7 keeps the paper", 2, {ch('3'), F7}, false, QDialog::Rejected, 2, ""},
        PaperKeys{"letters and punctuation cannot be typed",
                  1,
                  {ch('a'), ch('Z'), ch('!'), ch('/'), ch(':'), ch('~'), ch('+'), ch('.')},
                  true,
                  0,
                  1,
                  "1"},
        PaperKeys{"only the digit stays",
                  1,
                  {ch('x'), ch('3'), ch('-'), Enter},
                  false,
                  QDialog::Accepted,
                  3,
                  ""},
        // Tab leads from the box to 确认, then to 取消; Enter presses the focused button.
        PaperKeys{"Tab to 确认, Enter confirms the box's digit",
                  1,
                  {ch('3'), Tab, Enter},
                  false,
                  QDialog::Accepted,
                  3,
                  ""},
        PaperKeys{"Tab to 确认, Enter with a wrong digit empties the box",
                  1,
                  {ch('7'), Tab, Enter},
                  true,
                  0,
                  1,
                  ""},
        PaperKeys{"Tab twice to 取消, Enter cancels",
                  1,
                  {ch('3'), Tab, Tab, Enter},
                  false,
                  QDialog::Rejected,
                  1,
                  ""},
        PaperKeys{"Tab twice to 取消, keypad Enter cancels",
                  2,
                  {Tab, Tab, KeypadEnter},
                  false,
                  QDialog::Rejected,
                  2,
                  ""},
        PaperKeys{"Backspace passes",
                  1,
                  {ch('2'), ch('3'), Backspace, Enter},
                  false,
                  QDialog::Accepted,
                  2,
                  ""}));

TEST(SelectPaper, ButtonsConfirmAndCancel) {
    TFrmSelectPaper dialog;
    dialog.PaperType = 1;
    showActive(dialog);
    // setText does not pass through key handling, so a text can be placed whatever the keyboard
    // filter does. With 4 the button must refuse exactly as Enter does: box emptied, dialog open.
    dialog.Edit1->setText(QStringLiteral("4"));
    dialog.Button1->click();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.Edit1->text().isEmpty());
    // A refusal leaves the dialog usable, so the same one takes a valid digit next and closes with
    // it.
    dialog.Edit1->setText(QStringLiteral("3"));
    dialog.Button1->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.PaperType, 3);

    TFrmSelectPaper other;
    other.PaperType = 2;
    showActive(other);
    // A valid digit on purpose: PaperType staying 2 then shows that cancelling discards the
    // choice, not that the digit was refused.
    other.Edit1->setText(QStringLiteral("1"));
    other.Button2->click();
    EXPECT_FALSE(other.isVisible());
    EXPECT_EQ(other.result(), QDialog::Rejected);
    EXPECT_EQ(other.PaperType, 2);
}

// --- Margin dialog -----------------------------------------------------------------------

TEST(PrintMargin, FormAsDesigned) {
    TFrmPrintMargin dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("打印边距设置"));
    EXPECT_EQ(dialog.size(), QSize(312, 134));  // outer 318 x 159 less the dialog frame
    EXPECT_EQ(dialog.font().family(), QStringLiteral("宋体"));
    EXPECT_EQ(dialog.font().pixelSize(), 14);
    EXPECT_FALSE(dialog.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    // For these labels the corner and the text are compared, not the size, so a font with other
    // widths does not fail the test.
    const struct {
        const QLabel* label;
        QPoint at;
        const char* text;
    } labels[] = {{dialog.Label1, {24, 24}, "左边距："},
                  {dialog.Label2, {23, 57}, "右边距："},
                  {dialog.Label3, {168, 24}, "上边距："},
                  {dialog.Label4, {168, 56}, "下边距："}};
    for (const auto& l : labels) {
        EXPECT_EQ(l.label->pos(), l.at) << l.text;
        EXPECT_EQ(l.label->text(), QString::fromUtf8(l.text));
    }
    expectGeometry(dialog.SpinEdit1, {80, 18, 54, 23}, {});
    expectGeometry(dialog.SpinEdit2, {79, 51, 54, 23}, {});
    expectGeometry(dialog.SpinEdit3, {224, 18, 54, 23}, {});
    expectGeometry(dialog.SpinEdit4, {224, 50, 54, 23}, {});
    expectGeometry(dialog.Button1, {130, 93, 75, 25}, QStringLiteral("确定"));
    expectGeometry(dialog.Button2, {206, 93, 75, 25}, QStringLiteral("取消"));
    EXPECT_EQ(dialog.LblPaper->pos(), QPoint(24, 97));
    EXPECT_TRUE(isBlue(dialog.LblPaper));
    // The boxes take the whole int range, so the dialog itself refuses no margin as too large.
    // Margins that leave no room are turned down later, by the print.
    for (const MarginSpinBox* s :
         {dialog.SpinEdit1, dialog.SpinEdit2, dialog.SpinEdit3, dialog.SpinEdit4}) {
        EXPECT_EQ(s->minimum(), INT_MIN);
        EXPECT_EQ(s->maximum(), INT_MAX);
        EXPECT_EQ(s->singleStep(), 1);
    }
}

// One row of the key table. The result counts when the dialog has closed, left is compared either
// way, and a null text skips the text comparison.
struct MarginKeys {
    const char* what;
    std::vector<Key> keys;  // typed into SpinEdit1, which starts at 10 with its text selected
    bool open;
    int result;        // modal result once closed: 1 OK, 2 cancel
    int left;          // SpinEdit1 read as an integer afterwards
    const char* text;  // its text, for a dialog still open (a closed one shows the value read)
};

std::ostream& operator<<(std::ostream& os, const MarginKeys& c) {
    return os << c.what;
}

class PrintMarginKeys : public ::testing::TestWithParam<MarginKeys> {};

TEST_P(PrintMarginKeys, Answer) {
    const MarginKeys& c = GetParam();
    TFrmPrintMargin dialog;
    // The two boxes get different values so that keys landing in the wrong one are noticed:
    // SpinEdit2 must still read 20 at the end.
    dialog.SpinEdit1->setValue(10);
    dialog.SpinEdit2->setValue(20);
    showActive(dialog);
    dialog.SpinEdit1->setFocus();
    // Selected after showing, so that the first typed character replaces the 10: a 7 gives 7, not
    // 107.
    dialog.SpinEdit1->selectAll();
    press(dialog, c.keys);
    EXPECT_EQ(dialog.isVisible(), c.open);
    if (!c.open) {
        EXPECT_EQ(dialog.result(), c.result);
    }
    // Read from closed dialogs too. Cancelling does not restore the box, so the Esc and F7 rows
    // expect the typed 3 here; it is the caller that must ignore the boxes after a cancel.
    EXPECT_EQ(dialog.SpinEdit1->integerValue(), c.left);
    if (c.text) {
        EXPECT_EQ(dialog.SpinEdit1->text(), QString::fromLatin1(c.text));
    }
    EXPECT_EQ(dialog.SpinEdit2->integerValue(), 20);
}

// Text and value are separate: after 1, point, 5 the box shows 1.5 while the integer read from it
// is 0. The limits are exact: 2147483647 is taken, while eleven nines overflow and read as 0
// instead of being cut to the largest value. In "Down steps below zero" the 0 replaces the 10 and
// two steps down give -2.
INSTANTIATE_TEST_SUITE_P(
    Keys, PrintMarginKeys,
    ::testing::Values(
        MarginKeys{"Enter confirms from a spin box", {ch('7'), Enter}, false, 1, 7, nullptr},
        MarginKeys{"keypad Enter confirms", {ch('8'), KeypadEnter}, false, 1, 8, nullptr},
        MarginKeys{"Up steps from 10 to 11", {Up}, true, 0, 11, "11"},
        MarginKeys{"Down steps below zero", {ch('0'), Down, Down}, true, 0, -2, "-2"},
        MarginKeys{"an emptied box reads 0", {Backspace, Enter}, false, 1, 0, nullptr},
        MarginKeys{"a lone minus reads 0", {ch('-'), Enter}, false, 1, 0, nullptr},
        MarginKeys{"a decimal reads 0", {ch('1'), ch('.'), ch('5'), Enter}, false, 1, 0, nullptr},
        MarginKeys{"negative margins are taken",
                   {ch('-'), ch('2'), ch('5'), Enter},
                   false,
                   1,
                   -25,
                   nullptr},
        MarginKeys{"a plus sign is taken", {ch('+'), ch('4'), Enter}, false, 1, 4, nullptr},
        MarginKeys{"the largest margin is taken",
                   {ch('2'), ch('1'), ch('4'), ch('7'), ch('4'), ch('8'), ch('3'), ch('6'), ch('4'),
                    ch('7'), Enter},
                   false,
                   1,
                   INT_MAX,
                   nullptr},
        MarginKeys{"the lowest margin is shown and read as typed after Tab",
                   {ch('-'), ch('2'), ch('1'), ch('4'), ch('7'), ch('4'), ch('8'), ch('3'), ch('6'),
                    ch('4'), ch('8'), Tab},
                   true,
                   0,
                   INT_MIN,
                   "-2147483648"},
        MarginKeys{"NumLock off: keypad 1, 3 and 5 type their digits",
                   {PadEnd, PadPageDown, PadClear, Enter},
                   false,
                   1,
                   135,
                   nullptr},
        MarginKeys{"NumLock off: the keypad point types a point",
                   {PadEnd, PadDelete, PadClear},
                   true,
                   0,
                   0,
                   "1.5"},
        MarginKeys{"beyond 32 bits reads 0",
                   {ch('9'), ch('9'), ch('9'), ch('9'), ch('9'), ch('9'), ch('9'), ch('9'), ch('9'),
                    ch('9'), ch('9'), Enter},
                   false,
                   1,
                   0,
                   nullptr},
        MarginKeys{"a lone minus stands while typed", {ch('-')}, true, 0, 0, "-"},
        MarginKeys{"a decimal stands while typed", {ch('1'), ch('.'), ch('5')}, true, 0, 0, "1.5"},
        MarginKeys{"letters and spaces are refused",
                   {ch('1'), ch('a'), ch(' '), ch('2'), ch('x')},
                   true,
                   0,
                   12,
                   "12"},
        MarginKeys{"Esc cancels", {ch('3'), Esc}, false, 2, 3, nullptr},
        MarginKeys{"F7 cancels", {ch('3'), F7}, false, 2, 3, nullptr}));

// Neither button is the default: no default frame while the focus is in a text box, nor once
// it has passed over the buttons and come back.
TEST(PrintDialogs, NeitherButtonIsTheDefault) {
    // Both dialogs are built before the table, which holds plain pointers to them and their
    // widgets, and they outlive the loop.
    TFrmPrintMargin margins;
    TFrmSelectPaper paper;
    const struct {
        QDialog* dialog;
        QWidget* box;
        QPushButton* buttons[2];
    } dialogs[] = {{&margins, margins.SpinEdit1, {margins.Button1, margins.Button2}},
                   {&paper, paper.Edit1, {paper.Button1, paper.Button2}}};
    for (const auto& d : dialogs) {
        showActive(*d.dialog);
        const std::string name = d.dialog->windowTitle().toStdString();
        // In a QDialog an auto-default button turns into the default one when it gets the focus,
        // so the state is checked at each stop and once more after the return to the box.
        for (QWidget* focus : {d.box, static_cast<QWidget*>(d.buttons[0]),
                               static_cast<QWidget*>(d.buttons[1]), d.box}) {
            focus->setFocus(Qt::TabFocusReason);
            // Lets pending events run first, so that the flags are read after the focus change has
            // had its effects.
            QApplication::processEvents();
            EXPECT_FALSE(d.buttons[0]->isDefault()) << name;
            EXPECT_FALSE(d.buttons[1]->isDefault()) << name;
        }
        // Closes this dialog before the next one is shown and has to become the active window.
        d.dialog->reject();
    }
}

TEST(PrintMargin, ButtonsAndCloseBox) {
    // A cancel gives 2 and not QDialog::Rejected, which is 0, so code that takes a nonzero result
    // for OK would print after a cancel. The close box must give the same 2.
    const struct {
        const char* what;
        std::function<void(TFrmPrintMargin&)> act;
        int result;
    } ways[] = {
        {"OK button", [](TFrmPrintMargin& d) { d.Button1->click(); }, 1},
        {"cancel button", [](TFrmPrintMargin& d) { d.Button2->click(); }, 2},
        {"close box", [](TFrmPrintMargin& d) { d.close(); }, 2},
    };
    for (const auto& way : ways) {
        TFrmPrintMargin dialog;
        showActive(dialog);
        way.act(dialog);
        EXPECT_FALSE(dialog.isVisible()) << way.what;
        EXPECT_EQ(dialog.result(), way.result) << way.what;
    }
}

TEST(PrintMargin, EnterConfirmsWhateverHasTheFocus) {
    TFrmPrintMargin dialog;
    showActive(dialog);
    // The paper dialog differs here: with the focus on its cancel button, Enter cancels.
    dialog.Button2->setFocus();  // even the cancel button
    press(dialog, {Enter});
    EXPECT_EQ(dialog.result(), 1);
}

TEST(PrintMargin, ReadingText) {
    // The whole text must be an integer that fits 32 bits. Anything else reads as 0 without an
    // error: "1a" is not 1, and 2147483648, one above the largest int, is not clamped. A typed 0
    // and unreadable text therefore look the same to the caller.
    const struct {
        const char* text;
        int value;
    } rows[] = {{"10", 10},       {"-7", -7}, {"+3", 3},
                {"", 0},          {"-", 0},   {"1.5", 0},
                {"abc", 0},       {"1a", 0},  {"-2147483648", INT_MIN},
                {"2147483648", 0}};
    for (const auto& r : rows)
        EXPECT_EQ(MarginSpinBox::readInteger(QString::fromLatin1(r.text)), r.value) << r.text;
}

}  // namespace
