// The frame profiler's dump file ("-profiledump name seconds") as a game run
// through the real start-up writes it: into a save folder that does not exist
// yet, with plain numbers where nothing was counted, and without the sound
// tick's scope when the game runs with "-noaudio".
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "support/EndToEnd.h"

using namespace EndToEnd;

namespace {

std::string ReadDump(const SRunResult& r) {
  std::ifstream in(r.saveFolder + "/prof.txt");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The value of a "%-30s %d" or "%-30s %.2f" line of the dump; "missing" without one.
std::string Field(const std::string& dump, const std::string& label) {
  size_t at = dump.find("\n" + label);
  if (at == std::string::npos || at + 32 > dump.size()) return "missing";
  size_t start = at + 1 + 31, end = dump.find('\n', start);
  return dump.substr(start, end - start);
}

TEST(EndToEndProfiler, DumpsIntoANewSaveFolderWithPlainAveragesAndNoSoundScopeWhenMuted) {
  struct Case {
    const char* name;
    const char* step;  // the game's step; a Create of game_end() ends it before a frame is counted
    bool noAudio;
    const char* frames;  // the dump's frame count
    bool soundScope;
  } cases[] = {
      {"ends before a frame", nullptr, true, "0", false},
      {"ten frames, muted", "frames += 1; if (frames == 10) game_end();", true, "9", false},
      {"ten frames, with sound", "frames += 1; if (frames == 10) game_end();", false, "9", true},
  };
  // These games write a file first, which makes the save folder.
  const char* makeFolder = "frames = 0; f = file_text_open_write(\"made.txt\"); file_text_close(f);";
  for (const Case& c : cases) {
    SGame g;
    std::vector<AssetWriter::SObjectEvent> events;
    if (c.step)
      events = {Event(kCreate, 0, makeFolder), Event(kStep, 0, c.step)};
    else
      events = {Event(kCreate, 0, "game_end();")};
    g.Place(g.AddObject("obj_game", events), 0, 0);
    SRunOptions o;
    o.pixels = false;
    o.maxFrames = 30;
    o.args = {"-profiledump", "prof.txt", "5"};
    if (c.noAudio) o.args.push_back("-noaudio");
    SRunResult r = RunGame(g, o);
    ASSERT_TRUE(r.exited) << c.name << ": " << r.Describe();
    std::string dump = ReadDump(r);
    EXPECT_EQ(Field(dump, "Frame Count:"), c.frames) << c.name << ": " << dump << r.Describe();
    // A game ended in its first Create runs no step after it.
    EXPECT_EQ(dump.find("[DoAStep]") != std::string::npos, c.step != nullptr) << c.name << ": " << dump;
    EXPECT_EQ(dump.find("nan"), std::string::npos) << c.name << ": " << dump;
    EXPECT_EQ(dump.find("inf"), std::string::npos) << c.name << ": " << dump;
    EXPECT_EQ(dump.find("[SoundTick]") != std::string::npos, c.soundScope) << c.name << ": " << dump;
    // The game's code, made from text, is named row by row.
    if (c.step) {
      EXPECT_NE(dump.find("\nObject.obj_game.Step.0 "), std::string::npos) << c.name << ": " << dump;
      EXPECT_EQ(dump.find("<?>"), std::string::npos) << c.name << ": " << dump;
    }
    if (!c.step) {
      EXPECT_EQ(Field(dump, "Average frame time(ms):"), "0.00") << dump;
      EXPECT_EQ(Field(dump, "Average step time(ms):"), "0.00") << dump;
    }
  }
}

// A dump name the file system refuses (longer than a file name may be) leaves
// no dump: the game's output says so, with the reason.
TEST(EndToEndProfiler, ADumpThatCannotBeWrittenIsReported) {
  SGame g;
  g.Place(g.AddObject("obj_game", {Event(kCreate, 0, "game_end();")}), 0, 0);
  SRunOptions o;
  o.pixels = false;
  o.maxFrames = 5;
  o.args = {"-profiledump", std::string(300, 'p') + ".txt", "5"};
  SRunResult r = RunGame(g, o);
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_NE(r.output.find("Cannot write the profile dump "), std::string::npos) << r.Describe();
  EXPECT_NE(r.output.find("File name too long"), std::string::npos) << r.Describe();
}

}  // namespace
