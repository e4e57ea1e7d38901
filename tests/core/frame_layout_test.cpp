// The frame the core lays out for every backend: stretched pictures, what a
// change repaints, which image a click hits, the tab order and the
// reference frame.
#include "platform/model/frame_layout.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/delivery.h"
#include "platform/runtime_on.h"
#include "platform/sim/sim_backend.h"
#include "tests/contract/probe_form.h"
#include "tests/support/sim_program.h"

namespace quelmora::testing {
namespace {

// A picture of `width` x `height` whose pixel (x, y) is opaque colour
// y * width + x + 1.
Picture Numbered(int width, int height) {
  auto data = std::make_shared<PictureData>();
  data->width = width;
  data->height = height;
  for (int i = 0; i < width * height; ++i) {
    data->argb.push_back(0xFF000000u | static_cast<std::uint32_t>(i + 1));
  }
  return Picture(Picture::Source::kFile, "/numbered.png", data);
}

// The probe form at 15 twips a pixel: Pic(0) natural size at (0, 0), Pic(1)
// stretched at (100, 0), the box at (180, 180).
class FrameLayoutTest : public ProbeOnSim {
 protected:
  Image& natural() { return form->image("Pic", 0); }
  Image& stretched() { return form->image("Pic", 1); }
};

TEST_F(FrameLayoutTest, AStretchedPictureShowsTheSourcePixelUnderEachTargetPixelsCentre) {
  // Source column (2x + 1) * w / 2W: a top-left rule (x * w / W) would give
  // other columns in every case but the last.
  const struct {
    int width, height;
    std::vector<int> columns, rows;
  } cases[] = {
      {3, 3, {0, 1, 1}, {0, 1, 1}},
      {5, 2, {0, 0, 1, 1, 1}, {0, 1}},
      {1, 1, {1}, {1}},
      {2, 2, {0, 1}, {0, 1}},
  };
  PictureCache cache;
  stretched().SetPicture(Numbered(2, 2));
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height);
    const PixelView view = cache.Stretched(stretched(), c.width, c.height);
    ASSERT_EQ(view.width, c.width);
    ASSERT_EQ(view.height, c.height);
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        const auto expected = static_cast<std::uint32_t>(
            0xFF000000u | static_cast<std::uint32_t>(c.rows[static_cast<std::size_t>(y)] * 2 +
                                                     c.columns[static_cast<std::size_t>(x)] + 1));
        EXPECT_EQ(view.at(x, y), expected) << x << ", " << y;
      }
    }
  }
}

TEST_F(FrameLayoutTest, AZoomingPictureIsScaledIntoOneBufferThatOnlyGrows) {
  PictureCache cache;
  stretched().SetPicture(Numbered(32, 32));
  const PixelView large = cache.Stretched(stretched(), 200, 150);
  const std::uint64_t first = large.generation;
  for (int side = 190; side > 10; side -= 10) {
    const PixelView smaller = cache.Stretched(stretched(), side, side * 3 / 4);
    EXPECT_EQ(smaller.pixels, large.pixels) << "no new buffer at " << side;
    EXPECT_NE(smaller.generation, first) << "the pixels changed";
  }
  const PixelView again = cache.Stretched(stretched(), 20, 15);
  EXPECT_EQ(again.generation, cache.Stretched(stretched(), 20, 15).generation)
      << "the same size again is not scaled again";
}

TEST_F(FrameLayoutTest, APictureNothingShowsAnyMoreIsLetGoAndAnotherInItsPlaceIsDrawnAnew) {
  PictureCache cache;
  std::weak_ptr<const PictureData> first;
  {
    const Picture browsed = Numbered(2, 2);
    first = browsed.shared_data();
    stretched().SetPicture(browsed);
    cache.Stretched(stretched(), 4, 4);
  }
  const Picture next = Numbered(3, 1);  // the next file picked
  stretched().SetPicture(next);
  const PixelView view = cache.Stretched(stretched(), 4, 4);
  EXPECT_TRUE(first.expired()) << "the cache let the first picture go";
  EXPECT_EQ(view.at(3, 0), 0xFF000003u) << "the new picture's pixels, not the old one's";
}

