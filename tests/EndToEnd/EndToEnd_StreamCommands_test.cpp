// What a game hands its streamed Ogg voices (a sound streamed from its file,
// or kept compressed in memory) in every state of their workers, heard through
// OpenAL's wave writer: a pause given before the worker has started the
// stream, right after a replay, or while the worker seeks holds, with the
// position where it stood; the position read after a seek is the new one and
// runs on with the clock; a seek near the end of a one-shot plays on from the
// new place.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Sound/OggToneFile.h"
#include "support/EndToEnd.h"
#include "support/TempFolder.h"
#include "support/WaveCapture.h"

using namespace EndToEnd;

namespace {

// An Ogg sound of the asset file: kind 1 is streamed from `file` beside the
// game, kind 102 kept compressed in memory.
AssetWriter::SSoundEntry OggSound(const std::string& name, int32_t kind, const std::string& file) {
  AssetWriter::SSoundEntry s;
  s.name = name;
  s.kind = kind;
  s.extension = ".ogg";
  s.fileName = file;
  return s;
}

SRunOptions Options(bool interpreter, const std::vector<uint8_t>& ogg) {
  SRunOptions o;
  o.pixels = false;
  o.maxFrames = 3000;
  o.timeoutSeconds = 120;
  o.gameFiles = {{"tone.ogg", std::string(ogg.begin(), ogg.end())}};
  if (interpreter) o.args.push_back("-oldexec");
  return o;
}

}  // namespace

// Voices paused in the step they start (streamed and compressed), one paused
// by audio_pause_all right after a stop and a replay on its voice, one paused
// in the step it is moved (the worker seeks while paused) and one moved while
// paused: all read as paused and stay where they were while a reference voice
// plays on, then all go on after audio_resume_all.
TEST(EndToEndStreamCommands, APauseHoldsInEveryStateOfTheWorker) {
  TempFolder scratch;
  std::vector<uint8_t> ogg = MakeOgg(scratch, 2, 44100, 4.0);
  if (ogg.empty()) GTEST_SKIP() << "no Ogg Vorbis encoder (libvorbis-dev) to make the test file";
  SGame g;
  g.sounds = {OggSound("snd_streamed", 1, "tone.ogg"), OggSound("snd_compressed", 102, "tone.ogg")};
  g.audio = {ogg};
  const std::string each =
      "var i, t; t = \"\"; for (i = 0; i < 5; i += 1) {";
  g.Place(g.AddObject(
              "obj_ctl",
              {Event(kCreate, 0,
                     "phase = 0; frame = 0;\n"
                     "ref = audio_play_sound(snd_streamed, 1, true);\n"
                     "v[0] = audio_play_sound(snd_streamed, 1, true); audio_pause_sound(v[0]);\n"
                     "v[1] = audio_play_sound(snd_compressed, 1, true); audio_pause_sound(v[1]);\n"
                     "v[2] = audio_play_sound(snd_streamed, 1, true); audio_stop_sound(v[2]);\n"
                     "v[2] = audio_play_sound(snd_streamed, 1, true); audio_pause_all(); audio_resume_sound(ref);\n"
                     "v[3] = audio_play_sound(snd_streamed, 1, true);\n"
                     "v[4] = audio_play_sound(snd_compressed, 1, true); audio_pause_sound(v[4]);\n"),
               Event(kStep, 0,
                     "frame += 1; var r; r = audio_sound_get_track_position(ref);\n"
                     "if (phase == 0 && r > 0.3) {\n"
                     "  audio_sound_set_track_position(v[3], 2); audio_pause_sound(v[3]);\n"
                     "  audio_sound_set_track_position(v[4], 1.5); phase = 1;\n"
                     "}\n"
                     "if (phase == 1 && r > 1) {\n" +
                         each +
                         "  t += \" \" + string(audio_is_paused(v[i])) + \" \" + "
                         "string(audio_sound_get_track_position(v[i]));\n"
                         "  p[i] = audio_sound_get_track_position(v[i]);\n"
                         "}\n"
                         "  show_debug_message(\"held\" + t); audio_resume_all(); phase = 2;\n"
                         "}\n"
                         "if (phase == 2) {\n"
                         "  var moved; moved = 0;\n"
                         "  for (i = 0; i < 5; i += 1) if (audio_sound_get_track_position(v[i]) > p[i] + 0.2) moved += 1;\n"
                         "  if (moved == 5 || r > 3.5) {\n" +
                         each +
                         "  t += string(audio_is_paused(v[i])) + string(audio_sound_get_track_position(v[i]) > p[i]);\n"
                         "}\n"
                         "    show_debug_message(\"resumed \" + t); game_end();\n"
                         "  }\n"
                         "}\n"
                         "if (frame == 2900) { show_debug_message(\"gave up in phase \" + string(phase)); game_end(); }\n")}),
          0, 0);
  for (bool interpreter : {false, true}) {
    SCOPED_TRACE(interpreter ? "interpreter" : "virtual machine");
    WaveCapture capture;
    SRunResult r = RunGame(g, Options(interpreter, ogg));
    EXPECT_EQ(r.exitCode, 0) << r.Describe();
    if (!capture.Written()) GTEST_SKIP() << "OpenAL could not open its wave writer here: " << r.Describe();
    EXPECT_TRUE(r.Printed("held 1 0 1 0 1 0 1 2 1 1.50")) << r.Describe();
    EXPECT_TRUE(r.Printed("resumed 0101010101")) << r.Describe();
  }
}

