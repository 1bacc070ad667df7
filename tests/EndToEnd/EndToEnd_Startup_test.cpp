// Start-up connects the built-in variables, the error report and the
// platform-service switch, and refuses a damaged game: small games run
// through the real shell show it in what they print and their exit code.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/Command.h"
#include "support/EndToEnd.h"
#include "support/TempFolder.h"

using namespace EndToEnd;

namespace {

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

SRunOptions Quick(int32_t frames = 5) {
  SRunOptions o;
  o.pixels = false;
  o.maxFrames = frames;
  return o;
}

TEST(EndToEndStartup, LivesRunningOutFiresNoMoreLivesOnce) {
  SGame g;
  g.Place(g.AddObject("obj_lives", {Event(kCreate, 0, "lives = 2;"), Event(kStep, 0, "lives -= 1;"),
                                    Event(kOther, 6, "show_debug_message(\"no more lives at \" + string(lives));")}),
          0, 0);
  SRunResult r = RunGame(g, Quick());
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  EXPECT_TRUE(r.Printed("no more lives at 0")) << r.Describe();
  EXPECT_EQ(Count(r.output, "no more lives"), 1) << r.Describe();
}

// Score and lives past 32 bits stay at the limit: the score never turns
// negative, and lives raised that far never run out.
TEST(EndToEndStartup, ScoreAndLivesPastThirtyTwoBitsStayAtTheLimit) {
  SGame g;
  g.Place(g.AddObject("obj_big", {Event(kCreate, 0,
                                        "lives = 2; score = 3000000000; lives = 3000000000;"
                                        "show_debug_message(\"big \" + string(score) + \" \" + string(lives));"
                                        "score = -3000000000; show_debug_message(\"low \" + string(score));"
                                        "action_set_score(3000000000); action_set_relative(1); action_set_life(3000000000);"
                                        "action_set_relative(0); show_debug_message(\"act \" + string(score) + \" \" + string(lives));"),
                                  Event(kOther, 6, "show_debug_message(\"no more lives\");")}),
          0, 0);
  SRunResult r = RunGame(g, Quick(2));
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_TRUE(r.Printed("big 2147483647 2147483647")) << r.Describe();
  EXPECT_TRUE(r.Printed("low -2147483648")) << r.Describe();
  EXPECT_TRUE(r.Printed("act 2147483647 2147483647")) << r.Describe();
  EXPECT_EQ(Count(r.output, "no more lives"), 0) << r.Describe();
}

// Start-up binds every module's built-in variables: the instance's, the room's,
// input, the run globals, graphics and the platform service's all answer.
// The "-output" file keeps at most 4095 characters of one message; a longer
// line keeps its line break, so the line after it is still a line of its own.
TEST(EndToEndStartup, ALineTooLongForTheOutputFileKeepsTheNextLineWhole) {
  SGame g;
  g.Place(g.AddObject("obj_long", {Event(kCreate, 0,
                                         "show_debug_message(string_repeat(\"x\", 12000));"
                                         "show_debug_message(\"after the long line\");")}),
          0, 0);
  SRunResult r = RunGame(g, Quick(2));
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_TRUE(r.Printed(std::string(4094, 'x'))) << r.Describe();
  EXPECT_TRUE(r.Printed("after the long line")) << r.Describe();
}

// The cut falls between characters: a line of one byte and two-byte letters
// whose 4,094th byte starts a letter keeps the letters before it whole.
TEST(EndToEndStartup, ALongLineIsCutBetweenCharactersInTheOutputFile) {
  SGame g;
  g.Place(g.AddObject("obj_long", {Event(kCreate, 0,
                                         "show_debug_message(\"z\" + string_repeat(\"\xC3\xA9\", 3000));"
                                         "show_debug_message(\"after\");")}),
          0, 0);
  SRunResult r = RunGame(g, Quick(2));
  ASSERT_TRUE(r.exited) << r.Describe();
  std::string kept = "z";
  for (int k = 0; k < 2046; ++k) kept += "\xC3\xA9";
  EXPECT_TRUE(r.Printed(kept)) << r.Describe();
  EXPECT_TRUE(r.Printed("after")) << r.Describe();
}

TEST(EndToEndStartup, EveryModuleBindsItsBuiltInVariables) {
  SGame g;
  g.Place(g.AddObject("obj_vars", {Event(kCreate, 0,
                                         "x = 12; room_speed = 45; keyboard_string = \"typed\"; score = 3;\n"
                                         "show_debug_message(\"vars \" + string(x) + \" \" + string(room_speed) + \" \" +"
                                         " keyboard_string + \" \" + string(score) + \" \" + string(async_load) + \" \" +"
                                         " string(iap_data) + \" \" + string(is_real(display_aa)) + \" \" +"
                                         " string(is_real(os_type)) + \" \" + string(argument_count));")}),
          0, 0);
  SRunResult r = RunGame(g, Quick(2));
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  EXPECT_TRUE(r.Printed("vars 12 45 typed 3 -1 -1 1 1 0")) << r.Describe();
}

// The report names the line of text code, the object, and dumps the instance's and the global variables.
TEST(EndToEndStartup, AnErrorInTextCodeReportsItsLine) {
  SGame g;
  g.Place(g.AddObject("obj_err", {Event(kCreate, 0, "hp = 5;\nglobal.level_g = 7;\nshow_error(\"boom\", false);\n")}),
          0, 0);
  SRunResult r = RunGame(g, Quick());
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_NE(r.output.find("for object obj_err"), std::string::npos) << r.Describe();
  EXPECT_NE(r.output.find("(line 3) - show_error(\"boom\", false);"), std::string::npos) << r.Describe();
  EXPECT_NE(r.output.find("Self Variables : "), std::string::npos) << r.Describe();
  EXPECT_NE(r.output.find("Global Variables : "), std::string::npos) << r.Describe();
  EXPECT_NE(r.output.find("level_g"), std::string::npos) << r.Describe();
}

TEST(EndToEndStartup, ADamagedGameExitsWithItsMessage) {
  SGame g;
  SRunOptions o = Quick();
  o.gameFiles = {{"game.dat", std::string("FORM\x10\0\0\0GEN8\x40\0\0\0", 16)}};
  SRunResult r = RunGame(g, o);
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_EQ(r.exitCode, 1) << r.Describe();
  EXPECT_EQ(r.frames, 0) << r.Describe();
  EXPECT_NE(r.output.find("is not a game this engine can run"), std::string::npos) << r.Describe();
}

// A chunk the engine does not know fails the load, and the closing line names it as the reason.
TEST(EndToEndStartup, AnUnknownChunkEndsTheStartWithItsName) {
  SGame g;
  std::vector<uint8_t> bytes = Build(g);
  const uint8_t chunk[12] = {'Z', 'Z', 'Y', 'X', 4, 0, 0, 0, 1, 2, 3, 4};
  bytes.insert(bytes.end(), chunk, chunk + sizeof chunk);
  uint32_t form = uint32_t(bytes.size() - 8);
  for (int k = 0; k < 4; ++k) bytes[4 + k] = uint8_t(form >> (8 * k));
  SRunOptions o = Quick();
  o.gameFiles = {{"game.dat", std::string(bytes.begin(), bytes.end())}};
  SRunResult r = RunGame(g, o);
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_EQ(r.exitCode, 1) << r.Describe();
  EXPECT_EQ(r.frames, 0) << r.Describe();
  size_t at = r.output.find("Failed to load the game ");
  ASSERT_NE(at, std::string::npos) << r.Describe();
  std::string line = r.output.substr(at, r.output.find('\n', at) - at);
  const std::string reason = ": The game file holds a chunk this engine does not know: ZZYX";
  EXPECT_TRUE(line.size() > reason.size() && line.compare(line.size() - reason.size(), reason.size(), reason) == 0)
      << r.Describe();
  EXPECT_NE(line.find("game.dat"), std::string::npos) << line;
}

// With the header's platform-service flag the external built-ins and the dll_ constants do not exist.
TEST(EndToEndStartup, HeaderFlag0x1000LeavesExternalCallsOut) {
  for (uint32_t flags : {0u, 0x1000u}) {
    SGame g;
    g.header.windowFlags = flags;
    g.Place(g.AddObject("obj_dll", {Event(kCreate, 0,
                                          "show_debug_message(\"dll=\" + string(asset_get_index(\"dll_stdcall\")));")}),
            0, 0);
    SRunResult r = RunGame(g, Quick(2));
    ASSERT_TRUE(r.exited) << r.Describe();
    EXPECT_EQ(r.exitCode, 0) << r.Describe();
    EXPECT_TRUE(r.Printed(flags ? "dll=-1" : "dll=1")) << r.Describe();
  }
  SGame g;
  g.header.windowFlags = 0x1000;
  g.Place(g.AddObject("obj_ext", {Event(kCreate, 0, "external_free(\"libm.so.6\");")}), 0, 0);
  SRunResult r = RunGame(g, Quick(2));
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_EQ(r.exitCode, 1) << r.Describe();
  EXPECT_NE(r.output.find("Failed to compile the actions in the objects."), std::string::npos) << r.Describe();
}

// options.ini's Debug key shows the debug overlay (its timing bars, quarter
// marks and frame rate along the top) over a plain black room; without the
// key the top of the picture stays black.
TEST(EndToEndStartup, OptionsIniDebugKeyShowsTheOverlay) {
  struct SCase {
    const char* ini;
    bool overlay;
  } cases[] = {{"[DEFAULT]\nDebug=1\n", true}, {nullptr, false}};
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.ini ? c.ini : "no options.ini");
    SGame g;
    g.rooms[0].colour = 0x000000;
    g.Place(g.AddObject("obj_idle", {Event(kCreate, 0, "show_debug_message(\"ran\");")}), 0, 0);
    SRunOptions o;
    o.maxFrames = 12;
    if (c.ini) o.gameFiles = {{"options.ini", c.ini}};
    o.onFrame = [](CFrame& f) {
      if (f.number != 10) return true;
      int32_t lit = 0;
      for (int32_t y = 0; y < 24; y += 2)
        for (int32_t x = 0; x < 64; x += 2)
          if ((f.Pixel(x, y) & 0xFFFFFFu) != 0) ++lit;
      f.Note("lit " + std::to_string(lit));
      return true;
    };
    SRunResult r = RunGame(g, o);
    if (r.noDisplay) GTEST_SKIP() << "no OpenGL context here: " << r.Describe();
    ASSERT_TRUE(r.exited) << r.Describe();
    EXPECT_TRUE(r.Printed("ran")) << r.Describe();
    ASSERT_EQ(r.notes.size(), 1u) << r.Describe();
    int32_t lit = std::stoi(r.notes[0].substr(4));
    if (c.overlay) EXPECT_GT(lit, 10) << r.Describe();
    else EXPECT_EQ(lit, 0) << r.Describe();
  }
}

}  // namespace

