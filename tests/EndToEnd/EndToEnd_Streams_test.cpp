// Ogg sounds the streaming workers play, in running games heard through
// OpenAL's wave writer: a stopped voice stays gone, and a game that stops
// looping streams and plays them again on the stopping voices, over and over,
// never leaves a stream playing that it cannot reach.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Sound/OggToneFile.h"
#include "support/EndToEnd.h"
#include "support/TempFolder.h"
#include "support/WaveCapture.h"

using namespace EndToEnd;

namespace {

// A looping Ogg sound of the asset file: kind 1 is streamed from its file
// beside the game, kind 102 kept compressed in memory.
AssetWriter::SSoundEntry OggSound(const std::string& name, int32_t kind) {
  AssetWriter::SSoundEntry s;
  s.name = name;
  s.kind = kind;
  s.extension = ".ogg";
  s.fileName = "loop.ogg";
  return s;
}

// After audio_stop_sound the voice reads as gone at once and every frame
// after (it used to come back for one frame while its worker ended it), and
// the sound, once no voice of it plays, stays so.
TEST(EndToEndStreams, AStoppedVoiceStaysGoneEveryFrame) {
  TempFolder scratch;
  std::vector<uint8_t> ogg = MakeOgg(scratch, 2, 44100, 1.0);
  if (ogg.empty()) GTEST_SKIP() << "no Ogg Vorbis encoder (libvorbis-dev) to make the test file";
  SGame g;
  g.sounds = {OggSound("snd_streamed", 1), OggSound("snd_compressed", 102)};
  g.audio = {ogg};
  const std::string watch =
      "for (i = 0; i < 2; i += 1) {"
      "  seen[i] += string(audio_is_playing(v[i])) + string(audio_exists(v[i]));"
      "  heard[i] += string(audio_is_playing(s[i]));"
      "}";
  g.Place(g.AddObject("obj_ctl",
                      {Event(kCreate, 0,
                             "s[0] = snd_streamed; s[1] = snd_compressed; frame = 0;"
                             "for (i = 0; i < 2; i += 1) { v[i] = audio_play_sound(s[i], 1, true); seen[i] = \"\"; "
                             "heard[i] = \"\"; }"),
                       Event(kStep, 0,
                             "frame += 1;"
                             "if (frame == 10) { audio_stop_sound(v[0]); audio_stop_sound(v[1]); }"
                             "if (frame >= 10 && frame < 22) {" +
                                 watch +
                                 "}"
                                 "if (frame == 22) for (i = 0; i < 2; i += 1)"
                                 "  show_debug_message(audio_get_name(s[i]) + \" \" + seen[i] + \" \" + heard[i]);")}),
          0, 0);
  WaveCapture capture;  // the child inherits the configuration
  SRunOptions o;
  o.pixels = false;
  o.maxFrames = 24;
  o.gameFiles = {{"loop.ogg", std::string(ogg.begin(), ogg.end())}};
  SRunResult r = RunGame(g, o);
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  if (!capture.Written()) GTEST_SKIP() << "OpenAL could not open its wave writer here: " << r.Describe();
  for (const std::string name : {"snd_streamed", "snd_compressed"}) {
    size_t at = r.output.find(name + " ");
    ASSERT_NE(at, std::string::npos) << r.Describe();
    std::string seen = r.output.substr(at + name.size() + 1, 24);
    EXPECT_EQ(seen, std::string(24, '0')) << name << ": audio_is_playing and audio_exists of the stopped voice\n"
                                          << r.Describe();
    // The sound id counts the softly stopping voice until it ends; then 0.
    std::string heard = r.output.substr(at + name.size() + 26, 12);
    size_t firstZero = heard.find('0');
    EXPECT_NE(firstZero, std::string::npos) << name << " " << heard;
    EXPECT_EQ(heard.find('1', firstZero), std::string::npos) << name << " " << heard;
  }
  EXPECT_GT(capture.Peak(), 1000) << "the streams were silent";
}

// A stop by sound id (or audio_stop_all) reaching a voice that is already
// stopping at once, then a play in the same step: the play takes that voice
// and keeps playing (the stop used to leave a count on the voice that hid
// the new play and ended it two frames later).
TEST(EndToEndStreams, APlayAfterASecondStopKeepsPlaying) {
  TempFolder scratch;
  std::vector<uint8_t> ogg = MakeOgg(scratch, 2, 44100, 1.0);
  if (ogg.empty()) GTEST_SKIP() << "no Ogg Vorbis encoder (libvorbis-dev) to make the test file";
  SGame g;
  g.sounds = {OggSound("snd_streamed", 1), OggSound("snd_compressed", 102)};
  g.audio = {ogg};
  // The first stop at frame 5 ends softly: the voice stops at once in the
  // tick of frame 6, and its worker ends it by the tick of frame 7.
  g.Place(g.AddObject("obj_ctl",
                      {Event(kCreate, 0,
                             "s[0] = snd_streamed; s[1] = snd_compressed; frame = 0;"
                             "for (i = 0; i < 2; i += 1) { audio_play_sound(s[i], 1, true); heard[i] = \"\"; }"),
                       Event(kStep, 0,
                             "frame += 1;"
                             "if (frame == 5) audio_stop_all();"
                             "if (frame == 7) {"
                             "  audio_stop_all(); w[1] = audio_play_sound(s[1], 1, true);"
                             "  audio_stop_sound(s[0]); w[0] = audio_play_sound(s[0], 1, true);"
                             "}"
                             "if (frame >= 7 && frame < 15)"
                             "  for (i = 0; i < 2; i += 1) heard[i] += string(audio_is_playing(w[i]));"
                             "if (frame == 15) for (i = 0; i < 2; i += 1)"
                             "  show_debug_message(audio_get_name(s[i]) + \" \" + heard[i]);")}),
          0, 0);
  WaveCapture capture;
  SRunOptions o;
  o.pixels = false;
  o.maxFrames = 17;
  o.gameFiles = {{"loop.ogg", std::string(ogg.begin(), ogg.end())}};
  SRunResult r = RunGame(g, o);
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  if (!capture.Written()) GTEST_SKIP() << "OpenAL could not open its wave writer here: " << r.Describe();
  EXPECT_TRUE(r.Printed("snd_streamed 11111111")) << r.Describe();
  EXPECT_TRUE(r.Printed("snd_compressed 11111111")) << r.Describe();
}

// Eight looping streams, each stopped every fifth frame and played again two
// or three frames later, so plays land on voices whose workers are still
// ending the stop. A play that lands after its worker took the stop but
// before the worker handled it used to be cleared with the stop: the voice
// was freed while its worker started the new stream, which then played with
// no voice, past every audio_stop_all. The game watches each stream it has
// not stopped and ends the churn at the first one lost; then it stops
// everything and listens.
TEST(EndToEndStreams, ChurnedLoopingStreamsAllStopAtTheEnd) {
  TempFolder scratch;
  std::vector<uint8_t> ogg = MakeOgg(scratch, 2, 44100, 1.0);
  if (ogg.empty()) GTEST_SKIP() << "no Ogg Vorbis encoder (libvorbis-dev) to make the test file";
  SGame g;
  g.sounds = {OggSound("snd_loop", 1)};
  g.audio = {ogg};
  g.Place(g.AddObject(
              "obj_churn",
              {Event(kCreate, 0,
                     "frame = 0; lanes = 8; ending = -1; lost = 0; flicker = 0;"
                     "for (i = 0; i < lanes; i += 1) { v[i] = audio_play_sound(snd_loop, 1, true); state[i] = 0; }"),
               Event(kStep, 0,
                     "frame += 1;"
                     "if (ending < 0) {"
                     "  for (i = 0; i < lanes; i += 1)"
                     "    if (state[i] == 0 && !audio_is_playing(v[i])) {"
                     "      lost += 1; show_debug_message(\"lost lane \" + string(i) + \" at \" + string(frame)); }"
                     "  if (lost > 0 || frame >= 360) {"
                     "    ending = frame; audio_stop_all();"
                     "    show_debug_message(\"stop_all at \" + string(frame));"
                     "  }"
                     "}"
                     "if (ending < 0) {"
                     "  for (i = 0; i < lanes; i += 1) {"
                     "    if (state[i] == 0) {"
                     "      if ((frame + i) mod 5 == 0) {"
                     "        audio_stop_sound(v[i]); old[i] = v[i]; state[i] = 1;"
                     "        wait[i] = 2 + (frame div 5 + i) mod 2; }"
                     "    } else {"
                     "      if (audio_is_playing(old[i]) || audio_exists(old[i])) {"
                     "        flicker += 1; show_debug_message(\"stopped voice back at \" + string(frame)); }"
                     "      wait[i] -= 1;"
                     "      if (wait[i] == 0) { v[i] = audio_play_sound(snd_loop, 1, true); state[i] = 0; }"
                     "    }"
                     "  }"
                     "} else {"
                     "  if (frame == ending + 3 || frame == ending + 99)"
                     "    show_debug_message(\"after stop_all \" + string(audio_is_playing(snd_loop)));"
                     "  if (frame == ending + 100) game_end();"
                     "}")}),
          0, 0);
  WaveCapture capture;
  SRunOptions o;
  o.pixels = false;
  o.maxFrames = 500;
  o.timeoutSeconds = 120;
  o.gameFiles = {{"loop.ogg", std::string(ogg.begin(), ogg.end())}};
  SRunResult r = RunGame(g, o);
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  if (!capture.Written()) GTEST_SKIP() << "OpenAL could not open its wave writer here: " << r.Describe();
  EXPECT_TRUE(r.Printed("stop_all at 360")) << r.Describe();
  EXPECT_EQ(r.output.find("lost lane"), std::string::npos) << r.Describe();
  EXPECT_EQ(r.output.find("stopped voice back"), std::string::npos) << r.Describe();
  EXPECT_TRUE(r.Printed("after stop_all 0")) << r.Describe();
  EXPECT_EQ(r.output.find("after stop_all 1"), std::string::npos) << r.Describe();
  EXPECT_EQ(r.output.find("OpenAL error"), std::string::npos) << r.Describe();
  // The last second is well after every stop: silent.
  EXPECT_LT(capture.PeakOfLast(1.0), 50) << "a stream still plays after audio_stop_all\n" << r.Describe();
  EXPECT_GT(capture.Peak(), 1000) << "the streams were silent";
}

}  // namespace
