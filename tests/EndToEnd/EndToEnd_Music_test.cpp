// A game plays MP3 music from its game folder through the older sound
// interface: the music counts as playing at once, frames keep coming while it
// streams, it ends by itself, and OpenAL's wave writer heard it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "Sound/MpegToneFile.h"
#include "support/EndToEnd.h"
#include "support/TempFolder.h"
#include "support/WaveCapture.h"

using namespace EndToEnd;

namespace {

TEST(EndToEndMusic, Mp3FromTheGameFolderPlaysWhileFramesRun) {
  TempFolder scratch;
  ASSERT_TRUE(WriteMpegToneFile(scratch / "music.mp3", 0.5));
  std::ifstream in(scratch / "music.mp3", std::ios::binary);
  std::string mp3((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

  SGame g;
  int32_t obj = g.AddObject(
      "obj_player",
      {Event(kCreate, 0,
             "snd = sound_add(\"music.mp3\", 1, 0);"
             "sound_play(snd);"
             "show_debug_message(\"playing \" + string(sound_isplaying(snd)));"
             "frames = 0; done = false;"),
       Event(kStep, 0,
             "frames += 1;"
             "if (!done && !sound_isplaying(snd)) { done = true; show_debug_message(\"ended \" + string(frames)); }"
             // The frame after the end, or a minute on when it never ends.
             "else if (done || frames == 3600) game_end();")});
  g.Place(obj, 0, 0);
  WaveCapture capture;  // the child inherits the configuration
  SRunOptions o;
  o.pixels = false;
  o.maxFrames = 100000;  // the game ends itself; the run's timeout guards it
  o.timeoutSeconds = 120;
  o.gameFiles.push_back({"music.mp3", mp3});
  SRunResult r = RunGame(g, o);
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  EXPECT_TRUE(r.Printed("playing 1")) << r.Describe();
  if (!capture.Written()) GTEST_SKIP() << "OpenAL could not open its wave writer here: " << r.Describe();
  // The game went on stepping while the music streamed: it ended during a
  // later frame, not inside the play.
  size_t at = r.output.find("ended ");
  ASSERT_NE(at, std::string::npos) << "the music never ended: " << r.Describe();
  EXPECT_GE(std::atoi(r.output.c_str() + at + 6), 2) << r.Describe();
  EXPECT_GT(capture.Peak(), 1000) << "the music is silent";
}

// Music added from a file in a folder plays that file: its folders are kept
// for opening it (they were dropped, so the music was looked for beside the
// game and stayed silent).
TEST(EndToEndMusic, Mp3AddedFromAFolderPlaysThatFile) {
  TempFolder data;
  SGame g;
  g.header.gameName = "MusicFolders";
  std::string save = data / g.header.gameName;
  ASSERT_EQ(mkdir(save.c_str(), 0755), 0);
  ASSERT_EQ(mkdir((save + "/tracks").c_str(), 0755), 0);
  ASSERT_TRUE(WriteMpegToneFile(save + "/tracks/theme.mp3", 1.0));
  g.Place(g.AddObject("obj_player",
                      {Event(kCreate, 0,
                             "snd = sound_add(\"tracks/theme.mp3\", 1, 0); sound_play(snd); frames = 0;"
                             "show_debug_message(\"playing \" + string(sound_isplaying(snd)));"),
                       // Heard whole however slow the machine: the game ends with the music.
                       Event(kStep, 0, "frames += 1; if (!sound_isplaying(snd) || frames == 3600) game_end();")}),
          0, 0);
  WaveCapture capture;
  SRunOptions o;
  o.pixels = false;
  o.maxFrames = 100000;  // the game ends itself; the run's timeout guards it
  o.timeoutSeconds = 120;
  o.dataFolder = data.Path();
  SRunResult r = RunGame(g, o);
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  EXPECT_TRUE(r.Printed("playing 1")) << r.Describe();
  if (!capture.Written()) GTEST_SKIP() << "OpenAL could not open its wave writer here: " << r.Describe();
  EXPECT_GT(capture.Peak(), 1000) << "the music is silent";
}

}  // namespace
