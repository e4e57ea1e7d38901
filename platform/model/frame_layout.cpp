/*
 * Works out what a form's frame shows in device pixels and which parts of it need drawing again.
 * ItemsIn walks the form's controls in creation order and turns the visible shapes and images into
 * draw items, taking their pixels from a cache that premultiplies and scales pictures on demand.
 * Damage, NoteChange and TakeDamage share a record of where each image was last reported, so a
 * change yields its old place and its new one. RenderFrame composes the items into a plain buffer
 * with the same sampling rule as the cache. Views and the item list point into reused memory, so
 * later calls can overwrite them.
 */
#include "platform/model/frame_layout.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace quelmora {
namespace {

// An empty rectangle can still carry a position or a negative side. Reducing each to the default
// one makes any two empty rectangles compare equal, which the comparisons in Damage rely on.
PixelRect Normalized(const PixelRect& rect) { return rect.empty() ? PixelRect{} : rect; }

}  // namespace

// Half-transparent red 0x80800000 over white 0xFFFFFFFF has alpha 128 and keep 127: alpha and red
// come to 128 + 127 = 255, green and blue to 0 + 127, giving 0xFFFF7F7F.
std::uint32_t SourceOver(std::uint32_t source, std::uint32_t target) {
  const std::uint32_t alpha = source >> 24;
  if (alpha == 255) return source;
  if (alpha == 0) return target;
  const std::uint32_t keep = 255 - alpha;
  auto channel = [&](int shift) {
    const std::uint32_t under = (target >> shift) & 0xFF;
    // The source channel is added unscaled because it is already premultiplied. Being at most
    // alpha, it cannot push the sum past 255 and carry into the next channel. Adding 127 before
    // the division rounds to the nearest value.
    return (((source >> shift) & 0xFF) + (under * keep + 127) / 255) << shift;
  };
  return channel(24) | channel(16) | channel(8) | channel(0);
}

PixelRect PixelRect::Intersection(const PixelRect& other) const {
  const int left = std::max(x, other.x);
  const int top = std::max(y, other.y);
  const int right_edge = std::min(right(), other.right());
  const int bottom_edge = std::min(bottom(), other.bottom());
  // Right and bottom edges are exclusive, so rectangles that only touch have no overlap. An empty
  // operand also ends here, since its right or bottom edge does not pass its own start.
  if (right_edge <= left || bottom_edge <= top) return {};
  return {left, top, right_edge - left, bottom_edge - top};
}

// Taking the 4 x 4 hole at (2, 3) from a 10 x 10 rectangle at the origin gives 10 x 3 above, 10 x
// 3 below, 2 x 4 on the left and 4 x 4 on the right: 84 pixels, the 100 less the hole's 16. The
// side parts span just the overlap's rows, so no two parts overlap.
void PixelRect::Subtract(const PixelRect& hole, std::vector<PixelRect>& out) const {
  if (empty()) return;
  const PixelRect overlap = Intersection(hole);
  if (overlap.empty()) {
    out.push_back(*this);
    return;
  }
  const auto add = [&out](int left, int top, int right_edge, int bottom_edge) {
    const PixelRect part{left, top, right_edge - left, bottom_edge - top};
    if (!part.empty()) out.push_back(part);
  };
  add(x, y, right(), overlap.y);
  add(x, overlap.bottom(), right(), bottom());
  add(x, overlap.y, overlap.x, overlap.bottom());
  add(overlap.right(), overlap.y, right(), overlap.bottom());
}

PixelRect PixelRect::Union(const PixelRect& other) const {
  // An empty side is dropped before the corners are compared, or its leftover position would
  // stretch the result.
  if (other.empty()) return Normalized(*this);
  if (empty()) return other;
  const int left = std::min(x, other.x);
  const int top = std::min(y, other.y);
  return {left, top, std::max(right(), other.right()) - left,
          std::max(bottom(), other.bottom()) - top};
}

