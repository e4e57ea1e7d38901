#pragma once

#include <xcb/render.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "platform/backend.h"
#include "platform/model/form.h"
#include "platform/model/frame_layout.h"
#include "platform/model/screen_layout.h"
#include "platform/x11/server_picture.h"

namespace quelmora::x11 {

class X11Backend;

// What a view's windows (the form's and its covers) hear of the user.
inline constexpr std::uint32_t kInputEvents =
    XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
    XCB_EVENT_MASK_POINTER_MOTION;

// Presents one form on the X server until it is unloaded: its window and
// covers, the grabs and the pointer over it. What the frame shows, where the
// window and covers go and what the pointer looks like are the core's
// (FrameLayout, the runtime's placement, PointerOf); this composites the frame with
// Render, each changed rectangle once, when the event loop is about to wait.
// Split by job: windows (x11_form_view.cpp), input, grabs and the pointer
// (x11_form_input.cpp), drawing (x11_form_drawing.cpp).
class X11FormView final : public FormView {
 public:
  X11FormView(X11Backend& backend, Form& form);
  ~X11FormView() override;

  void Shown() override;
  void Hidden() override;
  void Unloaded() override { Hidden(); }
  void PointerChanged() override { ApplyCursor(); }
  void ShownTopmost() override { TakeInput(); }
  void Moved() override;
  // A full-screen form's window and covers to where the runtime placed
  // them now (a monitor went or came).
  void Placed() override;
  void ControlChanged(Control& control, ControlChange change) override;

  // ---- For the backend ----
  // Takes `event` when it is for one of this view's windows.
  bool Handle(const xcb_generic_event_t& event);
  // Draws what changed since the last call.
  void Draw();
  // Hosted: the window it is drawn into has a new size.
  void HostResized();
  xcb_window_t window() const { return window_; }

 private:
  bool Owns(xcb_window_t window) const;
  void AddDamage(PixelRect rect);
  void DrawRect(const PixelRect& dirty);
  // The server picture that holds what `item` shows, made to hold it if none does.
  ServerPicture& PictureFor(const FrameItem& item);
  void Fill(Color color, const PixelRect& rect, const PixelRect& dirty);
  void CoverOtherMonitors();
  // The window to placement_'s rectangle.
  void MoveToPlacement();
  void TakeInput();
  void TryGrabs();
  void ReleaseInput();
  void ApplyCursor();
  void Raise(xcb_window_t window);
  void SetTitle(xcb_window_t window) const;

  X11Backend& backend_;
  xcb_connection_t* connection_;
  Form& form_;
  FrameLayout layout_;
  bool full_screen_;
  bool hosted_;
  // A full-screen form's window and covers, as the runtime placed them;
  // empty otherwise.
  FullScreenPlacement placement_;
  bool takes_input_;
  xcb_window_t window_ = 0;
  xcb_render_picture_t target_ = 0;
  std::vector<xcb_window_t> covers_;
  xcb_cursor_t cursor_ = XCB_CURSOR_NONE;
  // Each image control's own server pictures, at the natural size and
  // scaled, and the ones it shows: its own, or others' that hold the same
  // (ten copies of one picture are held once by the server, and each size
  // it is scaled to once).
  struct HeldPicture {
    std::unique_ptr<ServerPicture> own;
    ServerPicture* shown;
  };
  struct HeldPictures {
    HeldPicture natural;
    HeldPicture scaled;
  };
  std::unique_ptr<ServerPicture> MakePicture();
  HeldPicture& Holder(const Control* control, HeldPicture HeldPictures::*which,
                      const PixelView& pixels, int width, int height);
  ServerPicture::Scratch scratch_;
  std::map<const Control*, HeldPictures> pictures_;
  std::vector<PixelRect> pending_;  // reused: steady drawing allocates nothing
  std::vector<PixelRect> taken_;    // the layout's damage on its way to pending_
  bool mapped_ = false;
  bool want_grabs_ = false;
  bool keyboard_grabbed_ = false;
  bool pointer_grabbed_ = false;
  std::int64_t grab_tries_until_ms_ = 0;
  bool said_grab_failed_ = false;  // once, when the tries are over
};

}  // namespace quelmora::x11