// Objects whose parents lead back to them (a damaged file: no editor makes one) are refused at load, where
// every event lookup would walk the loop without end and the start would never finish.
TEST(EndToEndStartup, AParentLoopIsRefusedAtLoad) {
  SGame g;
  int32_t a = g.AddObject("obj_a", {Event(kCreate, 0, "show_debug_message(\"started\");")});
  int32_t b = g.AddObject("obj_b", {});
  g.objects[size_t(a)].parent = b;
  g.objects[size_t(b)].parent = a;
  g.Place(a, 0, 0);
  SRunOptions o = Quick();
  o.timeoutSeconds = 20;
  SRunResult r = RunGame(g, o);
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_EQ(r.exitCode, 1) << r.Describe();
  EXPECT_EQ(r.frames, 0) << r.Describe();
  EXPECT_FALSE(r.Printed("started")) << r.Describe();
  EXPECT_NE(r.output.find("The game file is damaged: the parents of object 0 (obj_a) lead back to it"), std::string::npos)
      << r.Describe();
}

// A header whose last instance id leaves no room above it is refused: the first instance made at run time
// would take an id past the 32-bit range.
TEST(EndToEndStartup, AHeaderWithoutRoomForNewInstanceIdsIsRefused) {
  SGame g;
  int32_t maker = g.AddObject("obj_maker", {Event(kCreate, 0,
                                                  "show_debug_message(\"made \" + string(instance_create(0, 0, obj_maker)));"
                                                  "game_end();")});
  g.Place(maker, 0, 0);
  g.header.lastInstanceId = 0x7FFFFFFFu;
  SRunOptions o = Quick();
  SRunResult r = RunGame(g, o);
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_EQ(r.exitCode, 1) << r.Describe();
  EXPECT_FALSE(r.Printed("made")) << r.Describe();
  EXPECT_NE(r.output.find("The game file is damaged: the header's last instance id 2147483647 leaves too few ids"),
            std::string::npos)
      << r.Describe();
}