void AddDamage(std::vector<PixelRect>& pending, PixelRect rect) {
  if (rect.empty()) return;
  for (std::size_t i = 0; i < pending.size();) {
    if (pending[i].Contains(rect)) return;
    if (pending[i].Intersects(rect)) {
      // The merged rectangle may now overlap one already passed: look again.
      rect = pending[i].Union(rect);
      // Order in the list carries no meaning, so the last rectangle fills the gap. Each merge
      // removes one entry, so starting over from the first cannot go on for ever.
      pending[i] = pending.back();
      pending.pop_back();
      i = 0;
      continue;
    }
    ++i;
  }
  // Reached only when nothing left in the list overlaps the rectangle, which keeps a list without
  // overlaps free of them.
  pending.push_back(rect);
}

// 0x80FF0000 becomes 0x80800000: red is (255 * 128 + 127) / 255 = 128. A fully transparent pixel
// becomes 0 whatever its colour, and SourceOver counts on no channel exceeding alpha.
std::uint32_t Premultiplied(std::uint32_t argb) {
  const std::uint32_t alpha = argb >> 24;
  if (alpha == 255) return argb;
  auto scale = [alpha](std::uint32_t channel) { return (channel * alpha + 127) / 255; };
  return (alpha << 24) | (scale((argb >> 16) & 0xFF) << 16) | (scale((argb >> 8) & 0xFF) << 8) |
         scale(argb & 0xFF);
}

// Returns the cached entry for the picture's shared data, building it on a miss. Both callers turn
// empty pictures away first. The reference survives later insertions into the map, but not the
// purge of its own entry on a later miss.
const PictureCache::NaturalPixels& PictureCache::NaturalOf(const Picture& picture) {
  // The entry holds the picture, so its address names no other while cached.
  if (const auto found = natural_.find(picture.data()); found != natural_.end()) {
    return found->second;
  }
  // Pictures that nothing but this cache holds any more go first: browsing
  // many files keeps only the pictures that are shown.
  std::erase_if(natural_, [](const auto& entry) { return entry.second.source.use_count() == 1; });
  NaturalPixels& entry = natural_[picture.data()];
  // The entry takes its share of the data before pointing into it: for an opaque picture `pixels`
  // is the source's own memory, which must live as long as the entry.
  entry.source = picture.shared_data();
  const std::vector<std::uint32_t>& argb = entry.source->argb;
  // An opaque picture is its own premultiplied form: not held twice.
  if (std::all_of(argb.begin(), argb.end(), [](std::uint32_t p) { return p >> 24 == 0xFF; })) {
    entry.pixels = argb.data();
    entry.opaque = true;
  } else {
    entry.premultiplied.resize(argb.size());
    std::transform(argb.begin(), argb.end(), entry.premultiplied.begin(), &quelmora::Premultiplied);
    entry.pixels = entry.premultiplied.data();
  }
  // Numbers start at 1 and are not reused, so the 0 in a fresh Scaled matches no picture, and one
  // dropped and cached again counts as new.
  entry.generation = next_generation_++;
  return entry;
}

PixelView PictureCache::Natural(const Picture& picture) {
  if (picture.empty()) return {};
  const NaturalPixels& entry = NaturalOf(picture);
  const PictureData& data = *entry.source;
  return {entry.pixels, data.width,       data.height, data.width,
          data.height,  entry.generation, entry.opaque};
}

// Two source pixels stretched over five show 0, 0, 1, 1, 1: target 1 gives 3 * 2 / 10 = 0 and
// target 2 gives 5 * 2 / 10 = 1. A target within [0, target_size) stays within the source. The 2LL
// makes the products 64-bit, and target_size must not be 0.
int StretchSource(int target, int target_size, int source_size) {
  return static_cast<int>((2LL * target + 1) * source_size / (2LL * target_size));
}

void StretchColumns(int width, int source_width, int* columns) {
  for (int x = 0; x < width; ++x) columns[x] = StretchSource(x, width, source_width);
}

