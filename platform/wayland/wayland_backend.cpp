/*
 * Holds one connection to a Wayland compositor, binds the globals that full-screen forms need, and
 * keeps the list of outputs that the views and ScreenMonitors work from. Connect runs BindGlobals,
 * whose two roundtrips drive Global; afterwards PrepareToWait, FinishWait and DispatchEvents read
 * and handle events, and the listeners registered here run inside that dispatching. An output's
 * events fill its Output, and its done event leads through Done to OutputsChanged, which tells the
 * views and then the runtime. Surfaces are not destroyed at once but wait in retired_ for a sync's
 * answer, and the destructor settles that queue before it releases the globals and disconnects.
 */
#include "platform/wayland/wayland_backend.h"

#include <poll.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "keyboard-shortcuts-inhibit-unstable-v1-client-protocol.h"
#include "platform/delivery.h"
#include "platform/wayland/display_name.h"
#include "platform/wayland/wayland_form_view.h"
#include "platform/wayland/wayland_seat.h"
#include "viewporter-client-protocol.h"
#include "xdg-output-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace quelmora::wayland {
namespace {

// Binds at the lower of the two versions: a seat offered at 8 and wanted at 5 is bound at 5, one
// offered at 3 at 3. Binding above the offer is a protocol error, and binding above what is wanted
// could bring events the listeners have no handler for. T must be the type `interface` describes,
// as the cast checks nothing.
template <typename T>
T* Bind(wl_registry* registry, std::uint32_t name, const wl_interface& interface,
        std::uint32_t offered, std::uint32_t wanted) {
  return static_cast<T*>(wl_registry_bind(registry, name, &interface, std::min(offered, wanted)));
}

// libwayland keeps the pointers to the table and to `output`, not copies: the table is static, and
// the Output must stay at its address until its proxy is destroyed.
void AddOutputListener(Output& output) {
  static const wl_output_listener kEvents = {
      .geometry =
          [](void* data, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
             std::int32_t, const char*, const char*, std::int32_t transform) {
            auto& out = *static_cast<Output*>(data);
            out.transform = transform;
          },
      .mode =
          [](void* data, wl_output*, std::uint32_t flags, std::int32_t width, std::int32_t height,
             std::int32_t) {
            // A compositor may list modes the output is not using; only the current one gives the
            // size.
            if ((flags & WL_OUTPUT_MODE_CURRENT) == 0) return;
            auto& out = *static_cast<Output*>(data);
            out.mode_width = width;
            out.mode_height = height;
          },
      .done = [](void* data, wl_output*) { static_cast<Output*>(data)->Done(); },
      .scale = [](void* data, wl_output*,
                  std::int32_t factor) { static_cast<Output*>(data)->scale = std::max(1, factor); },
      .name = [](void*, wl_output*, const char*) {},
      .description = [](void*, wl_output*, const char*) {},
  };
  wl_output_add_listener(output.output, &kEvents, &output);
}

}  // namespace

// Ends one batch of wl_output events by turning mode and transform into the shown size. The odd
// transforms are the quarter turns, flipped or not: a 1920x1080 mode with transform 1 gives
// 1080x1920, with transform 2 it stays 1920x1080. `done` is set before the callback, since
// ScreenMonitors and OutputNamed skip an output without it.
void Output::Done() {
  // A rotated output shows its mode on its side.
  const bool sideways = (transform & 1) != 0;
  width = sideways ? mode_height : mode_width;
  height = sideways ? mode_width : mode_height;
  done = true;
  if (on_done) on_done();
}

