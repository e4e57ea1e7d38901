/*
 * Keeps the state of a form and its controls and passes changes on. A set typically checks that
 * the form is still loaded, journals the value, stores it, and then tells the view, so the view
 * and the handlers read the new state. The form owns its controls, which reach the journal, the
 * view and the lifecycle through it. Drive, folder and file lists also draw on a shared DriveTable
 * and its file system, and raise their events through the form, which hands them to the program's
 * handlers.
 */
#include "platform/model/form.h"

#include <cmath>

#include "platform/runtime_error.h"

namespace quelmora {

Control::Control(Form& form, const ControlDesign& design)
    : form_(form),
      design_(design),
      left_(design.left),
      top_(design.top),
      width_(design.width),
      height_(design.height),
      visible_(design.visible) {}

// The gate for control sets: on false the caller must return with its field untouched and nobody
// notified. The journal line is written here, before the value is stored, so it comes ahead of
// whatever the notification sets off.
bool Control::BeginSet(std::string_view member, const JournalValue& value) {
  if (!form_.loaded()) return false;
  form_.journal().Record({form_.name(), name(), index()}, member, {value});
  return true;
}

void Control::Notify(ControlChange change) {
  if (FormView* view = form_.view()) view->ControlChanged(*this, change);
}

// `field` is one of the control's own members, picked by the setter. The old value is not
// compared, so setting the same number again is journaled and notified again.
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

// Names match exactly, case included. An unknown name throws even on an unloaded form, because the
// loaded check sits in the setters.
void Control::PutProperty(std::string_view property, std::int16_t value) {
  if (property == "Width") return SetWidth(value);
  if (property == "Height") return SetHeight(value);
  if (property == "Left") return SetLeft(value);
  if (property == "Top") return SetTop(value);
  throw RuntimeError(RuntimeError::kInvalidProcedureCall,
                     "Object doesn't support this property or method");
}

// Tells nobody: the caller either is still constructing the control or sends kPicture afterwards.
void Control::SetSize(double width, double height) {
  width_ = width;
  height_ = height;
}

Image::Image(Form& form, const ControlDesign& design, Picture designed, double twips_per_pixel)
    : Control(form, design), picture_(std::move(designed)), twips_per_pixel_(twips_per_pixel) {
  // Without stretch the picture's size replaces the designed one: 32 pixels at 15 twips per pixel
  // make 480 twips. An empty picture keeps the designed size.
  if (!Stretch() && !picture_.empty()) {
    SetSize(picture_.width_px() * twips_per_pixel_, picture_.height_px() * twips_per_pixel_);
  }
}

void Image::SetPicture(const Picture& picture) {
  if (!BeginSet("Picture", JournalValue::Pic(picture))) return;
  picture_ = picture;
  // Resized before the notification, so that on kPicture the view finds picture and size already
  // in step.
  if (!Stretch()) {
    SetSize(picture_.width_px() * twips_per_pixel_, picture_.height_px() * twips_per_pixel_);
  }
  Notify(ControlChange::kPicture);
}

Timer::Timer(Form& form, const ControlDesign& design)
    : Control(form, design), interval_(design.interval_ms) {}

void Timer::SetInterval(int milliseconds) {
  if (!BeginSet("Interval", JournalValue::Int(milliseconds))) return;
  interval_ = milliseconds;
  // Goes to the lifecycle rather than the view, after interval_ holds the new value. An unchanged
  // interval is passed on too, since setting it again counts as a set.
  if (FormLifecycle* lifecycle = form().lifecycle()) lifecycle->IntervalSet(*this);
}

void PictureBox::SetFocus() {
  // Must come before the visibility test: Unload also clears the form's visible flag, so a late
  // SetFocus would otherwise throw instead of doing nothing.
  if (!form().loaded()) return;
  if (!form().visible() || !Visible()) {
    throw RuntimeError(RuntimeError::kInvalidProcedureCall);
  }
  form().journal().Record({form().name(), name(), index()}, "SetFocus");
  form().SetFocusTo(*this);
  Notify(ControlChange::kFocus);
}

DriveList::DriveList(Form& form, const ControlDesign& design, DriveTable& drives)
    : Control(form, design), drives_(drives), drive_(drives.current_drive().Text()) {}

// The text may be a drive's list text or a path on it; the entry's own text is what gets journaled
// and stored. An unknown drive throws before anything is journaled.
void DriveList::SetDrive(const std::string& text) {
  if (!form().loaded()) return;
  const quelmora::Drive* drive = drives_.DriveOf(text);
  if (drive == nullptr) throw RuntimeError(RuntimeError::kDeviceUnavailable);
  if (!BeginSet("Drive", JournalValue::Text(drive->Text()))) return;
  // Choosing the current drive again is journaled but raises no Change, so a Change handler that
  // sets the same drive does not call itself forever.
  if (drive->Text() == drive_) return;
  drive_ = drive->Text();
  Notify(ControlChange::kList);
  form().Raise(*this, "Change");
}

DirList::DirList(Form& form, const ControlDesign& design, DriveTable& drives)
    : Control(form, design),
      drives_(drives),
      path_(drives.current_folder()),
      entries_(FolderChain(drives.files(), path_)) {}

// Takes either a drive's exact list text or a folder path. The folder is resolved and checked
// first, so a failure leaves the journal, path_ and entries_ as they were.
void DirList::SetPath(const std::string& text) {
  if (!form().loaded()) return;
  std::string folder;
  if (const quelmora::Drive* drive = drives_.DriveOf(text);
      drive != nullptr && drive->Text() == text) {
    // A drive: its current folder, or its root if that folder has gone.
    folder = drives_.CurrentFolderOf(*drive);
    if (!drives_.files().CanEnter(folder)) folder = drive->mount;
    // Checked again because `folder` may now be the mount point, which can be out of reach as
    // well.
    if (!drives_.files().CanEnter(folder)) {
      throw RuntimeError(RuntimeError::kDeviceUnavailable);
    }
  } else {
    // With '/' as separator, "/a/../b/" becomes "/b", so the comparison with path_ below is
    // between normal forms.
    folder = NormalFolder(text, drives_.separator());
    if (!drives_.files().CanEnter(folder)) throw RuntimeError(RuntimeError::kPathNotFound);
  }
  if (!BeginSet("Path", JournalValue::Text(folder))) return;
  // The same folder is not read again and raises no Change.
  if (folder == path_) return;
  path_ = folder;
  entries_ = FolderChain(drives_.files(), path_);
  Notify(ControlChange::kList);
  form().Raise(*this, "Change");
}

FileList::FileList(Form& form, const ControlDesign& design, DriveTable& drives)
    : Control(form, design),
      files_(drives.files()),
      path_(drives.current_folder()),
      entries_(MatchingFiles(files_, path_, design.pattern)) {}

// With three entries 0 to 2 are valid, while -1 and 3 throw; on an empty list every index throws.
const std::string& FileList::List(int index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= entries_.size()) {
    throw RuntimeError(RuntimeError::kInvalidPropertyArrayIndex);
  }
  return entries_[static_cast<std::size_t>(index)];
}

