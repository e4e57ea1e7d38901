/*
 * Builds one journal line per recorded call or set and hands it to the sink. Record fills a single
 * reused buffer with the clock's milliseconds, the object, the member and then the values, with a
 * space between parts. Each value appends itself by its type, using the helpers here for quoted
 * text and for doubles.
 */
#include "platform/journal.h"

#include <charconv>
#include <system_error>

namespace quelmora {

void AppendJsonString(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  for (const char c : text) {
    // Where char is signed, bytes from 0x80 up are negative and would pass the test for control
    // characters below; as unsigned they fail it, so UTF-8 text goes through unchanged.
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (byte < 0x20) {
          out += "\\u00";
          out.push_back(kHex[byte >> 4]);
          out.push_back(kHex[byte & 0xF]);
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
}

void AppendNumber(std::string& out, double value) {
  if (value == 0) value = 0;  // no "-0"
  char buffer[32];
  // Without a precision, to_chars writes the shortest text that reads back as the same double,
  // whatever the locale: 0.5 stays "0.5".
  const auto result = std::to_chars(std::begin(buffer), std::end(buffer), value);
  out.append(buffer, result.ptr);
}

void JournalValue::AppendTo(std::string& out) const {
  switch (type_) {
    case Type::kInt: {
      char buffer[24];
      const auto result = std::to_chars(std::begin(buffer), std::end(buffer), int_);
      out.append(buffer, result.ptr);
      break;
    }
    case Type::kNum:
      AppendNumber(out, num_);
      break;
    case Type::kBool:
      out += int_ ? "True" : "False";
      break;
    case Type::kText:
      AppendJsonString(out, text_);
      break;
    case Type::kWord:
      out += text_;
      break;
    case Type::kPicture:
      switch (picture_->source()) {
        case Picture::Source::kNone:
          out += "none";
          break;
        case Picture::Source::kBuiltin:
          out += "builtin";
          break;
        case Picture::Source::kBlank:
          out += "blank";
          break;
        case Picture::Source::kFile:
          AppendJsonString(out, picture_->path());
          break;
      }
      break;
  }
}

void Journal::Record(const JournalObject& object, std::string_view member,
                     std::initializer_list<JournalValue> values) {
  // Without a sink the clock is not even read.
  if (sink_ == nullptr) return;
  buffer_.clear();
  JournalValue::Int(clock_.NowMs()).AppendTo(buffer_);
  buffer_.push_back(' ');
  buffer_ += object.form;
  if (!object.control.empty()) {
    buffer_.push_back('.');
    buffer_ += object.control;
    // A negative index marks a control outside any array, written without parentheses; index 2
    // adds "(2)".
    if (object.index >= 0) {
      buffer_.push_back('(');
      JournalValue::Int(object.index).AppendTo(buffer_);
      buffer_.push_back(')');
    }
  }
  buffer_.push_back(' ');
  buffer_ += member;
  for (const JournalValue& value : values) {
    buffer_.push_back(' ');
    value.AppendTo(buffer_);
  }
  sink_->Write(buffer_);
}

}  // namespace quelmora
