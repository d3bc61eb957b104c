#include "ui/window_manager.h"

#include <QGuiApplication>
#include <QPoint>
#include <QWidget>
#include <QWindow>

#include <cstdlib>
#include <cstring>
#include <optional>

#ifdef ORDALIS_HAVE_XCB
#include <xcb/xcb.h>
#endif

namespace ordalis {
namespace {

#ifdef ORDALIS_HAVE_XCB
xcb_connection_t* X11Connection() {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 != nullptr ? x11->connection() : nullptr;
}

xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
  const xcb_intern_atom_cookie_t cookie =
      xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
  if (reply == nullptr) return XCB_ATOM_NONE;
  const xcb_atom_t atom = reply->atom;
  std::free(reply);
  return atom;
}

// Where the window's top-left corner really is on the screen, asked of the X server.
std::optional<QPoint> ScreenPosition(xcb_connection_t* connection, xcb_window_t window,
                                     xcb_window_t root) {
  xcb_translate_coordinates_reply_t* reply = xcb_translate_coordinates_reply(
      connection, xcb_translate_coordinates(connection, window, root, 0, 0), nullptr);
  if (reply == nullptr) return std::nullopt;
  const QPoint position(reply->dst_x, reply->dst_y);
  std::free(reply);
  return position;
}

xcb_window_t RootOf(xcb_connection_t* connection, xcb_window_t window) {
  xcb_get_geometry_reply_t* reply =
      xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
  if (reply == nullptr) return XCB_WINDOW_NONE;
  const xcb_window_t root = reply->root;
  std::free(reply);
  return root;
}
#endif

}  // namespace

void AskForNoTaskBarEntry(QWidget& window) {
#ifdef ORDALIS_HAVE_XCB
  xcb_connection_t* connection = X11Connection();
  if (connection == nullptr) return;
  // The state of a window not yet mapped is its own property; Qt adds its own
  // states to it when it maps the window, keeping these.
  const auto id = static_cast<xcb_window_t>(window.winId());
  const xcb_atom_t states[] = {Atom(connection, "_NET_WM_STATE_SKIP_TASKBAR"),
                               Atom(connection, "_NET_WM_STATE_SKIP_PAGER")};
  xcb_change_property(connection, XCB_PROP_MODE_APPEND, id, Atom(connection, "_NET_WM_STATE"),
                      XCB_ATOM_ATOM, 32, 2, states);
  xcb_flush(connection);
#else
  (void)window;
#endif
}

void KeepAboveOtherWindows(QWidget& window) {
  if (window.windowFlags().testFlag(Qt::WindowStaysOnTopHint)) return;
  window.overrideWindowFlags(window.windowFlags() | Qt::WindowStaysOnTopHint);
#ifdef ORDALIS_HAVE_XCB
  // Changing Qt's flags of a mapped window rewrites all its hints, and some
  // window managers (openbox) then place it anew, away from the pointer that
  // is about to drag it. The window manager's own request changes the one state.
  if (xcb_connection_t* connection = X11Connection()) {
    const auto id = static_cast<xcb_window_t>(window.winId());
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = id;
    message.type = Atom(connection, "_NET_WM_STATE");
    message.data.data32[0] = 1;  // add
    message.data.data32[1] = Atom(connection, "_NET_WM_STATE_ABOVE");
    message.data.data32[2] = Atom(connection, "_NET_WM_STATE_STAYS_ON_TOP");
    message.data.data32[3] = 1;  // asked by an application
    xcb_send_event(connection, 0, RootOf(connection, id),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(connection);
    return;
  }
#endif
  if (QWindow* handle = window.windowHandle()) {
    handle->setFlags(handle->flags() | Qt::WindowStaysOnTopHint);
  }
}

void AskForTheKeyboard(QWidget& window) {
  // Asked of the window manager as a request from the application, once the
  // window is mapped: Qt holds the request until then.
  window.activateWindow();
}

void BringToFront(QWidget& window) {
  window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
  window.show();
  window.raise();
  window.activateWindow();
}

void StartMoveWithThePointer(QWidget& window) {
  QWindow* handle = window.windowHandle();
  if (handle == nullptr) return;
#ifdef ORDALIS_HAVE_XCB
  // Some window managers (openbox) map the window without telling it where it
  // landed, and Qt then takes it to lie at the screen's corner. The move would
  // start from that wrong place, and the window jump by its own position: Qt is
  // told the real one first.
  if (xcb_connection_t* connection = X11Connection()) {
    const auto id = static_cast<xcb_window_t>(window.winId());
    const std::optional<QPoint> real = ScreenPosition(connection, id, RootOf(connection, id));
    if (real && *real != handle->position()) handle->setPosition(*real);
  }
#endif
  handle->startSystemMove();
}

}  // namespace ordalis
