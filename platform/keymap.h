#pragma once

#include <QChar>
#include <Qt>

class QKeyEvent;

// Windows virtual-key codes used by the kiosk's key tables.
namespace vk {
constexpr int Back = 8, Tab = 9, Return = 13, Shift = 16, Control = 17, Menu = 18, Escape = 27,
              Space = 32, Prior = 33, Next = 34, End = 35, Home = 36, Left = 37, Up = 38,
              Right = 39, Down = 40, Insert = 45, Delete = 46, Numpad0 = 96, Multiply = 106,
              Add = 107, Subtract = 109, Decimal = 110, Divide = 111, F1 = 112, NumLock = 144;
constexpr int F(int n) {
    return F1 + n - 1;
}
}  // namespace vk

// Whether a key is one of the numeric keypad's, whatever the NumLock state: its native key
// (QKeyEvent::nativeVirtualKey(), the X keysym under both the xcb and the Wayland plugin) is
// a keypad keysym (XK_KP_Space .. XK_KP_Equal), or Qt flagged it with the keypad modifier.
// Qt's Wayland plugin sends keypad +, * and . without the flag, so the flag alone would lose
// the keys that start a run and close the kiosk; Qt's own events (nativeVirtualKey 0) carry
// the flag only.
bool isKeypadKey(quint32 nativeKeysym, Qt::KeyboardModifiers modifiers);

// Maps a key (Qt's key, its modifiers and its native key, as above) to the Windows
// virtual-key code the kiosk's key tables are written in; 0 for a key the tables cannot name.
//
// Keypad keys keep their keypad codes whatever the NumLock state: with NumLock off X11
// reports keypad 1 as End and keypad . as Delete (with the keypad flag), and a kiosk whose
// NumLock was switched off must still recall archived prints and start runs.
int virtualKeyFor(int qtKey, Qt::KeyboardModifiers modifiers, quint32 nativeKeysym);
// The same for a key event: what every key handler of the kiosk calls.
int virtualKeyFor(const QKeyEvent& event);

// The character a keypad key types with NumLock off, where a box takes digits: keypad 0 to 9
// arrive as Insert, End, Down... and keypad . as Delete, and type nothing by themselves. Null
// for every other key, the keypad digits with NumLock on included (they type their digits
// already).
QChar keypadDigitFor(int qtKey, Qt::KeyboardModifiers modifiers, quint32 nativeKeysym);
QChar keypadDigitFor(const QKeyEvent& event);
