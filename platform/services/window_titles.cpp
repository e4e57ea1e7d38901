/*
 * Makes several title stores act as one: a title exists if any place has it, and a hold succeeds
 * only when no place refuses. The places' handles are filed in the order of places_ under one
 * handle of this object's own, and Release relies on that order to give each back to its place.
 */
#include "platform/services/window_titles.h"

#include <algorithm>

namespace quelmora {

TitlesInEvery::TitlesInEvery(std::vector<std::unique_ptr<WindowTitles>> places)
    : places_(std::move(places)) {}

bool TitlesInEvery::Exists(std::string_view title) const {
  return std::any_of(places_.begin(), places_.end(),
                     [&](const auto& place) { return place->Exists(title); });
}

template <typename HoldOne>
WindowTitles::Handle TitlesInEvery::HoldInEvery(HoldOne hold_one) {
  std::vector<Handle> handles;
  for (const auto& place : places_) {
    const Handle handle = hold_one(*place);
    if (handle == 0) {
      // Refused in one place: held in none.
      for (std::size_t i = 0; i < handles.size(); ++i) places_[i]->Release(handles[i]);
      return 0;
    }
    handles.push_back(handle);
  }
  // Handles count up from 1, which leaves 0 free to mean failure.
  held_.emplace_back(next_handle_, std::move(handles));
  return next_handle_++;
}

WindowTitles::Handle TitlesInEvery::Hold(std::string_view title) {
  return HoldInEvery([&](WindowTitles& place) { return place.Hold(title); });
}

WindowTitles::Handle TitlesInEvery::HoldStart(int wait_ms) {
  // Places are asked in turn, each with the full wait_ms, so two places and 500 can add up to 1000
  // ms.
  return HoldInEvery([&](WindowTitles& place) { return place.HoldStart(wait_ms); });
}

void TitlesInEvery::Release(Handle handle) {
  const auto it = std::find_if(held_.begin(), held_.end(),
                               [&](const auto& entry) { return entry.first == handle; });
  // The 0 of a failed hold, or a handle already released, matches no entry and is ignored.
  if (it == held_.end()) return;
  for (std::size_t i = 0; i < it->second.size(); ++i) places_[i]->Release(it->second[i]);
  held_.erase(it);
}

}  // namespace quelmora
