// The audio engine in running games heard through OpenAL's wave writer: a
// script's channel count beyond what any device makes, and the sample data
// of a sound that played out on an emitter, Ogg sounds on a machine without
// a sound device, negative gains, and a play queue refilled as it stops.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <cstdint>
#include <string>
#include <vector>

#include "Files/Base/Console.h"
#include "support/CaptureConsole.h"
#include "Sound/OggToneFile.h"
#include "support/EndToEnd.h"
#include "support/ToneWav.h"
#include "support/TempFolder.h"
#include "support/WaveCapture.h"

using namespace EndToEnd;

namespace {

// A game asking for more channels than the device has keeps its sound: the
// largest count used to allocate gigabytes and end the game, and a count past
// the device's sources (300 here) left no source at all. Asking for the same
// count again changes nothing, though the device made fewer.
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
                             "audio_channel_num(300);"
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

// A buffer sound that played to its end on an emitter is freed: its OpenAL
// buffer was still on the voice's source, so deleting it failed (an OpenAL
// error on the console) and it stayed in the device for good.
TEST(EndToEndAudioEngine, SoundEndedOnAnEmitterFreesItsData) {
  SGame g;
  g.optionFlags = 0x14;  // the newer audio interface
  g.Place(g.AddObject("obj_ctl",
                      {Event(kCreate, 0,
                             "f = 0; b = buffer_create(4410, buffer_fixed, 1);"
                             "for (i = 0; i < 2205; i += 1) buffer_write(b, buffer_s16, round(8000 * sin(i * 0.125)));"
                             "s = audio_create_buffer_sound(b, buffer_s16, 22050, 0, 0, audio_mono);"
                             "e = audio_emitter_create();"
                             "v = audio_play_sound_on(e, s, false, 1);"
                             "show_debug_message(\"playing \" + string(audio_is_playing(v)));"),
                       // Freed once the 0.1 s sound has ended, however long that takes.
                       Event(kStep, 0,
                             "f += 1;"
                             "if (f > 0 && !audio_is_playing(v)) { show_debug_message(\"ended \" +"
                             "  string(audio_is_playing(v)) + \" freed \" + string(audio_free_buffer_sound(s))); f = -4; }"
                             "if (f == 0) game_end();")}),
          0, 0);
  WaveCapture capture;
  SRunOptions o;
  o.pixels = false;
  o.maxFrames = 100000;  // the game ends itself; the run's timeout guards it
  // The console of the game's process, read at each frame.
  o.onFrame = [](CFrame& frame) {
    static CaptureConsole console;
    if (frame.number == 0) DebugConsole = &console;
    size_t at = console.text.find("OpenAL error");
    if (at != std::string::npos) {
      frame.Note(console.text.substr(at, console.text.find('\n', at) - at));
      console.text.clear();
    }
    return true;
  };
  SRunResult r = RunGame(g, o);
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  if (!capture.Written()) GTEST_SKIP() << "OpenAL could not open its wave writer here: " << r.Describe();
  EXPECT_TRUE(r.Printed("playing 1")) << r.Describe();
  EXPECT_TRUE(r.Printed("ended 0 freed 1")) << r.Describe();
  EXPECT_TRUE(r.notes.empty()) << r.Describe();
  EXPECT_GT(capture.Peak(), 1000) << "the sound was silent";
}

// Without a sound device an Ogg sound that does not loop is over at once, as
// a WAV sound is: it used to play "forever", so a game waiting for its end
// waited for good and each such play kept a voice.
TEST(EndToEndAudioEngine, OggSoundsEndWithoutASoundDevice) {
  TempFolder scratch;
  std::vector<uint8_t> ogg = MakeOgg(scratch, 1, 22050, 0.25);
  if (ogg.empty()) GTEST_SKIP() << "no Ogg Vorbis encoder (libvorbis-dev) to make the test file";
  std::string conf = scratch / "alsoft.conf";
  std::ofstream(conf) << "[general]\ndrivers=nosuchdriver\n";
  SGame g;
  for (int32_t kind : {1, 102}) {
    AssetWriter::SSoundEntry s;
    s.name = kind == 1 ? "snd_streamed" : "snd_compressed";
    s.kind = kind;
    s.extension = ".ogg";
    s.fileName = "tone.ogg";
    g.sounds.push_back(s);
  }
  AssetWriter::SSoundEntry wav;
  wav.name = "snd_wav";
  wav.audoIndex = 1;
  g.sounds.push_back(wav);
  g.audio = {ogg, ToneWav(0.25)};
  g.Place(g.AddObject("obj_ctl",
                      {Event(kCreate, 0,
                             "f = 0; a = audio_play_sound(snd_streamed, 1, false);"
                             "b = audio_play_sound(snd_compressed, 1, false); c = audio_play_sound(snd_wav, 1, false);"),
                       Event(kStep, 0,
                             "f += 1;"
                             "if (f == 60) { show_debug_message(\"playing \" + string(audio_is_playing(a)) +"
                             "  string(audio_is_playing(b)) + string(audio_is_playing(c)) + string(audio_is_playing(snd_streamed)) +"
                             "  string(audio_is_playing(snd_compressed))); game_end(); }")}),
          0, 0);
  SRunOptions o;
  o.pixels = false;
  o.maxFrames = 90;
  o.gameFiles = {{"tone.ogg", std::string(ogg.begin(), ogg.end())}};
  o.environment = {{"ALSOFT_CONF", conf}};
  SRunResult r = RunGame(g, o);
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  EXPECT_TRUE(r.Printed("playing 00000")) << r.Describe();
}

// A negative gain, of a voice or of its sound, silences it. OpenAL refuses a
// negative gain, so the sound went on at the gain it had (and two negative
// factors made a positive one); the game still reads back what it set.
TEST(EndToEndAudioEngine, NegativeGainIsSilence) {
  SGame g;
  AssetWriter::SSoundEntry tone;
  tone.name = "snd_tone";
  g.sounds = {tone};
  g.audio = {ToneWav(0.5)};
  g.Place(g.AddObject("obj_ctl",
                      {Event(kCreate, 0, "f = 0; v = audio_play_sound(snd_tone, 1, true);"),
                       Event(kStep, 0,
                             "f += 1;"
                             "if (f == 30) audio_sound_gain(v, -0.5, 0);"
                             "if (f == 45) audio_sound_gain(snd_tone, -1, 0);"
                             "if (f == 165) { show_debug_message(\"gains \" + string(audio_sound_get_gain(v)) + \" \" +"
                             "  string(audio_sound_get_gain(snd_tone)) + \" \" + string(audio_is_playing(v))); game_end(); }")}),
          0, 0);
  WaveCapture capture;
  SRunOptions o;
  o.pixels = false;
  o.maxFrames = 200;
  SRunResult r = RunGame(g, o);
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  if (!capture.Written()) GTEST_SKIP() << "OpenAL could not open its wave writer here: " << r.Describe();
  EXPECT_TRUE(r.Printed("gains -0.50 -1 1")) << r.Describe();
  // The two seconds of frames after the second gain hold the capture's last
  // second, however slow the start; the tone before the first is heard.
  EXPECT_GT(capture.Peak(), 1000) << "the tone was not heard at first";
  EXPECT_EQ(capture.PeakOfLast(1.0), 0) << "the tone was heard at a negative gain";
}

// A queue stopped and filled again in the same step: the new piece goes on
// another voice while the old one stops. It used to be reported as shut down
// with the old voice's pieces while it still played, and no result came when
// it ended (the old voice kept the queue's id).
TEST(EndToEndAudioEngine, PlayQueueRefilledAsItStopsReportsTheNewPieceWhenPlayed) {
  SGame g;
  g.optionFlags = 0x14;  // the newer audio interface
  // The first two pieces last a minute each, so they still play at the stop
  // however slow the steps; the third is a 0.2 s tone. The game ends once
  // the third piece's result is in.
  const std::string tone =
      "for (i = 0; i < 4410; i += 1) buffer_write(p[2], buffer_s16, round(8000 * sin(i * 0.4)));";
  g.Place(g.AddObject(
              "obj_ctl",
              {Event(kCreate, 0,
                     "f = 0; q = audio_create_play_queue(buffer_s16, 22050, audio_mono);"
                     "for (k = 0; k < 2; k += 1) { p[k] = buffer_create(2646000, buffer_fixed, 1);"
                     " buffer_fill(p[k], 0, buffer_s16, 4000 * (k + 1), 2646000); }"
                     "p[2] = buffer_create(8820, buffer_fixed, 1);" + tone +
                     "audio_queue_sound(q, p[0], 0, 2646000); audio_queue_sound(q, p[1], 0, 2646000);"
                     "audio_play_sound(q, 1, false);"),
               Event(kOther, 74,
                     "show_debug_message(\"piece \" + string(ds_map_find_value(async_load, \"buffer_id\")) +"
                     "  \" shutdown \" + string(ds_map_find_value(async_load, \"queue_shutdown\")));"
                     "if (ds_map_find_value(async_load, \"buffer_id\") == p[2]) game_end();"),
               Event(kStep, 0,
                     "f += 1;"
                     "if (f == 3) { audio_stop_sound(q); audio_queue_sound(q, p[2], 0, 8820); }"
                     "if (f == 4) audio_play_sound(q, 1, false);")}),
          0, 0);
  WaveCapture capture;
  SRunOptions o;
  o.pixels = false;
  o.maxFrames = 100000;  // the game ends itself; the run's timeout guards it
  SRunResult r = RunGame(g, o);
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  if (!capture.Written()) GTEST_SKIP() << "OpenAL could not open its wave writer here: " << r.Describe();
  EXPECT_TRUE(r.Printed("piece 0 shutdown 1")) << r.Describe();
  EXPECT_TRUE(r.Printed("piece 1 shutdown 1")) << r.Describe();
  EXPECT_FALSE(r.Printed("piece 2 shutdown 1")) << r.Describe();
  EXPECT_TRUE(r.Printed("piece 2 shutdown 0")) << r.Describe();
  EXPECT_GT(capture.Peak(), 1000) << "the queue was silent";
}


// A voice made on the record a stopped voice at pitch 2 left reads pitch 1,
// as it is heard: starting a voice used to keep the record's old pitch.
TEST(EndToEndAudioEngine, AReplayedVoiceReadsPitchOne) {
  SGame g;
  AssetWriter::SSoundEntry tone;
  tone.name = "snd_tone";
  g.sounds = {tone};
  g.audio = {ToneWav(1.0)};
  g.Place(g.AddObject("obj_ctl",
                      {Event(kCreate, 0,
                             "frame = 0; a = audio_play_sound(snd_tone, 1, true); audio_sound_pitch(a, 2);"
                             "show_debug_message(\"first \" + string(audio_sound_get_pitch(a)));"
                             "audio_stop_sound(a);"),
                       Event(kStep, 0,
                             "frame += 1; if (frame == 10) { b = audio_play_sound(snd_tone, 1, true);"
                             "show_debug_message(\"again \" + string(b != a) + \" \" + string(audio_sound_get_pitch(b))"
                             " + \" \" + string(audio_sound_get_pitch(snd_tone))); game_end(); }")}),
          0, 0);
  WaveCapture capture;
  SRunOptions o;
  o.pixels = false;
  o.maxFrames = 60;
  SRunResult r = RunGame(g, o);
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  if (!capture.Written()) GTEST_SKIP() << "OpenAL could not open its wave writer here: " << r.Describe();
  EXPECT_TRUE(r.Printed("first 2")) << r.Describe();
  EXPECT_TRUE(r.Printed("again 1 1 1")) << r.Describe();
}

}  // namespace