// Unlike the folder list, this reads the folder again even when the path is unchanged, and raises
// no event.
void FileList::SetPath(const std::string& folder) {
  if (!BeginSet("Path", JournalValue::Text(folder))) return;
  path_ = folder;
  entries_ = MatchingFiles(files_, path_, design().pattern);
  // An old index would point at some other file among the new entries.
  list_index_ = -1;
  Notify(ControlChange::kList);
}

// Setting the index from code counts as a click: Click is raised even if that row was already
// selected.
void FileList::Select(int index) {
  if (!BeginSet("ListIndex", JournalValue::Int(index))) return;
  list_index_ = index;
  Notify(ControlChange::kSelection);
  form().Raise(*this, "Click");
}

Form::Form(const FormDesign& design, FormEvents& events, Journal& journal, WindowHandle hwnd,
           double twips_per_pixel, const PictureDecoder& decode, const DrivesSource& drives)
    : design_(design),
      events_(events),
      journal_(journal),
      hwnd_(hwnd),
      left_(design.left),
      top_(design.top) {
  // Controls are built in design order. `drives` is called only for the three list kinds, so a
  // form without them never asks for the table.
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
      case ControlKind::kCommandButton:
        controls_.push_back(std::make_unique<CommandButton>(*this, control));
        break;
      case ControlKind::kTextBox:
        controls_.push_back(std::make_unique<TextBox>(*this, control));
        break;
      case ControlKind::kShape:
        controls_.push_back(std::make_unique<Shape>(*this, control));
        break;
      case ControlKind::kDriveList:
        controls_.push_back(std::make_unique<DriveList>(*this, control, drives()));
        break;
      case ControlKind::kDirList:
        controls_.push_back(std::make_unique<DirList>(*this, control, drives()));
        break;
      case ControlKind::kFileList:
        controls_.push_back(std::make_unique<FileList>(*this, control, drives()));
        break;
    }
  }
}

