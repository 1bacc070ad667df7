// Orders given to a streamed Ogg voice (kind 1, from its file) and a
// compressed one (kind 102, in memory) in every state of its worker, judged by
// what OpenAL plays. The sound is a tone that starts at 200 Hz and rises
// 100 Hz a second, so the place heard is told by the pitch heard. Each game
// walks a table of cells (state x order), logging every order with its time;
// the test replays that log on a model of a voice and compares each listening
// window of the recording with it: the place heard, or silence. No "AL Error"
// line may appear in the log.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Sound/OggToneFile.h"
#include "support/EndToEnd.h"
#include "support/TempFolder.h"
#include "support/ToneWav.h"
#include "support/WaveCapture.h"

using namespace EndToEnd;

namespace {

constexpr double kLength = 12.0;  // seconds of tone
constexpr double kBaseHz = 200, kRiseHz = 100;

AssetWriter::SSoundEntry OggSound(const std::string& name, int32_t kind) {
  AssetWriter::SSoundEntry s;
  s.name = name;
  s.kind = kind;
  s.extension = ".ogg";
  s.fileName = "rise.ogg";
  return s;
}

// The recording, channel 0 as values from -1 to 1.
struct SWave {
  std::vector<float> samples;
  double rate = 0;
  bool Load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto u16 = [&b](size_t at) { return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8; };
    auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0) return false;
    size_t at = 12, data = 0;
    uint32_t format = 0, channels = 0, bits = 0;
    while (at + 8 <= b.size()) {
      uint32_t size = u32(at + 4);
      if (std::memcmp(&b[at], "fmt ", 4) == 0 && at + 24 <= b.size()) {
        format = u16(at + 8), channels = u16(at + 10), rate = u32(at + 12), bits = u16(at + 22);
        if (format == 0xFFFE && at + 34 <= b.size()) format = u16(at + 32);  // the extensible form's sub-format
      } else if (std::memcmp(&b[at], "data", 4) == 0) {
        data = at + 8;
        break;
      }
      at += 8 + size + (size & 1);
    }
    if (!data || channels == 0 || rate <= 0 || (bits != 16 && bits != 32)) return false;
    size_t frame = channels * bits / 8;
    for (size_t p = data; p + frame <= b.size(); p += frame) {
      if (bits == 16)
        samples.push_back(float(int16_t(u16(p))) / 32768.0f);
      else if (format == 3) {
        float f;
        std::memcpy(&f, &b[p], 4);
        samples.push_back(f);
      } else
        samples.push_back(float(int32_t(u32(p))) / 2147483648.0f);
    }
    return true;
  }
  size_t At(double seconds) const {
    double i = seconds * rate;
    return i <= 0 ? 0 : std::min(samples.size(), size_t(i));
  }
  float Peak(double from, double to) const {
    float p = 0;
    for (size_t i = At(from); i < At(to); ++i) p = std::max(p, std::fabs(samples[i]));
    return p;
  }
  // Zero crossings (past a small band around 0) over the stretch, as Hz.
  double Frequency(double from, double to) const {
    int sign = 0, crossings = 0;
    for (size_t i = At(from); i < At(to); ++i) {
      int s = samples[i] > 0.01f ? 1 : samples[i] < -0.01f ? -1 : 0;
      if (s != 0 && sign != 0 && s != sign) ++crossings;
      if (s != 0) sign = s;
    }
    return crossings / 2.0 / (to - from);
  }
  // The first time a sample is louder than `level`.
  double Onset(float level) const {
    for (size_t i = 0; i < samples.size(); ++i)
      if (std::fabs(samples[i]) > level) return double(i) / rate;
    return -1;
  }
};

