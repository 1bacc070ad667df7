// A game run through the real start-up saves arrays nested 128 deep, into a
// file and into a buffer, and loads them back whole; a deeper nest refuses the
// save with a message and writes nothing (the old save stays), never cut in
// silence.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/EndToEnd.h"
#include "support/GameFromHome.h"
#include "support/TempFolder.h"

using namespace EndToEnd;

namespace {

// The user's home folder is the starting folder and holds the save area.
class SaveDepthFromHome : public GameFromHome {
 protected:
  static constexpr const char* kGameName = "SaveDepthProbe";
  SaveDepthFromHome() : GameFromHome(kGameName, "obj_depth", 8) {}
};

// A game saves a shallow state, then builds arrays nested `levels` deep in a
// global or an instance variable and saves again under the same name, and into
// a buffer; then it loads the file and, a step later, walks what came back.
TEST_F(SaveDepthFromHome, ArraysNestedDeeperThan128LevelsRefuseTheSaveAndTheDeepestThatFitsLoadsBack) {
  struct Case {
    const char* variable;
    int levels;
    bool saved;
  } cases[] = {
      {"global.deep", 128, true},
      {"global.deep", 129, false},
      {"deep", 128, true},
      {"deep", 129, false},
      {"deep", 400, false},
  };
  for (const Case& c : cases) {
    std::string v = c.variable, name = v + std::to_string(c.levels);
    std::string create =
        "steps = 0; global.deep = 0; deep = 0;"
        "game_save(\"slot/keep.sav\");"
        "a = 0; a[0] = 1;"
        "for (i = 1; i < " + std::to_string(c.levels) + "; i += 1) { b = 0; b[0] = a; a = b; }"
        "b = 0; " + v + " = a; a = 0;"
        "game_save(\"slot/keep.sav\");"
        "buf = buffer_create(16, buffer_grow, 1);"
        "game_save_buffer(buf);"
        "show_debug_message(\"buffer used \" + string(buffer_tell(buf) > 0));"
        "buffer_delete(buf);"
        "global.deep = 0; deep = 0;"
        "game_load(\"slot/keep.sav\");";
    std::string step =
        "steps += 1;"
        "if (steps == 2) {"
        "  d = 0; w = " + v + ";"
        "  while (is_array(w)) { if (array_length_1d(w) == 0) { w = \"empty\"; break; } w = w[0]; d += 1; }"
        "  show_debug_message(\"levels \" + string(d) + \" leaf \" + string(w));"
        "}";
    SRunResult r = RunGame(Game(create, step), Options());
    ASSERT_TRUE(r.exited) << name << ": " << r.Describe();
    bool warned = r.output.find("not written: arrays nested deeper than 128 levels") != std::string::npos;
    EXPECT_EQ(warned, !c.saved) << name << ": " << r.Describe();
    // Refused into a file and into the buffer alike, each with its line.
    if (!c.saved) {
      EXPECT_NE(r.output.find("WARNING: Game save failed, buffer "), std::string::npos) << name << ": " << r.Describe();
      EXPECT_NE(r.output.find("WARNING: Game save failed, " + Save("slot/keep.sav") + " not written"), std::string::npos)
          << name << ": " << r.Describe();
    }
    EXPECT_TRUE(r.Printed(std::string("buffer used ") + (c.saved ? "1" : "0"))) << name << ": " << r.Describe();
    // Saved: every level comes back; refused: the old save, whole.
    std::string back = c.saved ? "levels " + std::to_string(c.levels) + " leaf 1" : "levels 0 leaf 0";
    EXPECT_TRUE(r.Printed(back)) << name << ": " << r.Describe();
  }
}

// A save refused into a buffer leaves it as it was, whatever its kind: the
// bytes past the position, the size and the position itself.
TEST_F(SaveDepthFromHome, ARefusedSaveIntoABufferLeavesItsBytesAndSize) {
  std::string create =
      "a = 0; a[0] = 1; for (i = 1; i < 129; i += 1) { b = 0; b[0] = a; a = b; } global.deep = a; a = 0; b = 0;"
      "kinds[0] = buffer_fixed; kinds[1] = buffer_grow; kinds[2] = buffer_wrap;"
      "for (k = 0; k < 3; k += 1) {"
      "  buf = buffer_create(16, kinds[k], 1);"
      "  for (i = 0; i < 16; i += 1) buffer_write(buf, buffer_u8, 100 + i);"
      "  buffer_seek(buf, buffer_seek_start, 4);"
      "  m = buffer_md5(buf, 0, 16);"
      "  game_save_buffer(buf);"
      "  show_debug_message(\"kind \" + string(kinds[k]) + \" size \" + string(buffer_get_size(buf)) + \" tell \""
      "    + string(buffer_tell(buf)) + \" same \" + string(buffer_md5(buf, 0, 16) == m));"
      "  buffer_delete(buf);"
      "}";
  SRunResult r = RunGame(Game(create, ""), Options());
  ASSERT_TRUE(r.exited) << r.Describe();
  for (int kind = 0; kind < 3; ++kind)
    EXPECT_TRUE(r.Printed("kind " + std::to_string(kind) + " size 16 tell 4 same 1")) << r.Describe();
}

// A saved game made hostile: the global's value replaced by arrays nested
// 200,000 deep (each level a row count of 1 and a row of 1). Loading it is
// refused as damaged, without a recursion that deep, and the game goes on as
// it was.
TEST_F(SaveDepthFromHome, ASavedGameNestedTooDeepIsRefusedWhenLoaded) {
  SGame g = Game(
      "steps = 0;"
      "if (file_exists(\"hostile.sav\")) { global.hostile = 5; game_load(\"hostile.sav\"); }"
      "else { global.hostile = 0; game_save(\"hostile.sav\"); }",
      "steps += 1; if (steps == 2) show_debug_message(\"still \" + string(global.hostile));");
  SRunResult r = RunGame(g, Options());
  ASSERT_TRUE(r.Printed("still 0")) << r.Describe();
  // The name, then the real 0: kind 0 and eight zero bytes.
  std::string bytes = TempFolder::ReadFile(Save("hostile.sav"));
  std::string plain = std::string("hostile") + '\0' + std::string(12, '\0');
  size_t at = bytes.find(plain);
  ASSERT_NE(at, std::string::npos);
  ASSERT_EQ(bytes.find(plain, at + 1), std::string::npos);
  std::string level = {2, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  std::string nest;
  for (int i = 0; i < 200000; ++i) nest += level;
  nest += std::string(12, '\0');
  bytes.replace(at + 8, 12, nest);
  TempFolder::WriteFile(Save("hostile.sav"), bytes);
  r = RunGame(g, Options());
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_TRUE(r.Printed("ERROR: Load game failed, the saved game is damaged: saved arrays nested too deep"))
      << r.Describe();
  EXPECT_TRUE(r.Printed("still 5")) << r.Describe();
}

// A saved game whose last instance id is altered to the top of the 32-bit
// range: loading it is refused as damaged, so the ids made afterwards do not
// wrap into the negative ids that mean self, other, all and noone.
TEST_F(SaveDepthFromHome, ASavedGameWhoseLastIdIsPastItsRangeIsRefused) {
  SGame g = Game(
      "steps = 0;"
      "if (file_exists(\"ids.sav\")) game_load(\"ids.sav\");"
      "else { game_save(\"ids.sav\"); show_debug_message(\"last \" + string(id)); }",
      "steps += 1; if (steps == 2) show_debug_message(\"made \" + string(instance_create(0, 0, object_index) > id));");
  SRunResult r = RunGame(g, Options());
  ASSERT_TRUE(r.Printed("last 100001")) << r.Describe();
  // The rooms block starts with the live room count, then the last instance and tile ids.
  std::string bytes = TempFolder::ReadFile(Save("ids.sav"));
  const std::string ids = {char(0xA1), char(0x86), 1, 0, char(0x80), char(0x96), char(0x98), 0};
  size_t at = bytes.find(ids);
  ASSERT_NE(at, std::string::npos);
  ASSERT_EQ(bytes.find(ids, at + 1), std::string::npos);
  bytes.replace(at, 4, std::string({char(0xFF), char(0xFF), char(0xFF), 0x7F}));
  TempFolder::WriteFile(Save("ids.sav"), bytes);
  r = RunGame(g, Options());
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_TRUE(r.Printed("ERROR: Load game failed, the saved game is damaged: last instance id out of range"))
      << r.Describe();
  EXPECT_TRUE(r.Printed("made 1")) << r.Describe();
}

}  // namespace
