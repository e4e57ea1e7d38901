#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/delivery.h"
#include "platform/model/journal.h"
#include "platform/runtime_on.h"
#include "platform/sim/sim_backend.h"
#include "platform/sim/sim_desktop.h"
#include "startup/program.h"
#include "tests/contract/probe_form.h"

namespace quelmora::testing {

// `options` with the machine's picture reader and file system where it names
// none.
SimBackend::Options WithHostServices(SimBackend::Options options);

// The probe form loaded and shown on a simulated desktop of its own, at 15
// twips a pixel, with the machine's services.
class ProbeOnSim : public ::testing::Test {
 protected:
  void SetUp() override {
    sim.runtime.RunMain([&] {
      form = &sim.runtime.Load(design, probe);
      form->Show();
    });
  }
  SimDesktop desktop;
  RuntimeOn<SimBackend> sim{desktop, WithHostServices({})};
  FormDesign design = ProbeDesign();
  Probe probe;
  Form* form = nullptr;
};
// A settings store kept in the one file `path`.
std::shared_ptr<SettingsStore> SettingsFile(const std::string& path);

// A picture reader whose file reads go through `read` (icons in memory are
// decoded for real).
class FunctionPictureReader final : public PictureReader {
 public:
  using ReadFunction = std::function<std::shared_ptr<const PictureData>(const std::string&)>;
  explicit FunctionPictureReader(ReadFunction read);
  std::shared_ptr<const PictureData> ReadFile(const std::string& path) override {
    return read_(path);
  }
  std::shared_ptr<const PictureData> ReadIcon(std::span<const std::uint8_t> bytes) override {
    return host_->ReadIcon(bytes);
  }

 private:
  ReadFunction read_;
  std::unique_ptr<PictureReader> host_;
};

// The host's file system, but one that cannot tell files apart
// (FileSystem::IdentityOf tells none), so that every load reads the file.
class NoIdentityFiles final : public FileSystem {
 public:
  NoIdentityFiles();
  char Separator() const override { return host_->Separator(); }
  std::vector<Drive> Drives() override { return host_->Drives(); }
  std::string CurrentFolder() override { return host_->CurrentFolder(); }
  bool CanEnter(const std::string& folder) override { return host_->CanEnter(folder); }
  FolderListing List(const std::string& folder) override { return host_->List(folder); }

 private:
  std::unique_ptr<FileSystem> host_;
};

// The machine's files with the folder `root` seen as "/": listing and
// picture loading go to root + path, while the program sees only the path.
class RootedFiles final : public FileSystem, public PictureReader {
 public:
  explicit RootedFiles(std::string root);
  char Separator() const override { return '/'; }
  std::vector<Drive> Drives() override { return {{"/", "root"}}; }
  std::string CurrentFolder() override { return "/"; }
  bool CanEnter(const std::string& folder) override { return files_->CanEnter(root_ + folder); }
  FolderListing List(const std::string& folder) override { return files_->List(root_ + folder); }
  std::shared_ptr<const PictureData> ReadFile(const std::string& path) override {
    return pictures_->ReadFile(root_ + path);
  }
  std::shared_ptr<const PictureData> ReadIcon(std::span<const std::uint8_t> bytes) override {
    return pictures_->ReadIcon(bytes);
  }

 private:
  std::string root_;
  std::unique_ptr<FileSystem> files_;
  std::unique_ptr<PictureReader> pictures_;
};

// One journal line taken apart.
struct Entry {
  std::int64_t ms;
  std::string object;
  std::string member;
  std::string values;  // the rest of the line, as printed
};
Entry Parse(const std::string& line);

// A program on a simulated desktop, with its journal recorded.
class SimProgram {
 public:
  SimProgram(SimDesktop& desktop, std::string command_line, SimBackend::Options options = {});

  void Start() { program.Start(); }
  // Runs until the next timer tick of this program has been handled.
  // Returns false when no timer is running.
  bool RunTick();
  // Runs `count` ticks, stopping early if the program ends.
  void RunTicks(int count);

  ProgramState& s() { return program.state(); }
  // The saver form if it is loaded.
  Form* saver_form() const;
  std::vector<Entry> Entries() const;
  // Entries whose object and member are as given (member empty: any).
  std::vector<Entry> Find(std::string_view object, std::string_view member = {}) const;
  // Times of the ticks of the saver's timer.
  std::vector<std::int64_t> TickTimes() const { return TimesOf("quelmora.Timer1", "Timer"); }
  std::vector<std::int64_t> TimesOf(std::string_view object, std::string_view member) const;
  bool Has(std::string_view line_without_time) const;

  JournalLines journal;
  RuntimeOn<SimBackend> sim;
  Runtime& runtime = sim.runtime;
  Program program;
};

// A desktop and one program on it.
struct SimRun {
  explicit SimRun(std::string command_line, SimScreen screen = {}, SimBackend::Options options = {})
      : desktop(screen), program(desktop, std::move(command_line), std::move(options)) {}
  SimDesktop desktop;
  SimProgram program;
};

// A fresh empty folder under the test temporary folder, removed at exit.
std::string TempFolder();

// The whole content of a file ("" when it cannot be read).
std::string ReadFileText(const std::string& path);

}  // namespace quelmora::testing
