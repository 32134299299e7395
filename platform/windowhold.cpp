#include "platform/windowhold.h"

#include <cstdlib>
#include <cstring>

#include <QtGui/qguiapplication_platform.h>
#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include "platform/scenescaling.h"
#include "platform/screenlayout.h"

namespace {
constexpr int kPollMs = 250;

xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return value;
}

// Asks an X window manager, in the way a pager asks, to end "show desktop", to show the form
// and the window in front of it on every virtual desktop (a switch of desktops would leave
// them behind), and to bring front forward with the focus. Qt's own activation request cannot
// do it: it is not sent for a window the window manager has unmapped, and it is subject to
// focus-stealing prevention. Without a window manager, or on another window system, nothing
// is sent.
void askWindowManagerToShow(QWidget& form, QWidget& front) {
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection()) return;
    xcb_connection_t* connection = x11->connection();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const auto send = [&](xcb_window_t target, const char* type, uint32_t d0, uint32_t d1) {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = target;
        message.type = atom(connection, type);
        message.data.data32[0] = d0;
        message.data.data32[1] = d1;
        xcb_send_event(connection, 0, root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&message));
    };
    constexpr uint32_t kAllDesktops = 0xFFFFFFFF, kFromPager = 2;
    send(root, "_NET_SHOWING_DESKTOP", 0, 0);
    for (QWidget* window : {&form, &front})
        send(xcb_window_t(window->winId()), "_NET_WM_DESKTOP", kAllDesktops, kFromPager);
    send(xcb_window_t(front.winId()), "_NET_ACTIVE_WINDOW", kFromPager, XCB_CURRENT_TIME);
    xcb_flush(connection);
}
// The window a convention-following window manager names on the root window, if it names
// itself on that window too (a stale name left by a manager that ended does not).
xcb_window_t supportingWindow(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t check) {
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, check, XCB_ATOM_WINDOW, 0, 1), nullptr);
    xcb_window_t named = XCB_WINDOW_NONE;
    if (reply && reply->type == XCB_ATOM_WINDOW && xcb_get_property_value_length(reply) >= 4)
        std::memcpy(&named, xcb_get_property_value(reply), sizeof named);
    free(reply);
    return named;
}
const QScreen* screenOf(const QWidget& window) {
    return window.screen() ? window.screen() : QGuiApplication::primaryScreen();
}
}  // namespace

bool windowsPlacedByKiosk() {
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

void useKioskDialogFrame(QWidget& dialog) {
    if (windowsPlacedByKiosk()) return;
    // Qt's own title bar draws a button for each of these hints; none is given.
    dialog.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
}

bool windowManagerRunning() {
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection()) return false;
    xcb_connection_t* connection = x11->connection();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const xcb_atom_t check = atom(connection, "_NET_SUPPORTING_WM_CHECK");
    if (check == XCB_ATOM_NONE) return false;
    const xcb_window_t named = supportingWindow(connection, root, check);
    return named != XCB_WINDOW_NONE && supportingWindow(connection, named, check) == named;
}

QPoint sceneToScreen(const QWidget& window, const QPoint& scenePoint) {
    const QScreen* screen = screenOf(window);
    if (!screen) return scenePoint;
    const QRect area = screen->geometry();
    return area.topLeft() + sceneOrigin(area.size(), sceneFitted()) + scenePoint;
}

void centreOnScreen(QWidget& window) {
    centreOnScreen(window, window.frameGeometry().size());
}

void centreOnScreen(QWidget& window, const QSize& outerSize) {
    const QScreen* screen = screenOf(window);
    if (!screen) return;
    const QRect area = screen->geometry();
    window.move(area.left() + (area.width() - outerSize.width()) / 2,
                area.top() + (area.height() - outerSize.height()) / 2);
}

ScreenHold::ScreenHold(QWidget& form) : form_(form) {
    poll_.setInterval(kPollMs);
    connect(&poll_, &QTimer::timeout, this, [this] { restore(); });
    soon_.setSingleShot(true);
    soon_.setInterval(0);
    connect(&soon_, &QTimer::timeout, this, [this] { restore(); });
}

