#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/backend.h"
#include "platform/model/form.h"
#include "platform/model/frame_layout.h"
#include "platform/wayland/shm_buffer.h"
#include "platform/wayland/surface_role.h"
#include "platform/wayland/wayland_seat.h"

struct wl_subsurface;
struct wl_surface;
struct wp_viewport;
struct zwp_keyboard_shortcuts_inhibitor_v1;

namespace quelmora::wayland {

class WaylandBackend;
struct Output;

// Presents one form on a Wayland compositor until it is unloaded: a surface
// on the output the runtime placed it on (or a window of the form's size), a
// black cover on every other output and the pointer over them. What the
// frame shows and where it goes are the core's (FrameLayout, the runtime's
// placement, PointerOf).
//
// The compositor composes the frame: the form's colour is a tiny buffer
// scaled over the whole surface, and each image is a subsurface holding just its
// own pixels (its picture over its outline), moved without being drawn
// again. A frame is one commit of the form's surface. Split by job: surfaces
// and input (wayland_form_view.cpp), the pictures (wayland_form_drawing.cpp).
class WaylandFormView final : public FormView, public SurfaceInput {
 public:
  WaylandFormView(WaylandBackend& backend, Form& form);
  ~WaylandFormView() override;

  void Shown() override;
  void Hidden() override;
  void Unloaded() override { Hidden(); }
  void PointerChanged() override;
  // An overlay is above every window and has the keyboard from the start;
  // a fullscreen toplevel is raised and focused by the compositor.
  void ShownTopmost() override {}
  void Moved() override {}  // a Wayland client does not place its windows
  // The runtime placed the form again: on another output its surfaces are
  // made anew, on its own only the covers.
  void Placed() override;
  void ControlChanged(Control& control, ControlChange change) override;

  // ---- For the backend ----
  // Draws and commits what changed since the last call.
  void Draw();
  // An output came or went: each output without a surface of the form
  // gets a cover at the next draw.
  void OutputsChanged();
  // `output` is going: nothing of this view stays on it. (The runtime then
  // places the form again when it was there.)
  void OutputRemoved(const Output& output);

  // SurfaceInput
  void PointerEntered(wl_surface* surface, std::uint32_t serial) override;
  void PointerReleased(wl_surface* surface, Point local) override;
  void KeyboardLost(wl_surface* surface) override;
  void KeyPressed(std::int16_t key_code, std::int16_t shift) override;
  double ScaleOf(wl_surface* surface) const override;
  Point OriginOf(wl_surface* surface) const override;

 private:
  // One surface of the view with a role, on an output (the form's or a
  // cover) or, for a form not full screen, a window on none.
  class OutputSurface final : public SurfaceRole::Listener {
   public:
    OutputSurface(WaylandFormView& view, const Output* output, bool is_form);
    ~OutputSurface();
    void Configured(int width, int height) override;
    void CloseRequested() override;
    void Closed() override;

    WaylandFormView& view;
    const Output* output;  // null: a window, on no output of its own
    bool is_form;
    double scale;  // device pixels a surface unit
    wl_surface* surface;
    wp_viewport* viewport;
    std::unique_ptr<SurfaceRole> role;
    // The desktop's own shortcuts passed to the form's overlay as keys.
    zwp_keyboard_shortcuts_inhibitor_v1* shortcuts_inhibitor = nullptr;
    int width = 0;  // surface units, as configured
    int height = 0;
    bool configured = false;
    bool needs_background = false;  // the colour is to be shown at a new size
    bool needs_commit = false;
    bool closed = false;
  };
  // An image's subsurface of the form's surface, with the pixels it shows.
  struct PictureSurface {
    const Control* control = nullptr;
    wl_surface* surface = nullptr;
    wl_subsurface* subsurface = nullptr;
    wp_viewport* viewport = nullptr;
    // Three, for a compositor that holds the shown one and the one before.
    std::unique_ptr<ShmBuffer> buffers[3];
    PixelRect shown;  // device pixels of the form it covers; empty: unmapped
    // What its pixels were drawn from: the control's rectangle from the
    // subsurface's corner, and the picture's generation.
    PixelRect content;
    std::uint64_t generation = 0;
    // What its viewport was last told: the size of the buffer's top left
    // shown, in its pixels, and in surface units.
    Point source;
    Point destination;
    const ShmBuffer* attached = nullptr;
    bool natural = false;  // what is attached is a shared buffer of natural pixels
    // Of natural pixels: the pixel the part shown starts at, and the buffer
    // that starts there, unless that is the top left.
    Point origin;
    wl_buffer* view = nullptr;
    bool dirty = true;
  };

