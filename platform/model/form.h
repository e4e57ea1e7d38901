#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/backend.h"
#include "platform/model/file_browser.h"
#include "platform/model/form_design.h"
#include "platform/model/journal.h"
#include "platform/model/picture.h"
#include "platform/user32.h"

namespace quelmora {

// MousePointer's value for the form's own mouse icon.
inline constexpr int kCustomMousePointer = 99;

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
  // Another program's window took the keyboard from the form.
  virtual void Form_Deactivate() {}
  // A tick of one of the form's timers.
  virtual void TimerTick(Timer& /*timer*/) {}
  // An event of a control: "Click" (buttons, file lists, images) or
  // "Change" (drive and folder lists, raised inside the set that changed
  // them).
  virtual void ControlEvent(class Control& /*control*/, std::string_view /*event*/) {}

 private:
  friend class Runtime;
  Form* me_ = nullptr;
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

// A push button; pressing it raises its Click.
class CommandButton : public Control {
 public:
  using Control::Control;
  std::string_view Caption() const { return design().caption; }
};

// A text box; the program only shows its designed text.
class TextBox : public Control {
 public:
  using Control::Control;
  std::string_view Text() const { return design().text; }
};

// A shape painted on the form.
class Shape : public Control {
 public:
  using Control::Control;
};

// The drive list: one entry per drive; its Drive is the selected entry's text.
class DriveList : public Control {
 public:
  DriveList(Form& form, const ControlDesign& design, DriveTable& drives);
  const std::string& Drive() const { return drive_; }
  const std::vector<quelmora::Drive>& Entries() const { return drives_.drives(); }
  // Selects the drive of `text` (an entry's text or a path on a drive); a
  // new selection raises Change before this returns. Runtime error 68 when
  // `text` names no drive.
  void SetDrive(const std::string& text);

 private:
  DriveTable& drives_;
  std::string drive_;
};

// The folder list: the chain of folders from the root down to Path, then
// Path's subfolders.
class DirList : public Control {
 public:
  DirList(Form& form, const ControlDesign& design, DriveTable& drives);
  const std::string& Path() const { return path_; }
  const std::vector<std::string>& Entries() const { return entries_; }
  // Opens `text`: a folder, or a drive list entry's text for that drive's
  // current folder. A new path raises Change before this returns. Runtime
  // error 68 for a drive that is not ready, 76 for a folder that cannot be
  // entered.
  void SetPath(const std::string& text);

 private:
  DriveTable& drives_;
  std::string path_;
  std::vector<std::string> entries_;
};

// The file list: the files of Path that match the designed pattern.
class FileList : public Control {
 public:
  FileList(Form& form, const ControlDesign& design, DriveTable& drives);
  const std::string& Path() const { return path_; }
  const std::vector<std::string>& Entries() const { return entries_; }
  int ListIndex() const { return list_index_; }  // -1: nothing selected
  // The entry at `index`; runtime error 381 outside the list.
  const std::string& List(int index) const;
  // Lists `folder`'s matching files, nothing selected.
  void SetPath(const std::string& folder);
  // The user selects entry `index`: raises Click.
  void Select(int index);

 private:
  FileSystem& files_;
  std::string path_;
  std::vector<std::string> entries_;
  int list_index_ = -1;
};

// What the runtime keeps of a form whatever its backend: its timers on the
// backend's schedule and its title. Told of what changes them, before the
// form's view.
class FormLifecycle {
 public:
  virtual ~FormLifecycle() = default;
  // `timer`'s Interval was set: its wait starts again now, or it stops at 0.
  virtual void IntervalSet(Timer& timer) = 0;
  // The form was unloaded, after its view took its window away.
  virtual void Unloaded(Form& form) = 0;
};

// A form built from its design. Owned by the runtime, it outlives its unload so
// that a handler may go on touching it, to no effect.
class Form {
 public:
  using PictureDecoder = std::function<Picture(const DesignedPicture&)>;
  // Called only for a form with lists, so that a form without any never
  // touches a drive.
  using DrivesSource = std::function<DriveTable&()>;
  Form(const FormDesign& design, FormEvents& events, Journal& journal, WindowHandle hwnd,
       double twips_per_pixel, const PictureDecoder& decode, const DrivesSource& drives);
  Form(const Form&) = delete;
  Form& operator=(const Form&) = delete;

  const FormDesign& design() const { return design_; }
  std::string_view name() const { return design_.name; }
  FormEvents& events() const { return events_; }
  Journal& journal() const { return journal_; }
  WindowHandle hWnd() const { return hwnd_; }
  bool loaded() const { return loaded_; }
  bool visible() const { return visible_; }
  bool topmost() const { return topmost_; }
  int MousePointer() const { return mouse_pointer_; }
  const Picture& MouseIcon() const { return mouse_icon_; }
  const Control* focus() const { return focus_; }

  Image& image(std::string_view name, int index = -1);
  Timer& timer(std::string_view name);
  PictureBox& picture_box(std::string_view name);
  CommandButton& button(std::string_view name);
  DriveList& drive_list(std::string_view name);
  DirList& dir_list(std::string_view name);
  FileList& file_list(std::string_view name);

  // Outer position and size, twips.
  double Left() const { return left_; }
  double Top() const { return top_; }
  double Width() const { return design_.width; }
  double Height() const { return design_.height; }
  // Moves the form; the value reaches the window unrounded.
  void SetLeft(float twips);
  void SetTop(float twips);
  const std::vector<std::unique_ptr<Control>>& controls() const { return controls_; }

  // Makes the form visible and active (modeless).
  void Show();
  // Makes the form invisible; it stays loaded.
  void Hide();
  // Closes the form. Later sets on it and its controls have no effect.
  void Unload();
  // 0: the default pointer; kCustomMousePointer: the form's mouse icon.
  void SetMousePointer(int pointer);
  // Takes the picture of `source` as the form's mouse icon.
  void SetMouseIcon(const Image& source);

  // Runtime side.
  void set_view(FormView* view) { view_ = view; }
  FormView* view() const { return view_; }
  void set_lifecycle(FormLifecycle* lifecycle) { lifecycle_ = lifecycle; }
  FormLifecycle* lifecycle() const { return lifecycle_; }
  // SetWindowPos put the form's window above the others and showed it.
  void ShowTopmost();
  void SetFocusTo(const Control& control) { focus_ = &control; }
  // Journals `event` of `control` and runs its handler.
  void Raise(Control& control, std::string_view event);

 private:
  Control& Find(ControlKind kind, std::string_view name, int index);

  const FormDesign& design_;
  FormEvents& events_;
  Journal& journal_;
  WindowHandle hwnd_;
  FormView* view_ = nullptr;
  FormLifecycle* lifecycle_ = nullptr;
  std::vector<std::unique_ptr<Control>> controls_;
  bool loaded_ = true;
  bool visible_ = false;
  bool topmost_ = false;
  double left_;
  double top_;
  int mouse_pointer_ = 0;
  Picture mouse_icon_;
  const Control* focus_ = nullptr;
};

}  // namespace quelmora