// Each step that fails gives back what the earlier ones took: until the backend exists the display
// is disconnected by hand, afterwards its destructor does that. `*closed` is written only when
// BindGlobals fails, so the caller must give it a starting value.
std::unique_ptr<WaylandBackend> WaylandBackend::Connect(Options options, std::string& error,
                                                        bool* closed) {
  bool gone = false;
  // The environment counts only when the options name no display. The name worked out here serves
  // the check, the messages and the titles; the connect call below gets null in that case and
  // leaves libwayland to its own lookup.
  const char* named = options.display.empty() ? std::getenv("WAYLAND_DISPLAY") : nullptr;
  const std::string name =
      !options.display.empty() ? options.display : (named != nullptr ? named : "wayland-0");
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (const std::string why = UnusableDisplayName(name, runtime); !why.empty()) {
    // A name too long to be a socket's is not repeated whole.
    error = "cannot connect to the Wayland display " +
            (name.size() > 64 ? name.substr(0, 60) + "..." : name) + ": " + why;
    return nullptr;
  }
  wl_display* display =
      wl_display_connect(options.display.empty() ? nullptr : options.display.c_str());
  if (display == nullptr) {
    error = "cannot connect to the Wayland display " + name + ": " + std::strerror(errno);
    return nullptr;
  }
  std::unique_ptr<posix::RuntimeTitles> titles =
      posix::RuntimeTitles::Open(runtime != nullptr ? runtime : "", name, error);
  if (!titles) {
    wl_display_disconnect(display);
    return nullptr;
  }
  auto backend = std::unique_ptr<WaylandBackend>(
      new WaylandBackend(std::move(options), display, std::move(titles)));
  // On failure the backend goes out of scope here, and its destructor releases whatever globals
  // were bound so far.
  if (!backend->BindGlobals(error, gone)) {
    if (closed != nullptr) *closed = gone;
    return nullptr;
  }
  return backend;
}

// Takes over `display`, which the destructor disconnects. The density at 96 dpi is a starting
// value that BindGlobals replaces once an output is known.
WaylandBackend::WaylandBackend(Options options, wl_display* display,
                               std::unique_ptr<posix::RuntimeTitles> titles)
    : DesktopBackend(std::move(options), TwipsPerPixelAt(96)),
      display_(display),
      titles_(std::move(titles)) {}

// Also runs for a backend whose BindGlobals failed, hence the null checks. Views must be gone by
// now: destroying an xdg_wm_base while xdg_surfaces made from it remain is a protocol error.
WaylandBackend::~WaylandBackend() {
  // Events already read hold the objects they name: handled now (the
  // runtime gone, they reach nobody), so that the surfaces destroyed below
  // can be released.
  closing_ = true;
  SettleBeforeClosing();
  // Settling normally empties this list, since its sync was sent after theirs and syncs are
  // answered in order. Entries remain only when the wait ran out or the connection failed, and
  // then no answer is waited for.
  for (const auto& retired : retired_) DestroyRetired(*retired);
  retired_.clear();
  seat_.reset();
  for (const auto& output : outputs_) DestroyOutput(*output);
  if (output_manager_ != nullptr) zxdg_output_manager_v1_destroy(output_manager_);
  DestroyLayerShell(layer_shell_);
  if (wm_base_ != nullptr) xdg_wm_base_destroy(wm_base_);
  if (viewporter_ != nullptr) wp_viewporter_destroy(viewporter_);
  if (shortcuts_inhibit_manager_ != nullptr) {
    zwp_keyboard_shortcuts_inhibit_manager_v1_destroy(shortcuts_inhibit_manager_);
  }
  if (shm_ != nullptr) wl_shm_destroy(shm_);
  if (subcompositor_ != nullptr) wl_subcompositor_destroy(subcompositor_);
  if (compositor_ != nullptr) wl_compositor_destroy(compositor_);
  if (registry_ != nullptr) wl_registry_destroy(registry_);
  // Last, because every proxy released above belongs to this display.
  wl_display_disconnect(display_);
}

