#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

// The top-level window titles that copies of the program in one session
// share, so that each can tell whether another has a window titled so (the
// runtime's FindWindow) and one copy at a time looks and shows its window.
namespace quelmora {

class WindowTitles {
 public:
  // What Hold and HoldStart return: 0 when nothing is held.
  using Handle = std::uint32_t;

  virtual ~WindowTitles() = default;
  // True while some copy (this one included) has a window titled `title`.
  virtual bool Exists(std::string_view title) const = 0;
  // Marks a window titled `title` as present until Release; 0 when another
  // window already holds that title.
  virtual Handle Hold(std::string_view title) = 0;
  // Holds the start lock, waiting up to `wait_ms` while another copy is
  // starting; 0 when it could not be had.
  virtual Handle HoldStart(int wait_ms) = 0;
  virtual void Release(Handle handle) = 0;
};

// The titles of every place given, as one: where programs of one session
// run on different window systems (the saver on the Wayland compositor, the
// dialog on its XWayland), each holds its titles in all the places it has
// and looks in all of them. A title is held only when every place lets it.
class TitlesInEvery final : public WindowTitles {
 public:
  explicit TitlesInEvery(std::vector<std::unique_ptr<WindowTitles>> places);

  bool Exists(std::string_view title) const override;
  Handle Hold(std::string_view title) override;
  Handle HoldStart(int wait_ms) override;
  void Release(Handle handle) override;

 private:
  template <typename HoldOne>
  Handle HoldInEvery(HoldOne hold_one);

  std::vector<std::unique_ptr<WindowTitles>> places_;
  // Each handle given out, with the places' own handles, in their order.
  std::vector<std::pair<Handle, std::vector<Handle>>> held_;
  Handle next_handle_ = 1;
};

}  // namespace quelmora