// Rows are chosen by their place in the full scaled height, while `out` starts at first_row
// itself. A picture made in several strips therefore joins up exactly as if made in one go.
void StretchRowsFrom(const PixelView& natural, int height, int first_row, int rows,
                     const int* columns, int count, std::uint32_t* out, int out_stride) {
  // No source row is -1, so the first row is always sampled and the copy below never reads from
  // before `out`.
  int last_source_y = -1;
  for (int y = first_row; y < first_row + rows; ++y) {
    const int source_y = StretchSource(y, height, natural.height);
    if (source_y == last_source_y) {
      // Enlarged, rows repeat: the one just made is copied whole.
      std::memcpy(out, out - out_stride, static_cast<std::size_t>(count) * sizeof *out);
    } else {
      const std::uint32_t* from = natural.pixels + static_cast<std::size_t>(source_y) *
                                                       static_cast<std::size_t>(natural.stride);
      for (int x = 0; x < count; ++x) out[x] = from[columns[x]];
      last_source_y = source_y;
    }
    out += out_stride;
  }
}

void StretchRows(const PixelView& natural, int width, int height, int first_row, int rows,
                 std::uint32_t* out, int out_stride, int* columns) {
  StretchColumns(width, natural.width, columns);
  StretchRowsFrom(natural, height, first_row, rows, columns, width, out, out_stride);
}

PixelView PictureCache::Stretched(const Image& image, int width, int height) {
  const Picture& picture = image.GetPicture();
  if (picture.empty() || width <= 0 || height <= 0) return {};
  // Kept per image control, not per picture, so two controls showing one picture at different
  // sizes do not overwrite each other's buffer.
  Scaled& scaled = scaled_[&image];
  const NaturalPixels& natural = NaturalOf(picture);
  // Rescales only when the picture or the size differs from what the buffer holds; otherwise the
  // same pixels and generation are returned.
  if (scaled.source_generation != natural.generation || scaled.width != width ||
      scaled.height != height) {
    const PictureData& data = *natural.source;
    // With a stride of 100, a width of 101 gives max(101, 150) = 150, and widths up to 150 then
    // fit. A smaller size keeps the larger buffer, which is why stride and width are separate.
    if (scaled.stride < width || scaled.capacity_rows < height) {
      // By half as much again at least: a zoom that grows a pixel a tick
      // then allocates a few times, not at every tick.
      if (scaled.stride < width) scaled.stride = std::max(width, scaled.stride * 3 / 2);
      if (scaled.capacity_rows < height) {
        scaled.capacity_rows = std::max(height, scaled.capacity_rows * 3 / 2);
      }
      // The old pixels need not be kept, as the whole picture is scaled again below. Earlier views
      // of this buffer may now point to freed memory.
      scaled.pixels.assign(
          static_cast<std::size_t>(scaled.stride) * static_cast<std::size_t>(scaled.capacity_rows),
          0);
      scaled.columns.resize(static_cast<std::size_t>(scaled.stride));
    }
    const PixelView source{natural.pixels, data.width,  data.height,
                           data.width,     data.height, natural.generation};
    StretchRows(source, width, height, 0, height, scaled.pixels.data(), scaled.stride,
                scaled.columns.data());
    scaled.source_generation = natural.generation;
    scaled.width = width;
    scaled.height = height;
    // The buffer's address often stays the same, so the new number is what tells a holder of the
    // view that its pixels changed.
    scaled.generation = next_generation_++;
  }
  // Scaling only copies whole pixels, so an opaque source stays opaque.
  return {scaled.pixels.data(), width,         height, scaled.stride, scaled.capacity_rows,
          scaled.generation,    natural.opaque};
}

bool DrawnOnForm(ControlKind kind) {
  return kind == ControlKind::kImage || kind == ControlKind::kShape;
}

// Keeps a reference to the form and the addresses of its controls, so both must outlive the
// layout.
FrameLayout::FrameLayout(const Form& form, double twips_per_pixel, Stretching stretching)
    : form_(form), twips_per_pixel_(twips_per_pixel), stretching_(stretching) {
  items_.reserve(2 * form.controls().size());  // an outline and a picture each, at most
  noted_.reserve(form.controls().size());
  for (const auto& control : form.controls()) {
    if (control->kind() == ControlKind::kImage) painted_[control.get()] = {};  // none drawn yet
  }
}

