#include "platform/xdisplay/display_titles.h"

#include <unistd.h>
#include <xcb/xcb.h>

#include <climits>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>

#include "platform/xdisplay/x11_display.h"

namespace quelmora::x11 {
namespace {

// Letters, digits and '_' as they are; any other byte as %xx, so that every
// title gives an atom name of plain ASCII.
std::string Escaped(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string name;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
        (byte >= '0' && byte <= '9') || byte == '_') {
      name.push_back(c);
    } else {
      name.push_back('%');
      name.push_back(kHex[byte >> 4]);
      name.push_back(kHex[byte & 0xF]);
    }
  }
  return name;
}

// This process's arguments, each ended by a NUL, as WM_COMMAND holds them.
std::string OwnCommandLine() {
  std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
  return {std::istreambuf_iterator<char>(cmdline), std::istreambuf_iterator<char>()};
}

}  // namespace

std::unique_ptr<DisplayTitles> DisplayTitles::Open(const std::string& display, std::string& error) {
  int screen = 0;
  xcb_connection_t* connection = ConnectTo(display, screen, error);
  if (connection == nullptr) return nullptr;
  return std::unique_ptr<DisplayTitles>(new DisplayTitles(connection, screen));
}

DisplayTitles::DisplayTitles(xcb_connection_t* connection, int screen)
    : connection_(connection),
      screen_number_(screen),
      root_(ScreenNumbered(connection, screen).root) {}

DisplayTitles::~DisplayTitles() { xcb_disconnect(connection_); }

std::uint32_t DisplayTitles::AtomOf(std::string_view kind, std::string_view name,
                                    bool create) const {
  std::string atom_name = "_QUELMORA_S";
  atom_name.append(std::to_string(screen_number_)).append("_").append(kind);
  if (!name.empty()) atom_name.append("_").append(Escaped(name));
  auto reply = Owned(xcb_intern_atom_reply(
      connection_,
      xcb_intern_atom(connection_, create ? 0 : 1, static_cast<std::uint16_t>(atom_name.size()),
                      atom_name.data()),
      nullptr));
  return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

bool DisplayTitles::Exists(std::string_view title) const {
  // Looking creates nothing on the server: a title no copy ever held has
  // no atom yet.
  const xcb_atom_t atom = AtomOf("WINDOW", title, false);
  if (atom == XCB_ATOM_NONE) return false;
  auto reply = Owned(xcb_get_selection_owner_reply(
      connection_, xcb_get_selection_owner(connection_, atom), nullptr));
  return reply && reply->owner != XCB_WINDOW_NONE;
}

DisplayTitles::Handle DisplayTitles::TryOwn(std::uint32_t atom) {
  if (atom == XCB_ATOM_NONE) return 0;
  // The selection's owner is a window of our own that is never shown;
  // destroying it gives the selection up.
  const xcb_window_t owner = xcb_generate_id(connection_);
  xcb_create_window(connection_, 0, owner, root_, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                    XCB_COPY_FROM_PARENT, 0, nullptr);
  // Setting an owner replaces any other, so "is it free? then it is mine"
  // is made one step with the server grabbed.
  xcb_grab_server(connection_);
  auto current = Owned(xcb_get_selection_owner_reply(
      connection_, xcb_get_selection_owner(connection_, atom), nullptr));
  const bool free = current && current->owner == XCB_WINDOW_NONE;
  if (free) xcb_set_selection_owner(connection_, owner, atom, XCB_CURRENT_TIME);
  xcb_ungrab_server(connection_);
  auto now = Owned(xcb_get_selection_owner_reply(
      connection_, xcb_get_selection_owner(connection_, atom), nullptr));
  if (free && now && now->owner == owner) {
    Label(owner);
    return owner;
  }
  xcb_destroy_window(connection_, owner);
  xcb_flush(connection_);
  return 0;
}

void DisplayTitles::Label(std::uint32_t owner) {
  const auto set = [this, owner](xcb_atom_t property, xcb_atom_t type, std::uint8_t format,
                                 std::size_t length, const void* data) {
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, owner, property, type, format,
                        static_cast<std::uint32_t>(length), data);
  };
  static constexpr char kName[] = "quelmora";
  static constexpr char kClass[] = "quelmora\0Quelmora";  // instance and class, each ended by NUL
  set(XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, sizeof kName - 1, kName);
  set(XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, sizeof kClass, kClass);
  char host[HOST_NAME_MAX + 1] = {};
  if (::gethostname(host, sizeof host - 1) == 0) {
    set(XCB_ATOM_WM_CLIENT_MACHINE, XCB_ATOM_STRING, 8, std::char_traits<char>::length(host), host);
  }
  const std::string command = OwnCommandLine();
  if (!command.empty())
    set(XCB_ATOM_WM_COMMAND, XCB_ATOM_STRING, 8, command.size(), command.data());
  if (pid_atom_ == XCB_ATOM_NONE) {
    static constexpr std::string_view kPid = "_NET_WM_PID";
    auto reply = Owned(xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, kPid.size(), kPid.data()), nullptr));
    if (reply) pid_atom_ = reply->atom;
  }
  const auto pid = static_cast<std::uint32_t>(::getpid());
  if (pid_atom_ != XCB_ATOM_NONE) set(pid_atom_, XCB_ATOM_CARDINAL, 32, 1, &pid);
}

DisplayTitles::Handle DisplayTitles::Hold(std::string_view title) {
  return TryOwn(AtomOf("WINDOW", title, true));
}

DisplayTitles::Handle DisplayTitles::HoldStart(int wait_ms) {
  const xcb_atom_t atom = AtomOf("START", "", true);
  for (int waited = 0;; waited += 5) {
    if (const Handle held = TryOwn(atom); held != 0) return held;
    if (waited >= wait_ms || xcb_connection_has_error(connection_) != 0) return 0;
    const timespec step{0, 5'000'000};
    ::nanosleep(&step, nullptr);
  }
}

void DisplayTitles::Release(Handle handle) {
  if (handle == 0) return;
  xcb_destroy_window(connection_, handle);
  // Others see the title gone once the server has done it.
  std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

}  // namespace quelmora::x11
