#pragma once

class QApplication;

// The height of the bar, in the dialog's pixels: what its controls move down by.
inline constexpr int kCaptionBarHeight = 22;

// Where no window manager decorates windows (the kiosk session: an X server running the kiosk
// alone), no dialog or box would show its caption. From the call on, every dialog and box
// the kiosk opens gets a caption bar drawn by the kiosk: its title on a bar across its top,
// no buttons; the dialog grows by the bar and its controls move down under it. Under a
// window manager, and on Wayland (where Qt decorates its windows itself), nothing changes.
void drawCaptionsWhereNoWindowManager(QApplication& app);