// A one-shot of eight worker buffers moved back to its start after its worker
// has decoded the end: it plays the whole sound again (it used to stop after
// the two buffers the seek decoded, 0.37 s). A play that ends before the step
// that moves it is played again.
TEST(EndToEndStreamCommands, AOneShotMovedBackAfterItsEndWasDecodedPlaysOn) {
  TempFolder scratch;
  // Eight buffers of 8192 frames less a little: the worker has decoded the
  // end from the moment the seventh buffer has played (1.30 s) to the end (1.48 s).
  std::vector<uint8_t> ogg = MakeOgg(scratch, 2, 44100, 1.48);
  if (ogg.empty()) GTEST_SKIP() << "no Ogg Vorbis encoder (libvorbis-dev) to make the test file";
  SGame g;
  g.sounds = {OggSound("snd_streamed", 1, "tone.ogg"), OggSound("snd_compressed", 102, "tone.ogg")};
  g.audio = {ogg};
  g.Place(g.AddObject("obj_ctl",
                      {Event(kCreate, 0,
                             "frame = 0; s[0] = snd_streamed; s[1] = snd_compressed;\n"
                             "for (i = 0; i < 2; i += 1) { v[i] = audio_play_sound(s[i], 1, false); moved[i] = 0; "
                             "done[i] = 0; }\n"),
                       Event(kStep, 0,
                             "frame += 1; var i, p, n; n = 0;\n"
                             "for (i = 0; i < 2; i += 1) {\n"
                             "  p = audio_sound_get_track_position(v[i]);\n"
                             "  if (!moved[i] && p > 1.33 && audio_is_playing(v[i])) {\n"
                             "    audio_sound_set_track_position(v[i], 0); moved[i] = 1;\n"
                             "  } else if (!moved[i] && !audio_is_playing(v[i])) {\n"
                             "    v[i] = audio_play_sound(s[i], 1, false);\n"
                             "  } else if (moved[i] && !done[i] && (p > 0.6 || !audio_is_playing(v[i]))) {\n"
                             "    show_debug_message(audio_get_name(s[i]) + \" played on \" + string(p > 0.6));\n"
                             "    done[i] = 1;\n"
                             "  }\n"
                             "  if (done[i]) n += 1;\n"
                             "}\n"
                             "if (n == 2) game_end();\n"
                             "if (frame == 2900) { show_debug_message(\"gave up\"); game_end(); }\n")}),
          0, 0);
  for (bool interpreter : {false, true}) {
    SCOPED_TRACE(interpreter ? "interpreter" : "virtual machine");
    WaveCapture capture;
    SRunResult r = RunGame(g, Options(interpreter, ogg));
    EXPECT_EQ(r.exitCode, 0) << r.Describe();
    if (!capture.Written()) GTEST_SKIP() << "OpenAL could not open its wave writer here: " << r.Describe();
    EXPECT_TRUE(r.Printed("snd_streamed played on 1")) << r.Describe();
    EXPECT_TRUE(r.Printed("snd_compressed played on 1")) << r.Describe();
  }
}

// Gain and pitch given in the step a stream starts, before its worker has
// started it, hold once it plays: voices at gain 0 leave the mix silent, and
// one at pitch 2 moves through the sound twice as fast as the clock.
TEST(EndToEndStreamCommands, GainAndPitchGivenBeforeTheWorkerStartsHold) {
  TempFolder scratch;
  std::vector<uint8_t> ogg = MakeOgg(scratch, 2, 44100, 4.0);
  if (ogg.empty()) GTEST_SKIP() << "no Ogg Vorbis encoder (libvorbis-dev) to make the test file";
  SGame g;
  g.sounds = {OggSound("snd_streamed", 1, "tone.ogg"), OggSound("snd_compressed", 102, "tone.ogg")};
  g.audio = {ogg};
  g.Place(g.AddObject("obj_ctl",
                      {Event(kCreate, 0,
                             "frame = 0; t0 = -1;\n"
                             "a = audio_play_sound(snd_streamed, 1, true); audio_sound_gain(a, 0, 0); "
                             "audio_sound_pitch(a, 2);\n"
                             "b = audio_play_sound(snd_compressed, 1, true); audio_sound_gain(b, 0, 0);\n"),
                       Event(kStep, 0,
                             "frame += 1; var p, el;\n"
                             "p = audio_sound_get_track_position(a);\n"
                             "if (t0 < 0 && p > 0) { t0 = get_timer(); p0 = p; }\n"
                             "if (t0 >= 0) {\n"
                             "  el = (get_timer() - t0) / 1000000;\n"
                             // A second: a loaded machine's mixer, late by a period or two, skews a shorter span.
                             "  if (el >= 1) { show_debug_message(\"pitch 2 rate \" + string((p - p0) / el > 1.6 && "
                             "(p - p0) / el < 2.4)); game_end(); }\n"
                             "}\n"
                             "if (frame == 2900) { show_debug_message(\"gave up\"); game_end(); }\n")}),
          0, 0);
  WaveCapture capture;
  SRunResult r = RunGame(g, Options(false, ogg));
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  if (!capture.Written()) GTEST_SKIP() << "OpenAL could not open its wave writer here: " << r.Describe();
  EXPECT_TRUE(r.Printed("pitch 2 rate 1")) << r.Describe();
  // Past the writer's header, which may be longer than the plain 44 bytes.
  EXPECT_LT(capture.Peak(0.01, 1), 50) << "a voice at gain 0 was heard";
}