// The voice as the game's orders leave it.
struct SModel {
  bool alive = false, paused = false, looping = true;
  double pos = 0, pitch = 1, gain = 1, lastMs = 0;
  void Advance(double ms) {
    if (alive && !paused) {
      pos += (ms - lastMs) / 1000.0 * pitch;
      if (pos >= kLength) {
        if (looping)
          pos = std::fmod(pos, kLength);
        else
          alive = false;
      }
    }
    lastMs = ms;
  }
  bool Audible() const { return alive && !paused && gain > 0; }
  void Apply(const std::string& what, double arg) {
    if (what == "play" || what == "once") {
      double at = lastMs;
      *this = SModel();
      alive = true;
      lastMs = at;
      looping = what == "play";
    } else if (what == "pause" || what == "pauseall") {
      paused = true;
    } else if (what == "resume" || what == "resumeall") {
      paused = false;
    } else if (what == "seek") {
      pos = arg;
    } else if (what == "stop" || what == "stopall") {
      alive = false;
    } else if (what == "gain") {
      gain = arg;
    } else if (what == "pitch") {
      pitch = arg;
    }
  }
};

struct SAct {
  double ms;
  std::string what;
  double arg;
};

// Lines "a CELL MS WHAT [ARG]" by cell, and "r CELL MS POS" (the place the
// game read) likewise.
void ParseLog(const std::string& out, std::map<int, std::vector<SAct>>* acts) {
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream l(line);
    std::string tag, what;
    int cell;
    double ms, arg = 0;
    if (!(l >> tag >> cell >> ms >> what) || (tag != "a" && tag != "r")) continue;
    l >> arg;
    (*acts)[cell].push_back({ms, tag == "r" ? "read " + what : what, arg});
  }
}

const char* const kStates[] = {"not started",   "paused before it played", "starting", "playing",
                               "paused after playing", "seeking", "past the decoded end", "stopped"};
const char* const kOrders[] = {"play", "pause", "resume", "pause_all", "resume_all",
                               "seek", "stop",  "gain",   "pitch",     "room change"};
constexpr int kOrderCount = 10;

