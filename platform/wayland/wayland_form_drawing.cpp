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

void WaylandFormView::DropView(PictureSurface& picture) {
  // The memory it shows is never written again while it is shown, so the
  // compositor may go on reading it.
  if (picture.view != nullptr) wl_buffer_destroy(picture.view);
  picture.view = nullptr;
}

void WaylandFormView::DropPictures() {
  for (PictureSurface& picture : pictures_) {
    DropView(picture);
    wl_subsurface_destroy(picture.subsurface);
    backend_.DestroySurfaceLater(picture.surface, picture.viewport);
  }
  pictures_.clear();
  naturals_.clear();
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
  DropUnusedNaturals();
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
    picture.attached = nullptr;
    DropView(picture);
    return true;
  }
  const std::vector<FrameItem>& items = layout_.ItemsIn(at);
  const FrameItem* alone = Alone(picture, items, at);
  bool committed = false;  // what the picture's own surface shows changed
  if (alone != nullptr && !alone->stretch) {
    // At its natural size a picture is shown from one buffer of its pixels
    // that every image showing them shares: a move, or a new part of it on
    // the screen, is a new place and crop, and nothing is drawn.
    ShmBuffer* natural = NaturalBuffer(alone->pixels, alone->rect.width, alone->rect.height);
    if (natural == nullptr) return false;  // still dirty: tried again at the next round
    // A part that does not start at the picture's top left is a buffer of
    // its own into the same memory, starting there: sway's software
    // renderer takes no offset from a viewport's source.
    const Point origin{at.x - alone->rect.x, at.y - alone->rect.y};
    if (picture.attached != natural || picture.origin != origin) {
      wl_buffer* view = origin == Point{}
                            ? nullptr
                            : natural->MakeView(origin.x, origin.y, natural->width() - origin.x,
                                                natural->height() - 1 - origin.y);
      wl_surface_attach(picture.surface, view != nullptr ? view : natural->buffer(), 0, 0);
      wl_surface_damage_buffer(picture.surface, 0, 0, natural->width(), natural->height());
      DropView(picture);
      picture.view = view;
      picture.origin = origin;
      picture.attached = natural;
      picture.natural = true;
      committed = true;
    }
    committed = SetViewport(picture, {at.width, at.height}, {units(at.width), units(at.height)}) ||
                committed;
  } else {
    // What the pixels are drawn from; the same at a new place is a move.
    std::uint64_t generation = 0;
    for (const FrameItem& item : items) {
      if (item.control == &control && item.kind == FrameItem::Kind::kPicture) {
        generation = item.pixels.generation;
      }
    }
    const PixelRect content{rect.x - at.x, rect.y - at.y, rect.width, rect.height};
    if (picture.natural || picture.shown.empty() || at.width != picture.shown.width ||
        at.height != picture.shown.height || content != picture.content ||
        generation != picture.generation) {
      const bool opaque = alone != nullptr && alone->pixels.opaque;
      // Else still dirty: tried again at a release or the next round.
      ShmBuffer* buffer = FreeBuffer(picture, at, bounds, opaque);
      if (buffer == nullptr) return false;
      Compose(picture, *buffer, at, items, alone);
      wl_surface_attach(picture.surface, buffer->buffer(), 0, 0);
      DropView(picture);
      buffer->MarkAttached(at.height + (at.height < buffer->height() ? 1 : 0));
      wl_surface_damage_buffer(picture.surface, 0, 0, at.width, at.height);
      SetViewport(picture, {at.width, at.height}, {units(at.width), units(at.height)});
      picture.attached = buffer;
      picture.natural = false;
      picture.content = content;
      picture.generation = generation;
      committed = true;
    }
  }
  if (committed || at.x != picture.shown.x || at.y != picture.shown.y) {
    // Takes effect with the form's surface's next commit, with the rest of the frame.
    wl_subsurface_set_position(picture.subsurface, units(at.x), units(at.y));
  }
  if (committed) wl_surface_commit(picture.surface);
  picture.shown = at;
  picture.dirty = false;
  return true;
}

