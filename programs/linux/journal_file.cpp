/*
 * Opens the journal file before there is a runtime, then lends its sink to one between Attach and
 * Detach; with no stream open, both do nothing.
 */
#include "programs/linux/journal_file.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/delivery.h"
#include "platform/posix/regular_file.h"

namespace quelmora::program {

bool JournalFile::Open() {
  const char* path = std::getenv("QUELMORA_JOURNAL");
  if (path == nullptr || path[0] == '\0') return true;
  const posix::OpenedFile opened = posix::OpenRegularForWriting(path);
  std::FILE* file = opened.fd >= 0 ? ::fdopen(opened.fd, "w") : nullptr;
  if (file == nullptr) {
    // fdopen takes over the descriptor only when it succeeds, so after its failure the descriptor
    // is still this method's to close.
    if (opened.fd >= 0) ::close(opened.fd);
    std::fprintf(stderr, "quelmora: cannot write the journal %s (not a regular file?)\n", path);
    return false;
  }
  stream_.emplace(file, path, false);
  return true;
}

void JournalFile::Attach(Runtime& runtime) {
  if (stream_) runtime.delivery().journal().set_sink(&stream_->sink());
}

void JournalFile::Detach(Runtime& runtime) {
  if (stream_) runtime.delivery().journal().set_sink(nullptr);
}

}  // namespace quelmora::program
