// Play queues whose voice's source was used before, heard through OpenAL's
// wave writer. A source that played (any sound, to its end or stopped) or
// whose queue ran dry is in OpenAL's stopped state, where every buffer queued
// on it counts as played at once: the pieces came back as finished at the
// next tick and were freed before the queue ever played; the queue's play
// answered a new voice id each time and nothing was heard.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/EndToEnd.h"
#include "support/GamesAtOnce.h"
#include "support/TempFolder.h"
#include "support/ToneWav.h"
#include "support/WaveCapture.h"

using namespace EndToEnd;

namespace {

// scr_tone(hz, seconds): a new buffer of that 16-bit mono tone at 22050 Hz.
const char* kToneScript =
    "var b, n, i; n = round(argument1 * 22050); b = buffer_create(n * 2, buffer_fixed, 1);"
    "for (i = 0; i < n; i += 1) buffer_write(b, buffer_s16, round(8000 * sin(2 * pi * argument0 * i / 22050)));"
    "return b;";

// A game whose `before` (create code) uses a source first and whose `ready`
// (step code) sets ready to 1 once that use is over. Then a queue gets two half-second
// pieces (700 Hz, 900 Hz) and plays them; once both are back (the queue ran
// dry) it gets two more (600 Hz, 1000 Hz) and plays again.
SGame QueueAfter(const std::string& before, const std::string& ready) {
  SGame g;
  AssetWriter::SSoundEntry tone;
  tone.name = "snd_tone";
  g.sounds = {tone};
  g.audio = {ToneWav(0.3)};
  g.scripts.push_back({"scr_tone", kToneScript});
  g.Place(g.AddObject(
              "obj_ctl",
              {Event(kCreate, 0, "f = 0; phase = 0; back = 0; played = 0; q = -1; ready = 0;" + before),
               Event(kOther, 74,
                     "if (ds_map_find_value(async_load, \"queue_id\") == q) {"
                     "var w; w = ds_map_find_value(async_load, \"buffer_id\");"
                     "if (w == a) w = \"a\" else if (w == b) w = \"b\" else if (w == c) w = \"c\" else if (w == d) w = \"d\";"
                     "show_debug_message(\"piece \" + string(w) + \" \" +"
                     "  string(ds_map_find_value(async_load, \"queue_shutdown\")) + \" played \" + string(played));"
                     "back += 1; }"),
               Event(kStep, 0,
                     "f += 1;"
                     "if (phase == 0) {" + ready + "}"
                     "if (phase == 0 && ready) { phase = 1; at = f; }"
                     "if (phase == 1 && f == at + 5) {"
                     "  q = audio_create_play_queue(buffer_s16, 22050, audio_mono);"
                     "  a = scr_tone(700, 0.5); b = scr_tone(900, 0.5); c = -1; d = -1;"
                     "  audio_queue_sound(q, a, 0, 0); audio_queue_sound(q, b, 0, 0); phase = 2; at = f; }"
                     "if ((phase == 2 || phase == 5) && f == at + 10) {"
                     "  var v1, v2; v1 = audio_play_sound(q, 1, false); v2 = audio_play_sound(q, 1, false);"
                     "  if (phase == 2) played = 1 else played = 2;"
                     "  show_debug_message(\"play \" + string(played) + \" \" + string(v1 >= 300000) + \" \" + string(v2) +"
                     "    \" \" + string(audio_is_playing(q)));"
                     "  phase += 1; at = f; }"
                     "if ((phase == 3 || phase == 6) && f == at + 1) {"
                     "  show_debug_message(\"next \" + string(played) + \" \" + string(audio_is_playing(q))); phase += 1; }"
                     "if (phase == 4 && back == 2) {"
                     "  c = scr_tone(600, 0.5); d = scr_tone(1000, 0.5);"
                     "  audio_queue_sound(q, c, 0, 0); audio_queue_sound(q, d, 0, 0); phase = 5; at = f; }"
                     "if (phase == 7 && back == 4) game_end();")}),
          0, 0);
  return g;
}

// The game and its kin: whatever used the source first, the queue
// is heard in order, twice, and each piece comes back once it has played.
TEST(EndToEndQueueStates, QueueOnAUsedSourceWaitsForItsPlay) {
  struct SCase {
    const char* what;
    const char* before;
    const char* ready;
    bool earlierTone;  // 440 Hz heard first
  } cases[] = {
      {"a sound played to its end", "s = audio_play_sound(snd_tone, 1, false);",
       "if (!audio_is_playing(s)) ready = 1;", true},
      {"a sound stopped", "s = audio_play_sound(snd_tone, 1, true);", "if (f == 10) { audio_stop_sound(s); ready = 1; }",
       true},
      {"a queue freed", "p = audio_create_play_queue(buffer_s16, 22050, audio_mono); e = scr_tone(440, 0.3);"
                        "audio_queue_sound(p, e, 0, 0); audio_play_sound(p, 1, false);",
       "if (f > 1 && !audio_is_playing(p)) { audio_free_play_queue(p); ready = 1; }", true},
      {"nothing", "", "ready = 1;", false},
  };
  std::vector<TempFolder> folders(std::size(cases));
  std::vector<WaveCapture*> captures;
  std::vector<SGameRun> runs;
  for (size_t i = 0; i < std::size(cases); ++i) {
    captures.push_back(new WaveCapture(folders[i].Path()));
    SGameRun run{QueueAfter(cases[i].before, cases[i].ready), {}};
    run.options.pixels = false;
    run.options.maxFrames = 100000;  // the game ends itself; the run's timeout guards it
    run.options.timeoutSeconds = 120;
    run.options.environment = {captures[i]->Environment()};
    runs.push_back(run);
  }
  std::vector<SRunResult> results = RunGamesAtOnce(runs);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].what);
    const SRunResult& r = results[i];
    const WaveCapture& wave = *captures[i];
    EXPECT_EQ(r.exitCode, 0) << r.Describe();
    if (!wave.Written()) {
      ADD_FAILURE() << "OpenAL could not open its wave writer here: " << r.Describe();
      continue;
    }
    // Playing at once and the next step; a second play of a playing queue is refused.
    for (const char* line : {"play 1 1 -1 1", "next 1 1", "play 2 1 -1 1", "next 2 1", "piece a 0 played 1",
                             "piece b 0 played 1", "piece c 0 played 2", "piece d 0 played 2"})
      EXPECT_TRUE(r.Printed(line)) << line << "\n" << r.Describe();
    EXPECT_EQ(r.output.find("played 0"), std::string::npos) << "a piece came back before its play\n" << r.Describe();
    double t440 = wave.FirstHeard(440), t700 = wave.FirstHeard(700), t900 = wave.FirstHeard(900),
           t600 = wave.FirstHeard(600), t1000 = wave.FirstHeard(1000);
    if (cases[i].earlierTone) {
      EXPECT_GE(t440, 0) << "the earlier sound was not heard";
    }
    EXPECT_GT(t700, t440) << "the first piece was not heard after the earlier use";
    EXPECT_GT(t900, t700) << "the second piece was not heard after the first";
    EXPECT_GT(t600, t900) << "the queue was not heard again after it ran dry";
    EXPECT_GT(t1000, t600) << "the fourth piece was not heard after the third";
  }
  for (WaveCapture* c : captures) delete c;
}

}  // namespace