// The game: a persistent controller walks cells 0 .. 79 (state = cell / 10,
// order = cell % 10) on the sound `snd`, logging each order it gives. A
// source that has never played behaves apart from one that has (a stop
// leaves it initial, and none of its buffers counts as played), so the
// first three states start on new sources (a change of channel count makes
// them all anew).
SGame TableGame(int32_t kind) {
  SGame g;
  // A short beep starts each cell after a silence: the recording's clock is
  // set against the game's by it.
  AssetWriter::SSoundEntry mark;
  mark.name = "snd_mark";
  mark.audoIndex = 1;
  g.sounds = {OggSound("snd", kind), mark};
  const std::string lcl =
      "var now; now = floor(get_timer() / 1000);\n"
      "if (now < due) exit;\n"
      "var st, od; st = cell div 10; od = cell mod 10;\n"
      "if (phase == -1) {\n"
      "  if (cell >= 80) { show_debug_message(\"table done\"); game_end(); exit; }\n"
      "  if (cell div 10 < 3) audio_channel_num(32 + 4 * (cell mod 2));\n"
      "  audio_play_sound(snd_mark, 1, false); L(\"mark\", \"\"); phase = 0; due = now + 150; exit;\n"
      "}\n"
      "if (phase == 0) {\n"
      "  if (st == 6) { v = audio_play_sound(snd, 1, false); audio_sound_set_track_position(v, 11.3);\n"
      "    L(\"once\", \"\"); L(\"seek\", \"11.3\"); }\n"
      "  else { v = audio_play_sound(snd, 1, true); L(\"play\", \"\"); }\n"
      "  phase = 1; due = now;\n"
      "  if (st == 1) { audio_pause_sound(v); L(\"pause\", \"\"); due = now + 150; }\n"
      "  if (st == 2) due = now + 1;\n"
      "  if (st == 3 || st == 4 || st == 5 || st == 6) due = now + 400;\n"
      "  if (st == 7) due = now + 300;\n"
      "  if (st != 0) exit;\n"
      "}\n"
      "if (phase == 1) {\n"
      "  if (st == 4) { audio_pause_sound(v); L(\"pause\", \"\"); phase = 2; due = now + 150; exit; }\n"
      "  if (st == 7) { audio_stop_sound(v); L(\"stop\", \"\"); phase = 2; due = now + 150; exit; }\n"
      "  if (st == 5) { audio_sound_set_track_position(v, 5); L(\"seek\", \"5\"); }\n"
      "  phase = 2;\n"
      "}\n"
      "if (phase == 2) {\n"
      "  switch (od) {\n"
      "    case 0: w = audio_play_sound(snd, 1, true); audio_sound_gain(w, 0, 0); L(\"other\", \"\"); break;\n"
      "    case 1: audio_pause_sound(v); L(\"pause\", \"\"); break;\n"
      "    case 2: audio_resume_sound(v); L(\"resume\", \"\"); break;\n"
      "    case 3: audio_pause_all(); L(\"pauseall\", \"\"); break;\n"
      "    case 4: audio_resume_all(); L(\"resumeall\", \"\"); break;\n"
      "    case 5: audio_sound_set_track_position(v, 8); L(\"seek\", \"8\"); break;\n"
      "    case 6: audio_stop_sound(v); L(\"stop\", \"\"); break;\n"
      "    case 7: audio_sound_gain(v, 0, 0); L(\"gain\", \"0\"); break;\n"
      "    case 8: audio_sound_pitch(v, 2); L(\"pitch\", \"2\"); break;\n"
      "    case 9: room_goto(1 - room); L(\"room\", \"\"); break;\n"
      "  }\n"
      "  phase = 3; due = now + 150; exit;\n"
      "}\n"
      "if (phase == 3) { L(\"probe\", \"\"); phase = 4; due = now + 120; exit; }\n"
      "if (phase == 4) { R(); phase = 5; due = now + 130; exit; }\n"
      "if (phase == 5) { L(\"end\", \"\"); audio_resume_sound(v); L(\"resume\", \"\"); phase = 6; due = now + 150; exit; }\n"
      "if (phase == 6) { L(\"probe\", \"\"); phase = 7; due = now + 120; exit; }\n"
      "if (phase == 7) { R(); phase = 8; due = now + 130; exit; }\n"
      "if (phase == 8) { L(\"end\", \"\"); audio_stop_all(); L(\"stopall\", \"\"); phase = 9; due = now + 150; exit; }\n"
      "if (phase == 9) { cell += 1; phase = -1; }\n";
  g.scripts = {{"L", "show_debug_message(\"a \" + string(cell) + \" \" + string(floor(get_timer() / 1000)) + "
                     "\" \" + argument0 + \" \" + argument1);"},
               {"R", "show_debug_message(\"r \" + string(cell) + \" \" + string(floor(get_timer() / 1000)) + "
                     "\" \" + string(audio_sound_get_track_position(v)));"}};
  int32_t ctl = g.AddObject("obj_ctl", {Event(kCreate, 0, "cell = 0; phase = -1; due = 0; v = -1; w = -1;"),
                                        Event(kStep, 0, lcl)});
  g.objects[size_t(ctl)].persistent = true;
  g.Place(ctl, 0, 0);
  g.rooms[0].speed = 60;
  AssetWriter::SRoomEntry second = g.rooms[0];
  second.name = "room_b";
  second.instances.clear();
  g.rooms.push_back(second);
  return g;
}

struct SVerdict {
  int cell;
  std::string text;  // "" when the cell holds
};

