/*
 * Flushes stdout before stderr, so that a failed write to stdout can still be reported there; a
 * status that is already nonzero is kept.
 */
#include "programs/linux/exit_status.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace quelmora::program {

int ExitStatusAfterOutput(int status) {
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
    std::fprintf(stderr, "quelmora: cannot write the output: %s\n", std::strerror(errno));
    status = status != 0 ? status : 1;
  }
  if (std::fflush(stderr) != 0 || std::ferror(stderr) != 0) status = status != 0 ? status : 1;
  return status;
}

}  // namespace quelmora::program
