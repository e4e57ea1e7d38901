#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "platform/model/file_journal_sink.h"

namespace quelmora {

// A journal file the program opened, with what tells whether every line
// reached it. Flush and Close are false, having said why on stderr once,
// after a write failed (a full disk, say): the program must then end, since
// its journal is no longer whole.
class JournalFileStream {
 public:
  // Owns `file`; `path` is what the messages name.
  JournalFileStream(std::FILE* file, std::string path, bool flush_each_line);
  // Its sink is known by address to the journal it is attached to.
  JournalFileStream(const JournalFileStream&) = delete;
  JournalFileStream& operator=(const JournalFileStream&) = delete;
  JournalSink& sink() { return sink_; }
  bool Flush();
  // Writes out and closes the file; false as for Flush.
  bool Close();

 private:
  bool Failed();
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file_;
  FileJournalSink sink_;
  std::string path_;
  bool failed_ = false;
};

}  // namespace quelmora
