// Prints how many GDI objects a running program holds, for the soak under
// Wine: GetGuiResources is a stub there (it answers 0), so the count is read
// from the program's GDI handle table, which its process block points to.
// An entry whose type is not 0 is a live object; the stock objects are among
// them and do not change.
//
// usage: quelmora-gdi-objects.exe PROGRAM_FILE_NAME   (quelmora.scr, say)
// Prints one number; exits 1 if no such program runs or its table is unread.
#include <windows.h>
// After windows.h, which they need.
#include <tlhelp32.h>
#include <winternl.h>

#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <vector>

namespace {

// The handle table's entries, as laid out on 64-bit and 32-bit alike.
constexpr std::size_t kEntries = 0x10000;
constexpr std::size_t kEntrySize = 24;
constexpr std::size_t kOwnerAt = 8;
constexpr std::size_t kTypeAt = 14;

DWORD ProcessNamed(const wchar_t* name) {
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return 0;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  DWORD found = 0;
  for (BOOL more = Process32FirstW(snapshot, &entry); more && found == 0;
       more = Process32NextW(snapshot, &entry)) {
    if (_wcsicmp(entry.szExeFile, name) == 0) found = entry.th32ProcessID;
  }
  CloseHandle(snapshot);
  return found;
}

bool Read(HANDLE process, std::uintptr_t at, void* into, std::size_t size) {
  SIZE_T got = 0;
  return ReadProcessMemory(process, reinterpret_cast<const void*>(at), into, size, &got) &&
         got == size;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fputs("usage: quelmora-gdi-objects.exe PROGRAM_FILE_NAME\n", stderr);
    return 2;
  }
  const DWORD id = ProcessNamed(argv[1]);
  if (id == 0) return 1;
  const HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, id);
  if (process == nullptr) return 1;
  PROCESS_BASIC_INFORMATION basic{};
  std::uintptr_t table = 0;
  std::vector<std::uint8_t> entries(kEntries * kEntrySize);
  // GdiSharedHandleTable: after the process heaps, at 0xF8 in a 64-bit
  // process block and 0x94 in a 32-bit one (this program is built for the
  // program it reads).
  const std::size_t table_at = sizeof(void*) == 8 ? 0xF8 : 0x94;
  const bool read = NtQueryInformationProcess(process, ProcessBasicInformation, &basic,
                                              sizeof basic, nullptr) == 0 &&
                    Read(process, reinterpret_cast<std::uintptr_t>(basic.PebBaseAddress) + table_at,
                         &table, sizeof table) &&
                    table != 0 && Read(process, table, entries.data(), entries.size());
  CloseHandle(process);
  if (!read) return 1;
  unsigned live = 0;
  for (std::size_t i = 0; i < kEntries; ++i) {
    const std::uint8_t* entry = &entries[i * kEntrySize];
    // Windows keeps one table for the session: only this program's own and
    // the stock objects (owner 0) are counted. Wine's table is the program's.
    const unsigned owner = entry[kOwnerAt] | entry[kOwnerAt + 1] << 8;
    if (entry[kTypeAt] != 0 && (owner == 0 || owner == (id & 0xFFFF))) ++live;
  }
  std::printf("%u\n", live);
  return 0;
}