// Rounds to the nearest pixel, halves away from zero: at 15 twips per pixel, 100 twips is 6.67 and
// becomes 7.
int FrameLayout::ToPixels(double twips) const {
  return static_cast<int>(std::lround(twips / twips_per_pixel_));
}

// Position and size are rounded separately, so the right edge can differ by a pixel from the
// rounded sum: at 15 twips per pixel, Left 8 and Width 8 end at 1 + 1 = 2, while 16 twips round to
// 1.
PixelRect FrameLayout::RectOf(const Control& control) const {
  return {ToPixels(control.Left()), ToPixels(control.Top()), ToPixels(control.Width()),
          ToPixels(control.Height())};
}

PixelRect FrameLayout::FormRect() const {
  return {ToPixels(form_.Left()), ToPixels(form_.Top()), ToPixels(form_.Width()),
          ToPixels(form_.Height())};
}

const std::vector<FrameItem>& FrameLayout::ItemsIn(const PixelRect& dirty) {
  items_.clear();
  for (const auto& control : form_.controls()) {
    if (!control->Visible()) continue;
    const PixelRect rect = RectOf(*control);
    if (control->kind() == ControlKind::kShape) {
      if (rect.Intersects(dirty))
        items_.push_back({FrameItem::Kind::kShape, control.get(), rect, {}});
      continue;
    }
    if (control->kind() != ControlKind::kImage) continue;
    // The outline does not depend on there being a picture. It goes in before the picture, whose
    // pixels are then drawn over it.
    if (control->design().border == BorderStyle::kFixedSingle && rect.Intersects(dirty)) {
      items_.push_back({FrameItem::Kind::kOutline, control.get(), rect, {}});
    }
    const auto& image = static_cast<const Image&>(*control);
    if (image.GetPicture().empty() || rect.empty()) continue;
    // A stretched picture fills the control; any other shows the part of
    // itself that lies within it, from the top left.
    if (image.Stretch() && stretching_ == Stretching::kByBackend) {
      if (rect.Intersects(dirty)) {
        items_.push_back({FrameItem::Kind::kPicture, control.get(), rect,
                          pictures_.Natural(image.GetPicture()), true});
      }
      continue;
    }
    const PixelView pixels = image.Stretch() ? pictures_.Stretched(image, rect.width, rect.height)
                                             : pictures_.Natural(image.GetPicture());
    // A 300 x 200 picture in a 120 x 400 control is drawn as 120 x 200, and the space below stays
    // bare. For a picture scaled by the layout both sizes agree already.
    const PixelRect drawn{rect.x, rect.y, std::min(rect.width, pixels.width),
                          std::min(rect.height, pixels.height)};
    if (drawn.Intersects(dirty)) {
      items_.push_back({FrameItem::Kind::kPicture, control.get(), drawn, pixels});
    }
  }
  return items_;
}

// The control's whole rectangle counts, including transparent pixels and space its picture does
// not reach. Shapes do not block a click.
Image* FrameLayout::ImageAt(Point pixel) const {
  const auto& controls = form_.controls();
  for (auto it = controls.rbegin(); it != controls.rend(); ++it) {  // last drawn is on top
    Control& control = **it;
    if (control.kind() == ControlKind::kImage && control.Visible() &&
        RectOf(control).Contains(pixel)) {
      return &static_cast<Image&>(control);
    }
  }
  return nullptr;
}

std::vector<const Control*> FrameLayout::TabOrder() const {
  std::vector<const Control*> order;
  for (const auto& control : form_.controls()) {
    if (control->design().tab_index >= 0 && !DrawnOnForm(control->kind()) &&
        control->kind() != ControlKind::kTimer) {
      order.push_back(control.get());
    }
  }
  // The stable sort leaves controls with equal tab indexes in creation order.
  std::stable_sort(order.begin(), order.end(), [](const Control* a, const Control* b) {
    return a->design().tab_index < b->design().tab_index;
  });
  return order;
}

