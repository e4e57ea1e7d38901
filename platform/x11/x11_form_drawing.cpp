// A form's frame on the X server: the changed rectangles merged, then each
// composited with Render from the core's frame layout.
#include <algorithm>
#include <cstdio>

#include "platform/x11/x11_backend.h"
#include "platform/x11/x11_form_view.h"

namespace quelmora::x11 {
namespace {

xcb_render_color_t RenderColor(Color color) {
  return {static_cast<std::uint16_t>(color.red * 257),
          static_cast<std::uint16_t>(color.green * 257),
          static_cast<std::uint16_t>(color.blue * 257), 0xFFFF};
}

xcb_rectangle_t ToX(const PixelRect& rect) {
  return {static_cast<std::int16_t>(rect.x), static_cast<std::int16_t>(rect.y),
          static_cast<std::uint16_t>(std::max(rect.width, 0)),
          static_cast<std::uint16_t>(std::max(rect.height, 0))};
}

}  // namespace

void X11FormView::AddDamage(PixelRect rect) { quelmora::AddDamage(pending_, rect); }

void X11FormView::Draw() {
  if (want_grabs_ && !(keyboard_grabbed_ && pointer_grabbed_)) {
    if (backend_.NowMs() < grab_tries_until_ms_) {
      TryGrabs();
    } else if (!said_grab_failed_) {
      // Another program holds it (a menu left open, a locker): the saver runs
      // on, and a move still ends it; keys may not.
      said_grab_failed_ = true;
      std::fprintf(stderr, "quelmora: cannot take the %s from the program that holds it\n",
                   !keyboard_grabbed_ && !pointer_grabbed_ ? "keyboard and the pointer"
                   : !keyboard_grabbed_                    ? "keyboard"
                                                           : "pointer");
    }
  }
  if (!mapped_) return;
  taken_.clear();
  layout_.TakeDamage(taken_);
  for (const PixelRect& rect : taken_) AddDamage(rect);
  for (const PixelRect& dirty : pending_) DrawRect(dirty);
  pending_.clear();
}

void X11FormView::Fill(Color color, const PixelRect& rect, const PixelRect& dirty) {
  const PixelRect part = rect.Intersection(dirty);
  if (part.empty()) return;
  const xcb_rectangle_t x_rect = ToX(part);
  xcb_render_fill_rectangles(connection_, XCB_RENDER_PICT_OP_SRC, target_, RenderColor(color), 1,
                             &x_rect);
}

std::unique_ptr<ServerPicture> X11FormView::MakePicture() {
  return std::make_unique<ServerPicture>(connection_, backend_.screen().root,
                                         backend_.formats().argb32, scratch_);
}

X11FormView::HeldPicture& X11FormView::Holder(const Control* control,
                                              HeldPicture HeldPictures::*which,
                                              const PixelView& pixels, int width, int height) {
  HeldPicture& slot = pictures_.at(control).*which;
  if (slot.shown->Holds(pixels, width, height)) return slot;
  for (auto& [other, held] : pictures_) {
    ServerPicture& theirs = *(held.*which).own;
    if (theirs.Holds(pixels, width, height)) {
      slot.shown = &theirs;
      return slot;
    }
  }
  // None holds it: its own is made to, whoever showed it before (they look
  // again at their next draw, as every control does).
  slot.shown = slot.own.get();
  return slot;
}

ServerPicture& X11FormView::PictureFor(const FrameItem& item) {
  const PixelView& pixels = item.pixels;
  const int width = item.rect.width, height = item.rect.height;
  // A picture stretched to its own size is the picture.
  if (!item.stretch || (width == pixels.width && height == pixels.height)) {
    HeldPicture& natural = Holder(item.control, &HeldPictures::natural, pixels, 0, 0);
    natural.shown->Hold(pixels);
    return *natural.shown;
  }
  ServerPicture& scaled = *Holder(item.control, &HeldPictures::scaled, pixels, width, height).shown;
  if (scaled.Holds(pixels, width, height)) return scaled;
  if (!ServerPicture::ScaledOnServer(pixels, width, height)) {
    scaled.PutScaled(pixels, width, height);
    return scaled;
  }
  HeldPicture& natural = Holder(item.control, &HeldPictures::natural, pixels, 0, 0);
  natural.shown->Hold(pixels);
  scaled.HoldScaled(pixels, width, height, *natural.shown);
  return scaled;
}

void X11FormView::DrawRect(const PixelRect& dirty) {
  Fill(form_.design().back_color, dirty, dirty);
  for (const FrameItem& item : layout_.ItemsIn(dirty)) {
    switch (item.kind) {
      case FrameItem::Kind::kPicture: {
        const PixelRect part = item.rect.Intersection(dirty);
        if (part.empty()) break;
        // Over an opaque picture's pixels, a copy: the server's fastest path.
        const auto op = item.pixels.opaque ? XCB_RENDER_PICT_OP_SRC : XCB_RENDER_PICT_OP_OVER;
        PictureFor(item).DrawPart(target_, op, item.rect, part);
        break;
      }
      case FrameItem::Kind::kOutline: {
        const PixelRect& r = item.rect;
        const Color black{0, 0, 0};
        Fill(black, {r.x, r.y, r.width, 1}, dirty);
        Fill(black, {r.x, r.bottom() - 1, r.width, 1}, dirty);
        Fill(black, {r.x, r.y, 1, r.height}, dirty);
        Fill(black, {r.right() - 1, r.y, 1, r.height}, dirty);
        break;
      }
      case FrameItem::Kind::kShape:
        break;  // only the dialog has shapes, and it is Qt's
    }
  }
}

}  // namespace quelmora::x11
