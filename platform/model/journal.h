#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/model/picture.h"

namespace quelmora {

// Milliseconds since the program started: virtual on the simulated runtime,
// real on the desktop ones.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::int64_t NowMs() const = 0;
};

// Receives finished journal lines, without their line break.
class JournalSink {
 public:
  virtual ~JournalSink() = default;
  virtual void Write(std::string_view line) = 0;
};

// Collects lines in memory; what tests read.
class JournalLines : public JournalSink {
 public:
  void Write(std::string_view line) override { lines.emplace_back(line); }
  std::vector<std::string> lines;
};

// Who a line is about: "app", "user32", a form, or form.control(index).
struct JournalObject {
  std::string_view form;
  std::string_view control = {};
  int index = -1;
};

// One value of a line, formatted by the journal's rules.
class JournalValue {
 public:
  static JournalValue Int(std::int64_t v) { return JournalValue(Type::kInt, v, 0, {}, nullptr); }
  static JournalValue Num(double v) { return JournalValue(Type::kNum, 0, v, {}, nullptr); }
  static JournalValue Bool(bool v) { return JournalValue(Type::kBool, v ? 1 : 0, 0, {}, nullptr); }
  static JournalValue Text(std::string_view v) {
    return JournalValue(Type::kText, 0, 0, v, nullptr);
  }
  static JournalValue Pic(const Picture& v) { return JournalValue(Type::kPicture, 0, 0, {}, &v); }
  // A bare word, printed as it is.
  static JournalValue Word(std::string_view v) {
    return JournalValue(Type::kWord, 0, 0, v, nullptr);
  }

  void AppendTo(std::string& out) const;

 private:
  enum class Type { kInt, kNum, kBool, kText, kWord, kPicture };
  JournalValue(Type type, std::int64_t i, double d, std::string_view s, const Picture* p)
      : type_(type), int_(i), num_(d), text_(s), picture_(p) {}
  Type type_;
  std::int64_t int_;
  double num_;
  std::string_view text_;
  const Picture* picture_;
};

// Formats "<ms> <object> <member> [<value>...]" lines. Without a sink it does
// nothing; with one it reuses its buffer, so steady journaling allocates only
// what the sink itself keeps.
class Journal {
 public:
  explicit Journal(const Clock& clock) : clock_(clock) {}

  void set_sink(JournalSink* sink) { sink_ = sink; }
  bool enabled() const { return sink_ != nullptr; }

  void Record(const JournalObject& object, std::string_view member,
              std::initializer_list<JournalValue> values = {});

 private:
  const Clock& clock_;
  JournalSink* sink_ = nullptr;
  std::string buffer_;
};

// Appends `text` as a JSON string; bytes above 0x7F pass through unchanged.
void AppendJsonString(std::string& out, std::string_view text);
// Appends the shortest decimal that reads back as exactly `value`.
void AppendNumber(std::string& out, double value);

}  // namespace quelmora
