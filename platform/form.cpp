/*
 * Holds a form and its controls as plain values and reports changes to a journal and a view. A set
 * made by the program first checks that the form is still loaded, then records the change, stores
 * it and notifies, so the view finds the new value when it is told. The constructor builds the
 * controls in the order of the design, and the typed lookups find them again by kind, name and
 * index.
 */
#include "platform/form.h"

#include <cmath>

#include "platform/runtime_error.h"

namespace quelmora {

// The live values are copies, so sets leave the design as it was. The design itself is held by
// reference and must outlive the control.
Control::Control(Form& form, const ControlDesign& design)
    : form_(form),
      design_(design),
      left_(design.left),
      top_(design.top),
      width_(design.width),
      height_(design.height),
      visible_(design.visible) {}

// On false the caller must return without storing or notifying. A value equal to the present one
// is journaled all the same.
bool Control::BeginSet(std::string_view member, const JournalValue& value) {
  if (!form_.loaded()) return false;
  form_.journal().Record({form_.name(), name(), index()}, member, {value});
  return true;
}

void Control::Notify(ControlChange change) {
  if (FormView* view = form_.view()) view->ControlChanged(*this, change);
}

void Control::SetNumber(double& field, std::string_view member, double value,
                        ControlChange change) {
  if (!BeginSet(member, JournalValue::Num(value))) return;
  field = value;
  Notify(change);
}

void Control::SetLeft(double twips) { SetNumber(left_, "Left", twips, ControlChange::kLeft); }
void Control::SetTop(double twips) { SetNumber(top_, "Top", twips, ControlChange::kTop); }
void Control::SetWidth(double twips) { SetNumber(width_, "Width", twips, ControlChange::kWidth); }
void Control::SetHeight(double twips) {
  SetNumber(height_, "Height", twips, ControlChange::kHeight);
}

void Control::SetVisible(bool visible) {
  if (!BeginSet("Visible", JournalValue::Bool(visible))) return;
  visible_ = visible;
  Notify(ControlChange::kVisible);
}

void Control::PutProperty(std::string_view property, std::int16_t value) {
  if (property == "Width") return SetWidth(value);
  if (property == "Height") return SetHeight(value);
  if (property == "Left") return SetLeft(value);
  if (property == "Top") return SetTop(value);
  // An unknown name raises this even after the form is unloaded, when a known one does nothing.
  throw RuntimeError(RuntimeError::kInvalidProcedureCall,
                     "Object doesn't support this property or method");
}

void Control::SetSize(double width, double height) {
  width_ = width;
  height_ = height;
}

Image::Image(Form& form, const ControlDesign& design, Picture designed, double twips_per_pixel)
    : Control(form, design), picture_(std::move(designed)), twips_per_pixel_(twips_per_pixel) {
  // Without stretch the picture overrides the designed size: 32 pixels at 15 twips each give a
  // width of 480. An empty picture leaves the designed size.
  if (!Stretch() && !picture_.empty()) {
    SetSize(picture_.width_px() * twips_per_pixel_, picture_.height_px() * twips_per_pixel_);
  }
}

void Image::SetPicture(const Picture& picture) {
  if (!BeginSet("Picture", JournalValue::Pic(picture))) return;
  picture_ = picture;
  if (!Stretch()) {
    SetSize(picture_.width_px() * twips_per_pixel_, picture_.height_px() * twips_per_pixel_);
  }
  // One notice covers both picture and size, so a view must read the size again on kPicture.
  Notify(ControlChange::kPicture);
}

Timer::Timer(Form& form, const ControlDesign& design)
    : Control(form, design), interval_(design.interval_ms) {}

void Timer::SetInterval(int milliseconds) {
  if (!BeginSet("Interval", JournalValue::Int(milliseconds))) return;
  interval_ = milliseconds;
  // Sent even when the interval is unchanged, which lets the view restart the wait.
  Notify(ControlChange::kInterval);
}

void PictureBox::SetFocus() {
  // Comes before the visibility test because Unload also hides the form: otherwise a late call
  // would raise the error instead of doing nothing.
  if (!form().loaded()) return;
  if (!form().visible() || !Visible()) {
    throw RuntimeError(RuntimeError::kInvalidProcedureCall, "Invalid procedure call or argument");
  }
  form().journal().Record({form().name(), name(), index()}, "SetFocus");
  form().SetFocusTo(*this);
  Notify(ControlChange::kFocus);
}

Form::Form(const FormDesign& design, FormEvents& events, Journal& journal, HWND hwnd,
           double twips_per_pixel, const PictureDecoder& decode)
    : design_(design), events_(events), journal_(journal), hwnd_(hwnd) {
  controls_.reserve(design.controls.size());
  for (const ControlDesign& control : design.controls) {
    switch (control.kind) {
      case ControlKind::kImage:
        controls_.push_back(
            std::make_unique<Image>(*this, control, decode(control.picture), twips_per_pixel));
        break;
      case ControlKind::kTimer:
        controls_.push_back(std::make_unique<Timer>(*this, control));
        break;
      case ControlKind::kPictureBox:
        controls_.push_back(std::make_unique<PictureBox>(*this, control));
        break;
    }
  }
}

Control& Form::Find(ControlKind kind, std::string_view name, int index) {
  for (const auto& control : controls_) {
    // The kind is part of the key, and the constructor pairs each kind with its own class, which
    // is what makes the callers' static_casts valid.
    if (control->kind() == kind && control->name() == name && control->index() == index) {
      return *control;
    }
  }
  throw RuntimeError(RuntimeError::kInvalidProcedureCall, "Control array element doesn't exist");
}

Image& Form::image(std::string_view name, int index) {
  return static_cast<Image&>(Find(ControlKind::kImage, name, index));
}
Timer& Form::timer(std::string_view name) {
  return static_cast<Timer&>(Find(ControlKind::kTimer, name, -1));
}
PictureBox& Form::picture_box(std::string_view name) {
  return static_cast<PictureBox&>(Find(ControlKind::kPictureBox, name, -1));
}

void Form::Notify(FormChange change) {
  if (view_ != nullptr) view_->FormChanged(change);
}

void Form::Show() {
  if (!loaded_) return;
  journal_.Record({name()}, "Show");
  visible_ = true;
  Notify(FormChange::kShown);
}

void Form::Hide() {
  if (!loaded_) return;
  journal_.Record({name()}, "Hide");
  visible_ = false;
  Notify(FormChange::kHidden);
}

void Form::Unload() {
  if (!loaded_) return;
  journal_.Record({name()}, "Unload");
  // Cleared before the notice, so a set made from within FormChanged is already ignored.
  loaded_ = false;
  visible_ = false;
  Notify(FormChange::kUnloaded);
}

void Form::SetMousePointer(int pointer) {
  if (!loaded_) return;
  journal_.Record({name()}, "MousePointer", {JournalValue::Int(pointer)});
  mouse_pointer_ = pointer;
  Notify(FormChange::kMousePointer);
}

void Form::SetMouseIcon(const Image& source) {
  if (!loaded_) return;
  journal_.Record({name()}, "MouseIcon", {JournalValue::Pic(source.GetPicture())});
  mouse_icon_ = source.GetPicture();
  // Shares its notice with SetMousePointer, so a view must read both pointer and icon on
  // kMousePointer.
  Notify(FormChange::kMousePointer);
}

// Leaves no journal entry. It also makes the form visible, but sends kTopmost alone, without
// kShown.
void Form::MarkTopmost() {
  if (!loaded_) return;
  topmost_ = true;
  visible_ = true;
  Notify(FormChange::kTopmost);
}

}  // namespace quelmora