// The first roundtrip brings the globals, and Global sends the bind requests while it runs; the
// second brings the replies to those binds. With one alone no output would be sure to be `done`
// below. `closed` is set only when a roundtrip fails, not when the compositor merely lacks
// something.
bool WaylandBackend::BindGlobals(std::string& error, bool& closed) {
  static const wl_registry_listener kEvents = {
      .global =
          [](void* data, wl_registry*, std::uint32_t name, const char* interface,
             std::uint32_t version) {
            static_cast<WaylandBackend*>(data)->Global(name, interface, version);
          },
      .global_remove =
          [](void* data, wl_registry*, std::uint32_t name) {
            static_cast<WaylandBackend*>(data)->GlobalRemoved(name);
          },
  };
  registry_ = wl_display_get_registry(display_);
  wl_registry_add_listener(registry_, &kEvents, this);
  // The globals, then what the outputs and the seat say of themselves.
  if (wl_display_roundtrip(display_) < 0 || wl_display_roundtrip(display_) < 0) {
    error = "the Wayland compositor closed the connection";
    closed = true;
    return false;
  }
  // Names the first lack found. The output manager and the shortcuts inhibitor are not checked, as
  // the code does without them: units() falls back on the whole scale and ScreenMonitors on a row.
  const char* missing = nullptr;
  if (compositor_ == nullptr)
    missing = "wl_compositor";
  else if (subcompositor_ == nullptr)
    missing = "wl_subcompositor";
  else if (shm_ == nullptr)
    missing = "wl_shm";
  else if (viewporter_ == nullptr)
    missing = "wp_viewporter";
  else if (seat_ == nullptr)
    missing = "wl_seat";
  else if (wm_base_ == nullptr && layer_shell_ == nullptr)
    missing = "a shell (xdg_wm_base)";
  if (missing != nullptr) {
    error = std::string("the Wayland compositor offers no ") + missing;
    return false;
  }
  const auto first = std::find_if(outputs_.begin(), outputs_.end(),
                                  [](const auto& output) { return output->done; });
  if (first == outputs_.end()) {
    error = "the Wayland compositor has no output to show the saver on";
    return false;
  }
  // ScreenMonitors falls back on this size when no described output is left. For the density, an
  // output 1920 pixels wide and 1536 surface units wide has 1.25 units, so 96 * 1.25 = 120 dpi.
  screen_width_ = (*first)->width;
  screen_height_ = (*first)->height;
  // The density desktops scale by: 96 dpi a surface unit.
  set_twips_per_pixel(TwipsPerPixelAt(96.0 * (*first)->units()));
  return true;
}

// Called for each global announced, in the first roundtrip and whenever one appears later, so a
// branch may not count on another having run before it.
void WaylandBackend::Global(std::uint32_t name, const char* interface, std::uint32_t version) {
  const std::string_view id(interface);
  if (id == wl_compositor_interface.name) {
    compositor_ = Bind<wl_compositor>(registry_, name, wl_compositor_interface, version, 4);
  } else if (id == wl_subcompositor_interface.name) {
    subcompositor_ =
        Bind<wl_subcompositor>(registry_, name, wl_subcompositor_interface, version, 1);
  } else if (id == wl_shm_interface.name) {
    shm_ = Bind<wl_shm>(registry_, name, wl_shm_interface, version, 1);
  } else if (id == wp_viewporter_interface.name) {
    viewporter_ = Bind<wp_viewporter>(registry_, name, wp_viewporter_interface, version, 1);
  } else if (id == zwp_keyboard_shortcuts_inhibit_manager_v1_interface.name) {
    shortcuts_inhibit_manager_ = Bind<zwp_keyboard_shortcuts_inhibit_manager_v1>(
        registry_, name, zwp_keyboard_shortcuts_inhibit_manager_v1_interface, version, 1);
  } else if (id == xdg_wm_base_interface.name) {
    // A compositor may take a client that leaves its ping unanswered for hung, so the pong goes
    // out straight from the handler.
    wm_base_ = Bind<xdg_wm_base>(registry_, name, xdg_wm_base_interface, version, 2);
    static const xdg_wm_base_listener kEvents = {
        .ping = [](void*, xdg_wm_base* base,
                   std::uint32_t serial) { xdg_wm_base_pong(base, serial); },
    };
    xdg_wm_base_add_listener(wm_base_, &kEvents, this);
  } else if (id == wl_seat_interface.name) {
    // The first seat is the user's; a second (a test's virtual one) joins it
    // on desktops that have one.
    if (seat_ == nullptr) {
      seat_ = std::make_unique<Seat>(display_,
                                     Bind<wl_seat>(registry_, name, wl_seat_interface, version, 5));
    }
  } else if (id == zxdg_output_manager_v1_interface.name) {
    output_manager_ =
        Bind<zxdg_output_manager_v1>(registry_, name, zxdg_output_manager_v1_interface, version, 2);
    // The manager may be announced after some outputs: those are described here, later ones in the
    // wl_output branch.
    for (const auto& output : outputs_) DescribeLogically(*output);
  } else if (id == wl_output_interface.name) {
    auto output = std::make_unique<Output>();
    output->name = name;
    output->output = Bind<wl_output>(registry_, name, wl_output_interface, version, 3);
    // An output that comes while forms show gets its cover once described.
    output->on_done = [this] { OutputsChanged(); };
    // The listener gets the Output's own address, which stays good when the unique_ptr moves into
    // the vector and when the vector grows.
    AddOutputListener(*output);
    DescribeLogically(*output);
    outputs_.push_back(std::move(output));
  } else if (LayerShell* shell = BindLayerShell(registry_, name, interface, version)) {
    // BindLayerShell binds as it matches, so a second shell is already a live object and must be
    // released.
    if (layer_shell_ == nullptr) {
      layer_shell_ = shell;
    } else {
      DestroyLayerShell(shell);
    }
  }
}