void ScreenHold::start() {
    // Elsewhere the compositor keeps the form and its dialogs: a request to move or resize a
    // window it has maximised or tiled ends the kiosk with a protocol error. Only the form's
    // full-screen state is kept there.
    if (!windowsPlacedByKiosk()) {
        underCompositor_ = true;
        form_.installEventFilter(this);
        return;
    }
    qApp->installEventFilter(this);
    askWindowManagerToShow(form_, form_);
    poll_.start();
}

bool ScreenHold::eventFilter(QObject* watched, QEvent* event) {
    if (underCompositor_) {
        // Only a state the compositor gave (the kiosk's own requests are not spontaneous).
        if (watched == &form_ && event->type() == QEvent::WindowStateChange &&
            event->spontaneous() && !soon_.isActive())
            soon_.start();
        return QObject::eventFilter(watched, event);
    }
    // What a window manager does to the form or to the dialog in front of it: restore at once
    // rather than at the next poll.
    switch (event->type()) {
        case QEvent::WindowStateChange:
        case QEvent::WindowDeactivate:
        case QEvent::Move:
        case QEvent::Resize:
            if (watched == &form_ || watched == QApplication::activeModalWidget())
                if (!soon_.isActive()) soon_.start();
            break;
        default: break;
    }
    return QObject::eventFilter(watched, event);
}

void ScreenHold::restore() {
    if (underCompositor_) {
        keepFullScreen();
        return;
    }
    // Hidden or closed by the kiosk itself (the exit): nothing to hold any more. A window the
    // window manager minimised or hid stays visible to Qt.
    if (!form_.isVisible()) return;
    // A list or menu of a dialog is open: it has the keyboard for now.
    if (QApplication::activePopupWidget()) return;

    const QScreen* screen = screenOf(form_);
    if (!screen) return;
    const QRect area = screen->geometry();
    const Qt::WindowStates state = form_.windowState();
    // Not exposed: unmapped by the window manager ("show desktop") without being minimised.
    const bool formOut = (state & Qt::WindowMinimized) || !(state & Qt::WindowFullScreen) ||
                         form_.geometry() != area ||
                         (form_.windowHandle() && !form_.windowHandle()->isExposed());
    if (formOut) {
        form_.setWindowState((state & ~(Qt::WindowMinimized | Qt::WindowMaximized)) |
                             Qt::WindowFullScreen);
        if (form_.geometry() != area) form_.setGeometry(area);
    }

    // The dialog the kiosk waits on must stay in front of the form, or the kiosk would look
    // alive but answer no key.
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal->isVisible() && (modal->windowState() & Qt::WindowMinimized))
        modal->setWindowState(modal->windowState() & ~Qt::WindowMinimized);
    QWidget* front = modal && modal->isVisible() ? modal : &form_;
    if (formOut || QApplication::activeWindow() != front) {
        form_.raise();
        front->raise();
        askWindowManagerToShow(form_, *front);
        front->activateWindow();
    }
}

void ScreenHold::keepFullScreen() {
    if (!form_.isVisible()) return;
    const Qt::WindowStates state = form_.windowState();
    // A compositor's maximise key (weston's Super+Shift+M) maximises the full-screen form;
    // weston 10 answers its next press, which takes the maximised state back, with a
    // full-screen state of no size, which no window can meet: the kiosk would end with a
    // protocol error. The form leaves both states at once, which weston answers with the
    // maximised size, and is full screen again at the state change after that. Asked of the
    // window rather than the form, so that the compositor's answer is a change to the form
    // (it keeps its state until then) and brings it back here.
    if (state & Qt::WindowMaximized) {
        if (QWindow* window = form_.windowHandle()) window->setWindowStates(Qt::WindowNoState);
    } else if (!(state & Qt::WindowFullScreen)) {
        form_.setWindowState(Qt::WindowFullScreen);
    }
}
