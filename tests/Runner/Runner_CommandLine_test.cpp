/*
 * Feeds whole command lines to the runner's parser and checks the start-up options and the
 * argument list that come out of it, then checks colour conversion and the display mode chosen
 * from option codes. The parser writes into shared state: g_Startup, the parameter list and
 * VM_TraceCalls. A test therefore parses first and reads those globals afterwards, and the fixture
 * puts them back before the next test runs.
 */
#include "Runner/Runner_CommandLine.h"

#include "Code/Code_VM.h"

#include <string>

#include "Graphics/Graphics_Colour.h"
#include "Run/Run_Folders.h"
#include "Runner/Runner_Load.h"
#include "Runner/Runner_Main.h"
#include "Runner/Runner_Parameters.h"
#include "support/LeakCheck.h"

namespace {

class CommandLineTest : public LeakCheckedTest {
 protected:
  void TearDown() override {
    Runner_ParseCommandLine(nullptr);
    Runner_FreeOptions();
    // Cleared by hand, because a later parse leaves this switch on once "-trace" has set it.
    VM_TraceCalls = false;
    g_Startup.errorDisplay = 1;
    Parameters_Clear();
    // A path left set here would make the parser ignore "-debug" in later tests.
    Platform_SetGameFilePath(nullptr);
    LeakCheckedTest::TearDown();
  }
  // Keeps null apart from empty: a line without "-game" gives "(null)", while a bare "-game" with
  // no word after it gives "".
  static std::string Str(const char* s) { return s ? s : "(null)"; }
};

struct SCase {
  const char* line;
  const char* game;
  uint32_t debugFlags;
  const char* launchUrl;
  int32_t argCount;
};

TEST_F(CommandLineTest, OptionsAndWords) {
  // Quotes may open inside a word and are dropped, so /tmp/my" "game.dat is one word, and an empty
  // pair still counts as an argument. The count includes the program name and the options
  // themselves. Position matters for the flags: "-debug" before "-game" gives 2, after it 0.
  // Slashes around the launch address are stripped, so "//level/3/" becomes "level/3".
  const SCase cases[] = {
      {"tolva", "(null)", 0, "(null)", 1},
      {"tolva -game \"/tmp/my game.dat\"", "/tmp/my game.dat", 0, "(null)", 3},
      {"tolva -game /tmp/my\" \"game.dat", "/tmp/my game.dat", 0, "(null)", 3},
      {"tolva -DEBUG", "(null)", 0, "(null)", 2},
      {"tolva -debug -game g.dat", "g.dat", 2, "(null)", 4},
      {"tolva -game g.dat -debug", "g.dat", 0, "(null)", 4},
      {"tolva -audiodebug", "(null)", 0x10, "(null)", 2},
      {"tolva lcplayer://level/3/", "(null)", 0, "level/3", 2},
      {"tolva lcplayer:abc", "(null)", 0, "abc", 2},
      {"tolva -game", "", 0, "(null)", 2},
      {"  tolva   \"\"  ", "(null)", 0, "(null)", 2},
  };
  for (const SCase& c : cases) {
    Runner_FreeOptions();
    Runner_ParseCommandLine(c.line);
    EXPECT_EQ(Str(g_Startup.gameFile), c.game) << c.line;
    EXPECT_EQ(g_Startup.debugFlags, c.debugFlags) << c.line;
    EXPECT_EQ(Str(g_Startup.launchUrl), c.launchUrl) << c.line;
    EXPECT_EQ(Parameters_Count(), c.argCount) << c.line;
  }
}

// Only "-debug" opens the debugger link; a word after it that is not an
// option is its token.
TEST_F(CommandLineTest, DebugOpensTheLinkWithAnOptionalToken) {
  // Unlike debugFlags, the link opens wherever "-debug" stands, even after "-game". An lcplayer:
  // word is not taken as the token, although it has no leading dash.
  const struct {
    const char* line;
    uint8_t link;
    const char* token;
    const char* game;
  } cases[] = {
      {"tolva", 0, "(null)", "(null)"},
      {"tolva -debug", 1, "(null)", "(null)"},
      {"tolva -debug s3cret -game g.dat", 1, "s3cret", "g.dat"},
      {"tolva -debug -game g.dat", 1, "(null)", "g.dat"},
      {"tolva -game g.dat -debug \"two words\"", 1, "two words", "g.dat"},
      {"tolva -debug lcplayer:abc", 1, "(null)", "(null)"},
  };
  for (const auto& c : cases) {
    Runner_FreeOptions();
    Runner_ParseCommandLine(c.line);
    EXPECT_EQ(g_Startup.debugLink, c.link) << c.line;
    EXPECT_EQ(Str(g_Startup.debugToken), c.token) << c.line;
    EXPECT_EQ(Str(g_Startup.gameFile), c.game) << c.line;
  }
}

TEST_F(CommandLineTest, ProgramPathIsArgumentZero) {
  Runner_ParseCommandLine("/opt/tolva/tolva -noaudio");
  ASSERT_EQ(Parameters_Count(), 2);
  EXPECT_STREQ(Parameters_Get(0), "/opt/tolva/tolva");
  EXPECT_EQ(g_Startup.noAudio, 1);
}

TEST_F(CommandLineTest, ProfileDumpTakesTwoWordsAndBothAreArguments) {
  Runner_ParseCommandLine("tolva -profiledump prof.txt 120");
  EXPECT_STREQ(g_Startup.profileDumpFile, "prof.txt");
  EXPECT_EQ(g_Startup.profileDumpFrames, 120);
  ASSERT_EQ(Parameters_Count(), 4);
  EXPECT_STREQ(Parameters_Get(3), "120");
  // With its words missing, the option must give 0 frames and not keep the 120 of the parse above.
  Runner_ParseCommandLine("tolva -profiledump");
  EXPECT_EQ(g_Startup.profileDumpFrames, 0);
}

TEST_F(CommandLineTest, PerRunFlagsResetButSwitchesStay) {
  Runner_ParseCommandLine("tolva -trace -noaudio -inawindow -oldexec -ext");
  EXPECT_TRUE(VM_TraceCalls);
  EXPECT_EQ(g_Startup.useVM, 0);
  Runner_ParseCommandLine("tolva");
  EXPECT_TRUE(VM_TraceCalls);  // not reset by a new parse
  EXPECT_EQ(g_Startup.noAudio, 0);
  EXPECT_EQ(g_Startup.inAWindow, 0);
  EXPECT_EQ(g_Startup.useVM, 1);
  EXPECT_EQ(g_Startup.externalCallsOff, 0);
}

TEST_F(CommandLineTest, DebugIgnoredWhenGameDatWasFound) {
  Platform_SetGameFilePath("/tmp/game.dat");
  Runner_ParseCommandLine("tolva -debug");
  EXPECT_EQ(g_Startup.debugFlags, 0u);
}

TEST_F(CommandLineTest, LongWordsAndManyWordsStayInBounds) {
  // Offers 152 words, counting the program name and the long one. The list stops at its maximum,
  // and the long word is cut to leave room for the terminating zero.
  std::string line = "tolva " + std::string(5000, 'x');
  for (int i = 0; i < 150; ++i) line += " w";
  Runner_ParseCommandLine(line.c_str());
  EXPECT_EQ(Parameters_Count(), RUNNER_MAX_ARGUMENTS);
  EXPECT_EQ(std::string(Parameters_Get(1)).size(), size_t(RUNNER_WORD_BUFFER - 1));
}

TEST_F(CommandLineTest, RelaunchBufferKeepsAtMost8191Characters) {
  std::string line(9000, 'a');
  Runner_SetCommandLine(line.c_str());
  EXPECT_EQ(std::string(Runner_CommandLineBuffer()), std::string(8191, 'a'));
}

// The input holds red in its low byte and the result holds it above green and blue, so 0x112233
// becomes 0x332211. Alpha is clamped to 0..1 and truncated, not rounded: 0.999 * 255 is 254.7,
// which gives 0xFE.
TEST(ColourTest, ToARGB) {
  EXPECT_EQ(Colour_ToARGB(0x0000FF, 1.0f), 0xFFFF0000u);
  EXPECT_EQ(Colour_ToARGB(0x0000FF, 0.999f) >> 24, 0xFEu);
  EXPECT_EQ(Colour_ToARGB(0x0000FF, 2.0f) >> 24, 0xFFu);
  EXPECT_EQ(Colour_ToARGB(0x112233, -1.0f), 0x00332211u);
}

}  // namespace

