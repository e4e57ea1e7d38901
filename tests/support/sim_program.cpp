/*
 * Runs the whole program on a simulated desktop and lets tests question it through its journal.
 * SimProgram builds the backend with the host's services filled in, then the program on its
 * runtime, and records each journal line as text. RunTick moves the desktop's clock to the next
 * due time, while the queries parse or compare the recorded lines afresh on each call. The rest
 * wraps the host's file services and gives tests folders that go away at exit.
 */
#include "tests/support/sim_program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "platform/services/host_services.h"

namespace quelmora::testing {

// "250 probe Unload" gives 250, "probe", "Unload" and empty values. Skipping whitespace before
// getline keeps the separating blank out of `values`.
Entry Parse(const std::string& line) {
  Entry entry;
  std::istringstream in(line);
  in >> entry.ms >> entry.object >> entry.member;
  std::getline(in >> std::ws, entry.values);
  return entry;
}

// Only empty slots are filled, so a test's own reader or file system stays in place.
SimBackend::Options WithHostServices(SimBackend::Options options) {
  if (!options.pictures) options.pictures = host::PictureReaderOfHost();
  if (!options.files) options.files = host::FileSystemOfHost();
  return options;
}

std::shared_ptr<SettingsStore> SettingsFile(const std::string& path) {
  return host::SettingsFile(path);
}

FunctionPictureReader::FunctionPictureReader(ReadFunction read)
    : read_(std::move(read)), host_(host::PictureReaderOfHost()) {}

RootedFiles::RootedFiles(std::string root)
    : root_(std::move(root)),
      files_(host::FileSystemOfHost()),
      pictures_(host::PictureReaderOfHost()) {}

// The lambda completes the options before `sim` is built from them. `program` takes `runtime`, a
// reference into `sim`, so the header's member order must stay as it is.
SimProgram::SimProgram(SimDesktop& desktop, std::string command_line, SimBackend::Options options)
    : sim(desktop,
          [&] {
            options.command_line = std::move(command_line);
            return WithHostServices(std::move(options));
          }()),
      program(runtime) {
  runtime.delivery().journal().set_sink(&journal);
}

// The clock belongs to the desktop, so other programs on it move on too.
bool SimProgram::RunTick() {
  const auto due = sim.backend.NextDue();
  if (!due) return false;
  sim.backend.desktop().RunUntil(*due);
  return true;
}

void SimProgram::RunTicks(int count) {
  // The work is done in the condition, which also stops the loop once nothing is due.
  for (int i = 0; i < count && RunTick(); ++i) {
  }
}

Form* SimProgram::saver_form() const {
  for (Form* form : runtime.delivery().LoadedForms()) {
    if (form->name() == "quelmora") return form;
  }
  return nullptr;
}

std::vector<Entry> SimProgram::Entries() const {
  std::vector<Entry> entries;
  for (const std::string& line : journal.lines) entries.push_back(Parse(line));
  return entries;
}

std::vector<Entry> SimProgram::Find(std::string_view object, std::string_view member) const {
  std::vector<Entry> found;
  for (const std::string& line : journal.lines) {
    Entry entry = Parse(line);
    if (entry.object == object && (member.empty() || entry.member == member)) {
      found.push_back(std::move(entry));
    }
  }
  return found;
}

std::vector<std::int64_t> SimProgram::TimesOf(std::string_view object,
                                              std::string_view member) const {
  std::vector<std::int64_t> times;
  for (const Entry& entry : Find(object, member)) times.push_back(entry.ms);
  return times;
}

bool SimProgram::Has(std::string_view line_without_time) const {
  return std::any_of(journal.lines.begin(), journal.lines.end(), [&](const std::string& line) {
    // Compares all that follows the time, so "0 app End" matches "app End" but not "app".
    const auto space = line.find(' ');
    return line.substr(space + 1) == line_without_time;
  });
}

NoIdentityFiles::NoIdentityFiles() : host_(host::FileSystemOfHost()) {}

namespace {
// This process's folder of test files, removed when the tests end.
struct ProcessFolder {
  // The process id keeps test processes running side by side out of each other's folders.
  std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("quelmora-test-" + std::to_string(::getpid()));
  ~ProcessFolder() {
    // With an error_code remove_all reports failure without throwing, which a destructor must not
    // do.
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};
}  // namespace

std::string TempFolder() {
  // Static, so it is made on the first call and its destructor clears everything at exit.
  static ProcessFolder root;
  static int counter = 0;
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  // The counter separates several calls within one test. Outside a test `info` is null and the
  // name is "any".
  std::filesystem::path folder =
      root.path / (std::string(info ? info->name() : "any") + "-" + std::to_string(counter++));
  std::filesystem::create_directories(folder);
  return folder.string();
}

std::string ReadFileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  // An unreadable file inserts nothing, so the result is "".
  text << in.rdbuf();
  return text.str();
}

}  // namespace quelmora::testing