TEST_F(FrameLayoutTest, AChangeRepaintsWhereTheImageWasAndWhereItIsNow) {
  FrameLayout layout(*form, 15);
  Image& image = natural();
  image.SetPicture(Numbered(4, 4));  // 60 x 60 twips
  const auto first = layout.Damage(image, ControlChange::kPicture);
  EXPECT_EQ(first[0], PixelRect{});
  EXPECT_EQ(first[1], (PixelRect{0, 0, 4, 4}));

  image.SetLeft(150);
  const auto moved = layout.Damage(image, ControlChange::kLeft);
  EXPECT_EQ(moved[0], (PixelRect{0, 0, 4, 4}));
  EXPECT_EQ(moved[1], (PixelRect{10, 0, 4, 4}));

  image.SetLeft(150);
  const auto same = layout.Damage(image, ControlChange::kLeft);
  EXPECT_TRUE(same[0].empty() && same[1].empty()) << "a set that moves nothing repaints nothing";

  image.SetPicture(Numbered(4, 4));
  const auto repicture = layout.Damage(image, ControlChange::kPicture);
  EXPECT_EQ(repicture[0], (PixelRect{10, 0, 4, 4}));
  EXPECT_TRUE(repicture[1].empty()) << "the same place once";

  image.SetVisible(false);
  const auto hidden = layout.Damage(image, ControlChange::kVisible);
  EXPECT_EQ(hidden[0], (PixelRect{10, 0, 4, 4}));
  EXPECT_TRUE(hidden[1].empty());

  EXPECT_TRUE(layout.Damage(form->picture_box("Box"), ControlChange::kLeft)[0].empty())
      << "windowed controls are the backend's own windows";
}

TEST_F(FrameLayoutTest, NotedChangesDamageWhereTheImageWasAndWhereItEndsOnly) {
  FrameLayout layout(*form, 15);
  Image& image = natural();
  image.SetPicture(Numbered(4, 4));
  layout.NoteChange(image, ControlChange::kPicture);
  std::vector<PixelRect> damage;
  layout.TakeDamage(damage);
  EXPECT_EQ(damage, (std::vector<PixelRect>{{0, 0, 4, 4}}));

  // A move is a Left and a Top: not where it passed between them.
  image.SetLeft(150);
  layout.NoteChange(image, ControlChange::kLeft);
  image.SetTop(300);
  layout.NoteChange(image, ControlChange::kTop);
  damage.clear();
  layout.TakeDamage(damage);
  EXPECT_EQ(damage, (std::vector<PixelRect>{{0, 0, 4, 4}, {10, 20, 4, 4}}));

  damage.clear();
  layout.TakeDamage(damage);
  EXPECT_TRUE(damage.empty()) << "taken once";

  // A new picture in place, noted after a set that moved nothing.
  image.SetLeft(150);
  layout.NoteChange(image, ControlChange::kLeft);
  image.SetPicture(Numbered(4, 4));
  layout.NoteChange(image, ControlChange::kPicture);
  layout.TakeDamage(damage);
  EXPECT_EQ(damage, (std::vector<PixelRect>{{10, 20, 4, 4}}));
}

TEST_F(FrameLayoutTest, AClickHitsTheTopmostVisibleImageAndTabFollowsTheTabIndex) {
  FrameLayout layout(*form, 15);
  natural().SetPicture(Numbered(60, 60));
  stretched().SetLeft(0);  // over Pic(0), created after it
  EXPECT_EQ(layout.ImageAt({10, 10}), &stretched());
  EXPECT_EQ(layout.ImageAt({10, 50}), &natural()) << "below the stretched one's 40 pixels";
  stretched().SetVisible(false);
  EXPECT_EQ(layout.ImageAt({10, 10}), &natural());
  EXPECT_EQ(layout.ImageAt({250, 10}), nullptr);
  EXPECT_EQ(layout.TabOrder(), (std::vector<const Control*>{&form->picture_box("Box")}));
}

