#pragma once

#include <poll.h>

#include <chrono>
#include <functional>

#include "platform/backend.h"

namespace quelmora::contract {

// Serves `backend`, whose connection is `fd`, until `done` holds: false
// when it does not within 20 s, far above anything a test waits for.
inline bool RunConnectionUntil(Backend& backend, int fd, const std::function<bool()>& done) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    pollfd connection{fd, POLLIN, 0};
    ::poll(&connection, 1, 1);
    backend.ProcessPendingEvents();
  }
  return true;
}

}  // namespace quelmora::contract
