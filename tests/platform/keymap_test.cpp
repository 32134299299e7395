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
        const QChar digit = keypadDigitFor(c.key, c.mods);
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
        EXPECT_EQ(virtualKeyFor(c.key, c.mods), c.code) << std::hex << c.key << " " << c.mods;
}

}  // namespace
