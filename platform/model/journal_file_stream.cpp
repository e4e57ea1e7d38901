/*
 * Closes and flushes the journal's file through stdio and remembers the first failure, so that
 * later calls return false without a second message.
 */
#include "platform/model/journal_file_stream.h"

#include <cerrno>
#include <cstring>
#include <utility>

namespace quelmora {

JournalFileStream::JournalFileStream(std::FILE* file, std::string path, bool flush_each_line)
    : file_(file, &std::fclose), sink_(file, flush_each_line), path_(std::move(path)) {}

bool JournalFileStream::Failed() {
  if (!failed_) {
    std::fprintf(stderr, "quelmora: cannot write the journal %s: %s\n", path_.c_str(),
                 std::strerror(errno));
  }
  failed_ = true;
  return false;
}

bool JournalFileStream::Flush() {
  if (failed_) return false;
  if (!file_) return true;
  return std::fflush(file_.get()) == 0 && std::ferror(file_.get()) == 0 ? true : Failed();
}

bool JournalFileStream::Close() {
  if (!file_) return !failed_;
  const bool flushed = Flush();
  // release() gives up ownership before fclose, so the destructor cannot close the file again. A
  // failed flush was already reported.
  if (std::fclose(file_.release()) != 0 && flushed) return Failed();
  return flushed;
}

}  // namespace quelmora
