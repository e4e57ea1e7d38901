#pragma once

#include <optional>

#include "platform/model/journal_file_stream.h"
#include "platform/runtime.h"

namespace quelmora::program {

// The journal file that $QUELMORA_JOURNAL names, if any: a regular file
// only, since a FIFO or a device would make the start wait or write where
// it must not.
class JournalFile {
 public:
  // False, having said why on stderr, when the variable names a file that
  // cannot be written; true when it is unset or empty (no journal).
  bool Open();
  // Makes `runtime`'s journal write to the file, until Detach.
  void Attach(Runtime& runtime);
  void Detach(Runtime& runtime);
  // Written out whenever the program is about to wait (once a tick, not
  // once a line), so that a reader sees every step soon and a program ended
  // from outside loses at most what the last wake-up wrote. False, having
  // said so on stderr once, when a write failed (a full disk, say): the
  // program must then end, since its journal is no longer whole.
  bool Flush() { return !stream_ || stream_->Flush(); }
  // Writes out and closes the file; false as for Flush.
  bool Close() { return !stream_ || stream_->Close(); }

 private:
  std::optional<JournalFileStream> stream_;
};

}  // namespace quelmora::program
