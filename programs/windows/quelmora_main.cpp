// quelmora.scr: the screen saver on the Windows desktop. The system starts
// it with /s to run, /c (or /c:HWND) for the settings and /p HWND to preview.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <optional>

#include "platform/delivery.h"
#include "platform/model/journal_file_stream.h"
#include "platform/runtime_on.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/win32_backend.h"
#include "programs/windows/command_line.h"
#include "startup/program.h"

namespace {

// QUELMORA_JOURNAL=FILE: a journal of everything the program does, with
// bare LF line ends so that it compares with the simulated one. Only a disk
// file: a device or a pipe would make the start wait.
std::FILE* OpenJournal(const wchar_t* path) {
  const HANDLE file = CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  if (GetFileType(file) != FILE_TYPE_DISK) {
    CloseHandle(file);
    return nullptr;
  }
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_WRONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(file);
    return nullptr;
  }
  std::FILE* stream = _fdopen(fd, "wb");
  if (stream == nullptr) _close(fd);
  return stream;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  // A drive with no disk fails quietly instead of asking the user for one.
  SetErrorMode(SEM_FAILCRITICALERRORS);
  // Written line by line, so that a program ended from outside loses nothing.
  std::optional<quelmora::JournalFileStream> journal;
  quelmora::RuntimeOn<quelmora::win32::Win32Backend> win32(quelmora::win32::Win32Backend::Options{
      .command_line = quelmora::win32::Narrow(quelmora::win32::ArgumentsOf(GetCommandLineW())),
      .before_wait = [&journal] { return !journal || journal->Flush(); }});
  quelmora::Runtime& runtime = win32.runtime;
  runtime.set_error_output(stderr);

  if (const wchar_t* path = _wgetenv(L"QUELMORA_JOURNAL"); path != nullptr && path[0] != L'\0') {
    std::FILE* file = OpenJournal(path);
    if (file == nullptr) {
      std::fprintf(stderr, "quelmora: cannot write the journal (not a regular file?)\n");
      return 1;
    }
    journal.emplace(file, quelmora::win32::Narrow(path), true);
    runtime.delivery().journal().set_sink(&journal->sink());
  }

  quelmora::Program program(runtime);
  // Copies started at the same moment look for each other's windows one at
  // a time; a copy that has made its window (or ended) lets the next look.
  const HANDLE starting = CreateMutexW(nullptr, FALSE, L"Local\\quelmora-start");
  const DWORD waited = starting != nullptr ? WaitForSingleObject(starting, 10'000) : WAIT_FAILED;
  program.Start();
  if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) ReleaseMutex(starting);
  if (starting != nullptr) CloseHandle(starting);
  const int loop = win32.backend.Run();
  runtime.delivery().journal().set_sink(nullptr);
  const int status = loop != 0 ? loop : runtime.exit_status();
  // A journal that lost a line fails the run, however it ended.
  return !journal || journal->Close() ? status : 1;
}
