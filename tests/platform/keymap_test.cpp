#include <QKeyEvent>

#include <gtest/gtest.h>

#include "platform/keymap.h"

namespace {

// With NumLock off the keypad's navigation keys type their digits in the kiosk's boxes; the
// same keys of the main keyboard, and the keypad's own digits, type nothing extra.
TEST(KeyMap, KeypadDigitsWithNumLockOff) {
    const Qt::KeyboardModifiers pad = Qt::KeypadModifier;
    struct Case {
        int key;
        Qt::KeyboardModifiers mods;
        char digit;  // 0: none
    } cases[] = {
        {Qt::Key_Insert, pad, '0'},   {Qt::Key_End, pad, '1'},    {Qt::Key_Down, pad, '2'},
        {Qt::Key_PageDown, pad, '3'}, {Qt::Key_Left, pad, '4'},   {Qt::Key_Clear, pad, '5'},
        {Qt::Key_Right, pad, '6'},    {Qt::Key_Home, pad, '7'},   {Qt::Key_Up, pad, '8'},
        {Qt::Key_PageUp, pad, '9'},   {Qt::Key_Delete, pad, '.'}, {Qt::Key_1, pad, 0},
        {Qt::Key_Enter, pad, 0},      {Qt::Key_Plus, pad, 0},     {Qt::Key_End, {}, 0},
        {Qt::Key_Delete, {}, 0},      {Qt::Key_Left, {}, 0},      {Qt::Key_1, {}, 0},
    };
    for (const Case& c : cases) {
        const QChar digit = keypadDigitFor(c.key, c.mods, 0);
        EXPECT_EQ(digit, c.digit ? QChar(QLatin1Char(c.digit)) : QChar())
            << "key " << std::hex << c.key << " modifiers " << int(c.mods);
    }
}

TEST(KeyMap, QtKeysToVirtualKeys) {
    const Qt::KeyboardModifiers pad = Qt::KeypadModifier;
    struct Case {
        int key;
        Qt::KeyboardModifiers mods;
        int code;
    } cases[] = {
        // Keypad digits with NumLock on ...
        {Qt::Key_0, pad, 96},
        {Qt::Key_5, pad, 101},
        {Qt::Key_9, pad, 105},
        // ... and with NumLock off
        {Qt::Key_Insert, pad, 96},
        {Qt::Key_End, pad, 97},
        {Qt::Key_Down, pad, 98},
        {Qt::Key_PageDown, pad, 99},
        {Qt::Key_Left, pad, 100},
        {Qt::Key_Clear, pad, 101},
        {Qt::Key_Right, pad, 102},
        {Qt::Key_Home, pad, 103},
        {Qt::Key_Up, pad, 104},
        {Qt::Key_PageUp, pad, 105},
        {Qt::Key_Delete, pad, 110},
        {Qt::Key_Period, pad, 110},
        {Qt::Key_Asterisk, pad, 106},
        {Qt::Key_Plus, pad, 107},
        {Qt::Key_Minus, pad, 109},
        {Qt::Key_Enter, pad, 13},
        // The main keyboard keeps its own codes.
        {Qt::Key_0, {}, '0'},
        {Qt::Key_PageUp, {}, 33},
        {Qt::Key_PageDown, {}, 34},
        {Qt::Key_Delete, {}, 46},
        {Qt::Key_Return, {}, 13},
        {Qt::Key_Escape, {}, 27},
        {Qt::Key_Space, {}, 32},
        {Qt::Key_Plus, {}, 187},
        {Qt::Key_Minus, {}, 189},
        {Qt::Key_Period, {}, 190},
        {Qt::Key_A, {}, 'A'},
        {Qt::Key_F1, {}, 112},
        {Qt::Key_F2, {}, 113},
        {Qt::Key_F7, {}, 118},
        {Qt::Key_F9, {}, 120},
        {Qt::Key_F2, Qt::ShiftModifier, 113},
        // Modifiers and NumLock are keys of their own.
        {Qt::Key_Shift, {}, 16},
        {Qt::Key_Control, {}, 17},
        {Qt::Key_Alt, {}, 18},
        {Qt::Key_NumLock, pad, 144},
        {Qt::Key_NumLock, {}, 144},
    };
    for (const Case& c : cases)
        EXPECT_EQ(virtualKeyFor(c.key, c.mods, 0), c.code) << std::hex << c.key << " " << c.mods;
}

// A keypad key is known by its native keysym (the X keysym, under Qt's xcb and Wayland
// plugins alike) as well as by Qt's keypad flag: Qt's Wayland plugin sends keypad +, * and .
// without the flag. Each keypad key in both NumLock states, as the xcb plugin sends it (with
// the flag) and as the Wayland plugin does (without), maps to the same code and, with NumLock
// off, types the same digit.
TEST(KeyMap, KeypadKeysByTheirKeysymInBothNumLockStates) {
    struct State {
        int key;
        quint32 keysym;
    };
    const struct {
        const char* what;
        State numLockOn, numLockOff;
        int code;
        char digitWithNumLockOff;  // 0: none
    } keys[] = {
        {"keypad 0", {Qt::Key_0, 0xffb0}, {Qt::Key_Insert, 0xff9e}, 96, '0'},
        {"keypad 1", {Qt::Key_1, 0xffb1}, {Qt::Key_End, 0xff9c}, 97, '1'},
        {"keypad 2", {Qt::Key_2, 0xffb2}, {Qt::Key_Down, 0xff99}, 98, '2'},
        {"keypad 3", {Qt::Key_3, 0xffb3}, {Qt::Key_PageDown, 0xff9b}, 99, '3'},
        {"keypad 4", {Qt::Key_4, 0xffb4}, {Qt::Key_Left, 0xff96}, 100, '4'},
        {"keypad 5", {Qt::Key_5, 0xffb5}, {Qt::Key_Clear, 0xff9d}, 101, '5'},
        {"keypad 6", {Qt::Key_6, 0xffb6}, {Qt::Key_Right, 0xff98}, 102, '6'},
        {"keypad 7", {Qt::Key_7, 0xffb7}, {Qt::Key_Home, 0xff95}, 103, '7'},
        {"keypad 8", {Qt::Key_8, 0xffb8}, {Qt::Key_Up, 0xff97}, 104, '8'},
        {"keypad 9", {Qt::Key_9, 0xffb9}, {Qt::Key_PageUp, 0xff9a}, 105, '9'},
        {"keypad .", {Qt::Key_Period, 0xffae}, {Qt::Key_Delete, 0xff9f}, 110, '.'},
        {"keypad ,", {Qt::Key_Comma, 0xffac}, {Qt::Key_Delete, 0xff9f}, 110, '.'},
        {"keypad *", {Qt::Key_Asterisk, 0xffaa}, {Qt::Key_Asterisk, 0xffaa}, 106, 0},
        {"keypad +", {Qt::Key_Plus, 0xffab}, {Qt::Key_Plus, 0xffab}, 107, 0},
        {"keypad -", {Qt::Key_Minus, 0xffad}, {Qt::Key_Minus, 0xffad}, 109, 0},
        {"keypad /", {Qt::Key_Slash, 0xffaf}, {Qt::Key_Slash, 0xffaf}, 111, 0},
        {"keypad Enter", {Qt::Key_Enter, 0xff8d}, {Qt::Key_Enter, 0xff8d}, 13, 0},
    };
    const struct {
        const char* plugin;
        Qt::KeyboardModifiers modifiers;
    } plugins[] = {{"xcb", Qt::KeypadModifier}, {"wayland", Qt::NoModifier}};
    for (const auto& k : keys) {
        for (const auto& p : plugins) {
            for (const bool numLock : {true, false}) {
                SCOPED_TRACE(std::string(k.what) + " from " + p.plugin + ", NumLock " +
                             (numLock ? "on" : "off"));
                const State& s = numLock ? k.numLockOn : k.numLockOff;
                EXPECT_TRUE(isKeypadKey(s.keysym, p.modifiers));
                EXPECT_EQ(virtualKeyFor(s.key, p.modifiers, s.keysym), k.code);
                const char digit = numLock ? 0 : k.digitWithNumLockOff;
                EXPECT_EQ(keypadDigitFor(s.key, p.modifiers, s.keysym),
                          digit ? QChar(QLatin1Char(digit)) : QChar());
                // What the key handlers call: the event's own native key decides.
                const QKeyEvent event(QEvent::KeyPress, s.key, p.modifiers, 0, s.keysym, 0);
                EXPECT_EQ(virtualKeyFor(event), k.code);
                EXPECT_EQ(keypadDigitFor(event), digit ? QChar(QLatin1Char(digit)) : QChar());
            }
        }
    }
}

// The same Qt keys from the main keyboard, known by their own keysyms, keep the main
// keyboard's codes and type nothing extra, in both NumLock states (NumLock does not change
// them); the keysyms just outside the keypad's range included.
TEST(KeyMap, MainKeyboardKeysByTheirKeysym) {
    const struct {
        const char* what;
        int key;
        quint32 keysym;
        int code;
    } keys[] = {
        {"1", Qt::Key_1, 0x31, '1'},
        {"End", Qt::Key_End, 0xff57, 35},
        {"Insert", Qt::Key_Insert, 0xff63, 45},
        {"Delete", Qt::Key_Delete, 0xffff, 46},
        {"Page Up", Qt::Key_PageUp, 0xff55, 33},
        {"Page Down", Qt::Key_PageDown, 0xff56, 34},
        {"Return", Qt::Key_Return, 0xff0d, 13},
        {"Escape", Qt::Key_Escape, 0xff1b, 27},
        {"+", Qt::Key_Plus, 0x2b, 187},
        {"* (Shift+8)", Qt::Key_Asterisk, 0x2a, '8'},
        {".", Qt::Key_Period, 0x2e, 190},
        {"-", Qt::Key_Minus, 0x2d, 189},
        {"NumLock, below the keypad's keysyms", Qt::Key_NumLock, 0xff7f, 144},
        {"F1, above them", Qt::Key_F1, 0xffbe, 112},
        {"F7", Qt::Key_F7, 0xffc4, 118},
    };
    for (const auto& k : keys) {
        SCOPED_TRACE(k.what);
        EXPECT_FALSE(isKeypadKey(k.keysym, Qt::NoModifier));
        EXPECT_EQ(virtualKeyFor(k.key, Qt::NoModifier, k.keysym), k.code);
        EXPECT_EQ(keypadDigitFor(k.key, Qt::NoModifier, k.keysym), QChar());
        const QKeyEvent event(QEvent::KeyPress, k.key, Qt::NoModifier, 0, k.keysym, 0);
        EXPECT_EQ(virtualKeyFor(event), k.code);
    }
}

}  // namespace