// Replays each cell's orders on the model and checks both listening windows
// (and the place the game read in each) against the recording.
std::vector<SVerdict> Judge(const std::map<int, std::vector<SAct>>& acts, const SWave& wave, double offsetMs) {
  std::vector<SVerdict> out;
  for (const auto& [cell, list] : acts) {
    // Each cell's beep: the first sound after a silence near where the first
    // beep's offset puts it.
    double cellOffset = offsetMs;
    if (!list.empty() && list.front().what == "mark") {
      double from = (list.front().ms + offsetMs - 100) / 1000;
      size_t quiet = size_t(0.05 * wave.rate), still = 0;
      for (size_t i = wave.At(from - 0.05), end = wave.At(from + 0.25); i < end; ++i) {
        if (std::fabs(wave.samples[i]) <= 0.05f) {
          ++still;
        } else if (still >= quiet && i >= wave.At(from)) {
          cellOffset = double(i) / wave.rate * 1000 - list.front().ms;
          break;
        } else {
          still = 0;
        }
      }
    }
    SModel m;
    std::string fault;
    double probe = -1;
    int window = 0;
    for (const SAct& a : list) {
      m.Advance(a.ms);
      if (a.what == "probe") {
        probe = a.ms;
        continue;
      }
      if (a.what.rfind("read ", 0) == 0) {
        double read = std::stod(a.what.substr(5));
        if (m.alive && std::fabs(read - m.pos) > 0.35 && std::fabs(read - m.pos) < kLength - 0.35)
          fault += " window " + std::to_string(window + 1) + " read " + std::to_string(read) + " for " +
                   std::to_string(m.pos) + ";";
        continue;
      }
      if (a.what == "end" && probe >= 0) {
        ++window;
        // The middle of the window, shortened to where a one-shot ends.
        double from = probe + 40, to = a.ms - 30;
        SModel at = m;  // as the window ends
        // The orders replayed up to the window's start: the place heard there.
        auto replay = [&list](double until) {
          SModel r;
          for (const SAct& b : list) {
            if (b.ms > until) break;
            r.Advance(b.ms);
            if (b.what != "probe" && b.what != "end" && b.what.rfind("read ", 0) != 0) r.Apply(b.what, b.arg);
          }
          r.Advance(until);
          return r;
        };
        SModel start = replay(from);
        bool heard = start.Audible();
        if (heard && !at.alive) {
          double left = (start.looping ? kLength : kLength - start.pos) / start.pitch * 1000;
          to = std::min(to, from + left - 120);
        }
        // A change the worker carries out late (a start, an end) must have
        // settled before the window; one inside it leaves nothing to judge.
        if (replay(from - 120).Audible() != heard || (!heard && at.Audible())) {
          probe = -1;
          continue;
        }
        double w0 = (from + cellOffset) / 1000, w1 = (to + cellOffset) / 1000;
        if (to - from < 60) {
          probe = -1;
          continue;
        }
        float peak = wave.Peak(w0, w1);
        if (!heard) {
          if (peak > 0.02f) fault += " window " + std::to_string(window) + " heard what should be silent;";
        } else {
          double mid = start.pos + (to - from) / 2000.0 * start.pitch;
          double hz = wave.Frequency(w0, w1);
          double place = (hz / start.pitch - kBaseHz) / kRiseHz;
          if (peak < 0.05f)
            fault += " window " + std::to_string(window) + " silent where " + std::to_string(mid) + " s should play;";
          else if (std::fabs(place - mid) > 0.4)
            fault += " window " + std::to_string(window) + " heard " + std::to_string(place) + " s for " +
                     std::to_string(mid) + " s;";
        }
        probe = -1;
        continue;
      }
      m.Apply(a.what, a.arg);
    }
    out.push_back({cell, fault});
  }
  return out;
}

