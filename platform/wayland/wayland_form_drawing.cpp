// A form's frame on a Wayland compositor: the form's colour over each
// surface, and each image a subsurface of the form's holding only its own
// pixels, drawn again only when they change.
#include <wayland-client.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/wayland/wayland_backend.h"
#include "platform/wayland/wayland_form_view.h"
#include "viewporter-client-protocol.h"

namespace quelmora::wayland {
namespace {

// `rect` grown to whole surface units at `scale` device pixels each, within
// `bounds` (whose sides are whole units): a subsurface sits and sizes in
// surface units. At a fractional scale no rectangle of whole pixels is
// always one of whole units: there it is as it is, and the compositor's
// rounding places it.
PixelRect AlignedOut(const PixelRect& rect, double units, const PixelRect& bounds) {
  const int scale = static_cast<int>(units);
  if (scale <= 1 || scale != units || rect.empty()) return rect;
  const int left = rect.x / scale * scale;
  const int top = rect.y / scale * scale;
  const int right = (rect.right() + scale - 1) / scale * scale;
  const int bottom = (rect.bottom() + scale - 1) / scale * scale;
  return PixelRect{left, top, right - left, bottom - top}.Intersection(bounds);
}

}  // namespace

void WaylandFormView::MakePictures(OutputSurface& form_surface) {
  wl_region* nowhere = wl_compositor_create_region(backend_.compositor());
  // Made in the order the frame draws them, so that each lies above those
  // before it.
  for (const auto& control : form_.controls()) {
    if (control->kind() != ControlKind::kImage) continue;
    PictureSurface picture;
    picture.control = control.get();
    picture.surface = wl_compositor_create_surface(backend_.compositor());
    picture.subsurface = wl_subcompositor_get_subsurface(backend_.subcompositor(), picture.surface,
                                                         form_surface.surface);
    picture.viewport = wp_viewporter_get_viewport(backend_.viewporter(), picture.surface);
    // The pointer is always over the form's own surface, in its units.
    wl_surface_set_input_region(picture.surface, nowhere);
    pictures_.push_back(std::move(picture));
  }
  wl_region_destroy(nowhere);
}

void WaylandFormView::DropPictures() {
  for (PictureSurface& picture : pictures_) {
    wl_subsurface_destroy(picture.subsurface);
    backend_.DestroySurfaceLater(picture.surface, picture.viewport);
  }
  pictures_.clear();
}

void WaylandFormView::Draw() {
  if (surfaces_wanted_) MakeSurfaces();
  std::erase_if(surfaces_, [this](const auto& output_surface) {
    if (output_surface->closed && output_surface->is_form) DropPictures();
    return output_surface->closed;
  });
  OutputSurface* form_surface = FormSurface();
  bool form_changed = false;
  if (form_surface != nullptr && form_surface->configured) {
    for (PictureSurface& picture : pictures_) {
      form_changed = DrawPicture(picture, *form_surface) || form_changed;
    }
  }
  for (const auto& output_surface : surfaces_) {
    if (output_surface->is_form && form_changed) output_surface->needs_commit = true;
    DrawSurface(*output_surface);
  }
}

void WaylandFormView::DrawSurface(OutputSurface& output_surface) {
  if (!output_surface.configured || !background_) return;
  if (output_surface.needs_background) {
    output_surface.needs_background = false;
    output_surface.needs_commit = true;
    wl_surface_attach(output_surface.surface, background_->buffer(), 0, 0);
    // Only the middle of the buffer is shown, so that a compositor that
    // smooths what it scales never reads past the buffer's edge.
    wp_viewport_set_source(output_surface.viewport, wl_fixed_from_int(1), wl_fixed_from_int(1),
                           wl_fixed_from_int(kBackgroundSide - 2),
                           wl_fixed_from_int(kBackgroundSide - 2));
    wp_viewport_set_destination(output_surface.viewport, output_surface.width,
                                output_surface.height);
    wl_surface_damage_buffer(output_surface.surface, 0, 0, kBackgroundSide, kBackgroundSide);
  }
  // The form's commit also applies what its pictures' subsurfaces hold.
  if (output_surface.needs_commit) {
    output_surface.needs_commit = false;
    wl_surface_commit(output_surface.surface);
  }
}

bool WaylandFormView::DrawPicture(PictureSurface& picture, const OutputSurface& form_surface) {
  if (!picture.dirty) return false;
  const double scale = form_surface.scale;
  const PixelRect bounds{0, 0, static_cast<int>(std::lround(form_surface.width * scale)),
                         static_cast<int>(std::lround(form_surface.height * scale))};
  auto units = [scale](int pixels) { return static_cast<int>(std::lround(pixels / scale)); };
  const Control& control = *picture.control;
  const auto& image = static_cast<const Image&>(control);
  const bool drawn = control.Visible() && (!image.GetPicture().empty() ||
                                           control.design().border == BorderStyle::kFixedSingle);
  const PixelRect rect = drawn ? layout_.RectOf(control) : PixelRect{};
  const PixelRect at = AlignedOut(rect.Intersection(bounds), scale, bounds);
  if (at.empty()) {
    picture.dirty = false;
    if (picture.shown.empty()) return false;
    wl_surface_attach(picture.surface, nullptr, 0, 0);
    wl_surface_commit(picture.surface);
    picture.shown = {};
    return true;
  }
  // What the pixels are drawn from; the same at a new place is a move.
  std::uint64_t generation = 0;
  for (const FrameItem& item : layout_.ItemsIn(at)) {
    if (item.control == &control && item.kind == FrameItem::Kind::kPicture) {
      generation = item.pixels.generation;
    }
  }
  const PixelRect content{rect.x - at.x, rect.y - at.y, rect.width, rect.height};
  const bool redraw = picture.shown.empty() || at.width != picture.shown.width ||
                      at.height != picture.shown.height || content != picture.content ||
                      generation != picture.generation;
  if (redraw) {
    // A buffer the compositor is not reading, made this size: never a wait
    // for one it holds, or the frame would show this picture a tick late
    // beside the others (a compositor may hold the last buffer until the
    // next comes, and the one before while it draws). Only with every
    // buffer held is it drawn at a release instead.
    ShmBuffer* buffer = nullptr;
    bool all_held = true;
    for (auto& slot : picture.buffers) {
      if (slot && slot->busy()) continue;
      all_held = false;
      if (slot ? slot->Resize(at.width, at.height)
               : static_cast<bool>(slot = ShmBuffer::Make(backend_.shm(), at.width, at.height))) {
        buffer = slot.get();
      }
      break;
    }
    if (buffer == nullptr) {
      if (!all_held) NoBuffer();
      return false;  // still dirty: tried again at a release or the next round
    }
    Compose(picture, *buffer, at);
    wl_surface_attach(picture.surface, buffer->buffer(), 0, 0);
    // Pictures can be large (a zoom to a fifth of the screen): their memory
    // is let go once the compositor has read it, as an X server would hold
    // them.
    buffer->MarkAttached(true);
    wl_surface_damage_buffer(picture.surface, 0, 0, at.width, at.height);
    // The viewport keeps its state: it is told only of a new size.
    if (picture.viewport_size != Point{at.width, at.height}) {
      wp_viewport_set_destination(picture.viewport, std::max(1, units(at.width)),
                                  std::max(1, units(at.height)));
      picture.viewport_size = {at.width, at.height};
    }
    picture.content = content;
    picture.generation = generation;
  }
  if (redraw || at.x != picture.shown.x || at.y != picture.shown.y) {
    // Takes effect with the form's surface's next commit, with the rest of the frame.
    wl_subsurface_set_position(picture.subsurface, units(at.x), units(at.y));
  }
  if (redraw) wl_surface_commit(picture.surface);
  picture.shown = at;
  picture.dirty = false;
  return true;
}

void WaylandFormView::Compose(PictureSurface& picture, ShmBuffer& buffer, const PixelRect& at) {
  const auto stride = static_cast<std::size_t>(buffer.width());
  std::uint32_t* pixels = buffer.pixels();
  auto pixel = [&](int x, int y) -> std::uint32_t& {
    return pixels[static_cast<std::size_t>(y - at.y) * stride + static_cast<std::size_t>(x - at.x)];
  };
  const std::vector<FrameItem>& items = layout_.ItemsIn(at);
  // One picture over the whole buffer and no outline: composed over the
  // clear buffer it is its own pixels, so they are copied a row at a time,
  // with no clear first and no blend.
  const FrameItem* only = nullptr;
  int parts = 0;
  for (const FrameItem& item : items) {
    if (item.control != picture.control) continue;
    ++parts;
    if (item.kind == FrameItem::Kind::kPicture) only = &item;
  }
  if (parts == 1 && only != nullptr && only->rect.Contains(at)) {
    const PixelRect& r = only->rect;
    const auto width = static_cast<std::size_t>(at.width);
    if (only->stretch) {
      const auto scaled = static_cast<std::size_t>(r.width);
      if (row_.size() < scaled) row_.resize(scaled);
      if (columns_.size() < scaled) columns_.resize(scaled);
    }
    for (int y = at.y; y < at.bottom(); ++y) {
      const std::uint32_t* from = nullptr;
      if (only->stretch) {
        StretchRows(only->pixels, r.width, r.height, y - r.y, 1, row_.data(), r.width,
                    columns_.data());
        from = row_.data() + (at.x - r.x);
      } else {
        from = &only->pixels.pixels[static_cast<std::size_t>(y - r.y) *
                                        static_cast<std::size_t>(only->pixels.stride) +
                                    static_cast<std::size_t>(at.x - r.x)];
      }
      std::memcpy(&pixel(at.x, y), from, width * sizeof *pixels);
    }
    return;
  }
  for (int y = 0; y < at.height; ++y) {
    std::memset(&pixel(at.x, at.y + y), 0, static_cast<std::size_t>(at.width) * sizeof *pixels);
  }
  for (const FrameItem& item : items) {
    if (item.control != picture.control) continue;
    const PixelRect part = item.rect.Intersection(at);
    if (item.kind == FrameItem::Kind::kOutline) {
      const PixelRect& r = item.rect;
      for (int y = part.y; y < part.bottom(); ++y) {
        for (int x = part.x; x < part.right(); ++x) {
          if (x == r.x || y == r.y || x == r.right() - 1 || y == r.bottom() - 1) {
            pixel(x, y) = 0xFF000000u;
          }
        }
      }
    } else if (item.kind == FrameItem::Kind::kPicture && item.stretch) {
      // Scaled a row at a time, so that no whole scaled copy is held.
      const auto width = static_cast<std::size_t>(item.rect.width);
      if (row_.size() < width) row_.resize(width);
      if (columns_.size() < width) columns_.resize(width);
      for (int y = part.y; y < part.bottom(); ++y) {
        StretchRows(item.pixels, item.rect.width, item.rect.height, y - item.rect.y, 1, row_.data(),
                    item.rect.width, columns_.data());
        for (int x = part.x; x < part.right(); ++x) {
          std::uint32_t& below = pixel(x, y);
          below = SourceOver(row_[static_cast<std::size_t>(x - item.rect.x)], below);
        }
      }
    } else if (item.kind == FrameItem::Kind::kPicture) {
      // Source over what is below within the same image: its outline.
      for (int y = part.y; y < part.bottom(); ++y) {
        for (int x = part.x; x < part.right(); ++x) {
          std::uint32_t& below = pixel(x, y);
          below = SourceOver(item.pixels.at(x - item.rect.x, y - item.rect.y), below);
        }
      }
    }
  }
}

}  // namespace quelmora::wayland
