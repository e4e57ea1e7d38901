#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/delivery.h"
#include "platform/runtime.h"

// What the runtime contract suite needs of the backend it checks. Each
// backend's contract test program links the suite with its own
// implementation of MakeContractBackend.
namespace quelmora::contract {

class ContractBackend {
 public:
  // What a backend presents beyond what every one does; the suite skips
  // the cases of what it lacks.
  enum class Feature {
    kListWidgets,  // the lists are widgets whose rows can be read and clicked
  };

  virtual ~ContractBackend() = default;
  virtual bool Has(Feature feature) const = 0;
  // A new runtime of this backend, with no form loaded, whose settings store
  // keeps its files under `folder`. A second call gives another runtime that
  // reads the same store. Each goes before the ContractBackend does.
  virtual std::unique_ptr<Runtime> NewRuntime(const std::string& folder) = 0;
  // The twips per pixel and the size in device pixels of the primary screen
  // that this backend's tests run on, as the test set it up.
  virtual double ScreenTwipsPerPixel() const = 0;
  virtual Point ScreenPixels() const = 0;
  // Runs the backend's event loop until `done` holds; false when it does not
  // within a limit far above anything a test waits for.
  virtual bool RunUntil(Runtime& runtime, const std::function<bool()>& done) = 0;
  // The machine is busy for `ms` milliseconds and the event loop is not
  // served, so that timers fall due together: a real backend waits in real
  // time, the simulated one moves its clock on.
  virtual void Stall(Runtime& /*runtime*/, int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }
  // The mouse's buttons: the first (left), the second (right), the third
  // (middle, a wheel pressed).
  enum class Button { kLeft, kRight, kMiddle };
  // The user clicks `form` (which is shown) at `pixel` of its client area
  // with `button`.
  virtual void ClickWith(Runtime& runtime, Form& form, Point pixel, Button button) = 0;
  void ClickAt(Runtime& runtime, Form& form, Point pixel) {
    ClickWith(runtime, form, pixel, Button::kLeft);
  }
  // The user clicks the bare part of `form`: right of the probe's images.
  static constexpr Point kBarePart{250, 10};
  void Click(Runtime& runtime, Form& form) { ClickAt(runtime, form, kBarePart); }
  // The user moves the pointer to `at`, in device pixels of the screen.
  virtual void MovePointer(Runtime& runtime, Point at) = 0;
  // The user presses the key with virtual-key code `key_code` (a letter or
  // Escape) while `form` is active, whichever control has the focus.
  virtual void PressKey(Runtime& runtime, Form& form, int key_code) = 0;
  // The user closes `form`'s window by the window system's own means.
  virtual void Close(Runtime& runtime, Form& form) = 0;
  // Makes the file or folder at `path` hidden by the platform's rule, where
  // its name alone does not (a leading dot hides it on Linux).
  virtual void MakeHidden(const std::string& /*path*/) {}
  // kListWidgets: the texts the widget of `list` (a folder or file list of
  // `form`) shows, one per row; and a click of the user on its row `row`.
  virtual std::vector<std::string> ShownRows(Form& /*form*/, const Control& /*list*/) { return {}; }
  virtual void ClickRow(Runtime& /*runtime*/, Form& /*form*/, const Control& /*list*/,
                        int /*row*/) {}
  // The user clicks and presses a key wherever the desktop sends input now,
  // with no form of the test's shown (after a runtime is torn down).
  virtual void StrayInput(Runtime& /*runtime*/) {}
};

std::unique_ptr<ContractBackend> MakeContractBackend();

}  // namespace quelmora::contract