void RunTable(int32_t kind) {
  TempFolder scratch;
  std::vector<uint8_t> ogg = MakeOgg(scratch, 1, 44100, kLength, nullptr, kBaseHz, kRiseHz);
  if (ogg.empty()) GTEST_SKIP() << "no Ogg Vorbis encoder (libvorbis-dev) to make the test file";
  SGame g = TableGame(kind);
  // The beep: 0.05 s of tone, then silence that keeps its voice (and the
  // source that voice has played on) busy while the cell's stream starts.
  std::vector<uint8_t> beep = ToneWav(0.5);
  std::fill(beep.begin() + 44 + 2 * 1102, beep.end(), uint8_t(0));
  g.audio = {ogg, beep};
  SRunOptions o;
  o.pixels = false;
  o.maxFrames = 20000;
  o.timeoutSeconds = 300;
  o.gameFiles = {{"rise.ogg", std::string(ogg.begin(), ogg.end())}};
  WaveCapture capture;
  SRunResult r = RunGame(g, o);
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  if (!capture.Written()) GTEST_SKIP() << "OpenAL could not open its wave writer here: " << r.Describe();
  ASSERT_TRUE(r.Printed("table done")) << r.Describe();
  EXPECT_EQ(r.output.find("AL Error"), std::string::npos) << r.Describe();
  SWave wave;
  ASSERT_TRUE(wave.Load(capture.Path())) << "the recording could not be read";
  std::map<int, std::vector<SAct>> acts;
  ParseLog(r.output, &acts);
  ASSERT_EQ(acts.size(), 80u) << r.Describe();
  // The recording's clock against the game's: the first play is the first sound.
  double onset = wave.Onset(0.05f);
  ASSERT_GE(onset, 0) << "nothing was recorded";
  double offsetMs = onset * 1000 - acts[0].front().ms;  // the first beep
  for (const SVerdict& v : Judge(acts, wave, offsetMs)) {
    std::string name = std::string(kStates[v.cell / kOrderCount]) + " x " + kOrders[v.cell % kOrderCount];
    std::printf("[cell] kind %d | %-24s | %-11s | %s\n", kind, kStates[v.cell / kOrderCount],
                kOrders[v.cell % kOrderCount], v.text.empty() ? "holds" : v.text.c_str());
    EXPECT_TRUE(v.text.empty()) << name << ":" << v.text;
  }
}

}  // namespace

TEST(EndToEndStreamOrders, EveryOrderInEveryStateOfAStreamedSound) { RunTable(1); }
TEST(EndToEndStreamOrders, EveryOrderInEveryStateOfACompressedSound) { RunTable(102); }

