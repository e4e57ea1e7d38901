// The floor of the desktop benchmark: the saver's frames drawn by plain
// Xlib and XRender, and nothing else. It replays a simulated journal of the
// saver (quelmora-sim on the same screen): at each tick's time it erases
// where pictures were and composites them where they are now, only what
// changed, with a 32 x 32 picture that has an alpha channel like the
// built-in one, or with SIDE, an opaque SIDE x SIDE picture (a photo, whose
// journal has it as the saver's picture) copied where it shows. Ends on
// SIGTERM or when the journal does.
//
// usage: quelmora-floor JOURNAL TWIPS_PER_PIXEL [SIDE]
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrender.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "bench/floor_journal.h"

namespace {

volatile std::sig_atomic_t stop = 0;

}  // namespace

int main(int argc, char** argv) {
  quelmora::bench::FloorArguments arguments;
  if (!quelmora::bench::ReadFloorArguments(argc, argv, "quelmora-floor", arguments)) return 2;
  const int side = arguments.side;
  const bool opaque = arguments.opaque;
  const std::vector<quelmora::bench::FloorTick>& ticks = arguments.ticks;
  std::signal(SIGTERM, [](int) { stop = 1; });
  quelmora::bench::FloorFrames frames(arguments.twips_per_pixel, side);

  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return 1;
  const int screen = DefaultScreen(display);
  const int width = DisplayWidth(display, screen), height = DisplayHeight(display, screen);
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  attributes.background_pixel = BlackPixel(display, screen);
  const Window window =
      XCreateWindow(display, RootWindow(display, screen), 0, 0, static_cast<unsigned>(width),
                    static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                    CWOverrideRedirect | CWBackPixel, &attributes);
  XStoreName(display, window, "quelmora-floor");
  XMapRaised(display, window);

  XRenderPictFormat* argb = XRenderFindStandardFormat(display, PictStandardARGB32);
  const auto uside = static_cast<unsigned>(side);
  const Pixmap pixmap = XCreatePixmap(display, window, uside, uside, 32);
  std::vector<std::uint32_t> pixels = quelmora::bench::FloorPicture(side, opaque);
  XImage* image = XCreateImage(display, DefaultVisual(display, screen), 32, ZPixmap, 0,
                               reinterpret_cast<char*>(pixels.data()), uside, uside, 32, 0);
  const GC pixmap_gc = XCreateGC(display, pixmap, 0, nullptr);
  XPutImage(display, pixmap, pixmap_gc, image, 0, 0, 0, 0, uside, uside);
  image->data = nullptr;
  XDestroyImage(image);
  const Picture source = XRenderCreatePicture(display, pixmap, argb, 0, nullptr);
  XRenderPictFormat* window_format =
      XRenderFindVisualFormat(display, DefaultVisual(display, screen));
  const Picture target = XRenderCreatePicture(display, window, window_format, 0, nullptr);
  const GC gc = XCreateGC(display, window, 0, nullptr);
  XSetForeground(display, gc, BlackPixel(display, screen));

  std::vector<quelmora::bench::FloorRect> erase;
  std::vector<int> draw;
  const auto start = std::chrono::steady_clock::now();
  for (const quelmora::bench::FloorTick& tick : ticks) {
    std::this_thread::sleep_until(start + std::chrono::milliseconds(tick.ms));
    if (stop) break;
    frames.Apply(tick, erase, draw);
    for (const quelmora::bench::FloorRect& rect : erase) {
      XFillRectangle(display, window, gc, rect.x, rect.y, static_cast<unsigned>(rect.width),
                     static_cast<unsigned>(rect.height));
    }
    // Redraw, in creation order, every picture that the damage touches.
    for (const int slot : draw) {
      const quelmora::bench::FloorRect& rect = frames.Drawn(slot);
      if (slot == 0) {  // the stretched centre picture
        XTransform scale{
            {{XDoubleToFixed(side / static_cast<double>(std::max(rect.width, 1))), 0, 0},
             {0, XDoubleToFixed(side / static_cast<double>(std::max(rect.height, 1))), 0},
             {0, 0, XDoubleToFixed(1)}}};
        XRenderSetPictureTransform(display, source, &scale);
      }
      XRenderComposite(display, opaque ? PictOpSrc : PictOpOver, source, None, target, 0, 0, 0, 0,
                       rect.x, rect.y, static_cast<unsigned>(rect.width),
                       static_cast<unsigned>(rect.height));
      if (slot == 0) {
        XTransform identity{
            {{XDoubleToFixed(1), 0, 0}, {0, XDoubleToFixed(1), 0}, {0, 0, XDoubleToFixed(1)}}};
        XRenderSetPictureTransform(display, source, &identity);
      }
    }
    XFlush(display);
  }
  while (!stop) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  XCloseDisplay(display);
  return 0;
}
