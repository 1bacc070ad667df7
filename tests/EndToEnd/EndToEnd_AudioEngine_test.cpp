// The audio engine in running games heard through OpenAL's wave writer: a
// script's channel count beyond what any device makes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "support/EndToEnd.h"
#include "support/WaveCapture.h"

using namespace EndToEnd;

namespace {

// A mono 16-bit WAV file image of a 440 Hz tone.
std::vector<uint8_t> ToneWav(double seconds, int32_t rate = 22050) {
  uint32_t samples = uint32_t(seconds * rate);
  std::vector<uint8_t> w;
  auto u32 = [&w](uint32_t v) { for (int i = 0; i < 4; ++i) w.push_back(uint8_t(v >> (8 * i))); };
  auto u16 = [&w](uint32_t v) { for (int i = 0; i < 2; ++i) w.push_back(uint8_t(v >> (8 * i))); };
  auto tag = [&w](const char* t) { w.insert(w.end(), t, t + 4); };
  tag("RIFF");
  u32(36 + samples * 2);
  tag("WAVE");
  tag("fmt ");
  u32(16), u16(1), u16(1), u32(uint32_t(rate)), u32(uint32_t(rate) * 2), u16(2), u16(16);
  tag("data");
  u32(samples * 2);
  for (uint32_t i = 0; i < samples; ++i) u16(uint16_t(int16_t(10000 * std::sin(2 * M_PI * 440 * i / rate))));
  return w;
}

// A game asking for more channels than the device has keeps its sound: the
// largest count used to allocate gigabytes and end the game, and a count past
// the device's sources (300 here) left no source at all.
TEST(EndToEndAudioEngine, ChannelCountPastTheDeviceKeepsSound) {
  SGame g;
  AssetWriter::SSoundEntry tone;
  tone.name = "snd_tone";
  g.sounds = {tone};
  g.audio = {ToneWav(1.0)};
  g.Place(g.AddObject("obj_ctl",
                      {Event(kCreate, 0,
                             "audio_channel_num(2147483647);"
                             "a = audio_play_sound(snd_tone, 1, false);"
                             "show_debug_message(\"max \" + string(audio_is_playing(a)));"
                             "audio_channel_num(300);"
                             "b = audio_play_sound(snd_tone, 1, false);"
                             "show_debug_message(\"300 \" + string(audio_is_playing(b)));"),
                       Event(kStep, 0, "if (!audio_is_playing(b)) game_end();")}),
          0, 0);
  WaveCapture capture;
  SRunOptions o;
  o.pixels = false;
  o.maxFrames = 90;
  SRunResult r = RunGame(g, o);
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  if (!capture.Written()) GTEST_SKIP() << "OpenAL could not open its wave writer here: " << r.Describe();
  EXPECT_TRUE(r.Printed("max 1")) << r.Describe();
  EXPECT_TRUE(r.Printed("300 1")) << r.Describe();
  EXPECT_GT(capture.Peak(), 1000) << "the game was silent";
}

}  // namespace