// Kind, name and index must all match; -1 is the index the accessors use for a control outside an
// array. Matching the kind is what makes their static_casts valid, since the constructor builds
// one class for each kind.
Control& Form::Find(ControlKind kind, std::string_view name, int index) {
  for (const auto& control : controls_) {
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

CommandButton& Form::button(std::string_view name) {
  return static_cast<CommandButton&>(Find(ControlKind::kCommandButton, name, -1));
}
DriveList& Form::drive_list(std::string_view name) {
  return static_cast<DriveList&>(Find(ControlKind::kDriveList, name, -1));
}
DirList& Form::dir_list(std::string_view name) {
  return static_cast<DirList&>(Find(ControlKind::kDirList, name, -1));
}
FileList& Form::file_list(std::string_view name) {
  return static_cast<FileList&>(Find(ControlKind::kFileList, name, -1));
}

void Form::SetLeft(float twips) {
  if (!loaded_) return;
  journal_.Record({name()}, "Left", {JournalValue::Num(twips)});
  // Stored before Moved, which carries no position, so the view has to read it from the form.
  left_ = twips;
  if (view_ != nullptr) view_->Moved();
}

void Form::SetTop(float twips) {
  if (!loaded_) return;
  journal_.Record({name()}, "Top", {JournalValue::Num(twips)});
  top_ = twips;
  if (view_ != nullptr) view_->Moved();
}

// The event is journaled before its handler runs, so the sets the handler makes follow it in the
// journal. Once the form is unloaded, events are dropped.
void Form::Raise(Control& control, std::string_view event) {
  if (!loaded_) return;
  journal_.Record({name(), control.name(), control.index()}, event);
  events_.ControlEvent(control, event);
}

void Form::Show() {
  if (!loaded_) return;
  journal_.Record({name()}, "Show");
  visible_ = true;
  if (view_ != nullptr) view_->Shown();
}

void Form::Hide() {
  if (!loaded_) return;
  journal_.Record({name()}, "Hide");
  visible_ = false;
  if (view_ != nullptr) view_->Hidden();
}

void Form::Unload() {
  if (!loaded_) return;
  journal_.Record({name()}, "Unload");
  // Cleared before the callbacks, so sets they make have no effect and a nested Unload returns at
  // once. The view and the lifecycle are thus told once, the view first.
  loaded_ = false;
  visible_ = false;
  if (view_ != nullptr) view_->Unloaded();
  if (lifecycle_ != nullptr) lifecycle_->Unloaded(*this);
}

void Form::SetMousePointer(int pointer) {
  if (!loaded_) return;
  journal_.Record({name()}, "MousePointer", {JournalValue::Int(pointer)});
  mouse_pointer_ = pointer;
  if (view_ != nullptr) view_->PointerChanged();
}

// Changes only the icon, not mouse_pointer_; the view gets the same notice for both and reads
// which pointer applies.
void Form::SetMouseIcon(const Image& source) {
  if (!loaded_) return;
  journal_.Record({name()}, "MouseIcon", {JournalValue::Pic(source.GetPicture())});
  mouse_icon_ = source.GetPicture();
  if (view_ != nullptr) view_->PointerChanged();
}

// Unlike Show, this writes no journal line and sends ShownTopmost in place of Shown. Hide leaves
// topmost_ set.
void Form::ShowTopmost() {
  if (!loaded_) return;
  topmost_ = true;
  visible_ = true;
  if (view_ != nullptr) view_->ShownTopmost();
}

}  // namespace quelmora
