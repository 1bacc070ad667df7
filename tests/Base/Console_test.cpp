/*
 * Checks where console text goes: standard output, an optional file for each console and an
 * optional capture callback. A test sets the destinations it needs, prints through OutputConsole
 * or DebugConsole, then compares what arrived, taking standard output from gtest's capture and
 * reading the files back from a temporary folder. The destinations are process-wide settings, so
 * TearDown clears them. The last test covers TErrStreamConsole, which collects text in memory
 * instead.
 */
#include "Files/Base/Console.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "Files/Code/Code_ErrStreamConsole.h"
#include "support/LeakCheck.h"

namespace {

// The capture callback receives the text and nothing else, so the text has to land in a global;
// SetUp empties it.
std::string g_captured;
void Capture(const char* text) { g_captured += text; }

class ConsoleTest : public LeakCheckedTest {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so this must be a writable array, not a pointer to a
    // literal.
    char pattern[] = "/tmp/console_testXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    g_captured.clear();
  }
  void TearDown() override {
    Console_SetOutputFile(nullptr);
    Console_SetDebugOutputFile(nullptr);
    Console_SetCapture(nullptr);
    std::remove(Path("out.txt").c_str());
    std::remove(Path("debug.txt").c_str());
    // rmdir removes empty folders only, so both files have to go first.
    rmdir(dir_.c_str());
    LeakCheckedTest::TearDown();
  }
  std::string Path(const char* name) const { return dir_ + "/" + name; }
  static std::string Read(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  std::string dir_;
};

TEST_F(ConsoleTest, WithoutOptionsTextReachesStandardOutputOnly) {
  testing::internal::CaptureStdout();
  OutputConsole->Output("hello %d\n", 7);
  DebugConsole->Output("trace\n");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "hello 7\ntrace\n");
  EXPECT_FALSE(std::ifstream(Path("out.txt")).good());
}

TEST_F(ConsoleTest, EachConsoleAppendsToItsOwnFile) {
  Console_SetOutputFile(Path("out.txt").c_str());
  Console_SetDebugOutputFile(Path("debug.txt").c_str());
  testing::internal::CaptureStdout();
  OutputConsole->Output("%s\n", "a");
  DebugConsole->Output("Create Window\n");
  OutputConsole->Output("%s\n", "100%");  // the cut text is not a format again
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(Read(Path("out.txt")), "a\n100%\n");
  EXPECT_EQ(Read(Path("debug.txt")), "Create Window\n");
  // A second run with the same file appends.
  testing::internal::CaptureStdout();
  OutputConsole->Output("again\n");
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(Read(Path("out.txt")), "a\n100%\nagain\n");
}

TEST_F(ConsoleTest, LongTextIsWholeOnStdoutAndCutForFileAndCapture) {
  Console_SetOutputFile(Path("out.txt").c_str());
  Console_SetCapture(Capture);
  std::string big(5000, 'z');
  testing::internal::CaptureStdout();
  OutputConsole->Output("%s", big.c_str());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), big);
  EXPECT_EQ(Read(Path("out.txt")), std::string(4095, 'z'));
  EXPECT_EQ(g_captured, std::string(4095, 'z'));
  // A cut line keeps its line break: the line after it is not joined to it.
  std::remove(Path("out.txt").c_str());
  g_captured.clear();
  testing::internal::CaptureStdout();
  OutputConsole->Output("%s\n", big.c_str());
  OutputConsole->Output("next\n");
  testing::internal::GetCapturedStdout();
  // The limit of 4095 characters includes the line break: 4094 z's and the newline.
  EXPECT_EQ(Read(Path("out.txt")), std::string(4094, 'z') + "\nnext\n");
  EXPECT_EQ(g_captured, std::string(4094, 'z') + "\nnext\n");
}

TEST_F(ConsoleTest, NullFormatAndUnopenableFileAreIgnored) {
  // Nothing creates these folders, so the open fails; standard output and the capture must still
  // get the text.
  Console_SetOutputFile(Path("missing/dir/out.txt").c_str());
  Console_SetCapture(Capture);
  testing::internal::CaptureStdout();
  static_cast<TConsole*>(OutputConsole)->OutputV(nullptr, nullptr);
  OutputConsole->Output("still fine\n");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "still fine\n");
  EXPECT_EQ(g_captured, "still fine\n");
}

TEST_F(ConsoleTest, ErrStreamCollectsAndGrowsWithoutCutting) {
  TErrStreamConsole s;
  EXPECT_EQ(s.Capacity(), 102400);
  EXPECT_STREQ(s.Text(), "");
  s.Output("%d%%", 5);
  // Append takes its text as it is, while Output turns %% into one %: 5% and %s give four
  // characters.
  s.Append("%s");
  EXPECT_STREQ(s.Text(), "5%%s");
  std::string big(200000, 'q');
  s.Output("%s", big.c_str());
  EXPECT_EQ(s.Length(), 4 + 200000);
  // The 200000 new characters, the starting 102400 and 1024 more: 303424.
  EXPECT_EQ(s.Capacity(), 200000 + 102400 + 1024);
  EXPECT_EQ(std::string(s.Text()).substr(4), big);
}

}  // namespace
