#pragma once

class QApplication;

// The height of the bar, in the dialog's pixels: what its controls move down by.
inline constexpr int kCaptionBarHeight = 22;

// Where no window manager decorates windows (the kiosk session: an X server running the kiosk
// alone), no dialog or box would show its caption. From the call on, every dialog and box
// the kiosk opens gets a caption bar drawn by the kiosk: its title on a bar across its top,
// no buttons; the dialog grows by the bar and its controls move down under it. Under an X
// window manager nothing changes. On Wayland the kiosk draws its bar too, in place of Qt's
// own title bar (see keepQtTitleBarsOff).
void drawCaptionsWhereNoWindowManager(QApplication& app);

// Qt's own title bar on Wayland draws minimise, maximise and close buttons whatever a
// window's flags say (Qt 6.4), and a minimised dialog cannot be brought back there: the
// kiosk's keys then wait on a dialog nobody sees. Turns Qt's title bars off for the
// application made after the call (a setting the desktop made itself is kept). Call before
// the application exists.
void keepQtTitleBarsOff();
