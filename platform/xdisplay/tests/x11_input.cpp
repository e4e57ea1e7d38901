/*
 * Plays a user's clicks, key presses and close requests to a window by sending it synthetic X
 * events over a connection of its own, each built by its method and delivered through Send.
 */
#include "platform/xdisplay/tests/x11_input.h"

#include <xcb/xcb_keysyms.h>

#include <cstdlib>
#include <cstring>

namespace quelmora::x11::testing {

Input::Input(const std::string& display) : connection_(xcb_connect(display.c_str(), nullptr)) {}

Input::~Input() { xcb_disconnect(connection_); }

void Input::Send(xcb_window_t window, std::uint32_t mask, const void* event) {
  char bytes[32] = {};
  // An X event is 32 bytes on the wire whatever its type, so `event` must point to at least that
  // many.
  std::memcpy(bytes, event, 32);
  xcb_send_event(connection_, 0, window, mask, bytes);
  // A round trip: the server has delivered the event before this returns,
  // so that a test's own round trip on the program's connection finds it.
  std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

void Input::Click(xcb_window_t window, int x, int y, int button) {
  xcb_button_press_event_t event{};
  event.detail = static_cast<xcb_button_t>(button);
  event.event = window;
  event.event_x = static_cast<std::int16_t>(x);
  event.event_y = static_cast<std::int16_t>(y);
  event.same_screen = 1;
  event.response_type = XCB_BUTTON_PRESS;
  Send(window, XCB_EVENT_MASK_BUTTON_PRESS, &event);
  // The release reuses the press's event, so button and position match.
  event.response_type = XCB_BUTTON_RELEASE;
  Send(window, XCB_EVENT_MASK_BUTTON_RELEASE, &event);
}

void Input::PressKey(xcb_window_t window, unsigned keysym) {
  xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(connection_);
  xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, keysym);
  xcb_key_press_event_t event{};
  event.response_type = XCB_KEY_PRESS;
  // A keysym may sit on several keys; the first is taken, or 0 when no key has it. The modifier
  // state stays 0, so keysym 0x41 ('A') arrives as its key unshifted, 'a'.
  event.detail = codes != nullptr ? codes[0] : 0;
  event.event = window;
  event.same_screen = 1;
  Send(window, XCB_EVENT_MASK_KEY_PRESS, &event);
  std::free(codes);
  xcb_key_symbols_free(symbols);
}

void Input::Close(xcb_window_t window) {
  const char* names[] = {"WM_PROTOCOLS", "WM_DELETE_WINDOW"};
  xcb_atom_t atoms[2] = {};
  for (int i = 0; i < 2; ++i) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection_,
        xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(names[i])),
                        names[i]),
        nullptr);
    if (reply != nullptr) atoms[i] = reply->atom;
    std::free(reply);
  }
  xcb_client_message_event_t event{};
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = window;
  event.type = atoms[0];
  event.data.data32[0] = atoms[1];
  // With an empty mask the server sends the event to the client that created the window, whatever
  // events that client selected.
  Send(window, XCB_EVENT_MASK_NO_EVENT, &event);
}

}  // namespace quelmora::x11::testing