// Names that belong to no output are ignored. The Output leaves the list first, so that views
// looking through outputs() no longer find it, yet it lives until each view has let go of it.
// Pointers from OutputNamed to it end here.
void WaylandBackend::GlobalRemoved(std::uint32_t name) {
  const auto it = std::find_if(outputs_.begin(), outputs_.end(),
                               [&](const auto& output) { return output->name == name; });
  if (it == outputs_.end()) return;
  std::unique_ptr<Output> gone = std::move(*it);
  outputs_.erase(it);
  for (WaylandFormView* view : views_) view->OutputRemoved(*gone);
  DestroyOutput(*gone);
  OutputsChanged();
}

void WaylandBackend::OutputsChanged() {
  // Views must not be added or removed during this loop, which walks the vector itself.
  for (WaylandFormView* view : views_) view->OutputsChanged();
  // During BindGlobals outputs report here before there are any views. `closing_` keeps events
  // handled by SettleBeforeClosing from reaching a runtime that is gone.
  if (has_delivery() && !closing_) delivery().DeliverMonitorsChanged();
}

// `rects` and `ids` are filled in step, so one index serves both. Without places, outputs 1920 and
// 2560 wide land at x = 0 and x = 1920.
Monitors WaylandBackend::ScreenMonitors() {
  Monitors monitors;
  int beside = 0;  // where the next output goes when none says its place
  for (const auto& output : outputs_) {
    if (!output->done) continue;
    // Its place in surface units: where the desktop's outputs lie is only
    // known so, and it only picks the primary; the size is the output's own.
    const PixelRect rect{output->placed ? output->logical_x : beside,
                         output->placed ? output->logical_y : 0, output->width, output->height};
    beside = rect.x + rect.width;
    monitors.rects.push_back(rect);
    monitors.ids.push_back(output->name);
  }
  if (monitors.rects.empty()) {
    // Since no output is `done` in this case, OutputNamed returns null for this id as for any
    // other.
    monitors.rects.push_back({0, 0, screen_width_, screen_height_});
    monitors.ids.assign({0});  // no output: nothing is shown anywhere
  }
  const auto origin =
      std::find_if(monitors.rects.begin(), monitors.rects.end(),
                   [](const PixelRect& rect) { return rect.x == 0 && rect.y == 0; });
  // Of several outputs at the origin, such as mirrored ones, the first wins.
  if (origin != monitors.rects.end()) {
    monitors.primary = static_cast<std::size_t>(origin - monitors.rects.begin());
  }
  return monitors;
}

const Output* WaylandBackend::OutputNamed(std::uint64_t id) const {
  for (const auto& output : outputs_) {
    if (output->done && output->name == id) return output.get();
  }
  return nullptr;
}

