#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/form_design.h"
#include "platform/journal.h"
#include "platform/picture.h"
#include "platform/user32.h"

namespace quelmora {

class Form;
class Timer;

// The handlers of one form. The runtime calls them one at a time.
class FormEvents {
 public:
  virtual ~FormEvents() = default;
  // The form these handlers belong to; set by the runtime before Form_Load.
  Form& Me() const { return *me_; }

  // The form has just been created, hidden, with its designed properties.
  virtual void Form_Load() {}
  // A click on a bare part of the form (not on a control).
  virtual void Form_Click() {}
  // A key press while the form is active; with key preview on, whichever
  // control has the focus.
  virtual void Form_KeyDown(std::int16_t /*key_code*/, std::int16_t /*shift*/) {}
  // A tick of one of the form's timers.
  virtual void TimerTick(Timer& /*timer*/) {}

 private:
  friend class Runtime;
  Form* me_ = nullptr;
};

enum class ControlChange { kLeft, kTop, kWidth, kHeight, kVisible, kPicture, kInterval, kFocus };
enum class FormChange { kShown, kHidden, kUnloaded, kMousePointer, kTopmost };

// What a backend does when the program changes a form: draw it, schedule its
// timers. Called after the model holds the new value.
class FormView {
 public:
  virtual ~FormView() = default;
  virtual void FormChanged(FormChange change) = 0;
  virtual void ControlChanged(class Control& control, ControlChange change) = 0;
};

// A control of a loaded form. Every set is journaled and reaches the view;
// once the form is unloaded, sets have no effect at all.
class Control {
 public:
  Control(Form& form, const ControlDesign& design);
  virtual ~Control() = default;
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  ControlKind kind() const { return design_.kind; }
  std::string_view name() const { return design_.name; }
  int index() const { return design_.index; }
  const ControlDesign& design() const { return design_; }
  Form& form() const { return form_; }

  double Left() const { return left_; }
  double Top() const { return top_; }
  double Width() const { return width_; }
  double Height() const { return height_; }
  bool Visible() const { return visible_; }
  void SetLeft(double twips);
  void SetTop(double twips);
  void SetWidth(double twips);
  void SetHeight(double twips);
  void SetVisible(bool visible);
  // Sets "Width", "Height", "Left" or "Top" by name with a 16-bit value.
  void PutProperty(std::string_view property, std::int16_t value);

 protected:
  // True when the set takes effect; journals it. The caller then stores the value and notifies.
  bool BeginSet(std::string_view member, const JournalValue& value);
  void Notify(ControlChange change);
  void SetSize(double width, double height);  // no journal: the picture changed it

 private:
  void SetNumber(double& field, std::string_view member, double value, ControlChange change);

  Form& form_;
  const ControlDesign& design_;
  double left_, top_, width_, height_;
  bool visible_;
};

// An image control: shows a picture, at its natural size (stretch off) or
// scaled to the control (stretch on).
class Image : public Control {
 public:
  Image(Form& form, const ControlDesign& design, Picture designed, double twips_per_pixel);
  bool Stretch() const { return design().stretch; }
  const Picture& GetPicture() const { return picture_; }
  // Stretch off: the control takes the picture's natural size.
  void SetPicture(const Picture& picture);

 private:
  Picture picture_;
  double twips_per_pixel_;
};

// A timer: ticks every Interval ms while Interval > 0; setting Interval
// restarts the wait from that moment.
class Timer : public Control {
 public:
  Timer(Form& form, const ControlDesign& design);
  int Interval() const { return interval_; }
  void SetInterval(int milliseconds);

 private:
  int interval_;
};

// A picture box; the program uses it only to hold the keyboard focus.
class PictureBox : public Control {
 public:
  using Control::Control;
  // Gives this control the keyboard focus. A runtime error when the form is
  // not visible (an invisible window cannot take the focus).
  void SetFocus();
};

// A form built from its design. Owned by the runtime, it outlives its unload so
// that a handler may go on touching it, to no effect.
class Form {
 public:
  using PictureDecoder = std::function<Picture(const DesignedPicture&)>;
  Form(const FormDesign& design, FormEvents& events, Journal& journal, HWND hwnd,
       double twips_per_pixel, const PictureDecoder& decode);
  Form(const Form&) = delete;
  Form& operator=(const Form&) = delete;

  const FormDesign& design() const { return design_; }
  std::string_view name() const { return design_.name; }
  FormEvents& events() const { return events_; }
  Journal& journal() const { return journal_; }
  HWND hWnd() const { return hwnd_; }
  bool loaded() const { return loaded_; }
  bool visible() const { return visible_; }
  bool topmost() const { return topmost_; }
  int MousePointer() const { return mouse_pointer_; }
  const Picture& MouseIcon() const { return mouse_icon_; }
  const Control* focus() const { return focus_; }

  Image& image(std::string_view name, int index = -1);
  Timer& timer(std::string_view name);
  PictureBox& picture_box(std::string_view name);
  const std::vector<std::unique_ptr<Control>>& controls() const { return controls_; }

  // Makes the form visible and active (modeless).
  void Show();
  // Makes the form invisible; it stays loaded.
  void Hide();
  // Closes the form. Later sets on it and its controls have no effect.
  void Unload();
  // 0: the default pointer; 99: the form's mouse icon.
  void SetMousePointer(int pointer);
  // Takes the picture of `source` as the form's mouse icon.
  void SetMouseIcon(const Image& source);

  // Backend side.
  void set_view(FormView* view) { view_ = view; }
  FormView* view() const { return view_; }
  void MarkTopmost();
  void SetFocusTo(const Control& control) { focus_ = &control; }

 private:
  Control& Find(ControlKind kind, std::string_view name, int index);
  void Notify(FormChange change);

  const FormDesign& design_;
  FormEvents& events_;
  Journal& journal_;
  HWND hwnd_;
  FormView* view_ = nullptr;
  std::vector<std::unique_ptr<Control>> controls_;
  bool loaded_ = true;
  bool visible_ = false;
  bool topmost_ = false;
  int mouse_pointer_ = 0;
  Picture mouse_icon_;
  const Control* focus_ = nullptr;
};

}  // namespace quelmora
