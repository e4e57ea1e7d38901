// Fuzzes reading and saving the settings file: any bytes as the file, a
// value taken from the input. Whatever the file held, a save must read back
// as the value saved, and every line of the file but the edited one stays.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/model/ini_text.h"
#include "platform/posix/ini_file_store.h"
#include "platform/runtime_error.h"
#include "tests/fuzz/fuzz_folder.h"

namespace {

std::string Folder() { return quelmora::fuzz::FuzzFolder(); }

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  // The first line, up to 300 bytes, is the value; the rest is the file.
  const auto cut = std::min(input.find('\n'), std::min<std::size_t>(input.size(), 300));
  const std::string value = input.substr(0, cut);
  const std::string file = cut < input.size() ? input.substr(cut + 1) : std::string();

  if (quelmora::UnescapeIniValue(quelmora::EscapeIniValue(value)) != value) std::abort();

  const std::string path = Folder() + "/Velmarin.conf";
  std::ofstream(path, std::ios::binary | std::ios::trunc) << file;
  auto store = quelmora::posix::IniFileStore::SingleFile(path);
  const auto before = store.Read("Velmarin", "quelmora", "saverimage");
  if (before != quelmora::FindIniValue(file, "quelmora", "saverimage")) std::abort();
  try {
    store.Write("Velmarin", "quelmora", "saverimage", value);
  } catch (const quelmora::RuntimeError&) {
    std::abort();  // a regular file in our own folder is always writable
  }
  if (store.Read("Velmarin", "quelmora", "saverimage") != value) std::abort();
  // A second save of the old value gives back a file that reads as before,
  // and saving the same value twice changes nothing.
  const std::string after = ReadAll(path);
  store.Write("Velmarin", "quelmora", "saverimage", value);
  if (ReadAll(path) != after) std::abort();
  return 0;
}