// Takes over both objects; the caller must not use them again. `viewport` may be null, `surface`
// may not.
void WaylandBackend::DestroySurfaceLater(wl_surface* surface, wp_viewport* viewport) {
  wl_surface_set_user_data(surface, nullptr);
  seat_->Forget(surface);
  auto retired = std::make_unique<Retired>();
  retired->surface = surface;
  retired->viewport = viewport;
  // One sync for each surface. Answers come in the order of the requests, so the front of retired_
  // is the one answered, and the handler needs only the backend as its data.
  retired->answered = wl_display_sync(display_);
  static const wl_callback_listener kAnswered = {
      .done =
          [](void* data, wl_callback*, std::uint32_t) {
            auto& backend = *static_cast<WaylandBackend*>(data);
            // Answered in the order asked: the oldest batch first.
            if (backend.retired_.empty()) return;
            std::unique_ptr<Retired> oldest = std::move(backend.retired_.front());
            backend.retired_.erase(backend.retired_.begin());
            DestroyRetired(*oldest);
          },
  };
  wl_callback_add_listener(retired->answered, &kAnswered, this);
  retired_.push_back(std::move(retired));
}

// The viewport extends the surface, so it goes first.
void WaylandBackend::DestroyRetired(Retired& retired) {
  wl_callback_destroy(retired.answered);
  if (retired.viewport != nullptr) wp_viewport_destroy(retired.viewport);
  wl_surface_destroy(retired.surface);
}

void WaylandBackend::DestroyOutput(Output& output) {
  if (output.xdg_output != nullptr) zxdg_output_v1_destroy(output.xdg_output);
  // release, known from version 3 on, tells the compositor that the output is no longer used;
  // below that, only the client's proxy can be freed.
  if (wl_output_get_version(output.output) >= WL_OUTPUT_RELEASE_SINCE_VERSION) {
    wl_output_release(output.output);
  } else {
    wl_output_destroy(output.output);
  }
}

void WaylandBackend::DescribeLogically(Output& output) {
  // May be called repeatedly: it does nothing before the manager is bound or once the output has
  // its xdg_output.
  if (output_manager_ == nullptr || output.xdg_output != nullptr) return;
  static const zxdg_output_v1_listener kEvents = {
      .logical_position =
          [](void* data, zxdg_output_v1*, std::int32_t x, std::int32_t y) {
            auto& out = *static_cast<Output*>(data);
            out.logical_x = x;
            out.logical_y = y;
            out.placed = true;
          },
      .logical_size = [](void* data, zxdg_output_v1*, std::int32_t width,
                         std::int32_t) { static_cast<Output*>(data)->logical_width = width; },
      .done = [](void*, zxdg_output_v1*) {},
      .name = [](void*, zxdg_output_v1*, const char*) {},
      .description = [](void*, zxdg_output_v1*, const char*) {},
  };
  // The empty handlers above are needed, as libwayland aborts on an event whose handler is null.
  output.xdg_output = zxdg_output_manager_v1_get_xdg_output(output_manager_, output.output);
  zxdg_output_v1_add_listener(output.xdg_output, &kEvents, &output);
}

// views_ does not own its views, so each must be taken out before it dies.
void WaylandBackend::RemoveView(WaylandFormView* view) { std::erase(views_, view); }

std::unique_ptr<FormView> WaylandBackend::CreateView(Form& form) {
  return std::make_unique<WaylandFormView>(*this, form);
}

// The result only says whether the title exists: 1 is no handle to a particular window.
WindowHandle WaylandBackend::FindTopLevelWindow(std::string_view title) {
  return titles_->Exists(title) ? 1 : 0;
}

Point WaylandBackend::CursorPosition() { return seat_->Position(); }

