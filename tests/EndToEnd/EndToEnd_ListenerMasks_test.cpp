// Listener masks of the default listener, an emitter and a voice in a running
// game: each is a 32-bit word taken as colours are (rounded, modulo 2^32), so
// a mask read back sets the same mask.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/EndToEnd.h"
#include "support/ToneWav.h"
#include "support/WaveCapture.h"

using namespace EndToEnd;

// Each value set through each setter reads back through its getter; after a
// set of -1, setting what the getter gives keeps 4294967295 (it used to
// store 2147483648).
TEST(EndToEndListenerMasks, MasksAreWordsModulo2To32AndReadBackAsSet) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"-1", "4294967295"},       {"4294967295", "4294967295"}, {"4294967296", "0"},
      {"2147483648", "2147483648"}, {"-2147483649", "2147483647"}, {"1.6", "2"},
      {"2.5", "2"},               {"-2", "4294967294"},         {"3", "3"}};
  std::string values = "vals = ds_list_create();";
  std::string want;
  for (const auto& c : cases) {
    values += " ds_list_add(vals, " + c.first + ");";
    want += " " + c.second;
  }
  // Three targets: 0 the default listener, 1 an emitter, 2 a voice.
  SGame g;
  AssetWriter::SSoundEntry tone;
  tone.name = "snd_tone";
  tone.kind = 0;
  g.sounds = {tone};
  g.audio = {ToneWav(2.0)};
  g.Place(g.AddObject("obj_ctl",
                      {Event(kCreate, 0,
                             values +
                                 "e = audio_emitter_create(); v = audio_play_sound(snd_tone, 1, true);\n"
                                 "var t, i, k, line;\n"
                                 "for (t = 0; t < 3; t += 1) {\n"
                                 "  line = \"mask \" + string(t) + \":\";\n"
                                 "  for (i = 0; i < ds_list_size(vals) + 1; i += 1) {\n"
                                 "    if (i < ds_list_size(vals)) k = ds_list_find_value(vals, i);\n"
                                 "    else {\n"
                                 "      k = -1;\n"
                                 "      if (t == 0) { audio_set_listener_mask(-1); k = audio_get_listener_mask(); }\n"
                                 "      if (t == 1) { audio_emitter_set_listener_mask(e, -1); "
                                 "k = audio_emitter_get_listener_mask(e); }\n"
                                 "      if (t == 2) { audio_sound_set_listener_mask(v, -1); "
                                 "k = audio_sound_get_listener_mask(v); }\n"
                                 "    }\n"
                                 "    if (t == 0) { audio_set_listener_mask(k); line += \" \" + "
                                 "string(audio_get_listener_mask()); }\n"
                                 "    if (t == 1) { audio_emitter_set_listener_mask(e, k); line += \" \" + "
                                 "string(audio_emitter_get_listener_mask(e)); }\n"
                                 "    if (t == 2) { audio_sound_set_listener_mask(v, k); line += \" \" + "
                                 "string(audio_sound_get_listener_mask(v)); }\n"
                                 "  }\n"
                                 "  show_debug_message(line);\n"
                                 "}\n"
                                 "game_end();\n")}),
          0, 0);
  for (bool interpreter : {false, true}) {
    SCOPED_TRACE(interpreter ? "interpreter" : "virtual machine");
    WaveCapture capture;
    SRunOptions o;
    o.pixels = false;
    o.maxFrames = 5;
    if (interpreter) o.args.push_back("-oldexec");
    SRunResult r = RunGame(g, o);
    EXPECT_EQ(r.exitCode, 0) << r.Describe();
    if (!capture.Written()) GTEST_SKIP() << "OpenAL could not open its wave writer here: " << r.Describe();
    for (int t = 0; t < 3; ++t)
      EXPECT_TRUE(r.Printed("mask " + std::to_string(t) + ":" + want + " 4294967295")) << r.Describe();
  }
}