// Each call also moves the record on, so asking twice about the same move gives the damage once.
// Hiding an image yields its old place alone, and a new picture in an unmoved image yields that
// place once.
std::array<PixelRect, 2> FrameLayout::Damage(const Control& control, ControlChange change) {
  if (control.kind() != ControlKind::kImage) return {};
  PixelRect& painted = painted_[&control];
  const PixelRect now = control.Visible() ? Normalized(RectOf(control)) : PixelRect{};
  if (now == painted && change != ControlChange::kPicture) return {};
  std::array<PixelRect, 2> damage{painted, now != painted ? now : PixelRect{}};
  painted = now;
  return damage;
}

void FrameLayout::NoteChange(const Control& control, ControlChange change) {
  if (control.kind() != ControlKind::kImage) return;
  for (Noted& noted : noted_) {
    if (noted.control == &control) {
      // A picture change must outlast later moves: if the image ends where it was, Damage would
      // otherwise report nothing and the new picture would not be drawn. The reverse is not
      // needed, as moves are found by comparing rectangles.
      if (change == ControlChange::kPicture) noted.change = change;
      return;
    }
  }
  noted_.push_back({&control, change});
}

// Going from (10, 20) to Left 50 and then Top 80 gives the places at (10, 20) and (50, 80), not
// (50, 20), because Damage reads the control's position only now.
void FrameLayout::TakeDamage(std::vector<PixelRect>& damage) {
  for (const Noted& noted : noted_) {
    for (const PixelRect& rect : Damage(*noted.control, noted.change)) {
      if (!rect.empty()) damage.push_back(rect);
    }
  }
  noted_.clear();
}

FrameImage RenderFrame(FrameLayout& layout, int width, int height) {
  const Color back = layout.form().design().back_color;
  // The buffer starts at full alpha, and SourceOver onto an opaque pixel keeps it at 255.
  const std::uint32_t back_argb = 0xFF000000u | (std::uint32_t{back.red} << 16) |
                                  (std::uint32_t{back.green} << 8) | std::uint32_t{back.blue};
  FrameImage frame{
      width, height,
      std::vector<std::uint32_t>(static_cast<std::size_t>(width) * static_cast<std::size_t>(height),
                                 back_argb)};
  const PixelRect whole{0, 0, width, height};
  auto put = [&](int x, int y, std::uint32_t argb) {
    std::uint32_t& pixel =
        frame.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                     static_cast<std::size_t>(x)];
    pixel = SourceOver(argb, pixel);
  };
  for (const FrameItem& item : layout.ItemsIn(whole)) {
    // Clipping keeps `put` inside the buffer, but sampling still counts from the item's own
    // corner: an image at x = -5 shows its column 5 in frame column 0.
    const PixelRect clipped = item.rect.Intersection(whole);
    for (int y = clipped.y; y < clipped.bottom(); ++y) {
      for (int x = clipped.x; x < clipped.right(); ++x) {
        switch (item.kind) {
          case FrameItem::Kind::kPicture:
            // A layout that leaves stretching to the backend carries the
            // natural pixels: sample them by the one rule.
            put(x, y,
                item.stretch
                    ? item.pixels.at(
                          StretchSource(x - item.rect.x, item.rect.width, item.pixels.width),
                          StretchSource(y - item.rect.y, item.rect.height, item.pixels.height))
                    : item.pixels.at(x - item.rect.x, y - item.rect.y));
            break;
          case FrameItem::Kind::kOutline:
            // Tested against the unclipped rectangle, so a border side that lies outside the frame
            // is not redrawn along the frame's edge.
            if (x == item.rect.x || y == item.rect.y || x == item.rect.right() - 1 ||
                y == item.rect.bottom() - 1) {
              put(x, y, 0xFF000000u);
            }
            break;
          case FrameItem::Kind::kShape:
            break;
        }
      }
    }
  }
  return frame;
}

}  // namespace quelmora
