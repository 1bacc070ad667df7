// A script's run-time error on the tree interpreter is reported under the
// script's name however long its text is (a long line, many script levels):
// past 1,023 bytes the text loses its middle, never inside a character, and
// keeps the "In script" heading and the failing statement's message.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "support/EndToEnd.h"

using namespace EndToEnd;

namespace {

// The bytes form whole sequences of one to three bytes.
bool WholeCharacters(const std::string& text) {
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : 0;
    if (n == 0 || i + n > text.size()) return false;
    for (size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

TEST(EndToEndScriptErrorHeading, ALongErrorTextKeepsTheScriptsNameAndMessage) {
  std::string accents;
  for (int i = 0; i < 700; ++i) accents += "\xC3\xA9";
  // The failing line holds a long text of two-byte characters (the report
  // shows the part of it around the error); calls of the script inside
  // itself add an "In script" line each, and the two paddings put the cuts
  // inside a character in one run or the other.
  const struct {
    const char* what;
    std::string line;
    int depth;
    bool cut;
  } cases[] = {
      {"a short text", "s = \"a\"; x = s + 1;", 0, false},
      {"a long line", "s = \"" + accents + "\"; x = s + 1;", 0, false},
      {"a long text", "s = \"" + accents + "\"; x = s + 1;", 60, true},
      {"a long text shifted by a byte", " s = \"" + accents + "\"; x = s + 1;", 60, true},
  };
  const std::string heading = "In script scr_long:\n";
  const std::string message = "Wrong type of arguments to +.";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SGame g;
    g.scripts.push_back(
        {"scr_long", "var s;\nif (argument0 > 0) return scr_long(argument0 - 1);\n" + c.line + "\nreturn 1;\n"});
    g.Place(g.AddObject("obj_call", {Event(kCreate, 0,
                                           "scr_long(" + std::to_string(c.depth) +
                                               ");\nshow_debug_message(\"after\");\n")}),
            0, 0);
    SRunOptions o;
    o.pixels = false;
    o.maxFrames = 2;
    o.args = {"-noerrors", "-oldexec"};
    SRunResult r = RunGame(g, o);
    const size_t at = r.output.find(heading);
    ASSERT_NE(at, std::string::npos) << r.Describe();
    EXPECT_TRUE(WholeCharacters(r.output)) << r.Describe();
    const size_t end = r.output.find(message, at);
    ASSERT_NE(end, std::string::npos) << r.Describe();
    EXPECT_LE(end + message.size() - at, 1023u) << r.Describe();
    EXPECT_EQ(r.output.find("\n...\n", at) < end, c.cut) << r.Describe();
    if (!c.cut) {
      EXPECT_NE(r.output.find(heading + "Error in code at line 3:\n   "), std::string::npos) << r.Describe();
    }
  }
}

// A message longer than the report's heading (32,767 bytes) is cut there at
// a character: error_last, as the game keeps it, holds whole characters,
// whichever byte the cut falls on.
TEST(EndToEndScriptErrorHeading, AHeadingCutAtItsLimitKeepsWholeCharacters) {
  for (const char* padding : {"x", "xy"}) {
    SCOPED_TRACE(padding);
    SGame g;
    g.Place(g.AddObject("obj_call", {Event(kCreate, 0,
                                           std::string("show_error(\"") + padding +
                                               "\" + string_repeat(\"\xC3\xA9\", 20000), false);\n"
                                               "var f; f = file_text_open_write(\"last.txt\");\n"
                                               "file_text_write_string(f, error_last); file_text_close(f);\n")}),
            0, 0);
    SRunOptions o;
    o.pixels = false;
    o.maxFrames = 2;
    o.args = {"-noerrors"};
    SRunResult r = RunGame(g, o);
    std::ifstream in(r.saveFolder + "/last.txt", std::ios::binary);
    const std::string last((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(last.size(), 32000u) << r.Describe();
    EXPECT_TRUE(WholeCharacters(last)) << r.Describe();
  }
}

}  // namespace
