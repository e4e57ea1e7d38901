/*
 * Builds each journal line in one reused buffer and hands it to the sink. Record writes the time,
 * the object and the member, then lets each JournalValue append itself. Texts and file paths go
 * through AppendJsonString and floating values through AppendNumber. These helpers append to the
 * string they are given and do not clear it, so Record has to empty the buffer before each line.
 */
#include "platform/model/journal.h"

#include <charconv>
#include <system_error>

namespace quelmora {

namespace {

// The length of the well-formed UTF-8 sequence that starts `text`, or 0.
std::size_t Utf8SequenceLength(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  // Needs at least one byte; the caller passes a rest that starts at an existing index.
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return 0;
  }
  // The length test comes first, so a sequence cut off by the end of the text gives 0 and no byte
  // past it is read.
  if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  }
  return length;
}

}  // namespace

void AppendJsonString(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80) {
      if (const std::size_t length = Utf8SequenceLength(text.substr(i))) {
        out.append(text.substr(i, length));
        // The loop's own ++i steps over the last byte: a three-byte sequence at 5 sets i to 7, and
        // the next round starts at 8.
        i += length - 1;
      } else {
        // A byte that is not UTF-8 (file names are bytes): escaped as the
        // lone surrogate U+DC80 + byte, as Python's "surrogateescape" reads it.
        out += "\\udc";
        out.push_back(kHex[byte >> 4]);
        out.push_back(kHex[byte & 0xF]);
      }
      continue;
    }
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
  const auto result = std::to_chars(std::begin(buffer), std::end(buffer), value);
  out.append(buffer, result.ptr);
}

// Texts and pictures are held by view and pointer, so what they refer to must still exist when
// this runs.
void JournalValue::AppendTo(std::string& out) const {
  switch (type_) {
    case Type::kInt: {
      // The longest 64-bit value, with its sign, takes 20 characters, so the conversion cannot run
      // out of room.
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
  if (sink_ == nullptr) return;
  buffer_.clear();
  JournalValue::Int(clock_.NowMs()).AppendTo(buffer_);
  buffer_.push_back(' ');
  buffer_ += object.form;
  if (!object.control.empty()) {
    buffer_.push_back('.');
    buffer_ += object.control;
    // Index 0 is a real element and is printed, as in form.control(0); a negative index leaves the
    // brackets out.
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
  // The view is into buffer_, which the next Record overwrites: a sink that keeps lines must copy
  // them, as JournalLines does.
  sink_->Write(buffer_);
}

}  // namespace quelmora
