#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/backend.h"
#include "platform/model/timer_schedule.h"
#include "platform/pixbuf/picture_reader.h"
#include "platform/posix/ini_file_store.h"
#include "platform/posix/posix_file_system.h"

// What the X11 and Wayland backends share as programs of a POSIX desktop:
// their options, the clock, the services (pictures through gdk-pixbuf,
// settings and files through POSIX), the timers on a TimerSchedule, and one
// event loop that waits on the display's connection, the exit-signal pipe
// and the next timer, its end and exit status decided here once. A backend
// supplies only what its connection does: dispatch, read, flush, draw, and
// whether the connection is lost.
namespace quelmora::posix {

class DesktopBackend : public Backend {
 public:
  struct Options {
    std::string display;  // empty: the environment's
    std::string command_line;
    std::string settings_folder;  // where <application>.conf files live
    // Read when it can be, to end the loop with status 0 (ExitSignalPipe).
    int exit_signals = -1;
    // Called each time the loop is about to wait; false ends the loop with
    // status 1 (its caller has said why).
    std::function<bool()> before_wait;
  };

  // Runs the event loop until the program ends or an exit signal comes
  // (0), or the connection is lost, a wait fails or a backend gives up
  // (each said in a line; 1), or before_wait refuses (1). Whether the
  // program's own code ended in an error is the runtime's
  // (Runtime::exit_status).
  int Run();

  std::int64_t NowMs() const final { return NowNs() / 1'000'000; }
  double TwipsPerPixel() const final { return twips_per_pixel_; }
  PictureReader& Pictures() final { return pictures_; }
  SettingsStore& Settings() final { return settings_; }
  FileSystem& Files() final { return files_; }
  std::uint32_t RandomSeed() final;
  std::string CommandLine() final { return options_.command_line; }
  // What is waiting now is handled, due ticks delivered and the frame
  // drawn; an exit signal seen meanwhile ends the loop at its next turn.
  void ProcessPendingEvents() final;
  void StartTimer(Timer& timer) final { timers_.Add(timer, NowNs()); }
  void RestartTimer(Timer& timer) final { timers_.Restart(timer, NowNs()); }
  void StopTimer(Timer& timer) final { timers_.Remove(timer); }
  Point CaretPosition() final { return {0, 0}; }  // the program owns no caret
  // The runtime writes the error's line; a desktop program shows no box.
  void ShowRuntimeError(const RuntimeError&) final {}
  // The box's text goes to stderr.
  void ShowMessageBox(std::string_view text, std::string_view title) final;
  void Quit() final { quit_ = true; }

  // Ends the loop with `why` said and status 1 (once: later calls add
  // nothing), as when something the saver needs can never be had.
  void Fail(const std::string& why);

 protected:
  DesktopBackend(Options options, double twips_per_pixel);
  const Options& options() const { return options_; }
  // Before the runtime is made, where it is only known after connecting.
  void set_twips_per_pixel(double twips_per_pixel) { twips_per_pixel_ = twips_per_pixel; }
  std::int64_t NowNs() const;
  bool quitting() const { return quit_; }

  // ---- What the connection does, for the loop ----
  // Its descriptor, waited on for reading.
  virtual int ConnectionFd() const = 0;
  // Handles events already read, up to a batch; true when more wait to be
  // handled, so that the loop turns again without waiting (and looks at
  // the exit signals and the timers first).
  virtual bool DispatchEvents() = 0;
  // Just before a wait: false when events have been queued meanwhile (by a
  // reply's wait, say), which are then handled before any wait.
  virtual bool PrepareToWait() = 0;
  // After a wait that ends with the connection `readable` (or not): read
  // what it holds, or give the read up.
  virtual void FinishWait(bool readable) = 0;
  // Sends what is queued; false when some is still waiting for the socket
  // to drain (the wait then waits for it to be writable too).
  virtual bool Flush() = 0;
  // Draws what changed since the last call.
  virtual void Draw() = 0;
  // True once the connection is lost; says so in a line the first time.
  virtual bool Lost() = 0;

 private:
  enum class Waited { kReady, kSignalled, kFailed };
  // Waits up to `timeout_ns` (-1: until something comes) on the
  // connection, the exit signals and nothing else.
  Waited Wait(std::int64_t timeout_ns, bool unsent);
  // Whether an exit signal is in the pipe: takes it.
  bool TakeExitSignal();

  Options options_;
  std::int64_t start_ns_;
  double twips_per_pixel_;
  pixbuf::PixbufPictureReader pictures_;
  IniFileStore settings_;
  PosixFileSystem files_;
  TimerSchedule timers_;
  bool quit_ = false;
  bool signalled_ = false;  // an exit signal came (kept: a DoEvents may read it)
  bool failed_ = false;     // Fail was called, or a wait failed
};

}  // namespace quelmora::posix
