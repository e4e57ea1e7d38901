#include "programs/linux/journal_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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
  path_ = path;
  return true;
}

void JournalFile::Attach(Runtime& runtime) {
  if (sink_) runtime.delivery().journal().set_sink(sink_.get());
}

void JournalFile::Detach(Runtime& runtime) {
  if (sink_) runtime.delivery().journal().set_sink(nullptr);
}

bool JournalFile::Failed() {
  if (!failed_) {
    std::fprintf(stderr, "quelmora: cannot write the journal %s: %s\n", path_.c_str(),
                 std::strerror(errno));
  }
  failed_ = true;
  return false;
}

bool JournalFile::Flush() {
  if (failed_) return false;
  if (!file_) return true;
  return std::fflush(file_.get()) == 0 && std::ferror(file_.get()) == 0 ? true : Failed();
}

bool JournalFile::Close() {
  if (!file_) return !failed_;
  const bool flushed = Flush();
  if (std::fclose(file_.release()) != 0 && flushed) return Failed();
  return flushed;
}

}  // namespace quelmora::program