// The orders that end a game (game_end, game_restart, player_run) given while
// streamed and compressed voices stand in every state of their workers (a
// voice paused before it played and then moved among them). No OpenAL error
// is logged, by this game or the next, and the next game's stream, paused
// before it played, moved to 6 s and resumed, is heard from 6 s (it played
// the file's first buffers round and round, and a stop in that state left
// them queued on the source). The game player_run started plays it too.
TEST(EndToEndStreamOrders, OrdersThatEndTheGameInEveryStateOfTheWorker) {
  TempFolder scratch;
  std::vector<uint8_t> ogg = MakeOgg(scratch, 1, 44100, kLength, nullptr, kBaseHz, kRiseHz);
  if (ogg.empty()) GTEST_SKIP() << "no Ogg Vorbis encoder (libvorbis-dev) to make the test file";
  // Every state at once, on both kinds; ORDER is given in the step the last
  // states are reached (not started, seeking).
  const std::string states =
      "var now, e, k; now = floor(get_timer() / 1000); e = now - t0;\n"
      "if (stage == 0 && e >= 100) { for (k = 0; k < 2; k += 1) {\n"
      "  p3[k] = audio_play_sound(s[k], 1, true); p4[k] = audio_play_sound(s[k], 1, true);\n"
      "  p5[k] = audio_play_sound(s[k], 1, true); p7[k] = audio_play_sound(s[k], 1, true);\n"
      "  q[k] = audio_play_sound(s[k], 1, true); audio_pause_sound(q[k]); } stage = 1; }\n"
      "if (stage == 1 && e >= 300) { for (k = 0; k < 2; k += 1) {\n"
      "  p6[k] = audio_play_sound(s[k], 1, false); audio_sound_set_track_position(p6[k], 11.5);\n"
      "  audio_sound_set_track_position(q[k], 6); } stage = 2; }\n"
      "if (stage == 2 && e >= 400) { for (k = 0; k < 2; k += 1) {\n"
      "  p1[k] = audio_play_sound(s[k], 1, true); audio_pause_sound(p1[k]); audio_pause_sound(p4[k]); } stage = 3; }\n"
      "if (stage == 3 && e >= 500) { for (k = 0; k < 2; k += 1) audio_stop_sound(p7[k]); stage = 4; }\n"
      "if (stage == 4 && e >= 580) { for (k = 0; k < 2; k += 1) p2[k] = audio_play_sound(s[k], 1, true);"
      " stage = 5; exit; }\n"
      "if (stage == 5) { for (k = 0; k < 2; k += 1) { p0[k] = audio_play_sound(s[k], 1, true);"
      " audio_sound_set_track_position(p5[k], 5); }\n"
      "  show_debug_message(\"order given\"); stage = 6; ORDER; }\n";
  // The next game: the stream of the issue, heard.
  const std::string next =
      "var now, e; now = floor(get_timer() / 1000); e = now - t0;\n"
      "if (stage == 0) { audio_stop_all(); stage = 1; }\n"
      "if (stage == 1 && e >= 300) { v = audio_play_sound(SND, 1, true); audio_pause_sound(v); stage = 2; }\n"
      "if (stage == 2 && e >= 500) { audio_sound_set_track_position(v, 6); stage = 3; }\n"
      "if (stage == 3 && e >= 700) { audio_resume_sound(v); stage = 4; }\n"
      "if (stage == 4 && e >= 1300) { show_debug_message(\"next game heard\"); game_end(); }\n";
  auto replace = [](std::string text, const std::string& what, const std::string& with) {
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
      text.replace(at, what.size(), with);
    return text;
  };
  struct SCase {
    const char* order;
    const char* nextSound;  // "" when no game follows
  };
  const SCase cases[] = {{"game_end()", ""},
                         {"game_restart()", "snd_streamed"},
                         {"game_restart()", "snd_compressed"},
                         {"player_run(\"child.dat\", \"\", \"\", \"\")", "snd_streamed"},
                         {"player_run(\"child.dat\", \"\", \"\", \"\")", "snd_compressed"}};
  for (const SCase& c : cases) {
    SCOPED_TRACE(std::string(c.order) + " then " + c.nextSound);
    bool restart = std::string(c.order) == "game_restart()", run = std::string(c.order).rfind("player_run", 0) == 0;
    const std::string create = "t0 = floor(get_timer() / 1000); stage = 0; s[0] = snd_streamed; s[1] = snd_compressed;";
    SGame g;
    g.sounds = {OggSound("snd_streamed", 1), OggSound("snd_compressed", 102)};
    g.audio = {ogg};
    std::string step = replace(states, "ORDER", c.order);
    if (restart)
      step = "if (file_exists(\"restarted.txt\")) {\n" + replace(next, "SND", c.nextSound) + "exit; }\n" +
             replace(step, "game_restart()", "f = file_text_open_write(\"restarted.txt\"); file_text_close(f); "
                                             "game_restart()");
    // The game player_run starts runs in a process of its own, whose recording
    // replaces this one's: the stream heard is the caller's, once handed back.
    if (run) step = "if (player_restarted()) {\n" + replace(next, "SND", c.nextSound) + "exit; }\n" + step;
    g.Place(g.AddObject("obj_ctl", {Event(kCreate, 0, create), Event(kStep, 0, step)}), 0, 0);
    g.rooms[0].speed = 60;
    SRunOptions o;
    o.pixels = false;
    o.maxFrames = 2000;
    o.timeoutSeconds = 120;
    o.gameFiles = {{"rise.ogg", std::string(ogg.begin(), ogg.end())}};
    if (run) {
      SGame child;
      child.sounds = g.sounds;
      child.audio = {ogg};
      child.Place(child.AddObject("obj_child", {Event(kCreate, 0, "t0 = floor(get_timer() / 1000); stage = 0;"),
                                                Event(kStep, 0, replace(next, "SND", c.nextSound))}),
                  0, 0);
      child.rooms[0].speed = 60;
      std::vector<uint8_t> bytes = Build(child);
      o.gameFiles.push_back({"child.dat", std::string(bytes.begin(), bytes.end())});
    }
    WaveCapture capture;
    SRunResult r = RunGame(g, o);
    EXPECT_EQ(r.exitCode, 0) << r.Describe();
    if (!capture.Written()) GTEST_SKIP() << "OpenAL could not open its wave writer here: " << r.Describe();
    EXPECT_TRUE(r.Printed("order given")) << r.Describe();
    EXPECT_EQ(r.output.find("AL Error"), std::string::npos) << r.Describe();
    EXPECT_EQ(r.output.find("OpenAL error"), std::string::npos) << r.Describe();
    if (!*c.nextSound) continue;
    EXPECT_TRUE(r.Printed("next game heard")) << r.Describe();
    SWave wave;
    ASSERT_TRUE(wave.Load(capture.Path()));
    // The last sound of the run: the next game's stream, resumed 0.6 s before its end.
    double last = -1;
    for (size_t i = wave.samples.size(); i-- > 0;)
      if (std::fabs(wave.samples[i]) > 0.05f) {
        last = double(i) / wave.rate;
        break;
      }
    ASSERT_GT(last, 0.4) << "nothing was heard";
    double place = (wave.Frequency(last - 0.35, last - 0.05) - kBaseHz) / kRiseHz;
    EXPECT_GT(place, 6.0) << "heard " << place << " s, not the place moved to";
    EXPECT_LT(place, 7.0) << "heard " << place << " s, not the place moved to";
  }
}