// "-output" naming a place no file can be written: the runner says so once on
// its error stream, and the game runs on, its lines on standard output.
TEST(EndToEndStartup, AnOutputFileThatCannotBeWrittenIsSaidOnce) {
  TempFolder dir;
  SGame g;
  g.Place(g.AddObject("obj_say", {Event(kCreate, 0, "show_debug_message(\"still running\"); game_end();")}), 0, 0);
  ASSERT_TRUE(AssetWriter::SaveFile(dir / "game.dat", Build(g)));
  ASSERT_EQ(mkdir((dir / "folder").c_str(), 0755), 0);
  for (const char* target : {"missing/out.txt", "folder"}) {
    SCOPED_TRACE(target);
    int code = -1;
    std::string errors = RunCommand("cd '" + dir.Path() + "' && SDL_VIDEODRIVER=dummy TOLVA_MAX_FRAMES=5 XDG_DATA_HOME='" +
                                        dir.Path() + "/data' '" + RunnerExecutable() +
                                        "' -game game.dat -noaudio -output " + target + " 2>&1 >stdout.txt",
                                    &code);
    EXPECT_EQ(code, 0) << errors;
    EXPECT_EQ(Count(errors, std::string("Cannot write the log file ") + target + " (-output): "), 1) << errors;
    EXPECT_NE(dir.ReadLine("stdout.txt").find("still running"), std::string::npos);
  }
}


// A game file that is there but larger than the engine reads (a sparse 3 GB
// file): the message names the reason, not only "Unable to find game!!".
TEST(EndToEndStartup, AGameFileTooLargeToReadSaysWhy) {
  TempFolder dir;
  int code = -1;
  RunCommand("truncate -s 3G '" + (dir / "game.dat") + "'", &code);
  ASSERT_EQ(code, 0) << "no sparse file here";
  std::string out = RunCommand("cd '" + dir.Path() + "' && SDL_VIDEODRIVER=dummy TOLVA_MAX_FRAMES=5 XDG_DATA_HOME='" +
                                   dir.Path() + "/data' '" + RunnerExecutable() + "' -game game.dat -noaudio -noerrors 2>&1",
                               &code);
  EXPECT_EQ(code, 1) << out;
  EXPECT_NE(out.find("Unable to find game!!: " + (dir / "game.dat") + "\n"), std::string::npos) << out;
  EXPECT_NE(out.find("game.dat is 3221225472 bytes, more than the 2147483615 this engine reads"), std::string::npos)
      << out;
}
