/*
 * Translates Qt keys into Windows virtual-key codes and, for keypad keys that arrive as navigation
 * keys, into the character they stand for. Both jobs start with isKeypadKey and share the table in
 * keypadCode. In virtualKeyFor a key that table lacks goes on to the main keyboard's ranges and
 * switch, where 0 means no code. The QKeyEvent overloads only unpack the event, and nothing is
 * remembered between calls.
 */
#include "platform/keymap.h"

#include <QKeyEvent>

namespace {

// The keypad's keysyms in X's keysymdef.h: XK_KP_Space .. XK_KP_Equal.
constexpr quint32 kKeypadKeysymFirst = 0xff80, kKeypadKeysymLast = 0xffbd;

// Both NumLock states lead to one code: keypad 7 comes as Key_Home or Key_7 and gives 96 + 7 = 103
// either way. A result of 0 means the table has no entry, which works because no code in vk is 0.
int keypadCode(int qtKey) {
    switch (qtKey) {
        case Qt::Key_Insert: return vk::Numpad0;
        case Qt::Key_End: return vk::Numpad0 + 1;
        case Qt::Key_Down: return vk::Numpad0 + 2;
        case Qt::Key_PageDown: return vk::Numpad0 + 3;
        case Qt::Key_Left: return vk::Numpad0 + 4;
        case Qt::Key_Clear: return vk::Numpad0 + 5;
        case Qt::Key_Right: return vk::Numpad0 + 6;
        case Qt::Key_Home: return vk::Numpad0 + 7;
        case Qt::Key_Up: return vk::Numpad0 + 8;
        case Qt::Key_PageUp: return vk::Numpad0 + 9;
        case Qt::Key_Delete:
        case Qt::Key_Period:
        case Qt::Key_Comma: return vk::Decimal;
        case Qt::Key_Asterisk: return vk::Multiply;
        case Qt::Key_Plus: return vk::Add;
        case Qt::Key_Minus: return vk::Subtract;
        case Qt::Key_Slash: return vk::Divide;
        case Qt::Key_Enter: return vk::Return;
        default: break;
    }
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return vk::Numpad0 + (qtKey - Qt::Key_0);
    return 0;
}

}  // namespace

bool isKeypadKey(quint32 nativeKeysym, Qt::KeyboardModifiers modifiers) {
    return modifiers.testFlag(Qt::KeypadModifier) ||
           (nativeKeysym >= kKeypadKeysymFirst && nativeKeysym <= kKeypadKeysymLast);
}

int virtualKeyFor(int qtKey, Qt::KeyboardModifiers modifiers, quint32 nativeKeysym) {
    if (isKeypadKey(nativeKeysym, modifiers)) {
        // A 0 is no final answer here: it sends the key on to the tables below, so a keypad =
        // still gets 187.
        if (int code = keypadCode(qtKey)) return code;
    }
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) return vk::F1 + (qtKey - Qt::Key_F1);
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return '0' + (qtKey - Qt::Key_0);
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return 'A' + (qtKey - Qt::Key_A);
    switch (qtKey) {
        case Qt::Key_Backspace: return vk::Back;
        // Qt reports Shift+Tab as Backtab, a key of its own.
        case Qt::Key_Tab:
        case Qt::Key_Backtab: return vk::Tab;
        case Qt::Key_Return:
        case Qt::Key_Enter: return vk::Return;
        case Qt::Key_Shift: return vk::Shift;
        case Qt::Key_Control: return vk::Control;
        case Qt::Key_Alt:
        case Qt::Key_AltGr: return vk::Menu;
        case Qt::Key_Escape: return vk::Escape;
        case Qt::Key_Space: return vk::Space;
        case Qt::Key_PageUp: return vk::Prior;
        case Qt::Key_PageDown: return vk::Next;
        case Qt::Key_End: return vk::End;
        case Qt::Key_Home: return vk::Home;
        case Qt::Key_Left: return vk::Left;
        case Qt::Key_Up: return vk::Up;
        case Qt::Key_Right: return vk::Right;
        case Qt::Key_Down: return vk::Down;
        case Qt::Key_Insert: return vk::Insert;
        case Qt::Key_Delete: return vk::Delete;
        case Qt::Key_NumLock: return vk::NumLock;
        // The main keyboard's punctuation has codes of its own, so only the keypad starts runs.
        case Qt::Key_Asterisk: return '8';
        case Qt::Key_Plus:
        case Qt::Key_Equal: return 187;
        case Qt::Key_Comma: return 188;
        case Qt::Key_Minus: return 189;
        case Qt::Key_Period: return 190;
        default: return 0;
    }
}

int virtualKeyFor(const QKeyEvent& event) {
    return virtualKeyFor(event.key(), event.modifiers(), event.nativeVirtualKey());
}

QChar keypadDigitFor(int qtKey, Qt::KeyboardModifiers modifiers, quint32 nativeKeysym) {
    if (!isKeypadKey(nativeKeysym, modifiers)) return {};
    // This has to come before keypadCode, which gives Key_1 and Key_End the same code and so
    // cannot tell a digit from a navigation key.
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return {};
    // Handled apart because keypadCode gives Decimal for Key_Period and Key_Comma too, and those
    // must end in the null result.
    if (qtKey == Qt::Key_Delete) return QLatin1Char('.');
    const int code = keypadCode(qtKey);
    // Key_End gives 97, and 97 - 96 makes '1'; the operators and Enter lie outside this range.
    if (code >= vk::Numpad0 && code <= vk::Numpad0 + 9)
        return QLatin1Char(char('0' + (code - vk::Numpad0)));
    return {};
}

QChar keypadDigitFor(const QKeyEvent& event) {
    return keypadDigitFor(event.key(), event.modifiers(), event.nativeVirtualKey());
}
