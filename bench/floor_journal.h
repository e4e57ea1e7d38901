#pragma once

// What the benchmarks' floors draw, from a simulated journal of the saver
// (quelmora-sim on the same screen): at each tick, the rectangles where
// pictures were to erase and the pictures whose rectangles the change
// touches to draw again, in creation order, only what changed. Slot 0 is the
// stretched centre picture; the others show the picture (32 x 32 unless said)
// at its natural size. Each floor turns this into its own system's drawing
// calls.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace quelmora::bench {

struct FloorRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const FloorRect&) const = default;
  bool Intersects(const FloorRect& other) const {
    return x < other.x + other.width && other.x < x + width && y < other.y + other.height &&
           other.y < y + height;
  }
};

// The part of `rect` within `bounds`; empty (no width or height) if none.
inline FloorRect Clip(const FloorRect& rect, const FloorRect& bounds) {
  const int left = std::max(rect.x, bounds.x), top = std::max(rect.y, bounds.y);
  const int right = std::min(rect.x + rect.width, bounds.x + bounds.width);
  const int bottom = std::min(rect.y + rect.height, bounds.y + bounds.height);
  if (right <= left || bottom <= top) return {};
  return {left, top, right - left, bottom - top};
}

struct FloorTick {
  struct Set {
    int slot;
    std::string member;
    std::string value;
  };
  long ms = 0;
  std::vector<Set> sets;
};

// The journal's ticks, each with the image properties set in it.
inline std::vector<FloorTick> ReadFloorJournal(const char* path) {
  std::vector<FloorTick> ticks(1);
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    long ms = 0;
    std::string object, member, value;
    fields >> ms >> object >> member;
    std::getline(fields >> std::ws, value);
    if (member == "Timer") {
      ticks.push_back({ms, {}});
      continue;
    }
    const std::string prefix = "quelmora.Image1(";
    if (object.rfind(prefix, 0) != 0) continue;
    const int slot = std::stoi(object.substr(prefix.size()));
    if (member == "Left" || member == "Top" || member == "Width" || member == "Height" ||
        member == "Visible") {
      ticks.back().sets.push_back({slot, member, value});
    }
  }
  return ticks;
}

class FloorFrames {
 public:
  explicit FloorFrames(double twips_per_pixel, int natural_side = 32)
      : twips_per_pixel_(twips_per_pixel), natural_side_(natural_side) {}

  // Applies `tick`: `erase` receives where pictures were and are no longer,
  // `draw` the slots to draw again (their rectangles in `Drawn`).
  void Apply(const FloorTick& tick, std::vector<FloorRect>& erase, std::vector<int>& draw) {
    erase.clear();
    draw.clear();
    std::array<bool, kSlots> changed{};
    for (const FloorTick::Set& set : tick.sets) {
      Slot& slot = slots_[static_cast<std::size_t>(set.slot)];
      if (set.member == "Visible") slot.visible = set.value == "True";
      if (set.member == "Left") slot.left = std::stod(set.value);
      if (set.member == "Top") slot.top = std::stod(set.value);
      if (set.member == "Width") slot.width = std::stod(set.value);
      if (set.member == "Height") slot.height = std::stod(set.value);
      changed[static_cast<std::size_t>(set.slot)] = true;
    }
    std::vector<FloorRect>& damage = damage_;
    damage.clear();
    for (std::size_t i = 0; i < kSlots; ++i) {
      if (!changed[i]) continue;
      const FloorRect now = PixelsOf(slots_[i], i != 0);
      if (shown_[i] && slots_[i].visible && now == drawn_[i]) continue;
      if (shown_[i]) {
        erase.push_back(drawn_[i]);
        damage.push_back(drawn_[i]);
      }
      shown_[i] = slots_[i].visible;
      drawn_[i] = now;
      if (shown_[i]) damage.push_back(now);
    }
    for (std::size_t i = 0; i < kSlots; ++i) {
      if (!shown_[i]) continue;
      if (std::any_of(damage.begin(), damage.end(),
                      [&](const FloorRect& rect) { return rect.Intersects(drawn_[i]); })) {
        draw.push_back(static_cast<int>(i));
      }
    }
  }
  const FloorRect& Drawn(int slot) const { return drawn_[static_cast<std::size_t>(slot)]; }
  bool Shown(int slot) const { return shown_[static_cast<std::size_t>(slot)]; }

 private:
  static constexpr std::size_t kSlots = 10;
  struct Slot {
    double left = 0, top = 0, width = 480, height = 480;
    bool visible = true;
  };
  FloorRect PixelsOf(const Slot& slot, bool natural) const {
    const auto px = [&](double twips) {
      return static_cast<int>(std::lround(twips / twips_per_pixel_));
    };
    return {px(slot.left), px(slot.top), natural ? natural_side_ : std::max(px(slot.width), 0),
            natural ? natural_side_ : std::max(px(slot.height), 0)};
  }

  double twips_per_pixel_;
  int natural_side_;
  std::array<Slot, kSlots> slots_;
  std::array<FloorRect, kSlots> drawn_{};
  std::array<bool, kSlots> shown_{};
  std::vector<FloorRect> damage_;
};

// A floor's command line, JOURNAL TWIPS_PER_PIXEL [SIDE]: the journal's
// ticks, its scale and the picture's side (32, the built-in picture's
// stand-in, unless said). False, with the usage printed, when it is wrong.
struct FloorArguments {
  std::vector<FloorTick> ticks;
  double twips_per_pixel = 15;
  int side = 32;
  bool opaque = false;  // a photo's stand-in, not the built-in picture's
};
inline bool ReadFloorArguments(int argc, char** argv, const char* name, FloorArguments& out) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: %s JOURNAL TWIPS_PER_PIXEL [SIDE]\n", name);
    return false;
  }
  out.side = argc == 4 ? std::atoi(argv[3]) : 32;
  if (out.side < 32 || out.side > 2048) return false;
  out.opaque = out.side != 32;
  out.twips_per_pixel = std::stod(argv[2]);
  out.ticks = ReadFloorJournal(argv[1]);
  return true;
}

// The picture, side x side 0xAARRGGBB: an opaque disc with a transparent
// surround, or an opaque pattern whose rows all differ.
inline std::vector<std::uint32_t> FloorPicture(int side, bool opaque) {
  const auto uside = static_cast<std::size_t>(side);
  std::vector<std::uint32_t> pixels(uside * uside);
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      const bool inside = (x - 16) * (x - 16) + (y - 16) * (y - 16) < 15 * 15;
      pixels[static_cast<std::size_t>(y) * uside + static_cast<std::size_t>(x)] =
          opaque ? 0xFF000000u | static_cast<std::uint32_t>((x * 7 + y) & 255) << 16 |
                       static_cast<std::uint32_t>((x ^ y) & 255) << 8
          : inside ? 0xFF20A0E0u
                   : 0u;
    }
  }
  return pixels;
}

}  // namespace quelmora::bench
