#pragma once

#include <string>
#include <string_view>
#include <vector>

// Top-level window titles shared by every program of the user's session on
// one display: a program holds an exclusive lock on one file per title while
// it has a window with that title, and the system drops the lock when the
// process dies, so a crash never blocks the next start. A start lock makes
// "look for the others, then show my window" one step for each copy.
namespace quelmora::posix {

class WindowLocks {
 public:
  // `folders`: where the lock files may live, best first. The first one that
  // is a folder of this user's that no one else may write (created 0700 when
  // missing), and in which lock files can be made, is used. `scope` names
  // what the rule holds for besides the user (the X display), "" for none.
  explicit WindowLocks(std::vector<std::string> folders, std::string scope = {});

  // False when no folder could be used: then nothing is seen or held.
  bool usable() const { return !folder_.empty(); }
  // The folder in use ("" when none).
  const std::string& folder() const { return folder_; }

  // True while some window titled `title` exists in any of our programs.
  bool Exists(std::string_view title) const;
  // Marks a window titled `title` as present until Release; returns a
  // handle, -1 when it cannot be held.
  int Hold(std::string_view title) const;
  // Holds the start lock, waiting up to `wait_ms` while another copy is
  // starting; -1 when it could not be had.
  int HoldStart(int wait_ms) const;
  static void Release(int handle);

  // $XDG_RUNTIME_DIR/quelmora, then /tmp/quelmora-<uid>, then
  // ~/.cache/quelmora-locks.
  static std::vector<std::string> DefaultFolders();

 private:
  std::string PathOf(std::string_view kind, std::string_view name) const;
  std::string folder_;
  std::string scope_;
};

}  // namespace quelmora::posix
