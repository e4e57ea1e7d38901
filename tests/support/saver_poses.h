#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/model/form.h"
#include "platform/runtime.h"

// Fixed states of the saver screen, set straight on the saver form's images
// (no timer runs), for the tests that compare what a backend draws with the
// core's reference frame.
namespace quelmora::testing {

// Handlers that do nothing: the form shows only what a pose sets.
class StillForm final : public FormEvents {};

struct SaverPose {
  std::string name;
  // Sets the images of the loaded, shown saver form; twips per pixel and the
  // screen's size in pixels as the backend gives them.
  void (*apply)(Form& saver, double twips_per_pixel, int screen_width, int screen_height);
};

// The built-in picture zoomed to 7 x 5, 40 x 40 and 200 x 150 pixels in the
// centre; a larger, partly translucent picture shrunk and grown there; the
// zoomed picture with another moved across its corners; the eight
// satellites out around it; the scatter.
const std::vector<SaverPose>& SaverPoses();

// Loads the saver form with StillForm's handlers, shows it and stops its timer.
Form& ShowStillSaver(Runtime& runtime, StillForm& handlers);

// What a screen read back shows against the core's reference frame of
// `saver` as it is now (FrameLayout, RenderFrame): how many of its pixels
// differ, and how many are not black. `shown(x, y)` is the pixel read at
// (x, y) of the form, 0xRRGGBB; what it says of alpha is ignored.
struct FrameComparison {
  int differing = 0;
  int lit = 0;
};
FrameComparison CompareWithReference(const Form& saver, double twips_per_pixel, int width,
                                     int height,
                                     const std::function<std::uint32_t(int, int)>& shown);

}  // namespace quelmora::testing
