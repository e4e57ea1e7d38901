#pragma once

namespace quelmora::program {

// The status to exit with, once what the program wrote to stdout and
// stderr is out: `status`, or 1 when a write failed (a full disk, a closed
// pipe), having said so on stderr while it still works.
int ExitStatusAfterOutput(int status);

}  // namespace quelmora::program
