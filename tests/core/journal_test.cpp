/*
 * Checks the text that the journal produces: first whole lines, which Record passes through a sink
 * into a list, then the escaping of strings by AppendJsonString alone. Each line starts with the
 * clock's time, so a clock that stands still makes the expected lines exact. The list is compared
 * as a whole, so a missing, extra or reordered line fails as well as a wrong one.
 */
#include "platform/model/journal.h"

#include <gtest/gtest.h>

namespace quelmora {
namespace {

class FixedClock : public Clock {
 public:
  std::int64_t NowMs() const override { return 38100; }
};

TEST(Journal, FormatsObjectsMembersAndValues) {
  FixedClock clock;
  Journal journal(clock);
  JournalLines lines;
  journal.Record({"app"}, "End");  // no sink yet: nothing recorded, nothing breaks
  journal.set_sink(&lines);
  const Picture file(Picture::Source::kFile, "/home/u/アイコン \"a\".ico", nullptr);
  const Picture builtin(Picture::Source::kBuiltin, {}, nullptr);
  // The third field of the object is an index, printed in brackets when it is given: 3 becomes
  // Image1(3) and 0 still prints as (0), while Timer1 without one has no brackets.
  journal.Record({"quelmora", "Image1", 3}, "Left", {JournalValue::Num(8392)});
  journal.Record({"c_mesg"}, "Top", {JournalValue::Num(3232.5)});
  journal.Record({"quelmora", "Timer1"}, "Interval", {JournalValue::Int(1000)});
  journal.Record({"quelmora", "Image1", 0}, "Visible", {JournalValue::Bool(false)});
  journal.Record({"quelmora", "Image1", 1}, "Picture", {JournalValue::Pic(file)});
  journal.Record({"quelmora", "Image1", 2}, "Picture", {JournalValue::Pic(builtin)});
  journal.Record({"user32"}, "SetWindowPos",
                 {JournalValue::Int(-1), JournalValue::Int(0), JournalValue::Int(83)});
  journal.Record({"app"}, "Command", {JournalValue::Text("\t/s\n\x01")});
  // The float 0.1f widens to double before printing, so the digits of the nearest float appear.
  // Negative zero prints as plain 0.
  journal.Record({"quelmora", "Image1", 4}, "Top", {JournalValue::Num(0.1f)});
  journal.Record({"quelmora", "Image1", 4}, "Left", {JournalValue::Num(-0.0)});
  EXPECT_EQ(lines.lines, (std::vector<std::string>{
                             "38100 quelmora.Image1(3) Left 8392",
                             "38100 c_mesg Top 3232.5",
                             "38100 quelmora.Timer1 Interval 1000",
                             "38100 quelmora.Image1(0) Visible False",
                             "38100 quelmora.Image1(1) Picture \"/home/u/アイコン \\\"a\\\".ico\"",
                             "38100 quelmora.Image1(2) Picture builtin",
                             "38100 user32 SetWindowPos -1 0 83",
                             "38100 app Command \"\\t/s\\n\\u0001\"",
                             "38100 quelmora.Image1(4) Top 0.10000000149011612",
                             "38100 quelmora.Image1(4) Left 0",
                         }));
}

// File names are bytes: what is not UTF-8 is escaped, so every line stays
// valid UTF-8 and JSON.
TEST(Journal, TextsThatAreNotUtf8AreEscapedByteByByte) {
  const struct {
    std::string text;
    std::string json;
  } cases[] = {
      {"b\xff.ico", "\"b\\udcff.ico\""},
      {"星\xe6\x98", "\"星\\udce6\\udc98\""},                    // a cut-off sequence
      {"\xc0\xaf", "\"\\udcc0\\udcaf\""},                        // an overlong '/'
      {"\xed\xa0\x80", "\"\\udced\\udca0\\udc80\""},             // a surrogate
      {"\xf4\x90\x80\x80", "\"\\udcf4\\udc90\\udc80\\udc80\""},  // above U+10FFFF
      {"é😀", "\"é😀\""},
  };
  for (const auto& c : cases) {
    std::string out;
    AppendJsonString(out, c.text);
    EXPECT_EQ(out, c.json) << c.json;
  }
}

}  // namespace
}  // namespace quelmora
