#pragma once

#include <QObject>
#include <QTimer>

class QEvent;
class QPoint;
class QSize;
class QWidget;

// Where the kiosk's windows stand, whatever a window manager or a customer's keys try.

// Whether the kiosk can place and hold its own windows: on X (the xcb platform) it can; a
// Wayland compositor places every window itself and answers a client's geometry requests
// on a maximised or tiled window with a protocol error that ends the client.
bool windowsPlacedByKiosk();

// Gives a dialog or box the frame every dialog of the kiosk has: a caption, and no button
// on it where Qt draws the title bar itself (Wayland), since a minimise button there hides
// the dialog the kiosk waits on with nothing to bring it back, and a close or maximise
// button offers nothing the dialog's own keys do not. On X the window manager draws the
// caption from the dialog's own flags (minimise and maximise are not offered there, and
// its close, Alt+F4, cancels as F7 does), so they are left as they are. Call in the
// constructor, before the dialog is first shown.
void useKioskDialogFrame(QWidget& dialog);

// Whether an X window manager that follows the desktop conventions runs on the display the
// application uses (false on other window systems).
bool windowManagerRunning();

// Where a point of the kiosk's 1024 x 768 scene stands on the screen of window, in the
// coordinates windows are placed in: the scene is centred on the screen when it is fitted,
// at the screen's corner otherwise (platform/screenlayout.h). A dialog whose place is fixed
// in the scene moves its outer top-left corner there.
QPoint sceneToScreen(const QWidget& window, const QPoint& scenePoint);

// Centres a window on its screen by the size it shows, frame included. Called from a dialog's
// showEvent, after the base class's (so the size is final and the place is set before the
// window appears). Qt would centre a dialog by a frame it guesses (10 x 40 pixels) while none
// is known, which without a window manager puts the dialog 5 pixels left of and 20 pixels
// above the centre; with a window manager whose frame is known, the frame is centred.
void centreOnScreen(QWidget& window);
// The same by an outer size the caller knows before the window has a frame (a dialog laid
// out to the original platform's frame sizes).
void centreOnScreen(QWidget& window, const QSize& outerSize);

// Keeps the kiosk's main form full screen, in front and active, and its open modal dialog
// shown: a window manager may minimise, hide ("show desktop"), move, resize or lower the form,
// switch to another window or another virtual desktop; within a quarter of a second the form
// is back, on top, with the dialog that was open in front of it (on X11 the form and that
// dialog are shown on every virtual desktop). A form that the kiosk itself hides or closes is
// left alone. Without a window manager this also gives the keyboard back to the form after a
// dialog has closed (the focus would otherwise fall to the screen's root window).
// Under a Wayland compositor, which places and stacks every window itself, only the form's
// full-screen state is kept: a compositor's key that maximises it or takes full screen away
// finds it full screen again.
class ScreenHold : public QObject {
  public:
    explicit ScreenHold(QWidget& form);
    // From now on; the form is shown full screen by the caller first. Only where the kiosk
    // places its own windows (windowsPlacedByKiosk); elsewhere it keeps the full-screen state.
    void start();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void restore();
    void keepFullScreen();
    QWidget& form_;
    bool underCompositor_ = false;
    QTimer poll_;
    QTimer soon_;  // a change the window manager or compositor made: restore at once, once
};
