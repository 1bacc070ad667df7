// Audio groups in a running game, played through OpenAL's wave writer: a
// group's sounds come from its own file when the game loads it, and a group
// unloaded and loaded again plays again.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "support/EndToEnd.h"
#include "support/ToneWav.h"
#include "support/WaveCapture.h"

using namespace EndToEnd;

namespace {

// Loads group 1 three times, unloading it in between; after each load its
// sound plays and is still playing a frame later.
TEST(EndToEndAudioGroup, GroupUnloadedAndLoadedAgainPlays) {
  SGame g;
  g.audioGroups = {"audiogroup_default", "grp_sfx"};
  AssetWriter::SSoundEntry main, sfx;
  main.name = "snd_main";
  main.fileName = "main.wav";
  sfx.name = "snd_sfx";
  sfx.fileName = "sfx.wav";
  sfx.group = 1;
  sfx.audoIndex = 0;  // the first entry of audiogroup1.dat
  g.sounds = {main, sfx};
  g.audio = {ToneWav(0.1)};
  int32_t ctl = g.AddObject(
      "obj_ctl",
      {Event(kCreate, 0, "loads = 0; v = -1; heard = 0; frames = 0; show_debug_message(\"load \" + string(audio_group_load(1)));"),
       Event(kOther, 72,
             "if (ds_map_find_value(async_load, \"group_id\") == 1) {"
             "  loads += 1; v = audio_play_sound(snd_sfx, 1, false); heard = frames + 1;"
             "  show_debug_message(\"loaded \" + string(loads) + \" \" + string(audio_group_is_loaded(1)) + \" \" +"
             "    string(audio_group_load_progress(1)) + \" playing \" + string(audio_is_playing(v)));"
             "}"),
       Event(kStep, 0,
             "frames += 1;"
             "if (frames == heard) {"
             "  show_debug_message(\"still \" + string(loads) + \" \" + string(audio_is_playing(v)));"
             "  if (loads < 3) show_debug_message(\"unload \" + string(audio_group_unload(1)));"
             "  else game_end();"
             "}"
             "if (frames > heard && loads < 3 && audio_group_is_loaded(1) == 0 && audio_group_load(1))"
             "  show_debug_message(\"load again\");")});
  g.Place(ctl, 0, 0);
  AssetWriter::CWriter file;
  AssetWriter::WriteAUDO(file, {ToneWav(2.0)});
  std::vector<uint8_t> groupFile = file.Finish();
  WaveCapture capture;
  SRunOptions o;
  o.pixels = false;
  o.maxFrames = 100000;  // the game ends after the third load; the run's timeout guards it
  o.gameFiles = {{"audiogroup1.dat", std::string(groupFile.begin(), groupFile.end())}};
  SRunResult r = RunGame(g, o);
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  if (!capture.Written()) GTEST_SKIP() << "OpenAL could not open its wave writer here: " << r.Describe();
  EXPECT_TRUE(r.Printed("load 1")) << r.Describe();
  for (int n = 1; n <= 3; ++n) {
    std::string k = std::to_string(n);
    EXPECT_TRUE(r.Printed("loaded " + k + " 1 100 playing 1")) << n << r.Describe();
    EXPECT_TRUE(r.Printed("still " + k + " 1")) << n << r.Describe();
  }
}

// A group file whose chunk claims 16 bytes more than the file holds loads
// what lies inside it (every entry and its data are there): it used to be
// refused whole as a format error. An empty chunk is still refused.
TEST(EndToEndAudioGroup, ChunkLongerThanItsFileLoadsWhatLiesInside) {
  SGame g;
  g.audioGroups = {"audiogroup_default", "grp_sfx"};
  AssetWriter::SSoundEntry sfx;
  sfx.name = "snd_sfx";
  sfx.fileName = "sfx.wav";
  sfx.group = 1;
  sfx.audoIndex = 0;
  g.sounds = {sfx};
  g.audio = {};
  g.Place(g.AddObject("obj_ctl",
                      {Event(kCreate, 0, "show_debug_message(\"load \" + string(audio_group_load(1)));"),
                       Event(kOther, 72,
                             "v = audio_play_sound(snd_sfx, 1, false);"
                             "show_debug_message(\"loaded playing \" + string(audio_is_playing(v))); game_end();")}),
          0, 0);
  AssetWriter::CWriter file;
  AssetWriter::WriteAUDO(file, {ToneWav(1.0)});
  std::vector<uint8_t> groupFile = file.Finish();
  ASSERT_GE(groupFile.size(), 16u);
  struct SCase {
    int32_t extra;  // added to the chunk's length word
    bool zero;      // the length word made 0
    const char* load;  // what audio_group_load answers
    bool plays;
  };
  for (const SCase& c : {SCase{16, false, "load 1", true}, SCase{0, true, "load 0", false}}) {
    std::vector<uint8_t> bytes = groupFile;
    uint32_t length = uint32_t(bytes[12]) | uint32_t(bytes[13]) << 8 | uint32_t(bytes[14]) << 16 |
                      uint32_t(bytes[15]) << 24;
    length = c.zero ? 0 : length + uint32_t(c.extra);
    for (int i = 0; i < 4; ++i) bytes[size_t(12 + i)] = uint8_t(length >> (8 * i));
    WaveCapture capture;
    SRunOptions o;
    o.pixels = false;
    // A group that loads ends the game once loaded (the run's timeout guards it); a refused one never loads.
    o.maxFrames = c.plays ? 100000 : 60;
    o.gameFiles = {{"audiogroup1.dat", std::string(bytes.begin(), bytes.end())}};
    SRunResult r = RunGame(g, o);
    EXPECT_EQ(r.exitCode, 0) << r.Describe();
    if (!capture.Written()) GTEST_SKIP() << "OpenAL could not open its wave writer here: " << r.Describe();
    EXPECT_TRUE(r.Printed(c.load)) << c.load << r.Describe();
    EXPECT_EQ(r.Printed("loaded playing 1"), c.plays) << r.Describe();
  }
}

}  // namespace
