#pragma once

#include <string>
#include <string_view>

// Top-level window titles shared by every program of the user's session: a
// program holds an exclusive lock on one file per title while it has a window
// with that title, and the system drops the lock when the process dies, so a
// crash never blocks the next start.
namespace quelmora::posix {

class WindowLocks {
 public:
  // `folder`: the user's runtime folder; created 0700 when missing.
  explicit WindowLocks(std::string folder);

  // True while some window titled `title` exists in any of our programs.
  bool Exists(std::string_view title) const;
  // Marks a window titled `title` as present until Release; returns a handle
  // (-1 when the lock folder is unusable, in which case no one sees it).
  int Hold(std::string_view title) const;
  static void Release(int handle);

  // $XDG_RUNTIME_DIR, else a private folder of the user's under /tmp.
  static std::string DefaultFolder();

 private:
  std::string PathOf(std::string_view title) const;
  std::string folder_;
  bool usable_;
};

}  // namespace quelmora::posix