namespace {

// The option chunk's set-resolution codes become the start-up display mode; -1 leaves a value.
TEST(DisplayModeOptions, CodesBecomeSizesRatesAndDepths) {
  // Codes are given as depth, size, rate, and each is resolved on its own: in the last row depth
  // code 0 gives -1 while size and rate still apply. With set false even valid codes give -1
  // throughout. The row after 1600x1200 expects -1 again, so values from an earlier call must not
  // linger.
  struct Case {
    bool set;
    int32_t depth, size, rate;
    int32_t width, height, frequency, bits;
  } cases[] = {
      {false, 2, 4, 1, -1, -1, -1, -1},    {true, 1, 1, 1, 320, 240, 60, 16},
      {true, 2, 6, 5, 1600, 1200, 120, 32}, {true, 3, 7, 6, -1, -1, -1, -1},  // size code 7 keeps the size
      {true, 0, 3, 3, 800, 600, 85, -1},
  };
  for (const Case& c : cases) {
    Display_ModeFromOptions(c.set, c.depth, c.size, c.rate);
    EXPECT_EQ(g_Startup.displayWidth, c.width) << c.size;
    EXPECT_EQ(g_Startup.displayHeight, c.height) << c.size;
    EXPECT_EQ(g_Startup.displayFrequency, c.frequency) << c.rate;
    EXPECT_EQ(g_Startup.displayDepth, c.bits) << c.depth;
  }
}

}  // namespace
