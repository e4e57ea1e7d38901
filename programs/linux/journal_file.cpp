#include "programs/linux/journal_file.h"

#include <unistd.h>

#include <cstdlib>

#include "platform/delivery.h"
#include "platform/posix/regular_file.h"

namespace quelmora::program {

bool JournalFile::Open() {
  const char* path = std::getenv("QUELMORA_JOURNAL");
  if (path == nullptr || path[0] == '\0') return true;
  const posix::OpenedFile opened = posix::OpenRegularForWriting(path);
  if (opened.fd >= 0) file_.reset(::fdopen(opened.fd, "w"));
  if (!file_) {
    if (opened.fd >= 0) ::close(opened.fd);
    std::fprintf(stderr, "quelmora: cannot write the journal %s (not a regular file?)\n", path);
    return false;
  }
  sink_ = std::make_unique<FileJournalSink>(file_.get(), false);
  return true;
}

void JournalFile::Attach(Runtime& runtime) {
  if (sink_) runtime.delivery().journal().set_sink(sink_.get());
}

void JournalFile::Detach(Runtime& runtime) {
  if (sink_) runtime.delivery().journal().set_sink(nullptr);
}

void JournalFile::Flush() {
  if (file_) std::fflush(file_.get());
}

}  // namespace quelmora::program
