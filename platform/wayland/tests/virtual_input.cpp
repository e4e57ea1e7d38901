/*
 * Drives a test's pointer and keyboard as a Wayland client with a connection of its own. Connect
 * binds what the compositor announces, loads a keymap and sets up either the wlr virtual devices
 * or KDE's fake input. The input methods then send through fake input when it was bound, and
 * through the virtual devices otherwise. They only queue requests, so a caller that needs the
 * compositor to have handled them must call Sync afterwards. The keymap serves twice: it is sent
 * to the virtual keyboard, and Key searches it to turn a keysym into a key code.
 */
#include "platform/wayland/tests/virtual_input.h"

#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <cstring>
#include <string_view>

#include "fake-input-client-protocol.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

namespace quelmora::wayland::testing {
namespace {

// The virtual keyboard protocol (zwp_virtual_keyboard_unstable_v1), whose
// XML no Debian package installs: its two interfaces, as the protocol
// defines them.
extern const wl_interface kVirtualKeyboard;
// libwayland looks up one entry here per argument of a message, null for arguments that are no
// objects. Four entries cover the longest signature below, "uuuu".
const wl_interface* const kNoTypes[4] = {nullptr, nullptr, nullptr, nullptr};
// In step with the signature "on": the seat passed in, then the keyboard the request creates.
const wl_interface* const kCreateTypes[2] = {&wl_seat_interface, &kVirtualKeyboard};
const wl_message kManagerRequests[] = {
    {"create_virtual_keyboard", "on", const_cast<const wl_interface**>(kCreateTypes)},
};
// A request's place in this array is its opcode on the wire, so the order must stay as it is and
// agree with the enum below.
const wl_message kKeyboardRequests[] = {
    {"keymap", "uhu", const_cast<const wl_interface**>(kNoTypes)},
    {"key", "uuu", const_cast<const wl_interface**>(kNoTypes)},
    {"modifiers", "uuuu", const_cast<const wl_interface**>(kNoTypes)},
    {"destroy", "", const_cast<const wl_interface**>(kNoTypes)},
};
const wl_interface kVirtualKeyboardManager = {
    "zwp_virtual_keyboard_manager_v1", 1, 1, kManagerRequests, 0, nullptr};
const wl_interface kVirtualKeyboard = {"zwp_virtual_keyboard_v1", 1, 4,
                                       kKeyboardRequests,         0, nullptr};
// Opcodes count from 0 in each interface: kCreateKeyboard belongs to the manager and kKeymap to
// the keyboard, so both are 0.
enum : std::uint32_t { kCreateKeyboard = 0, kKeymap = 0, kKeyRequest = 1, kDestroyKeyboard = 3 };

}  // namespace

std::unique_ptr<VirtualInput> VirtualInput::Connect(const std::string& display,
                                                    std::string& error) {
  wl_display* connection = wl_display_connect(display.empty() ? nullptr : display.c_str());
  if (connection == nullptr) {
    error = "cannot connect to the Wayland display";
    return nullptr;
  }
  // From here the object owns the connection, so each early return below also releases what was
  // bound and disconnects.
  auto input = std::unique_ptr<VirtualInput>(new VirtualInput(connection));
  static const wl_registry_listener kEvents = {
      .global =
          [](void* data, wl_registry* registry, std::uint32_t name, const char* interface,
             std::uint32_t version) {
            auto& self = *static_cast<VirtualInput*>(data);
            const std::string_view id(interface);
            // With several seats the first one announced is kept and the others are ignored.
            if (id == wl_seat_interface.name && self.seat_ == nullptr) {
              self.seat_ =
                  static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
            } else if (id == zwlr_virtual_pointer_manager_v1_interface.name) {
              self.pointer_manager_ = static_cast<zwlr_virtual_pointer_manager_v1*>(
                  wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
            } else if (id == kVirtualKeyboardManager.name) {
              self.keyboard_manager_ = static_cast<wl_proxy*>(
                  wl_registry_bind(registry, name, &kVirtualKeyboardManager, 1));
            } else if (id == org_kde_kwin_fake_input_interface.name && version >= 4) {
              self.fake_input_ = static_cast<org_kde_kwin_fake_input*>(
                  wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 4));
            }
          },
      .global_remove = [](void*, wl_registry*, std::uint32_t) {},
  };
  wl_registry* registry = wl_display_get_registry(connection);
  wl_registry_add_listener(registry, &kEvents, input.get());
  // The globals arrive during this roundtrip; the members tested below are filled by the time it
  // returns. The registry goes right after, so globals that appear later are not noticed.
  wl_display_roundtrip(connection);
  wl_registry_destroy(registry);
  // The default keymap (us), to find keys by their keysyms and to send.
  xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  input->keymap_ = xkb_keymap_new_from_names(context, nullptr, XKB_KEYMAP_COMPILE_NO_FLAGS);
  xkb_context_unref(context);
  if (input->keymap_ == nullptr) {
    error = "no keymap";
    return nullptr;
  }
  // Both managers are needed: a compositor with only one of them counts as having no virtual
  // devices.
  const bool wlr = input->pointer_manager_ != nullptr && input->keyboard_manager_ != nullptr;
  if (input->seat_ == nullptr || (!wlr && input->fake_input_ == nullptr)) {
    error = "the compositor offers no seat, and neither virtual devices nor fake input";
    return nullptr;
  }
  if (!wlr) {
    org_kde_kwin_fake_input_authenticate(input->fake_input_, "quelmora tests",
                                         "the end-to-end tests' pointer and keyboard");
    return input->Sync() ? std::move(input) : nullptr;
  }
  input->pointer_ =
      zwlr_virtual_pointer_manager_v1_create_virtual_pointer(input->pointer_manager_, input->seat_);
  // Given an interface, the call returns a new proxy of that type; the last null holds the place
  // of the new object's id in the arguments.
  input->keyboard_ = wl_proxy_marshal_flags(input->keyboard_manager_, kCreateKeyboard,
                                            &kVirtualKeyboard, 1, 0, input->seat_, nullptr);
  // The keyboard's keymap, as a file to send.
  char* text = xkb_keymap_get_as_string(input->keymap_, XKB_KEYMAP_FORMAT_TEXT_V1);
  // The size counts the terminating zero, which belongs to the keymap text as sent.
  const std::size_t size = std::strlen(text) + 1;
  const int fd = ::memfd_create("quelmora-test-keymap", MFD_CLOEXEC);
  const bool written = fd >= 0 && ::write(fd, text, size) == static_cast<ssize_t>(size);
  std::free(text);
  if (!written) {
    error = "cannot write the keymap";
    if (fd >= 0) ::close(fd);
    return nullptr;
  }
  // The keymap has to go before any key request, which the protocol refuses without one.
  // libwayland duplicates the descriptor while marshalling, so ours can be closed at once.
  wl_proxy_marshal_flags(input->keyboard_, kKeymap, nullptr, 1, 0,
                         std::uint32_t{WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1}, fd,
                         static_cast<std::uint32_t>(size));
  ::close(fd);
  // A refusal comes back as a protocol error, which makes this roundtrip fail.
  if (!input->Sync()) {
    error = "the compositor refused the virtual devices";
    return nullptr;
  }
  return input;
}

VirtualInput::VirtualInput(wl_display* display) : display_(display) {}

// Also runs on a half-built object when Connect gives up, hence the null checks. Proxies must go
// before the connection they belong to.
VirtualInput::~VirtualInput() {
  if (keyboard_ != nullptr) {
    wl_proxy_marshal_flags(keyboard_, kDestroyKeyboard, nullptr, 1, WL_MARSHAL_FLAG_DESTROY);
  }
  // The manager's table has no destroy request, so only the client's proxy is freed.
  if (keyboard_manager_ != nullptr) wl_proxy_destroy(keyboard_manager_);
  if (pointer_ != nullptr) zwlr_virtual_pointer_v1_destroy(pointer_);
  if (pointer_manager_ != nullptr) zwlr_virtual_pointer_manager_v1_destroy(pointer_manager_);
  if (fake_input_ != nullptr) org_kde_kwin_fake_input_destroy(fake_input_);
  if (seat_ != nullptr) wl_seat_destroy(seat_);
  if (keymap_ != nullptr) xkb_keymap_unref(keymap_);
  // Carries the destroy requests to the compositor; disconnecting alone does not flush them.
  wl_display_roundtrip(display_);
  wl_display_disconnect(display_);
}

// A counter, not a clock: the first calls give 1, 2, 3, so events carry rising times that do not
// depend on the machine's speed.
std::uint32_t VirtualInput::Now() { return time_++; }

// Distances travel as 24.8 fixed point, in steps of 1/256: 0.5 is sent as 128.
void VirtualInput::Move(double dx, double dy) {
  if (fake_input_ != nullptr) {
    org_kde_kwin_fake_input_pointer_motion(fake_input_, wl_fixed_from_double(dx),
                                           wl_fixed_from_double(dy));
    return;
  }
  zwlr_virtual_pointer_v1_motion(pointer_, Now(), wl_fixed_from_double(dx),
                                 wl_fixed_from_double(dy));
  // The frame ends a group of pointer events that belong together.
  zwlr_virtual_pointer_v1_frame(pointer_);
}

void VirtualInput::MoveTo(std::uint32_t x, std::uint32_t y, std::uint32_t width,
                          std::uint32_t height) {
  if (fake_input_ != nullptr) {  // in the desktop's own units: the extent is the desktop's
    org_kde_kwin_fake_input_pointer_motion_absolute(fake_input_,
                                                    wl_fixed_from_int(static_cast<int>(x)),
                                                    wl_fixed_from_int(static_cast<int>(y)));
    return;
  }
  // The compositor takes the position as a fraction of the extent: x 100 of width 320 lies 31.25 %
  // across, whatever the output's scale.
  zwlr_virtual_pointer_v1_motion_absolute(pointer_, Now(), x, y, width, height);
  zwlr_virtual_pointer_v1_frame(pointer_);
}

void VirtualInput::Click(std::uint32_t button) {
  if (fake_input_ != nullptr) {
    org_kde_kwin_fake_input_button(fake_input_, button, WL_POINTER_BUTTON_STATE_PRESSED);
    org_kde_kwin_fake_input_button(fake_input_, button, WL_POINTER_BUTTON_STATE_RELEASED);
    return;
  }
  // Press and release each get a frame and a time of their own, so they arrive as two separate
  // events.
  zwlr_virtual_pointer_v1_button(pointer_, Now(), button, WL_POINTER_BUTTON_STATE_PRESSED);
  zwlr_virtual_pointer_v1_frame(pointer_);
  zwlr_virtual_pointer_v1_button(pointer_, Now(), button, WL_POINTER_BUTTON_STATE_RELEASED);
  zwlr_virtual_pointer_v1_frame(pointer_);
}

void VirtualInput::Scroll() {
  const wl_fixed_t notch = wl_fixed_from_int(15);  // libinput's one notch
  if (fake_input_ != nullptr) {
    org_kde_kwin_fake_input_axis(fake_input_, WL_POINTER_AXIS_VERTICAL_SCROLL, notch);
    return;
  }
  zwlr_virtual_pointer_v1_axis_source(pointer_, WL_POINTER_AXIS_SOURCE_WHEEL);
  // Carries both the distance, 15, and the count of wheel steps, 1; positive is down. The source
  // sent before it belongs to the same frame.
  zwlr_virtual_pointer_v1_axis_discrete(pointer_, Now(), WL_POINTER_AXIS_VERTICAL_SCROLL, notch, 1);
  zwlr_virtual_pointer_v1_frame(pointer_);
}

// Searches the first layout's unshifted level and uses the first key that matches. No modifiers
// are sent, so "a" is found but "A", which needs Shift, gives false.
bool VirtualInput::Key(std::uint32_t keysym) {
  const xkb_keycode_t last = xkb_keymap_max_keycode(keymap_);
  for (xkb_keycode_t code = xkb_keymap_min_keycode(keymap_); code <= last; ++code) {
    const xkb_keysym_t* syms = nullptr;
    // Codes without a symbol return 0, and the count is tested first so that syms[0] is not read
    // for them.
    if (xkb_keymap_key_get_syms_by_level(keymap_, code, 0, 0, &syms) < 1 || syms[0] != keysym) {
      continue;
    }
    // evdev codes are 8 below xkb's.
    for (const std::uint32_t state :
         {WL_KEYBOARD_KEY_STATE_PRESSED, WL_KEYBOARD_KEY_STATE_RELEASED}) {
      // For example, Escape is 9 in xkb's numbering and goes out as 1.
      if (fake_input_ != nullptr) {
        org_kde_kwin_fake_input_keyboard_key(fake_input_, code - 8, state);
      } else {
        wl_proxy_marshal_flags(keyboard_, kKeyRequest, nullptr, 1, 0, Now(), code - 8, state);
      }
    }
    return true;
  }
  return false;
}

// False once the connection has failed, a protocol error caused by an earlier request included.
bool VirtualInput::Sync() { return wl_display_roundtrip(display_) >= 0; }

}  // namespace quelmora::wayland::testing
