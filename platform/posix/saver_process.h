#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/idle/idle_watch.h"

namespace quelmora::posix {

// Starts `program` with `arguments` (argv[0] first) as a child of this
// process, one at a time, with this process's environment. A child whose
// watcher dies without ending it gets SIGTERM from the kernel.
class SaverProcess final : public idle::SaverStarter {
 public:
  SaverProcess(std::string program, std::vector<std::string> arguments);
  ~SaverProcess() override;
  SaverProcess(const SaverProcess&) = delete;
  SaverProcess& operator=(const SaverProcess&) = delete;

  int Start() override;
  void Collect() override;
  // SIGTERM, then SIGKILL if it has not ended 5 s later; waits for it.
  void Stop() override;

 private:
  std::string program_;
  std::vector<std::string> arguments_;
  pid_t child_ = -1;
  int child_descriptor_ = -1;  // a pidfd: readable once the child has ended
};

// This process's own program file, from /proc/self/exe; empty if unknown.
std::string OwnProgram();

}  // namespace quelmora::posix
