#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/services/window_titles.h"

// Top-level window titles shared by every copy of the program in one
// session, where the window system lets no client see another's windows (a
// Wayland compositor): a copy that has a window with a title holds a lock on
// a file for that title in a folder of the user's runtime folder. The kernel
// lets a lock go when its holder ends, so a crash or a kill never blocks the
// next start. A start lock makes "look for the others, then show my window"
// one step for each copy started at the same moment.
namespace quelmora::posix {

class RuntimeTitles final : public WindowTitles {
 public:
  // The titles of the session whose runtime folder is `runtime_folder`
  // ($XDG_RUNTIME_DIR) on the display named `display`; null, with `error`
  // set, when the folder for them cannot be made there.
  static std::unique_ptr<RuntimeTitles> Open(const std::string& runtime_folder,
                                             std::string_view display, std::string& error);
  ~RuntimeTitles() override;
  RuntimeTitles(const RuntimeTitles&) = delete;
  RuntimeTitles& operator=(const RuntimeTitles&) = delete;

  // WindowTitles
  bool Exists(std::string_view title) const override;
  Handle Hold(std::string_view title) override;
  Handle HoldStart(int wait_ms) override;
  void Release(Handle handle) override;

 private:
  explicit RuntimeTitles(int folder);
  // The lock file `name` of the folder, open; -1 when it cannot be opened.
  int OpenLock(const std::string& name) const;

  int folder_;  // a descriptor of the folder, so that its path is read once
  std::map<Handle, int> held_;
  Handle next_handle_ = 1;
};

}  // namespace quelmora::posix
