// The sweep of sound states and orders in running games: a play queue, a
// buffer sound and a file sound, each in every state a game's earlier use
// can leave its source in, then queued, played, stopped, paused or resumed
// by its index or its voice id. Judged by the answers of audio_is_playing
// and audio_is_paused (by index and by voice id, in the step of the order
// and the next) and by what OpenAL's wave writer records just after it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/EndToEnd.h"
#include "support/GamesAtOnce.h"
#include "support/TempFolder.h"
#include "support/ToneWav.h"
#include "support/WaveCapture.h"

using namespace EndToEnd;

namespace {

enum ESubject { kQueue, kBufferSound, kFileSound };
const char* const kSubjectNames[] = {"play queue", "buffer sound", "file sound"};

// The states: the code that leaves the subject `s` there (its last voice id
// in `v`), run from step 1 of the phase machine; it sets ready = 1 at the end.
struct SState {
  const char* name;
  bool forQueue, forSounds;
  const char* queue;   // for the play queue
  const char* sounds;  // for the buffer and the file sound
};
const SState kStates[] = {
    {"never used", true, true, "ready = 1;", "ready = 1;"},
    // A queue's source: another sound played there to its end first.
    {"played to the end", true, true,
     "if (f == 1) o = audio_play_sound(snd_other, 1, false); if (f > 1 && !audio_is_playing(o)) ready = 1;",
     "if (f == 1) v = audio_play_sound(s, 1, false); if (f > 1 && !audio_is_playing(v)) ready = 1;"},
    {"stopped", true, true,
     "if (f == 1) { audio_queue_sound(s, tb, 0, 0); v = audio_play_sound(s, 1, false); }"
     "if (f == 6) audio_stop_sound(s); if (f == 12) ready = 1;",
     "if (f == 1) v = audio_play_sound(s, 1, false); if (f == 6) audio_stop_sound(v); if (f == 12) ready = 1;"},
    {"paused", true, true,
     "if (f == 1) { audio_queue_sound(s, tb, 0, 0); v = audio_play_sound(s, 1, false); }"
     "if (f == 6) { audio_pause_sound(s); ready = 1; }",
     "if (f == 1) v = audio_play_sound(s, 1, false); if (f == 6) { audio_pause_sound(v); ready = 1; }"},
    {"run dry", true, false,
     "if (f == 1) { audio_queue_sound(s, tb, 0, 4410); v = audio_play_sound(s, 1, false); }"
     "if (f > 1 && back > 0 && !audio_is_playing(s)) ready = 1;",
     nullptr},
    {"freed and made again", true, true,
     "if (f == 1) { audio_queue_sound(s, tb, 0, 0); v = audio_play_sound(s, 1, false); }"
     "if (f == 6) { audio_free_play_queue(s); s = audio_create_play_queue(buffer_s16, 22050, audio_mono); ready = 1; }",
     "if (f == 1) v = audio_play_sound(s, 1, false);"
     "if (f == 6) { audio_free_buffer_sound(s); s = audio_create_buffer_sound(tb, buffer_s16, 22050, 0, 0, audio_mono);"
     " ready = 1; }"},
};

struct SOrder {
  const char* name;
  bool forSounds;
  const char* code;  // for a queue, "play" queues a piece first
  const char* later = "";  // two steps after the order, after the next step's answers
};
const SOrder kOrders[] = {
    {"queue", false, "v = audio_queue_sound(s, tb, 0, 0);"},
    // A tick between the queue and the play: on a stopped source the tick gave the piece back unheard.
    {"queue, play two steps later", false, "v = audio_queue_sound(s, tb, 0, 0);", "v = audio_play_sound(s, 1, false);"},
    {"play", true, "v = audio_play_sound(s, 1, false);"},
    {"stop by index", true, "audio_stop_sound(s);"},
    {"stop by voice", true, "audio_stop_sound(v);"},
    {"pause by index", true, "audio_pause_sound(s);"},
    {"pause by voice", true, "audio_pause_sound(v);"},
    {"resume by index", true, "audio_resume_sound(s);"},
    {"resume by voice", true, "audio_resume_sound(v);"},
};

// What the cell should give: the four answers (playing and paused by index,
// then by voice id) in the step of the order and the next (and, for an order
// with a later part, in the step after that part), and whether the subject
// is heard just after it.
struct SWant {
  std::string answers;
  bool heard;
  std::string later = "";
};
SWant Expected(ESubject subject, const SState& state, const SOrder& order) {
  bool paused = std::string(state.name) == "paused";
  std::string o = order.name;
  if (o == "queue") return {paused ? "1111" : "0000", false};
  if (o == "queue, play two steps later") return {paused ? "1111" : "0000", true, "1010"};
  // A queue has one voice, which the play resumes; a sound's paused voice stays paused beside the new one.
  if (o == "play") return {subject != kQueue && paused ? "1110" : "1010", true};
  if (o.rfind("stop", 0) == 0) return {"0000", false};
  if (o.rfind("pause", 0) == 0) return {paused ? "1111" : "0000", false};
  return {paused ? "1010" : "0000", paused};  // resume
}

struct SCell {
  ESubject subject;
  const SState* state;
  const SOrder* order;
};

SGame CellGame(const SCell& c) {
  SGame g;
  AssetWriter::SSoundEntry sub, other;
  sub.name = "snd_sub";
  other.name = "snd_other";
  other.audoIndex = 1;
  g.sounds = {sub, other};
  g.audio = {ToneWav(1.0, 22050, 700), ToneWav(0.3)};
  g.scripts.push_back({"scr_tone",
                       "var b, n, i; n = round(argument1 * 22050); b = buffer_create(n * 2, buffer_fixed, 1);"
                       "for (i = 0; i < n; i += 1) buffer_write(b, buffer_s16,"
                       " round(8000 * sin(2 * pi * argument0 * i / 22050)));"
                       "return b;"});
  std::string make = c.subject == kQueue       ? "s = audio_create_play_queue(buffer_s16, 22050, audio_mono);"
                     : c.subject == kBufferSound ? "s = audio_create_buffer_sound(tb, buffer_s16, 22050, 0, 0, audio_mono);"
                                                 : "s = snd_sub;";
  std::string prepare = c.subject == kQueue ? c.state->queue : c.state->sounds;
  std::string order = c.order->code;
  if (c.subject == kQueue && std::string(c.order->name) == "play") order = "audio_queue_sound(s, tb, 0, 0);" + order;
  const std::string answers =
      "string(audio_is_playing(s)) + string(audio_is_paused(s)) + string(audio_is_playing(v)) + string(audio_is_paused(v))";
  g.Place(g.AddObject(
              "obj_ctl",
              {Event(kCreate, 0, "f = 0; ready = 0; at = -1; v = -1; back = 0; tb = scr_tone(700, 1);" + make),
               Event(kOther, 74, "back += 1;"),
               Event(kStep, 0,
                     "f += 1; if (at < 0) {" + prepare + " if (ready) at = f + 3; }"
                     "if (at > 0 && f == at) { " + order + " show_debug_message(\"order at \" + string(f)); line = " + answers + "; }"
                     "if (at > 0 && f == at + 1) show_debug_message(\"answers \" + line + \" \" + " + answers + ");"
                     "if (at > 0 && f == at + 2) {" + c.order->later + "}"
                     "if (at > 0 && f == at + 3) show_debug_message(\"later \" + " + answers + ");"
                     "if (at > 0 && f == at + 40) game_end();")}),
          0, 0);
  return g;
}

// The strongest 700 Hz tone from 0.1 s to 0.4 s after the order.
double HeardAfter(const WaveCapture& wave, const SRunResult& r) {
  size_t at = r.output.find("order at ");
  if (at == std::string::npos) return -1;
  int32_t step = std::stoi(r.output.substr(at + 9));
  // The step runs in the frame whose top is note "m <step - 1> <bytes>".
  double seconds = -1;
  for (const std::string& n : r.notes) {
    std::istringstream in(n);
    std::string m;
    int32_t frame = 0;
    size_t bytes = 0;
    if (in >> m >> frame >> bytes && frame == step - 1) seconds = wave.SecondsAt(bytes);
  }
  if (seconds < 0) return -1;
  std::vector<double> track = wave.ToneTrack(700);
  double best = 0;
  for (size_t i = size_t((seconds + 0.1) / 0.05); i < track.size() && i * 0.05 < seconds + 0.4; ++i)
    best = std::max(best, track[i]);
  return best;
}

TEST(EndToEndVoiceStates, EveryStateByEveryOrder) {
  std::vector<SCell> cells;
  for (ESubject subject : {kQueue, kBufferSound, kFileSound})
    for (const SState& state : kStates) {
      if (subject == kQueue ? !state.forQueue : !state.forSounds) continue;
      if (subject == kFileSound && std::string(state.name) == "freed and made again") continue;
      if (getenv("SOUND100_ONLY") && std::string(state.name) != getenv("SOUND100_ONLY")) continue;
      for (const SOrder& order : kOrders)
        if (subject == kQueue || order.forSounds) cells.push_back({subject, &state, &order});
    }
  std::vector<std::unique_ptr<TempFolder>> folders;
  std::vector<std::unique_ptr<WaveCapture>> captures;
  std::vector<SGameRun> runs;
  for (const SCell& c : cells) {
    folders.push_back(std::make_unique<TempFolder>());
    captures.push_back(std::make_unique<WaveCapture>(folders.back()->Path()));
    SGameRun run{CellGame(c), {}};
    run.options.pixels = false;
    run.options.maxFrames = 100000;  // the game ends itself; the run's timeout guards it
    run.options.timeoutSeconds = 120;
    run.options.environment = {captures.back()->Environment()};
    std::string wave = captures.back()->Path();
    // The bytes the writer had written at the top of each frame: where a step's order falls in the sound.
    run.options.onFrame = [wave](CFrame& frame) {
      struct stat st;
      frame.Note("m " + std::to_string(frame.number) + " " + std::to_string(stat(wave.c_str(), &st) == 0 ? st.st_size : 0));
      return true;
    };
    runs.push_back(run);
  }
  std::vector<SRunResult> results = RunGamesAtOnce(runs, 4);
  std::string table;
  for (size_t i = 0; i < cells.size(); ++i) {
    const SCell& c = cells[i];
    const SRunResult& r = results[i];
    std::string name = std::string(kSubjectNames[c.subject]) + " | " + c.state->name + " | " + c.order->name;
    SCOPED_TRACE(name);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    if (!captures[i]->Written()) {
      ADD_FAILURE() << "OpenAL could not open its wave writer here";
      continue;
    }
    SWant want = Expected(c.subject, *c.state, *c.order);
    std::string answers = want.answers + " " + want.answers;
    EXPECT_TRUE(r.Printed("answers " + answers)) << "want answers " << answers << "\n" << r.output;
    if (!want.later.empty()) {
      EXPECT_TRUE(r.Printed("later " + want.later)) << "want later " << want.later << "\n" << r.output;
    }
    double heard = HeardAfter(*captures[i], r);
    if (want.heard)
      EXPECT_GE(heard, 1000) << "not heard after the order";
    else
      EXPECT_LT(heard, 300) << "heard after the order";
    EXPECT_GE(heard, 0) << "the order's place in the sound was not found";
    size_t at = r.output.find("answers ");
    size_t later = r.output.find("later ");
    table += name + " | " + (at == std::string::npos ? "-" : r.output.substr(at + 8, 9)) +
             (want.later.empty() || later == std::string::npos ? "" : " then " + r.output.substr(later + 6, 4)) + " | " +
             std::to_string(int(heard)) + "\n";
  }
  // The whole table, for the record.
  std::cout << table;
}

}  // namespace
