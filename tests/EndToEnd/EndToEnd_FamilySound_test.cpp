// The sound and audio families in running games, heard through OpenAL's wave
// writer: the older sound interface with WAV files beside the game (added,
// played, looped, stopped, replaced, discarded, deleted), and the audio
// engine with sounds of the asset file, voices, emitters, the listener,
// groups, sounds made from buffers and play queues.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "support/FamilyRows.h"
#include "support/EndToEnd.h"
#include "support/WaveCapture.h"

using namespace EndToEnd;
using FamilyRows::SRow;

namespace {

// A mono 16-bit WAV file image of a 440 Hz tone.
std::string ToneWav(double seconds, int32_t rate = 22050) {
  uint32_t samples = uint32_t(seconds * rate);
  std::string w;
  auto u32 = [&w](uint32_t v) { for (int i = 0; i < 4; ++i) w += char((v >> (8 * i)) & 0xFF); };
  auto u16 = [&w](uint32_t v) { for (int i = 0; i < 2; ++i) w += char((v >> (8 * i)) & 0xFF); };
  w += "RIFF";
  u32(36 + samples * 2);
  w += "WAVEfmt ";
  u32(16), u16(1), u16(1), u32(uint32_t(rate)), u32(uint32_t(rate) * 2), u16(2), u16(16);
  w += "data";
  u32(samples * 2);
  for (uint32_t i = 0; i < samples; ++i) u16(uint16_t(int16_t(10000 * std::sin(2 * M_PI * 440 * i / rate))));
  return w;
}

const std::vector<SRow> kSoundRows = {
    FamilyRows::Do("s = sound_add(\"beep.wav\", 0, true);"), {"s", "0"},
    {"sound_exists(s)", "1"},
    {"sound_exists(99)", "0"},
    {"sound_get_name(s)", "beep.wav"},
    {"sound_name(99)", "<undefined>"},
    {"sound_get_kind(s)", "0"},
    {"sound_get_kind(99)", "-1"},
    {"sound_get_preload(s)", "1"},
    {"sound_get_preload(99)", "-1"},
    FamilyRows::Do("sound_play(s);"), {"sound_isplaying(s)", "1"},
    FamilyRows::Do("sound_stop(s);"), {"sound_isplaying(s)", "0"},
    FamilyRows::Do("sound_loop(s);"), {"sound_isplaying(s)", "1"},
    FamilyRows::Do("sound_stop_all();"), {"sound_isplaying(s)", "0"},
    {"sound_isplaying(99)", "0"},
    // Settings that change the playing handle only.
    FamilyRows::Do("sound_volume(s, 0.5); sound_fade(s, 0.25, 100); sound_pan(s, 0.5); sound_background_tempo(1);sound_global_volume(0.8); sound_set_search_directory(\"\"); sound_effect_set(s, 0);sound_effect_chorus(s, 0.5, 0.5, 0.5, 0.5, 1, 0.5, 0); sound_effect_compressor(s, 0, 10, 0.5, 0.5, 2, 0);sound_effect_echo(s, 0.5, 0.5, 10, 10, 0); sound_effect_flanger(s, 0.5, 0.5, 0.5, 0.5, 1, 0.5, 0);sound_effect_gargle(s, 20, 0); sound_effect_equalizer(s, 100, 10, 0); sound_effect_reverb(s, 0, 0, 100, 0.5);sound_3d_set_sound_position(s, 0, 0, 0); sound_3d_set_sound_velocity(s, 0, 0, 0);sound_3d_set_sound_distance(s, 1, 100); sound_3d_set_sound_cone(s, 0, 0, 1, 90, 180, 0.5);sound_global_volume(1);"), {"sound_exists(s)", "1"},
    FamilyRows::Do("sound_discard(s); sound_restore(s); sound_play(s);"), {"sound_isplaying(s)", "1"},
    // A missing file still takes an id.
    {"sound_add(\"missing.wav\", 0, false)", "-1"},
    {"sound_exists(1)", "1"},
    {"sound_add(\"boop.wav\", 0, false)", "2"},
    {"sound_replace(s, \"boop.wav\", 0, true)", "1"},
    {"sound_get_name(s)", "beep.wav"},  // the name stays
    {"sound_delete(2)", "1"},
    {"sound_exists(2)", "0"},
    {"sound_add(\"boop.wav\", 0, false)", "3"},  // ids are not reused
    // The audio engine is not in use in this game.
    {"audio_system()", "0"},
    {"audio_emitter_create()", "-1"},
    {"sound_replace(99, \"boop.wav\", 0, true)", "0"},  // reports, so it comes last
};

// OpenAL without any driver: no sound device.
const std::vector<std::pair<std::string, std::string>> kNoDevice = {{"ALSOFT_DRIVERS", "nosuchdriver"},
                                                                     {"ALSOFT_CONF", "/dev/null"}};

// Without a sound device the sounds still load and answer questions about
// themselves; playing is silent.
const std::vector<SRow> kQuietSoundRows = {
    FamilyRows::Do("s = sound_add(\"beep.wav\", 0, true);"), {"sound_exists(s)", "1"},
    {"sound_get_name(s)", "beep.wav"},
    {"sound_get_kind(s)", "0"},
    FamilyRows::Do("sound_play(s);"), {"sound_isplaying(s)", "0"},
    {"sound_delete(s)", "1"},
};

TEST(EndToEndFamily, Sound) {
  SGame g;
  int32_t ctl = g.AddObject("obj_ctl", {Event(kCreate, 0, FamilyRows::Text("row", kSoundRows) + "frames = 0;"),
                                        Event(kStep, 0, "frames += 1;")});
  g.Place(ctl, 0, 0);
  WaveCapture capture;  // the child inherits the configuration
  SRunOptions o;
  o.pixels = false;
  o.maxFrames = 8;
  o.gameFiles = {{"beep.wav", ToneWav(0.5)}, {"boop.wav", ToneWav(0.25)}};
  SRunResult r = RunGame(g, o);
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  if (!capture.Written()) GTEST_SKIP() << "OpenAL could not open its wave writer here: " << r.Describe();
  FamilyRows::Expect(r, "row", kSoundRows);
  EXPECT_NE(r.output.find("Trying to replace non-existing sound."), std::string::npos) << r.Describe();
  EXPECT_GT(capture.Peak(), 1000) << "the sounds were silent";

  g.objects[size_t(ctl)].events = {Event(kCreate, 0, FamilyRows::Text("quiet", kQuietSoundRows))};
  o.environment = kNoDevice;
  SRunResult quiet = RunGame(g, o);
  ASSERT_TRUE(quiet.exited) << quiet.Describe();
  EXPECT_EQ(quiet.exitCode, 0) << quiet.Describe();
  FamilyRows::Expect(quiet, "quiet", kQuietSoundRows);
}

// A deleted sound gives its device sound back (once it has played to its end),
// so a game that adds and deletes sounds for as long as it runs never runs the
// device out of sources: the last of hundreds still plays.
TEST(EndToEndFamily, OlderInterfaceSoundsAddedAndDeletedForLongStillPlay) {
  SGame g;
  g.olderSoundInterface = true;
  g.Place(g.AddObject("obj_ctl",
                      {Event(kCreate, 0,
                             "frames = 0; repeat (300) { t = sound_add(\"beep.wav\", 0, true); sound_delete(t); }"
                             "s = sound_add(\"beep.wav\", 0, true); sound_play(s);"
                             "show_debug_message(\"first \" + string(sound_isplaying(s))); sound_delete(s);"),
                       Event(kStep, 0,
                             "frames += 1;"
                             "if (frames <= 20) repeat (20) {"
                             " t = sound_add(\"blip.wav\", 0, true); sound_play(t); sound_delete(t); }"
                             "if (frames == 30) { s = sound_add(\"beep.wav\", 0, true); sound_play(s);"
                             " show_debug_message(\"last \" + string(sound_isplaying(s))); }")}),
          0, 0);
  WaveCapture capture;
  SRunOptions o;
  o.pixels = false;
  o.maxFrames = 32;
  o.gameFiles = {{"beep.wav", ToneWav(0.5)}, {"blip.wav", ToneWav(0.005)}};
  SRunResult r = RunGame(g, o);
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  if (!capture.Written()) GTEST_SKIP() << "OpenAL could not open its wave writer here: " << r.Describe();
  EXPECT_TRUE(r.Printed("first 1")) << r.Describe();
  EXPECT_TRUE(r.Printed("last 1")) << r.Describe();
  EXPECT_EQ(r.output.find("AL Error"), std::string::npos) << r.Describe();
}

// Sound files cut inside their header (a download that stopped short, say) are
// refused as corrupt before the toolkit reads their fixed fields past the
// end: each adds as a silent sound, and the game and its other sounds go on.
TEST(EndToEndFamily, OlderInterfaceSoundFilesCutShortAreRefused) {
  std::string whole = ToneWav(0.5);
  const std::vector<std::pair<std::string, std::string>> cut = {
      {"riff.wav", whole.substr(0, 8)},                  // the WAVE tag missing
      {"format.wav", whole.substr(0, 30)},               // the format chunk cut
      {"header.wav", whole.substr(0, 36) + "da"},        // the data chunk's header cut
      {"head.au", std::string(".snd\0\0\0\x18\0\0", 10)},  // an AU header cut
  };
  std::string code = "frames = 0;";
  for (const auto& c : cut)
    code += "s = sound_add(\"" + c.first + "\", 0, true); sound_play(s);"
            "show_debug_message(\"" + c.first + " \" + string(s >= 0) + string(sound_isplaying(s)));";
  code += "w = sound_add(\"whole.wav\", 0, true); sound_play(w);"
          "show_debug_message(\"whole \" + string(sound_isplaying(w)));";
  SGame g;
  g.olderSoundInterface = true;
  g.Place(g.AddObject("obj_ctl", {Event(kCreate, 0, code)}), 0, 0);
  WaveCapture capture;
  SRunOptions o;
  o.pixels = false;
  o.maxFrames = 5;
  o.gameFiles = cut;
  o.gameFiles.push_back({"whole.wav", whole});
  SRunResult r = RunGame(g, o);
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  if (!capture.Written()) GTEST_SKIP() << "OpenAL could not open its wave writer here: " << r.Describe();
  for (const auto& c : cut) EXPECT_TRUE(r.Printed(c.first + " 10")) << c.first << ": " << r.Describe();
  EXPECT_TRUE(r.Printed("whole 1")) << r.Describe();
}

// sound_restore makes a sound's device sound again and gives the old one back:
// a game that restores a sound often still hears it and its other sounds
// (each old one used to keep four of the device's sources).
TEST(EndToEndFamily, OlderInterfaceSoundRestoredOftenStillPlays) {
  SGame g;
  g.olderSoundInterface = true;
  g.Place(g.AddObject("obj_ctl",
                      {Event(kCreate, 0,
                             "s = sound_add(\"beep.wav\", 0, true); repeat (100) sound_restore(s);"
                             "sound_play(s); show_debug_message(\"restored \" + string(sound_isplaying(s)));"
                             "t = sound_add(\"beep.wav\", 0, true); sound_play(t);"
                             "show_debug_message(\"other \" + string(sound_isplaying(t)));")}),
          0, 0);
  WaveCapture capture;
  SRunOptions o;
  o.pixels = false;
  o.maxFrames = 5;
  o.gameFiles = {{"beep.wav", ToneWav(0.5)}};
  SRunResult r = RunGame(g, o);
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  if (!capture.Written()) GTEST_SKIP() << "OpenAL could not open its wave writer here: " << r.Describe();
  EXPECT_TRUE(r.Printed("restored 1")) << r.Describe();
  EXPECT_TRUE(r.Printed("other 1")) << r.Describe();
}

// With the audio engine off the older interface reads the asset file's
// sounds: their names and kinds from the file's records, the samples from
// the file, played from memory.
const std::vector<SRow> kOlderAssetRows = {
    {"audio_system()", "0"},
    {"sound_exists(snd_tone)", "1"},
    {"sound_get_name(snd_tone)", "snd_tone"},
    {"sound_get_name(snd_other)", "snd_other"},
    {"sound_get_kind(snd_other)", "0"},
    FamilyRows::Do("sound_loop(snd_tone);"), {"sound_isplaying(snd_tone)", "1"},
};

TEST(EndToEndFamily, OlderInterfaceReadsTheAssetFilesSounds) {
  SGame g;
  AssetWriter::SSoundEntry tone;
  tone.name = "snd_tone";
  tone.kind = 0;
  AssetWriter::SSoundEntry other = tone;
  other.name = "snd_other";
  other.audoIndex = 1;
  g.sounds = {tone, other};
  g.olderSoundInterface = true;
  std::string wav = ToneWav(0.5);
  g.audio = {std::vector<uint8_t>(wav.begin(), wav.end()), std::vector<uint8_t>(wav.begin(), wav.end())};
  g.Place(g.AddObject("obj_ctl", {Event(kCreate, 0, FamilyRows::Text("row", kOlderAssetRows))}), 0, 0);
  WaveCapture capture;
  SRunOptions o;
  o.pixels = false;
  o.maxFrames = 8;
  SRunResult r = RunGame(g, o);
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  if (!capture.Written()) GTEST_SKIP() << "OpenAL could not open its wave writer here: " << r.Describe();
  FamilyRows::Expect(r, "row", kOlderAssetRows);
  EXPECT_GT(capture.Peak(), 1000) << "the sound was silent";
}

// The asset file holds snd_tone (in memory) and snd_other; `b` is a buffer of
// one second of 16-bit mono samples at 22050 a second.
const std::vector<SRow> kAudioRows = {
    {"audio_system()", "1"},
    {"audio_exists(snd_tone)", "1"},
    {"audio_exists(99)", "0"},
    {"audio_get_name(snd_other)", "snd_other"},
    {"audio_get_name(99)", "<undefined>"},
    {"audio_get_type(snd_tone)", "0"},
    {"audio_get_type(99)", "-1"},
    {"round(audio_sound_length(snd_tone) * 10)", "5"},
    FamilyRows::Do("v = audio_play_sound(snd_tone, 1, true);"), {"v >= 0", "1"},
    {"audio_is_playing(v)", "1"},
    {"audio_is_playing(snd_tone)", "1"},
    {"audio_exists(v)", "1"},
    {"audio_get_name(v)", "snd_tone"},
    FamilyRows::Do("audio_pause_sound(v);"), {"audio_is_paused(v)", "1"},
    FamilyRows::Do("audio_resume_sound(v);"), {"audio_is_paused(v)", "0"},
    FamilyRows::Do("audio_pause_all();"), {"audio_is_paused(snd_tone)", "1"},
    FamilyRows::Do("audio_resume_all();"), {"audio_is_paused(snd_tone)", "0"},
    FamilyRows::Do("audio_sound_gain(v, 0.5, 0);"), {"audio_sound_get_gain(v)", "0.50"},
    {"audio_sound_get_gain(99)", "0"},
    FamilyRows::Do("audio_sound_pitch(v, 1.5);"), {"audio_sound_get_pitch(v)", "1.50"},
    {"audio_sound_get_pitch(99)", "1"},
    FamilyRows::Do("audio_sound_set_track_position(v, 0.25);"), {"round(audio_sound_get_track_position(v) * 100) >= 25", "1"},
    FamilyRows::Do("audio_sound_set_listener_mask(v, 3);"), {"audio_sound_get_listener_mask(v)", "3"},
    {"audio_sound_get_listener_mask(99)", "1"},
    FamilyRows::Do("audio_stop_sound(v);"), {"audio_is_playing(v)", "0"},
    FamilyRows::Do("w = audio_play_sound(snd_tone, 1, true); audio_stop_all();"), {"audio_is_playing(w)", "0"},
    // Emitters.
    FamilyRows::Do("e = audio_emitter_create();"), {"audio_emitter_exists(e)", "1"},
    FamilyRows::Do("audio_emitter_position(e, 10, 20, 30);"), {"string(audio_emitter_get_x(e)) + \" \" + string(audio_emitter_get_y(e)) + \" \" + string(audio_emitter_get_z(e))", "10 20 30"},
    FamilyRows::Do("audio_emitter_velocity(e, 1, 2, 3);"), {"string(audio_emitter_get_vx(e)) + \" \" + string(audio_emitter_get_vy(e)) + \" \" + string(audio_emitter_get_vz(e))", "1 2 3"},
    FamilyRows::Do("audio_emitter_gain(e, 0.5); audio_emitter_gain(e, -1);"), {"audio_emitter_get_gain(e)", "0.50"},
    FamilyRows::Do("audio_emitter_pitch(e, 2);"), {"audio_emitter_get_pitch(e)", "2"},
    {"audio_emitter_get_pitch(99)", "1"},
    FamilyRows::Do("audio_emitter_falloff(e, 10, 100, 1); audio_falloff_set_model(audio_falloff_linear_distance_clamped);audio_emitter_set_listener_mask(e, 5);"), {"audio_emitter_get_listener_mask(e)", "5"},
    FamilyRows::Do("ev = audio_play_sound_on(e, snd_tone, false, 1);"), {"audio_is_playing(ev)", "1"},
    FamilyRows::Do("av = audio_play_sound_at(snd_other, 0, 0, 0, 10, 100, 1, false, 1);"), {"audio_is_playing(av)", "1"},
    FamilyRows::Do("audio_emitter_free(e);"), {"audio_emitter_exists(e)", "0"},
    {"audio_is_playing(ev)", "0"},
    // The one listener.
    FamilyRows::Do("audio_listener_position(1, 2, 3); audio_listener_velocity(4, 5, 6);audio_listener_orientation(0, 0, 1, 0, -1, 0); m = audio_listener_get_data(0);"), {"string(ds_map_find_value(m, \"x\")) + \" \" + string(ds_map_find_value(m, \"vz\")) + \" \" + string(ds_map_find_value(m, \"up_y\"))", "1 6 -1"},
    FamilyRows::Do("audio_listener_set_position(0, 7, 8, 9); audio_listener_set_velocity(0, 0, 0, 0);audio_listener_set_orientation(0, 0, 0, 1, 0, 1, 0); m = audio_listener_get_data(0);"), {"string(ds_map_find_value(m, \"z\")) + \" \" + string(ds_map_find_value(m, \"up_y\"))", "9 1"},
    {"audio_listener_get_data(1)", "-1"},
    FamilyRows::Do("audio_master_gain(0.5);"), {"audio_get_master_gain(0)", "0.50"},
    FamilyRows::Do("audio_set_master_gain(0, 1);"), {"audio_get_master_gain(0)", "1"},
    {"audio_get_master_gain(1)", "0"},
    {"audio_get_listener_count()", "1"},
    FamilyRows::Do("m = audio_get_listener_info(0);"), {"ds_map_find_value(m, \"name\") + \" \" + string(ds_map_find_value(m, \"mask\"))", "default 1"},
    {"audio_get_listener_info(1)", "-1"},
    {"audio_get_listener_mask()", "1"},
    FamilyRows::Do("audio_set_listener_mask(-1);"), {"audio_get_listener_mask()", "4294967295"},
    FamilyRows::Do("audio_set_listener_mask(1); audio_channel_num(16);"), {"audio_exists(snd_tone)", "1"},
    // Groups: the sounds of this file are in group 0, loaded with it; the file names no groups.
    {"audio_group_is_loaded(0)", "1"},
    {"audio_group_load_progress(0)", "100"},
    {"audio_group_name(0)", "<undefined>"},
    {"audio_group_name(9)", "<undefined>"},
    {"audio_group_load(9)", "0"},
    {"audio_group_unload(9)", "0"},
    FamilyRows::Do("v = audio_play_sound(snd_tone, 1, true); audio_group_set_gain(0, 0.5, 0); audio_group_stop_all(0);"), {"audio_is_playing(v)", "0"},
    // Sounds from a buffer of samples, and a play queue.
    FamilyRows::Do("bs = audio_create_buffer_sound(b, 4, 22050, 0, 44100, audio_mono);"), {"round(audio_sound_length(bs) * 10)", "10"},
    FamilyRows::Do("bv = audio_play_sound(bs, 1, false);"), {"audio_is_playing(bv)", "1"},
    FamilyRows::Do("audio_stop_sound(bv);"), {"audio_free_buffer_sound(bs)", "1"},
    {"audio_free_buffer_sound(bs)", "0"},
    FamilyRows::Do("q = audio_create_play_queue(4, 22050, audio_mono); qv = audio_queue_sound(q, b, 0, 44100);"), {"qv >= 0", "1"},
    {"audio_free_play_queue(q)", "1"},
    {"audio_free_play_queue(q)", "0"},
    // Recording, when there is no such device.
    {"audio_get_recorder_info(99)", "-1"},
    {"audio_start_recording(99)", "-1"},
    {"audio_stop_recording(99)", "-1"},
    {"audio_get_recorder_count() >= 0", "1"},
    // The older music built-ins only log.
    FamilyRows::Do("audio_play_music(0, 0); audio_stop_music(); audio_pause_music(); audio_resume_music(); audio_music_gain(0, 1);"), {"audio_music_is_playing()", "0"},
    // The older interface stands aside; sound_exists asks the audio engine.
    {"sound_exists(snd_other)", "1"},
    {"sound_add(\"x.wav\", 0, false)", "0"},
};

const std::vector<SRow> kQuietAudioRows = {
    {"audio_system()", "1"},
    {"audio_exists(snd_tone)", "1"},
    {"audio_get_name(snd_tone)", "snd_tone"},
    {"audio_get_type(snd_tone)", "0"},
    {"round(audio_sound_length(snd_tone) * 10)", "5"},
    FamilyRows::Do("v = audio_play_sound(snd_tone, 1, false);"), {"audio_is_playing(v)", "0"},
    FamilyRows::Do("e = audio_emitter_create(); audio_emitter_position(e, 1, 2, 3);"), {"audio_emitter_get_y(e)", "2"},
    FamilyRows::Do("bs = audio_create_buffer_sound(b, 4, 22050, 0, 44100, audio_mono);"), {"round(audio_sound_length(bs) * 10)", "10"},
    {"audio_free_buffer_sound(bs)", "1"},
    FamilyRows::Do("q = audio_create_play_queue(4, 22050, audio_mono); audio_queue_sound(q, b, 0, 44100);"), {"audio_free_play_queue(q)", "1"},
};

TEST(EndToEndFamily, Audio) {
  SGame g;
  AssetWriter::SSoundEntry tone;
  tone.name = "snd_tone";
  tone.fileName = "tone.wav";
  AssetWriter::SSoundEntry other = tone;
  other.name = "snd_other";
  other.fileName = "other.wav";
  other.audoIndex = 1;
  g.sounds = {tone, other};
  std::string wav = ToneWav(0.5), wav2 = ToneWav(0.25);
  g.audio = {std::vector<uint8_t>(wav.begin(), wav.end()), std::vector<uint8_t>(wav2.begin(), wav2.end())};
  // A voice fading out over half a second (30 frames) is half way at the 15th frame.
  int32_t ctl = g.AddObject(
      "obj_ctl", {Event(kCreate, 0,
                        "b = buffer_create(44100, 0, 1);"
                        "for (i = 0; i < 22050; i += 1) buffer_write(b, 4, round(8000 * sin(i * 0.125)));" +
                            FamilyRows::Text("row", kAudioRows) + "frames = 0;"),
                  Event(kStep, 0,
                        "frames += 1; if (frames == 1) { fv = audio_play_sound(snd_other, 1, true);"
                        "  audio_sound_gain(fv, 0, 500); }"
                        "if (frames == 16)"
                        "  show_debug_message(\"half \" + string(round(audio_sound_get_gain(fv) * 10)));"
                        "if (frames == 40)"
                        "  show_debug_message(\"faded \" + string(round(audio_sound_get_gain(fv) * 100)));"
                        "if (frames == 42) audio_play_sound(snd_tone, \"high\", false);")});  // reports: last
  g.Place(ctl, 0, 0);
  WaveCapture capture;
  SRunOptions o;
  o.pixels = false;
  o.maxFrames = 45;
  SRunResult r = RunGame(g, o);
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  if (!capture.Written()) GTEST_SKIP() << "OpenAL could not open its wave writer here: " << r.Describe();
  FamilyRows::Expect(r, "row", kAudioRows);
  EXPECT_TRUE(r.Printed("half 5")) << r.Describe();
  EXPECT_TRUE(r.Printed("faded 0")) << r.Describe();
  EXPECT_NE(r.output.find("Illegal argument type"), std::string::npos) << r.Describe();
  EXPECT_GT(capture.Peak(), 1000) << "the sounds were silent";

  g.objects[size_t(ctl)].events = {
      Event(kCreate, 0, "b = buffer_create(44100, 0, 1);" + FamilyRows::Text("quiet", kQuietAudioRows))};
  o.environment = kNoDevice;
  SRunResult quiet = RunGame(g, o);
  ASSERT_TRUE(quiet.exited) << quiet.Describe();
  EXPECT_EQ(quiet.exitCode, 0) << quiet.Describe();
  FamilyRows::Expect(quiet, "quiet", kQuietAudioRows);
}

}  // namespace
