#pragma once

#include <cstdio>
#include <string_view>

#include "platform/model/journal.h"

namespace quelmora {

// Writes journal lines to a C stream, one per line.
class FileJournalSink final : public JournalSink {
 public:
  // `flush_each_line`: so that a program ended from outside loses nothing.
  FileJournalSink(std::FILE* file, bool flush_each_line) : file_(file), flush_(flush_each_line) {}
  void Write(std::string_view line) override {
    std::fwrite(line.data(), 1, line.size(), file_);
    std::fputc('\n', file_);
    if (flush_) std::fflush(file_);
  }

 private:
  std::FILE* file_;
  bool flush_;
};

}  // namespace quelmora
