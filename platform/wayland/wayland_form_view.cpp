// A form on a Wayland compositor: its surfaces and their roles, its input
// and the pointer over it.
#include "platform/wayland/wayland_form_view.h"

#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>

#include "keyboard-shortcuts-inhibit-unstable-v1-client-protocol.h"
#include "platform/delivery.h"
#include "platform/model/screen_layout.h"
#include "platform/wayland/wayland_backend.h"
#include "viewporter-client-protocol.h"

namespace quelmora::wayland {

WaylandFormView::OutputSurface::OutputSurface(WaylandFormView& owner, const Output* on,
                                              bool for_form)
    : view(owner),
      output(on),
      is_form(for_form),
      scale(on != nullptr
                ? on->units()
                : (owner.backend_.outputs().empty() ? 1 : owner.backend_.outputs()[0]->units())),
      surface(wl_compositor_create_surface(owner.backend_.compositor())),
      viewport(wp_viewporter_get_viewport(owner.backend_.viewporter(), surface)) {
  wl_surface_set_user_data(surface, static_cast<SurfaceInput*>(&view));
  WaylandBackend& backend = view.backend_;
  const std::string title(view.form_.design().caption);
  if (output == nullptr) {
    const PixelRect rect = view.layout_.FormRect();
    role = Toplevel(backend.wm_base(), surface, nullptr, title,
                    std::max(1, static_cast<int>(std::lround(rect.width / scale))),
                    std::max(1, static_cast<int>(std::lround(rect.height / scale))), *this);
  } else if (backend.has_layer_shell()) {
    role = OverlayOn(backend.layer_shell(), surface, output->output, is_form, *this);
    // Super, Print, volume keys and a compositor's unmodified bindings are
    // a stir like any key. Asked of the overlay only: compositors with a
    // layer shell grant it as asked (sway, KWin), where GNOME would ask the
    // user in a dialog above the saver.
    if (is_form && backend.shortcuts_inhibit_manager() != nullptr) {
      shortcuts_inhibitor = zwp_keyboard_shortcuts_inhibit_manager_v1_inhibit_shortcuts(
          backend.shortcuts_inhibit_manager(), surface, backend.seat().seat());
    }
  } else {
    role = Toplevel(backend.wm_base(), surface, output->output, title, 0, 0, *this);
  }
}

WaylandFormView::OutputSurface::~OutputSurface() {
  if (shortcuts_inhibitor != nullptr)
    zwp_keyboard_shortcuts_inhibitor_v1_destroy(shortcuts_inhibitor);
  role.reset();
  view.backend_.DestroySurfaceLater(surface, viewport);
}

void WaylandFormView::OutputSurface::Configured(int new_width, int new_height) {
  if (new_width <= 0 || new_height <= 0) {
    // The surface chooses: the whole output, or the form's size.
    const PixelRect rect = view.layout_.FormRect();
    new_width =
        static_cast<int>(std::lround((output != nullptr ? output->width : rect.width) / scale));
    new_height =
        static_cast<int>(std::lround((output != nullptr ? output->height : rect.height) / scale));
  }
  if (!configured || new_width != width || new_height != height) {
    for (PictureSurface& picture : view.pictures_) picture.dirty = true;
  }
  width = std::max(1, new_width);
  height = std::max(1, new_height);
  configured = true;
  needs_background = true;
}

void WaylandFormView::OutputSurface::CloseRequested() {
  if (view.form_.loaded()) view.backend_.delivery().DeliverClose(view.form_);
}

void WaylandFormView::OutputSurface::Closed() { closed = true; }

WaylandFormView::WaylandFormView(WaylandBackend& backend, Form& form)
    : backend_(backend),
      form_(form),
      // Stretched pictures are scaled here, a row at a time, into the
      // compositor's memory: the program never holds a whole scaled one.
      layout_(form, backend.TwipsPerPixel(), FrameLayout::Stretching::kByBackend),
      full_screen_(form.design().window_state == WindowState::kMaximized),
      background_(ShmBuffer::Make(backend.shm(), kBackgroundSide, kBackgroundSide,
                                  /*opaque=*/true)) {
  if (!background_) NoBuffer();
  if (background_) {
    const Color back = form.design().back_color;
    std::fill_n(background_->pixels(), kBackgroundSide * kBackgroundSide,
                0xFF000000u | (std::uint32_t{back.red} << 16) | (std::uint32_t{back.green} << 8) |
                    back.blue);
  }
  backend_.AddView(this);
}

WaylandFormView::~WaylandFormView() {
  backend_.RemoveView(this);
  Hidden();
  if (cursor_surface_ != nullptr) wl_surface_destroy(cursor_surface_);
  wl_display_flush(backend_.display());
}

void WaylandFormView::AddSurface(const Output* output, bool is_form) {
  surfaces_.push_back(std::make_unique<OutputSurface>(*this, output, is_form));
  if (is_form) MakePictures(*surfaces_.back());
}

void WaylandFormView::Shown() {
  // The surfaces are made when the loop next draws: a handler that shows,
  // hides and shows again (the saver's start does) makes them once.
  shown_ = true;
  surfaces_wanted_ = true;
}

const Output* WaylandFormView::FormOutput() const {
  const FullScreenPlacement* placement = backend_.delivery().PlacementOf(form_);
  return placement != nullptr ? backend_.OutputNamed(placement->monitor) : nullptr;
}

void WaylandFormView::MakeSurfaces() {
  surfaces_wanted_ = false;
  if (!full_screen_) {
    if (surfaces_.empty()) AddSurface(nullptr, true);
    return;
  }
  // The form on the output the runtime placed it on, a cover on each other.
  const Output* form_output = FormOutput();
  if (FormSurface() == nullptr && form_output != nullptr) AddSurface(form_output, true);
  for (const auto& output : backend_.outputs()) {
    if (!output->done) continue;
    const bool has_surface = std::any_of(
        surfaces_.begin(), surfaces_.end(),
        [&](const auto& output_surface) { return output_surface->output == output.get(); });
    if (!has_surface) AddSurface(output.get(), false);
  }
}

void WaylandFormView::Hidden() {
  DropPictures();
  surfaces_.clear();
  shown_ = false;
  surfaces_wanted_ = false;
}

void WaylandFormView::Placed() {
  // The compositor fits each surface to its output: a placement on the same
  // output (its size changed, another came) only needs the covers made
  // again. On another output, the surfaces are made anew at the next draw,
  // when every output change of this round has been heard.
  const OutputSurface* form_surface = FormSurface();
  if (form_surface == nullptr || form_surface->output != FormOutput()) {
    DropPictures();
    surfaces_.clear();
  }
  surfaces_wanted_ = shown_;
}

void WaylandFormView::OutputsChanged() {
  // Made at the next draw, where the runtime has placed the form again.
  if (shown_ && full_screen_) surfaces_wanted_ = true;
}

void WaylandFormView::OutputRemoved(const Output& output) {
  for (auto it = surfaces_.begin(); it != surfaces_.end();) {
    if ((*it)->output != &output) {
      ++it;
      continue;
    }
    if ((*it)->is_form) DropPictures();
    it = surfaces_.erase(it);
  }
}

WaylandFormView::OutputSurface* WaylandFormView::SurfaceOf(wl_surface* surface) const {
  for (const auto& output_surface : surfaces_) {
    if (output_surface->surface == surface) return output_surface.get();
  }
  return nullptr;
}

WaylandFormView::OutputSurface* WaylandFormView::FormSurface() const {
  for (const auto& output_surface : surfaces_) {
    if (output_surface->is_form) return output_surface.get();
  }
  return nullptr;
}

void WaylandFormView::PointerChanged() {
  MakeCursor();
  if (SurfaceOf(backend_.seat().pointer_surface()) != nullptr) ApplyCursor(pointer_serial_);
}

void WaylandFormView::ControlChanged(Control& control, ControlChange) {
  if (control.kind() != ControlKind::kImage) return;
  for (PictureSurface& picture : pictures_) {
    if (picture.control == &control) picture.dirty = true;
  }
}

void WaylandFormView::PointerEntered(wl_surface*, std::uint32_t serial) {
  pointer_serial_ = serial;
  ApplyCursor(serial);
}

void WaylandFormView::PointerReleased(wl_surface* surface, Point local) {
  const OutputSurface* output_surface = SurfaceOf(surface);
  if (output_surface == nullptr || !form_.loaded()) return;
  // A release on a cover is off the form's client area.
  backend_.delivery().DeliverPointerRelease(
      form_, output_surface->is_form ? std::optional<Point>(local) : std::nullopt);
}

void WaylandFormView::KeyboardLost(wl_surface*) {
  if (form_.loaded()) backend_.delivery().DeliverDeactivate(form_);
}

void WaylandFormView::KeyPressed(std::int16_t key_code, std::int16_t shift) {
  if (form_.loaded()) backend_.delivery().DeliverKeyDown(form_, key_code, shift);
}

double WaylandFormView::ScaleOf(wl_surface* surface) const {
  const OutputSurface* output_surface = SurfaceOf(surface);
  return output_surface != nullptr ? output_surface->scale : 1;
}

Point WaylandFormView::OriginOf(wl_surface* surface) const {
  const OutputSurface* output_surface = SurfaceOf(surface);
  if (output_surface == nullptr) return {};
  if (output_surface->output == nullptr) {
    const PixelRect rect = layout_.FormRect();
    return {rect.x, rect.y};
  }
  // The outputs side by side in the order the compositor announced them.
  int x = 0;
  for (const auto& output : backend_.outputs()) {
    if (output.get() == output_surface->output) break;
    if (output->done) x += output->width;
  }
  return {x, 0};
}

void WaylandFormView::MakeCursor() {
  cursor_buffer_.reset();
  const std::optional<PointerImage> pointer = PointerOf(form_);
  custom_pointer_ = pointer.has_value();
  if (!pointer) return;
  const bool invisible = std::all_of(pointer->argb.begin(), pointer->argb.end(),
                                     [](std::uint32_t argb) { return (argb >> 24) == 0; });
  // A picture with nothing to see hides the pointer: no surface at all.
  if (invisible) return;
  cursor_buffer_ = ShmBuffer::Make(backend_.shm(), pointer->width, pointer->height);
  if (!cursor_buffer_) return NoBuffer();
  std::transform(pointer->argb.begin(), pointer->argb.end(), cursor_buffer_->pixels(),
                 Premultiplied);
  cursor_hot_spot_ = pointer->hot_spot;
  if (cursor_surface_ == nullptr)
    cursor_surface_ = wl_compositor_create_surface(backend_.compositor());
}

void WaylandFormView::NoBuffer() {
  if (errno == EFBIG) {
    backend_.Fail(std::string("cannot make a buffer to draw in: ") + std::strerror(errno));
  }
}

void WaylandFormView::ApplyCursor(std::uint32_t serial) {
  wl_pointer* pointer = backend_.seat().pointer();
  if (pointer == nullptr || !custom_pointer_) return;  // the compositor's own arrow
  if (!cursor_buffer_) {
    wl_pointer_set_cursor(pointer, serial, nullptr, 0, 0);
    return;
  }
  wl_surface_attach(cursor_surface_, cursor_buffer_->buffer(), 0, 0);
  wl_surface_damage_buffer(cursor_surface_, 0, 0, cursor_buffer_->width(),
                           cursor_buffer_->height());
  wl_surface_commit(cursor_surface_);
  wl_pointer_set_cursor(pointer, serial, cursor_surface_, cursor_hot_spot_.x, cursor_hot_spot_.y);
}

}  // namespace quelmora::wayland