TEST_F(FrameLayoutTest, TheReferenceFrameComposesPicturesOverTheFormsColourInOrder) {
  auto data = std::make_shared<PictureData>();
  data->width = 2;
  data->height = 1;
  data->argb = {0xFFFF0000u, 0x00FFFFFFu};  // red, then a transparent pixel
  const Picture two(Picture::Source::kFile, "/two.png", data);
  natural().SetPicture(two);
  stretched().SetPicture(two);
  stretched().SetTop(15);
  stretched().SetLeft(15);
  stretched().SetWidth(4 * 15);
  stretched().SetHeight(15);
  const std::uint32_t black = 0xFF000000u;
  const std::uint32_t red = 0xFFFF0000u;
  const std::vector<std::uint32_t> expected = {
      red,   black, black, black, black, black, black, black,  // Pic(0) at natural size
      black, red,   red,   black, black, black, black, black,  // Pic(1) stretched to 4 x 1
      black, black, black, black, black, black, black, black,
  };
  // The same frame whoever scales the stretched picture: a layout that
  // leaves it to the backend carries the natural pixels.
  for (const auto stretching :
       {FrameLayout::Stretching::kInLayout, FrameLayout::Stretching::kByBackend}) {
    FrameLayout layout(*form, 15, stretching);
    EXPECT_EQ(RenderFrame(layout, 8, 3).pixels, expected)
        << (stretching == FrameLayout::Stretching::kInLayout ? "in layout" : "by backend");
  }
}

// Pending rectangles are merged so that no pixel is drawn twice in a round.
TEST(Damage, OverlappingRectanglesMergeAndHeldOnesAddNothing) {
  const struct {
    const char* what;
    std::vector<PixelRect> added;
    std::vector<PixelRect> pending;
  } cases[] = {
      {"apart", {{0, 0, 10, 10}, {20, 0, 10, 10}}, {{0, 0, 10, 10}, {20, 0, 10, 10}}},
      {"touching edges stay apart",
       {{0, 0, 10, 10}, {10, 0, 10, 10}},
       {{0, 0, 10, 10}, {10, 0, 10, 10}}},
      {"overlapping", {{0, 0, 10, 10}, {5, 5, 10, 10}}, {{0, 0, 15, 15}}},
      {"inside one held", {{0, 0, 10, 10}, {2, 2, 3, 3}}, {{0, 0, 10, 10}}},
      {"holding one held", {{2, 2, 3, 3}, {0, 0, 10, 10}}, {{0, 0, 10, 10}}},
      {"empty", {{0, 0, 10, 10}, {3, 3, 0, 5}, {3, 3, -4, 5}}, {{0, 0, 10, 10}}},
      {"bridging two", {{0, 0, 10, 10}, {20, 0, 10, 10}, {8, 0, 14, 4}}, {{0, 0, 30, 10}}},
      // The last one misses the first, but its union with the second does not.
      {"a merge that reaches one passed already",
       {{0, 0, 10, 10}, {8, 20, 20, 10}, {15, 5, 5, 20}},
       {{0, 0, 28, 30}}},
  };
  for (const auto& c : cases) {
    std::vector<PixelRect> pending;
    for (const PixelRect& rect : c.added) AddDamage(pending, rect);
    EXPECT_EQ(pending, c.pending) << c.what;
  }
}

TEST(Damage, TheUnionOfARectangleAndAnEmptyOneIsTheRectangle) {
  const PixelRect rect{5, 6, 7, 8};
  EXPECT_EQ(rect.Union({}), rect);
  EXPECT_EQ(PixelRect{}.Union(rect), rect);
  EXPECT_EQ(rect.Union({0, 0, 1, 1}), (PixelRect{0, 0, 12, 14}));
}

}  // namespace
}  // namespace quelmora::testing
