/*
 * Checks how the simulator's command line is turned into a SimOptions value. ParseSimOptions takes
 * the arguments as a list and either returns the filled options or throws std::invalid_argument.
 * Options come first; from the first argument that is not one, or after "--", the rest is joined
 * into the command line for the simulated program. Inputs are written as a time in milliseconds, a
 * colon and an act, and each becomes a timed SimInput. The tests call the parser directly, so no
 * program is started.
 */
#include "tools/sim_cli.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace quelmora::tools {
namespace {

TEST(SimCli, ParsesEveryOption) {
  const SimOptions options = ParseSimOptions({"--screen",
                                              "3840x2160",
                                              "--twips-per-pixel",
                                              "7.5",
                                              "--for",
                                              "40000",
                                              "--settings",
                                              "/tmp/V.conf",
                                              "--seed",
                                              "9",
                                              "--window",
                                              "quelmora",
                                              "--window",
                                              "c_mesg",
                                              "--at",
                                              "5000:cursor=600,400",
                                              "--at",
                                              "10:click=Image1(3)",
                                              "--at",
                                              "0:key=27",
                                              "--at",
                                              "7:caret=1,2",
                                              "--at",
                                              "8:click",
                                              "--",
                                              "   /s",
                                              "123"});
  EXPECT_EQ(options.screen.width_px, 3840);
  EXPECT_EQ(options.screen.height_px, 2160);
  EXPECT_EQ(options.screen.twips_per_pixel, 7.5);
  EXPECT_EQ(options.for_ms, 40000);
  EXPECT_EQ(options.settings_file, "/tmp/V.conf");
  EXPECT_EQ(options.seed, 9u);
  // Repeating the option adds to the list instead of replacing the earlier value.
  EXPECT_EQ(options.windows, (std::vector<std::string>{"quelmora", "c_mesg"}));
  ASSERT_EQ(options.inputs.size(), 5u);
  // Inputs keep the order in which they were given and are not sorted by time: the one at 5000 ms
  // stays ahead of the one at 10 ms.
  EXPECT_EQ(options.inputs[0].at_ms, 5000);
  EXPECT_EQ(options.inputs[0].input.kind, SimInput::Kind::kCursor);
  EXPECT_EQ(options.inputs[0].input.x, 600);
  EXPECT_EQ(options.inputs[0].input.y, 400);
  EXPECT_EQ(options.inputs[1].input.kind, SimInput::Kind::kImageClick);
  EXPECT_EQ(options.inputs[1].input.target, "Image1");
  // The number in parentheses is the index of the picture, carried in x: "Image1(3)" gives the
  // target "Image1" and x = 3. A click without a value, as in the last input, is a plain kClick.
  EXPECT_EQ(options.inputs[1].input.x, 3);
  EXPECT_EQ(options.inputs[2].input.key_code, 27);
  EXPECT_EQ(options.inputs[3].input.kind, SimInput::Kind::kCaret);
  EXPECT_EQ(options.inputs[4].input.kind, SimInput::Kind::kClick);
  // Arguments are joined by one space and are not trimmed, so the leading blanks of "   /s"
  // survive.
  EXPECT_EQ(options.command_line, "   /s 123");
}

TEST(SimCli, ArgumentsStartAtTheFirstNonOption) {
  EXPECT_EQ(ParseSimOptions({"/p", "123"}).command_line, "/p 123");
  EXPECT_EQ(ParseSimOptions({}).command_line, "");
  // After "--" even the name of a known option is passed on as text, so the missing value of
  // "--for" is no error here.
  EXPECT_EQ(ParseSimOptions({"--", "--for"}).command_line, "--for");
  EXPECT_FALSE(ParseSimOptions({}).for_ms.has_value());
}

// The cases cover missing values and parts, text where a number is expected, a zero width in
// "0x768", unknown options and acts, and a value given to an act that takes none, as in
// "close=now".
TEST(SimCli, RejectsBadInput) {
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--screen", "1024"},
                                             {"--screen", "0x768"},
                                             {"--for"},
                                             {"--for", "ten"},
                                             {"--at", "5000"},
                                             {"--at", "x:click"},
                                             {"--at", "1:wave"},
                                             {"--at", "1:cursor=1"},
                                             {"--at", "1:click=Image1(x)"},
                                             {"--at", "1:click="},
                                             {"--at", "1:drive"},
                                             {"--at", "1:folder="},
                                             {"--at", "1:close=now"},
                                             {"--drive", "/media"},
                                             {"--drive", "=/x"},
                                             {"--at", "1:key=A"},
                                             {"--bogus"},
                                             {"--twips-per-pixel", "-1"},
                                             {"--seed", "-3"}}) {
    EXPECT_THROW(ParseSimOptions(args), std::invalid_argument) << args[0] << " " << args.back();
  }
}

}  // namespace
}  // namespace quelmora::tools
