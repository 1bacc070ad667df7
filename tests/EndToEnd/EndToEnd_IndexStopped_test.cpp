// A stopped sound asked for by its index, in a running game with OpenAL's
// wave writer as its device: a stop is soft (the voice is silenced now and
// let go two ticks later), and the look-up by index counted the silenced
// voice as playing for those two steps while its voice id already said 0.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Sound/OggToneFile.h"
#include "support/EndToEnd.h"
#include "support/TempFolder.h"
#include "support/ToneWav.h"
#include "support/WaveCapture.h"

using namespace EndToEnd;

namespace {

// For a WAV sound and a streamed Ogg sound, each stopped by its voice id, by
// its index and with every sound: the index and the voice id answer 0 in the
// step of the stop and in the two after it.
TEST(EndToEndIndexStopped, AStoppedSoundIsNotPlayingByItsIndex) {
  TempFolder scratch;
  std::vector<uint8_t> ogg = MakeOgg(scratch, 1, 22050, 1.0);
  SGame g;
  AssetWriter::SSoundEntry wav;
  wav.name = "snd_wav";
  g.sounds.push_back(wav);
  g.audio.push_back(ToneWav(1.0));
  std::vector<std::string> sounds = {"snd_wav"};
  if (!ogg.empty()) {
    AssetWriter::SSoundEntry streamed;
    streamed.name = "snd_ogg";
    streamed.kind = 1;
    streamed.extension = ".ogg";
    streamed.fileName = "tone.ogg";
    streamed.audoIndex = 1;
    g.sounds.push_back(streamed);
    sounds.push_back("snd_ogg");
  }
  const char* stops[][2] = {{"voice", "audio_stop_sound(v);"}, {"index", "audio_stop_sound(s);"},
                            {"all", "audio_stop_all();"}};
  // One case every 12 steps: played looping at +1, stopped at +6, read at +6, +7 and +8.
  std::string step = "f += 1;";
  int32_t at = 0;
  for (const std::string& sound : sounds)
    for (const auto& stop : stops) {
      std::string t = std::to_string(at), name = sound + " " + stop[0];
      step += "if (f == " + t + " + 1) { s = " + sound + "; v = audio_play_sound(s, 1, true); line = \"" + name + "\"; }";
      step += "if (f == " + t + " + 6) { line += \" before \" + string(audio_is_playing(s)) + string(audio_is_playing(v));";
      step += stop[1];
      step += "}";
      step += "if (f >= " + t + " + 6 && f <= " + t + " + 8) line += \" \" + string(audio_is_playing(s)) +"
              " string(audio_is_playing(v)) + string(audio_is_paused(s)) + string(audio_is_paused(v));";
      step += "if (f == " + t + " + 8) show_debug_message(line);";
      at += 12;
    }
  step += "if (f == " + std::to_string(at + 1) + ") game_end();";
  g.Place(g.AddObject("obj_ctl", {Event(kCreate, 0, "f = 0; line = \"\";"), Event(kStep, 0, step)}), 0, 0);
  if (!ogg.empty()) g.audio.push_back(ogg);
  for (bool interpreter : {false, true}) {
    SCOPED_TRACE(interpreter ? "-oldexec" : "the virtual machine");
    WaveCapture capture;
    SRunOptions o;
    o.pixels = false;
    o.maxFrames = at + 30;
    if (interpreter) o.args = {"-oldexec"};
    if (!ogg.empty()) o.gameFiles = {{"tone.ogg", std::string(ogg.begin(), ogg.end())}};
    SRunResult r = RunGame(g, o);
    ASSERT_TRUE(r.exited) << r.Describe();
    EXPECT_EQ(r.exitCode, 0) << r.Describe();
    if (!capture.Written()) GTEST_SKIP() << "OpenAL could not open its wave writer here: " << r.Describe();
    for (const std::string& sound : sounds)
      for (const auto& stop : stops) {
        std::string line = sound + " " + stop[0] + " before 11 0000 0000 0000";
        EXPECT_TRUE(r.Printed(line)) << line << "\n" << r.Describe();
      }
    EXPECT_GT(capture.Peak(), 1000) << "the sounds were not heard";
  }
}

}  // namespace