bool WaylandBackend::Lost() {
  // Once lost_ is set the error is not looked up again, so the message is printed a single time
  // and later calls just return true.
  const int error = lost_ ? 0 : wl_display_get_error(display_);
  if (error == 0) return lost_;
  lost_ = true;
  const wl_interface* interface = nullptr;
  std::uint32_t object = 0;
  if (error == EPROTO) {
    // The compositor's own words: which object it refused, and its code.
    const std::uint32_t code = wl_display_get_protocol_error(display_, &interface, &object);
    std::fprintf(stderr,
                 "quelmora: the Wayland compositor ended the connection: protocol error %u on "
                 "%s@%u\n",
                 code, interface != nullptr ? interface->name : "an unknown object", object);
  } else {
    std::fprintf(stderr, "quelmora: the connection to the Wayland compositor was lost: %s\n",
                 std::strerror(error));
  }
  return lost_;
}

void WaylandBackend::Draw() {
  for (WaylandFormView* view : views_) view->Draw();
}

// Sends a sync and handles events until its answer sets `answered`, the connection fails or a
// second has passed. On a lost connection nothing is sent and the loop is skipped.
void WaylandBackend::SettleBeforeClosing() {
  // Until the compositor has answered everything sent before now, for a
  // second at most: what it sent meanwhile (a leave that names a surface
  // just destroyed) is handled, not left holding what it names.
  bool answered = lost_;
  wl_callback* settled = lost_ ? nullptr : wl_display_sync(display_);
  static const wl_callback_listener kSettled = {
      .done = [](void* data, wl_callback*, std::uint32_t) { *static_cast<bool*>(data) = true; },
  };
  if (settled != nullptr) wl_callback_add_listener(settled, &kSettled, &answered);
  constexpr std::int64_t kLongestNs = 1'000'000'000;
  const std::int64_t until = NowNs() + kLongestNs;
  while (!answered && wl_display_get_error(display_) == 0 && NowNs() < until) {
    // Non-zero means events are already queued; they must be handled before a read can be
    // prepared. After a zero, the read must be either done or cancelled, as both branches below
    // do.
    if (wl_display_prepare_read(display_) != 0) {
      wl_display_dispatch_pending(display_);
      continue;
    }
    // Without this the sync could sit in the client's buffer and the wait would be for an answer
    // to a request never sent.
    wl_display_flush(display_);
    pollfd connection{wl_display_get_fd(display_), POLLIN, 0};
    // The division rounds down, so 1 is added: with 400,000 ns left it gives 0 + 1 = 1 ms instead
    // of a poll that returns at once and spins.
    const int wait_ms = static_cast<int>((until - NowNs()) / 1'000'000) + 1;
    if (::poll(&connection, 1, wait_ms) > 0) {
      wl_display_read_events(display_);
    } else {
      wl_display_cancel_read(display_);
    }
    wl_display_dispatch_pending(display_);
  }
  wl_display_dispatch_pending(display_);
  // The listener points at the local `answered`, so the callback must not outlive this call.
  if (settled != nullptr) wl_callback_destroy(settled);
}

int WaylandBackend::ConnectionFd() const { return wl_display_get_fd(display_); }

bool WaylandBackend::DispatchEvents() {
  // Handles only what is already queued and reads nothing from the socket; FinishWait does the
  // reading.
  wl_display_dispatch_pending(display_);  // an error is found by Lost
  return false;
}

// True means a read is now announced and FinishWait must follow. False means events are queued,
// and DispatchEvents has to run before another try.
bool WaylandBackend::PrepareToWait() {
  // Events another read has queued go first.
  return wl_display_prepare_read(display_) == 0;
}

// Ends the read PrepareToWait announced. It must be cancelled when nothing came, or another thread
// reading this display would wait for it.
void WaylandBackend::FinishWait(bool readable) {
  if (readable) {
    wl_display_read_events(display_);
  } else {
    wl_display_cancel_read(display_);
  }
}

// False only when the socket is full and requests remain to be sent.
bool WaylandBackend::Flush() {
  // A full socket takes the rest once it drains. A compositor that has gone
  // (EPIPE) is found by reading: libwayland marks the connection lost only
  // when a read meets its end, so the loop waits on (and still serves the
  // exit signals) rather than only try to send again.
  return wl_display_flush(display_) >= 0 || errno != EAGAIN;
}

}  // namespace quelmora::wayland
