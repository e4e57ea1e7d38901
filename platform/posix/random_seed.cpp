/*
 * Takes the seed from getrandom, and falls back when the call fails or fills fewer bytes than
 * asked.
 */
#include "platform/posix/random_seed.h"

#include <sys/random.h>

#include <random>

namespace quelmora::posix {

std::uint32_t SystemRandomSeed() {
  std::uint32_t seed = 0;
  if (::getrandom(&seed, sizeof seed, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof seed)) {
    seed = std::random_device()();
  }
  return seed;
}

}  // namespace quelmora::posix