bool WaylandFormView::SetViewport(PictureSurface& picture, Point pixels, Point units) {
  // The viewport keeps its state: it is told only of a change. It shows
  // the buffer's top left `pixels`, over `units` of the form's surface.
  units = {std::max(1, units.x), std::max(1, units.y)};
  if (pixels == picture.source && units == picture.destination) return false;
  wp_viewport_set_source(picture.viewport, 0, 0, wl_fixed_from_int(pixels.x),
                         wl_fixed_from_int(pixels.y));
  wp_viewport_set_destination(picture.viewport, units.x, units.y);
  picture.source = pixels;
  picture.destination = units;
  return true;
}

ShmBuffer* WaylandFormView::NaturalBuffer(const PixelView& pixels, int width, int height) {
  // Only the top left that the images show is held: a picture larger than
  // its images costs what they show.
  for (NaturalPixels& natural : naturals_) {
    if (natural.generation != pixels.generation) continue;
    if (natural.buffer->width() >= width && natural.buffer->height() - 1 >= height) {
      return natural.buffer.get();
    }
    width = std::max(width, natural.buffer->width());
    height = std::max(height, natural.buffer->height() - 1);
  }
  // A row more than shown, so that a part starting right of the left edge
  // still has whole rows to the bottom; the viewport never shows it.
  std::unique_ptr<ShmBuffer> buffer =
      ShmBuffer::Make(backend_.shm(), width, height + 1, pixels.opaque);
  if (!buffer) {
    NoBuffer();
    return nullptr;
  }
  for (int y = 0; y < height; ++y) {
    std::memcpy(
        buffer->pixels() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width),
        pixels.pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(pixels.stride),
        static_cast<std::size_t>(width) * sizeof(std::uint32_t));
  }
  // Kept until no image shows it (an older one of fewer pixels goes then).
  naturals_.push_back({pixels.generation, std::move(buffer)});
  return naturals_.back().buffer.get();
}

void WaylandFormView::DropUnusedNaturals() {
  std::erase_if(naturals_, [this](const NaturalPixels& natural) {
    return std::none_of(pictures_.begin(), pictures_.end(), [&](const PictureSurface& picture) {
      return picture.attached == natural.buffer.get();
    });
  });
}

const FrameItem* WaylandFormView::Alone(const PictureSurface& picture,
                                        const std::vector<FrameItem>& items, const PixelRect& at) {
  const FrameItem* only = nullptr;
  int parts = 0;
  for (const FrameItem& item : items) {
    if (item.control != picture.control) continue;
    ++parts;
    if (item.kind == FrameItem::Kind::kPicture) only = &item;
  }
  return parts == 1 && only != nullptr && only->rect.Contains(at) ? only : nullptr;
}

ShmBuffer* WaylandFormView::FreeBuffer(PictureSurface& picture, const PixelRect& at,
                                       const PixelRect& bounds, bool opaque) {
  // A buffer the compositor is not reading: never a wait for one it holds,
  // or the frame would show this picture a tick late beside the others (a
  // compositor may hold the last buffer until the next comes, and the one
  // before while it draws). One whose memory is still resident first, then
  // one let go, then a new one. Only with every buffer held is the picture
  // drawn at a release instead.
  std::unique_ptr<ShmBuffer>* chosen = nullptr;
  for (auto& slot : picture.buffers) {
    if (slot && slot->busy()) continue;
    if (slot && slot->resident()) {
      chosen = &slot;
      break;
    }
    if (chosen == nullptr || (!*chosen && slot)) chosen = &slot;
  }
  if (chosen == nullptr) return nullptr;
  std::unique_ptr<ShmBuffer>& slot = *chosen;
  kept_budget_ = static_cast<std::size_t>(bounds.width) * static_cast<std::size_t>(bounds.height) *
                 sizeof(std::uint32_t);
  if (slot ? slot->Fit(at.width, at.height, opaque)
           : static_cast<bool>(slot =
                                   ShmBuffer::Make(backend_.shm(), at.width, at.height, opaque))) {
    slot->OnRelease(&WaylandFormView::Released, this);
    return slot.get();
  }
  NoBuffer();
  return nullptr;
}

