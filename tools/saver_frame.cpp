// quelmora-frame: the saver screen at one moment, as a PNG file. The program
// runs on the simulated runtime (its clock and random numbers, so every run
// gives the same frame) and the core's reference frame is written out: what
// every backend draws, pixel for pixel. The README's picture of the saver
// comes from here. With --settings, the picture is the one a settings file
// chooses.
#include <cstdio>
#include <exception>
#include <fstream>
#include <memory>
#include <string>

#include "platform/delivery.h"
#include "platform/model/frame_layout.h"
#include "platform/runtime_on.h"
#include "platform/services/host_services.h"
#include "platform/sim/sim_backend.h"
#include "platform/sim/sim_desktop.h"
#include "startup/program.h"
#include "tools/png_encoder.h"

namespace {

constexpr const char* kUsage = "usage: quelmora-frame [--settings FILE] WIDTHxHEIGHT MS OUT.png\n";

}  // namespace

int main(int argc, char** argv) {
  int width = 0;
  int height = 0;
  long long at_ms = -1;
  char extra = 0;
  std::shared_ptr<quelmora::SettingsStore> settings;
  if (argc == 6 && std::string(argv[1]) == "--settings") {
    settings = quelmora::host::SettingsFile(argv[2]);
    argc -= 2;
    argv += 2;
  }
  if (argc != 4 || std::sscanf(argv[1], "%dx%d%c", &width, &height, &extra) != 2 ||
      std::sscanf(argv[2], "%lld%c", &at_ms, &extra) != 1 || width <= 0 || height <= 0 ||
      width > 8192 || height > 8192 || at_ms < 0) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  try {
    quelmora::SimDesktop desktop({.width_px = width, .height_px = height, .twips_per_pixel = 15});
    quelmora::RuntimeOn<quelmora::SimBackend> sim(
        desktop, quelmora::SimBackend::Options{.command_line = "/s",
                                               .pictures = quelmora::host::PictureReaderOfHost(),
                                               .files = quelmora::host::FileSystemOfHost(),
                                               .settings = settings});
    quelmora::Program program(sim.runtime);
    program.Start();
    desktop.RunUntil(at_ms);
    quelmora::Form* saver = nullptr;
    for (quelmora::Form* form : sim.runtime.delivery().LoadedForms()) {
      if (form->design().name == "quelmora") saver = form;
    }
    if (saver == nullptr) {
      std::fputs("quelmora-frame: the saver is not on the screen at that moment\n", stderr);
      return 1;
    }
    quelmora::FrameLayout layout(*saver, desktop.screen().twips_per_pixel);
    const quelmora::FrameImage frame = quelmora::RenderFrame(layout, width, height);
    const auto png = quelmora::tools::EncodePng(frame.pixels, width, height);
    std::ofstream out(argv[3], std::ios::binary);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    out.close();
    if (!out) {
      std::fprintf(stderr, "quelmora-frame: cannot write %s\n", argv[3]);
      return 1;
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "quelmora-frame: %s\n", error.what());
    return 1;
  }
  return 0;
}