// Streams at pitch 32 outrun their worker (a buffer lasts 12 ms), so a pause
// often finds the source run dry with all its buffers played: the position
// then read is where it stopped, never the start (it read 0 once the worker
// had queued the buffers waiting for the resume).
TEST(EndToEndStreamOrders, APausedStreamThatRanDryReadsWhereItStopped) {
  TempFolder scratch;
  std::vector<uint8_t> ogg = MakeOgg(scratch, 1, 44100, 40, nullptr, kBaseHz, 0);
  if (ogg.empty()) GTEST_SKIP() << "no Ogg Vorbis encoder (libvorbis-dev) to make the test file";
  SGame g;
  g.sounds = {OggSound("snd_streamed", 1), OggSound("snd_compressed", 102)};
  g.audio = {ogg};
  g.Place(g.AddObject("obj_ctl",
                      {Event(kCreate, 0, "trial = 0; t0 = -1; s[0] = snd_streamed; s[1] = snd_compressed; low = 0;"),
                       Event(kStep, 0,
                             "var now, r; now = floor(get_timer() / 1000);\n"
                             "if (t0 < 0) { if (trial == 24) { show_debug_message(\"read 0 in \" + string(low));"
                             " game_end(); exit; }\n"
                             "  v = audio_play_sound(s[trial mod 2], 1, false); audio_sound_pitch(v, 32); t0 = now; exit; }\n"
                             "if (now - t0 >= 300 && !audio_is_paused(v)) audio_pause_sound(v);\n"
                             "if (now - t0 >= 320) { r = audio_sound_get_track_position(v);"
                             " if (r < 1) low += 1; }\n"
                             "if (now - t0 >= 420) { audio_stop_sound(v); t0 = -1; trial += 1; }\n")}),
          0, 0);
  g.rooms[0].speed = 60;
  SRunOptions o;
  o.pixels = false;
  o.maxFrames = 3000;
  o.timeoutSeconds = 120;
  o.gameFiles = {{"rise.ogg", std::string(ogg.begin(), ogg.end())}};
  WaveCapture capture;
  SRunResult r = RunGame(g, o);
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  if (!capture.Written()) GTEST_SKIP() << "OpenAL could not open its wave writer here: " << r.Describe();
  EXPECT_TRUE(r.Printed("read 0 in 0")) << r.Describe();
  EXPECT_EQ(r.output.find("AL Error"), std::string::npos) << r.Describe();
}