void WaylandFormView::Released(void* view, ShmBuffer& buffer) {
  static_cast<WaylandFormView*>(view)->KeepOrLetGo(buffer);
}

void WaylandFormView::KeepOrLetGo(ShmBuffer& released) {
  // A buffer given back is kept, to be drawn into next without the kernel
  // clearing its pages again, while its picture keeps no other and all
  // that is kept fits in a screen's pixels; past that its memory goes.
  std::size_t kept = 0;
  bool picture_keeps_another = false;
  for (const PictureSurface& picture : pictures_) {
    bool mine = false;
    bool another = false;
    for (const auto& slot : picture.buffers) {
      if (!slot) continue;
      if (slot.get() == &released) {
        mine = true;
      } else if (!slot->busy() && slot->resident()) {
        kept += slot->resident_bytes();
        another = true;
      }
    }
    if (mine) picture_keeps_another = another;
  }
  if (picture_keeps_another || kept + released.resident_bytes() > kept_budget_) released.LetGo();
}

void WaylandFormView::Compose(PictureSurface& picture, ShmBuffer& buffer, const PixelRect& at,
                              const std::vector<FrameItem>& items, const FrameItem* alone) {
  const auto stride = static_cast<std::size_t>(buffer.width());
  std::uint32_t* pixels = buffer.pixels();
  auto pixel = [&](int x, int y) -> std::uint32_t& {
    return pixels[static_cast<std::size_t>(y - at.y) * stride + static_cast<std::size_t>(x - at.x)];
  };
  // A compositor that smooths what it scales reads a pixel past the part
  // shown: there it finds nothing.
  if (at.width < buffer.width()) {
    for (int y = at.y; y < at.bottom(); ++y) pixel(at.right(), y) = 0;
  }
  if (at.height < buffer.height()) {
    const int width = std::min(at.width + 1, buffer.width());
    std::memset(&pixel(at.x, at.bottom()), 0, static_cast<std::size_t>(width) * sizeof *pixels);
  }
  // One picture over the whole buffer and no outline: composed over the
  // clear buffer it is its own pixels, so they are copied a row at a time,
  // with no clear first and no blend.
  if (alone != nullptr) {
    const FrameItem* only = alone;
    const PixelRect& r = only->rect;
    if (only->stretch) {
      // The columns worked out once, and only the part shown scaled,
      // straight into the buffer.
      if (columns_.size() < static_cast<std::size_t>(r.width)) {
        columns_.resize(static_cast<std::size_t>(r.width));
      }
      StretchColumns(r.width, only->pixels.width, columns_.data());
      StretchRowsFrom(only->pixels, r.height, at.y - r.y, at.height, columns_.data() + (at.x - r.x),
                      at.width, &pixel(at.x, at.y), buffer.width());
      return;
    }
    for (int y = at.y; y < at.bottom(); ++y) {
      std::memcpy(&pixel(at.x, y),
                  &only->pixels.pixels[static_cast<std::size_t>(y - r.y) *
                                           static_cast<std::size_t>(only->pixels.stride) +
                                       static_cast<std::size_t>(at.x - r.x)],
                  static_cast<std::size_t>(at.width) * sizeof *pixels);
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
      // Scaled a row at a time, so that no whole scaled copy is held; the
      // columns once.
      const auto width = static_cast<std::size_t>(item.rect.width);
      if (row_.size() < width) row_.resize(width);
      if (columns_.size() < width) columns_.resize(width);
      StretchColumns(item.rect.width, item.pixels.width, columns_.data());
      for (int y = part.y; y < part.bottom(); ++y) {
        StretchRowsFrom(item.pixels, item.rect.height, y - item.rect.y, 1,
                        columns_.data() + (part.x - item.rect.x), part.width, row_.data(),
                        part.width);
        for (int x = part.x; x < part.right(); ++x) {
          std::uint32_t& below = pixel(x, y);
          below = SourceOver(row_[static_cast<std::size_t>(x - part.x)], below);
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