  // The form's surface and its covers, for a form shown.
  void MakeSurfaces();
  // The output the runtime placed a full-screen form on; null once it has gone.
  const Output* FormOutput() const;
  void AddSurface(const Output* output, bool is_form);
  void MakePictures(OutputSurface& form_surface);
  void DropPictures();
  void DropView(PictureSurface& picture);
  void DrawSurface(OutputSurface& output_surface);
  // True when the subsurface changed and the form's surface must commit.
  bool DrawPicture(PictureSurface& picture, const OutputSurface& form_surface);
  // The picture's one item when it alone covers `at` (no outline): drawn
  // as a copy of its pixels, in an opaque buffer if they are opaque.
  // `items`: the frame's in `at` (FrameLayout::ItemsIn).
  const FrameItem* Alone(const PictureSurface& picture, const std::vector<FrameItem>& items,
                         const PixelRect& at);
  // A buffer of the picture's to draw `at` into; null if every one is held
  // or none could be made.
  ShmBuffer* FreeBuffer(PictureSurface& picture, const PixelRect& at, const PixelRect& bounds,
                        bool opaque);
  static void Released(void* view, ShmBuffer& buffer);
  // True when the viewport changed (the picture's surface must commit).
  bool SetViewport(PictureSurface& picture, Point pixels, Point units);
  // A buffer of the top left `width` x `height` of `pixels` (at their
  // natural size) at least, made at its first use.
  ShmBuffer* NaturalBuffer(const PixelView& pixels, int width, int height);
  void DropUnusedNaturals();
  void KeepOrLetGo(ShmBuffer& released);
  void Compose(PictureSurface& picture, ShmBuffer& buffer, const PixelRect& at,
               const std::vector<FrameItem>& items, const FrameItem* alone);
  void ApplyCursor(std::uint32_t serial);
  void MakeCursor();
  // After a buffer could not be made: a file size limit below it ends the
  // program with a line (it will never be made); less memory than it needs
  // may come back, and the next draw tries again.
  void NoBuffer();
  OutputSurface* SurfaceOf(wl_surface* surface) const;
  OutputSurface* FormSurface() const;

  WaylandBackend& backend_;
  Form& form_;
  FrameLayout layout_;
  bool full_screen_;
  // A few opaque pixels of the form's colour, scaled over each surface:
  // what a compositor copies rather than blends.
  static constexpr int kBackgroundSide = 4;
  std::unique_ptr<ShmBuffer> background_;
  std::vector<std::unique_ptr<OutputSurface>> surfaces_;
  std::vector<PictureSurface> pictures_;
  // Natural pixels shown whole or cropped, each shared by the pictures that
  // show them, while one does.
  struct NaturalPixels {
    std::uint64_t generation = 0;
    std::unique_ptr<ShmBuffer> buffer;
  };
  std::vector<NaturalPixels> naturals_;
  // Bytes of released buffers kept resident at most: a screen's pixels.
  std::size_t kept_budget_ = 0;
  // Room for one scaled row of a stretched picture, reused.
  std::vector<std::uint32_t> row_;
  std::vector<int> columns_;
  bool shown_ = false;
  bool surfaces_wanted_ = false;  // MakeSurfaces at the next draw
  // The pointer's picture: none (the compositor's own), hidden, or this surface.
  bool custom_pointer_ = false;
  wl_surface* cursor_surface_ = nullptr;
  std::unique_ptr<ShmBuffer> cursor_buffer_;
  Point cursor_hot_spot_;
  std::uint32_t pointer_serial_ = 0;
};

}  // namespace quelmora::wayland
