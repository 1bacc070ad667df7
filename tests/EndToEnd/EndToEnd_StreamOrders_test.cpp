// Orders given to a streamed Ogg voice (kind 1, from its file) and a
// compressed one (kind 102, in memory) in every state of its worker, judged by
// what OpenAL plays. The sound is a tone that starts at 200 Hz and rises
// 100 Hz a second, so the place heard is told by the pitch heard. Each game
// walks a table of cells (state x order), logging every order with its time;
// the test replays that log on a model of a voice and compares each listening
// window of the recording with it: the place heard (and how loud, at a gain
// other than 1), or silence. No "AL Error" line may appear in the log. The
// pair table gives two orders in each state, many games at once.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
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
const char* const kOrders[] = {"play", "pause", "resume", "pause_all", "resume_all", "seek", "stop",
                               "gain", "pitch", "room change", "game_restart", "player_run", "game end"};
constexpr int kOrderCount = 10;  // those a game goes on after

// A cell: the state, the order given in it and the order given `gap`
// milliseconds later (-1: none), each with its argument (seek, gain, pitch).
struct SCell {
  int state, first;
  double firstArg;
  int second = -1;
  double secondArg = 0;
};

// The argument of an order: what the single-order table gives, or (second)
// what a pair's second order gives, a place and values apart from the first's.
double OrderArg(int order, bool second) {
  if (order == 5) return second ? 3 : 8;
  if (order == 7) return second ? 0 : 0.5;
  if (order == 8) return second ? 2 : 0.5;
  return 0;
}

// The script O(order, argument): the order given to the voice `v` (a play
// starts another voice, silent), logged.
const char* const kOrderScript =
    "switch (argument0) {\n"
    "  case 0: w = audio_play_sound(snd, 1, true); audio_sound_gain(w, 0, 0); L(\"other\", \"\"); break;\n"
    "  case 1: audio_pause_sound(v); L(\"pause\", \"\"); break;\n"
    "  case 2: audio_resume_sound(v); L(\"resume\", \"\"); break;\n"
    "  case 3: audio_pause_all(); L(\"pauseall\", \"\"); break;\n"
    "  case 4: audio_resume_all(); L(\"resumeall\", \"\"); break;\n"
    "  case 5: audio_sound_set_track_position(v, argument1); L(\"seek\", string(argument1)); break;\n"
    "  case 6: audio_stop_sound(v); L(\"stop\", \"\"); break;\n"
    "  case 7: audio_sound_gain(v, argument1, 0); L(\"gain\", string(argument1)); break;\n"
    "  case 8: audio_sound_pitch(v, argument1); L(\"pitch\", string(argument1)); break;\n"
    "  case 9: room_goto(1 - room); L(\"room\", \"\"); break;\n"
    "}\n";

// The game: a persistent controller walks the cells on the sound `snd`,
// logging each order it gives. A source that has never played behaves apart
// from one that has (a stop leaves it initial, and none of its buffers counts
// as played), so the first three states start on new sources (a change of
// channel count makes them all anew).
SGame TableGame(int32_t kind, const std::vector<SCell>& cells, int gapMs) {
  SGame g;
  // A short beep starts each cell after a silence: the recording's clock is
  // set against the game's by it.
  AssetWriter::SSoundEntry mark;
  mark.name = "snd_mark";
  mark.audoIndex = 1;
  g.sounds = {OggSound("snd", kind), mark};
  std::string create = "cell = 0; phase = -1; due = 0; v = -1; w = -1; n = " + std::to_string(cells.size()) + ";\n";
  for (size_t i = 0; i < cells.size(); ++i) {
    const SCell& c = cells[i];
    std::string k = "[" + std::to_string(i) + "] = ";
    create += "cs" + k + std::to_string(c.state) + "; ca" + k + std::to_string(c.first) + "; aa" + k +
              std::to_string(c.firstArg) + "; cb" + k + std::to_string(c.second) + "; ba" + k +
              std::to_string(c.secondArg) + ";\n";
  }
  const std::string lcl =
      "var now; now = floor(get_timer() / 1000);\n"
      "if (now < due) exit;\n"
      "if (phase == -1) {\n"
      "  if (cell >= n) { show_debug_message(\"table done\"); game_end(); exit; }\n"
      "  if (cs[cell] < 3) audio_channel_num(32 + 4 * (cell mod 2));\n"
      "  audio_play_sound(snd_mark, 1, false); L(\"mark\", \"\"); phase = 0; due = now + 150; exit;\n"
      "}\n"
      "var st; st = cs[cell];\n"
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
      "  O(ca[cell], aa[cell]); phase = 3; due = now + 150;\n"
      "  if (cb[cell] >= 0) { phase = 10; due = now + " + std::to_string(gapMs) + "; }\n"
      "  if (phase == 3 || due > now) exit;\n"
      "}\n"
      "if (phase == 10) { O(cb[cell], ba[cell]); phase = 3; due = now + 150; exit; }\n"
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
                     "\" \" + string(audio_sound_get_track_position(v)));"},
               {"O", kOrderScript}};
  int32_t ctl = g.AddObject("obj_ctl", {Event(kCreate, 0, create), Event(kStep, 0, lcl)});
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
  // Windows heard at a gain other than 1, judged against those at 1 at the end.
  struct SLoud {
    size_t verdict;
    int window;
    float peak;
    double gain;
  };
  std::vector<SLoud> louds;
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
          if (peak > 0.02f)
            fault += " window " + std::to_string(window) + " heard what should be silent (peak " +
                     std::to_string(peak) + ", " + std::to_string((wave.Frequency(w0, w1) - kBaseHz) / kRiseHz) +
                     " s at pitch 1);";
        } else {
          double mid = start.pos + (to - from) / 2000.0 * start.pitch;
          double hz = wave.Frequency(w0, w1);
          double place = (hz / start.pitch - kBaseHz) / kRiseHz;
          if (peak < 0.05f)
            fault += " window " + std::to_string(window) + " silent where " + std::to_string(mid) + " s should play;";
          else if (std::fabs(place - mid) > 0.4)
            fault += " window " + std::to_string(window) + " heard " + std::to_string(place) + " s for " +
                     std::to_string(mid) + " s;";
          else
            louds.push_back({out.size(), window, peak, start.gain});
        }
        probe = -1;
        continue;
      }
      m.Apply(a.what, a.arg);
    }
    out.push_back({cell, fault});
  }
  std::vector<float> full;
  for (const SLoud& l : louds)
    if (l.gain == 1) full.push_back(l.peak);
  if (full.empty()) return out;
  std::nth_element(full.begin(), full.begin() + long(full.size() / 2), full.end());
  float reference = full[full.size() / 2];
  for (const SLoud& l : louds)
    if (l.gain != 1 && std::fabs(l.peak / reference - l.gain) > 0.2)
      out[l.verdict].text += " window " + std::to_string(l.window) + " peak " + std::to_string(l.peak / reference) +
                             " of full where gain " + std::to_string(l.gain) + " is due;";
  return out;
}

// The rising tone, made once per process (empty without an encoder).
const std::vector<uint8_t>& RisingOgg() {
  static TempFolder scratch;
  static const std::vector<uint8_t> ogg = MakeOgg(scratch, 1, 44100, kLength, nullptr, kBaseHz, kRiseHz);
  return ogg;
}

struct STableRun {
  std::string problem;  // a fault of the whole run ("" when none)
  bool noDevice = false;
  std::vector<SVerdict> verdicts;  // by cell
};

// Plays the cells as one game recorded to `wave` (OpenAL configured by
// `environment`) and judges them.
STableRun PlayTable(int32_t kind, const std::vector<SCell>& cells, int gapMs, const std::string& wavePath,
                    const std::vector<std::pair<std::string, std::string>>& environment) {
  STableRun run;
  const std::vector<uint8_t>& ogg = RisingOgg();
  SGame g = TableGame(kind, cells, gapMs);
  // The beep: 0.05 s of tone, then silence that keeps its voice (and the
  // source that voice has played on) busy while the cell's stream starts.
  std::vector<uint8_t> beep = ToneWav(0.5);
  std::fill(beep.begin() + 44 + 2 * 1102, beep.end(), uint8_t(0));
  g.audio = {ogg, beep};
  SRunOptions o;
  o.pixels = false;
  o.maxFrames = 40000;
  o.timeoutSeconds = 300;
  o.gameFiles = {{"rise.ogg", std::string(ogg.begin(), ogg.end())}};
  o.environment = environment;
  SRunResult r = RunGame(g, o);
  if (!std::ifstream(wavePath).good()) {
    run.noDevice = true;
    run.problem = "OpenAL could not open its wave writer here: " + r.Describe();
    return run;
  }
  if (r.exitCode != 0 || !r.Printed("table done")) run.problem += "the game did not end its table: " + r.Describe();
  for (const char* error : {"AL Error", "OpenAL error"})
    if (r.output.find(error) != std::string::npos) run.problem += " \"" + std::string(error) + "\" logged: " + r.Describe();
  SWave wave;
  std::map<int, std::vector<SAct>> acts;
  ParseLog(r.output, &acts);
  double onset = wave.Load(wavePath) ? wave.Onset(0.05f) : -1;
  if (onset < 0 || acts.size() != cells.size()) {
    run.problem += " the recording or the log is short (" + std::to_string(acts.size()) + " cells logged)";
    return run;
  }
  // The recording's clock against the game's: the first beep is the first sound.
  double offsetMs = onset * 1000 - acts[0].front().ms;
  run.verdicts = Judge(acts, wave, offsetMs);
  return run;
}

void RunTable(int32_t kind) {
  if (RisingOgg().empty()) GTEST_SKIP() << "no Ogg Vorbis encoder (libvorbis-dev) to make the test file";
  std::vector<SCell> cells;
  for (int state = 0; state < 8; ++state)
    for (int order = 0; order < kOrderCount; ++order)
      cells.push_back({state, order, order == 5 ? 8.0 : order == 8 ? 2.0 : 0.0});  // gain 0
  STableRun run;
  {
    WaveCapture capture;
    run = PlayTable(kind, cells, 0, capture.Path(), {});
  }
  if (run.noDevice) GTEST_SKIP() << run.problem;
  EXPECT_EQ(run.problem, "");
  // A cell that fails is played once more (a busy machine delays OpenAL's
  // mixer past a window's margin) and fails only when it fails again.
  std::vector<SCell> again;
  for (const SVerdict& v : run.verdicts)
    if (!v.text.empty()) again.push_back(cells[size_t(v.cell)]);
  STableRun second;
  if (!again.empty()) {
    WaveCapture capture;
    second = PlayTable(kind, again, 0, capture.Path(), {});
    EXPECT_EQ(second.problem, "");
  }
  size_t next = 0;
  for (const SVerdict& v : run.verdicts) {
    const SCell& c = cells[size_t(v.cell)];
    std::string verdict = v.text;
    if (!v.text.empty()) {
      std::string twice = next < second.verdicts.size() ? second.verdicts[next].text : "not played again";
      ++next;
      verdict = twice.empty() ? "" : v.text + "; again:" + twice;
      if (twice.empty()) std::printf("[cell] first play of the next cell:%s\n", v.text.c_str());
    }
    std::printf("[cell] kind %d | %-24s | %-11s | %s\n", kind, kStates[c.state], kOrders[c.first],
                verdict.empty() ? "holds" : verdict.c_str());
    EXPECT_TRUE(verdict.empty()) << kStates[c.state] << " x " << kOrders[c.first] << ":" << verdict;
  }
}

}  // namespace

TEST(EndToEndStreamOrders, EveryOrderInEveryStateOfAStreamedSound) { RunTable(1); }
TEST(EndToEndStreamOrders, EveryOrderInEveryStateOfACompressedSound) { RunTable(102); }

namespace {

std::string Replace(std::string text, const std::string& what, const std::string& with) {
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
  return text;
}

// A game that ends (game_end, game_restart, player_run) while streamed and
// compressed voices stand in every state of their workers (a voice paused
// before it played and then moved among them), `first` given to them all
// 100 ms before (an order of the table, or -1). No OpenAL error may be
// logged, by this game or the next, and the next game's stream (a sound of
// `nextSound`, "" when none follows), paused before it played, moved to 6 s
// and resumed, must be heard from 6 s. Answers the faults, "" when none.
std::string PlayEnding(int first, const std::string& order, const std::string& nextSound,
                       const std::string& wavePath,
                       const std::vector<std::pair<std::string, std::string>>& environment, bool* noDevice) {
  const std::vector<uint8_t>& ogg = RisingOgg();
  // Every state at once, on both kinds; FIRST is given in the step the last
  // states are reached (not started, seeking), ORDER then or 100 ms later.
  std::string states =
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
      " audio_sound_set_track_position(p5[k], 5); }\n";
  if (first < 0) {
    states += "  show_debug_message(\"order given\"); stage = 6; ORDER; }\n";
  } else {
    // The first order goes to every voice, or once when it is not a voice's.
    std::string give = "O(" + std::to_string(first) + ", " + std::to_string(OrderArg(first, false)) + ");";
    if (first != 0 && first != 3 && first != 4 && first != 9)
      give = "for (k = 0; k < 2; k += 1) { v = p0[k]; " + give + " v = p1[k]; " + give + " v = p2[k]; " + give +
             " v = p3[k]; " + give + " v = p4[k]; " + give + " v = p5[k]; " + give + " v = p6[k]; " + give +
             " v = p7[k]; " + give + " v = q[k]; " + give + " }";
    states += "  " + give + " stage = 6; t1 = now; exit; }\n"
              "if (stage == 6 && now - t1 >= 100) { show_debug_message(\"order given\"); stage = 7; ORDER; }\n";
  }
  // The next game: the stream of the issue, heard.
  const std::string next =
      "var now, e; now = floor(get_timer() / 1000); e = now - t0;\n"
      "if (stage == 0) { audio_stop_all(); stage = 1; }\n"
      "if (stage == 1 && e >= 300) { v = audio_play_sound(SND, 1, true); audio_pause_sound(v); stage = 2; }\n"
      "if (stage == 2 && e >= 500) { audio_sound_set_track_position(v, 6); stage = 3; }\n"
      "if (stage == 3 && e >= 700) { audio_resume_sound(v); stage = 4; }\n"
      "if (stage == 4 && e >= 1300) { show_debug_message(\"next game heard\"); game_end(); }\n";
  bool restart = order == "game_restart()", run = order.rfind("player_run", 0) == 0;
  const std::string create =
      "t0 = floor(get_timer() / 1000); stage = 0; s[0] = snd_streamed; s[1] = snd_compressed; snd = snd_streamed;"
      " cell = 0; v = -1; w = -1;";
  SGame g;
  g.sounds = {OggSound("snd_streamed", 1), OggSound("snd_compressed", 102)};
  g.audio = {ogg};
  g.scripts = {{"L", "show_debug_message(\"a \" + argument0 + \" \" + argument1);"}, {"O", kOrderScript}};
  std::string step = Replace(states, "ORDER", order);
  if (restart)
    step = "if (file_exists(\"restarted.txt\")) {\n" + Replace(next, "SND", nextSound) + "exit; }\n" +
           Replace(step, "game_restart()", "f = file_text_open_write(\"restarted.txt\"); file_text_close(f); "
                                           "game_restart()");
  // The game player_run starts runs in a process of its own, whose recording
  // replaces this one's: the stream heard is the caller's, once handed back.
  if (run) step = "if (player_restarted()) {\n" + Replace(next, "SND", nextSound) + "exit; }\n" + step;
  // Persistent, so a room change as the first order keeps it; a restart
  // starts without it.
  int32_t ctl = g.AddObject("obj_ctl", {Event(kCreate, 0, create), Event(kStep, 0, step)});
  g.objects[size_t(ctl)].persistent = true;
  g.Place(ctl, 0, 0);
  g.rooms[0].speed = 60;
  AssetWriter::SRoomEntry second = g.rooms[0];
  second.name = "room_b";
  second.instances.clear();
  g.rooms.push_back(second);
  SRunOptions o;
  o.pixels = false;
  o.maxFrames = 2000;
  o.timeoutSeconds = 120;
  o.gameFiles = {{"rise.ogg", std::string(ogg.begin(), ogg.end())}};
  o.environment = environment;
  if (run) {
    SGame child;
    child.sounds = g.sounds;
    child.audio = {ogg};
    child.Place(child.AddObject("obj_child", {Event(kCreate, 0, "t0 = floor(get_timer() / 1000); stage = 0;"),
                                              Event(kStep, 0, Replace(next, "SND", nextSound))}),
                0, 0);
    child.rooms[0].speed = 60;
    std::vector<uint8_t> bytes = Build(child);
    o.gameFiles.push_back({"child.dat", std::string(bytes.begin(), bytes.end())});
  }
  SRunResult r = RunGame(g, o);
  *noDevice = !std::ifstream(wavePath).good();
  std::string fault;
  if (r.exitCode != 0) fault += " exit " + std::to_string(r.exitCode) + ";";
  if (!r.Printed("order given")) fault += " the order was not given;";
  for (const char* error : {"AL Error", "OpenAL error"})
    if (r.output.find(error) != std::string::npos) fault += " \"" + std::string(error) + "\" logged;";
  if (!nextSound.empty()) {
    if (!r.Printed("next game heard")) fault += " the next game did not end;";
    SWave wave;
    double last = -1;
    if (wave.Load(wavePath)) {
      // The last sound of the run: the next game's stream, resumed 0.6 s before its end.
      for (size_t i = wave.samples.size(); i-- > 0;)
        if (std::fabs(wave.samples[i]) > 0.05f) {
          last = double(i) / wave.rate;
          break;
        }
    }
    double place = last > 0.4 ? (wave.Frequency(last - 0.35, last - 0.05) - kBaseHz) / kRiseHz : -1;
    if (place < 6 || place > 7) fault += " the next game heard " + std::to_string(place) + " s, not 6-7 s;";
  }
  if (!fault.empty()) fault += " (" + r.Describe() + ")";
  return fault;
}

const char* const kRunOther = "player_run(\"child.dat\", \"\", \"\", \"\")";

}  // namespace

// The orders that end a game given while streamed and compressed voices stand
// in every state of their workers: before, a stream paused before it played
// and then moved played the file's first buffers round and round, and a stop
// in that state left them queued on the source, so the next game logged an
// OpenAL error and played the wrong place. The game player_run started plays
// the stream too.
TEST(EndToEndStreamOrders, OrdersThatEndTheGameInEveryStateOfTheWorker) {
  if (RisingOgg().empty()) GTEST_SKIP() << "no Ogg Vorbis encoder (libvorbis-dev) to make the test file";
  struct SCase {
    std::string order, nextSound;  // "" when no game follows
  };
  const SCase cases[] = {{"game_end()", ""},
                         {"game_restart()", "snd_streamed"},
                         {"game_restart()", "snd_compressed"},
                         {kRunOther, "snd_streamed"},
                         {kRunOther, "snd_compressed"}};
  for (const SCase& c : cases) {
    WaveCapture capture;
    bool noDevice = false;
    std::string fault = PlayEnding(-1, c.order, c.nextSound, capture.Path(), {}, &noDevice);
    if (noDevice) GTEST_SKIP() << "OpenAL could not open its wave writer here: " << fault;
    EXPECT_EQ(fault, "") << c.order << " then " << c.nextSound;
  }
}

namespace {

// Runs `jobs` jobs in forked children, `parallel` at a time (each plays in
// real time, so they overlap well), and answers what each job answered.
std::vector<std::string> RunInChildren(int jobs, int parallel, const std::function<std::string(int)>& job) {
  TempFolder answers;
  std::map<pid_t, int> running;
  std::vector<std::string> out(static_cast<size_t>(jobs));
  int nextJob = 0;
  while (nextJob < jobs || !running.empty()) {
    while (nextJob < jobs && int(running.size()) < parallel) {
      fflush(stdout);
      fflush(stderr);
      pid_t pid = fork();
      if (pid == 0) {
        std::string text = job(nextJob);
        std::ofstream(answers / std::to_string(nextJob)) << text;
        _exit(0);  // no leak report: the driver's own allocations live to the end
      }
      if (pid < 0) {
        out[size_t(nextJob++)] = "the job could not start";
        continue;
      }
      running[pid] = nextJob++;
    }
    int status = 0;
    pid_t done = wait(&status);
    if (done < 0) break;
    auto it = running.find(done);
    if (it == running.end()) continue;
    int which = it->second;
    running.erase(it);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
      out[size_t(which)] = TempFolder::ReadFile(answers / std::to_string(which));
    else
      out[size_t(which)] = "F the job ended abnormally\n";
  }
  return out;
}

// The OpenAL configuration of one job: its own wave file.
std::vector<std::pair<std::string, std::string>> WaveOf(const TempFolder& folder, std::string* wave) {
  *wave = folder / "mix.wav";
  std::ofstream(folder / "alsoft.conf") << "[general]\ndrivers=wave\n[wave]\nfile=" << *wave << "\n";
  return {{"ALSOFT_CONF", folder / "alsoft.conf"}};
}

// Every ordered pair of orders given in every state of the worker, for both
// kinds, the second order 100 ms after the first: with TOLVA_STREAM_PAIRS=all
// the whole table (scripts/stream-pairs), else a sample in which each order
// comes first and second once in each state of each kind, and each
// game-ending order follows a few first orders. Cells run as several games
// at once, each recorded by its own wave writer.
void RunPairs() {
  if (RisingOgg().empty()) GTEST_SKIP() << "no Ogg Vorbis encoder (libvorbis-dev) to make the test file";
  const char* which = getenv("TOLVA_STREAM_PAIRS");
  bool all = which && std::string(which) == "all";
  const char* jobsText = getenv("TOLVA_STREAM_PAIRS_JOBS");
  int parallel = jobsText ? std::max(1, atoi(jobsText)) : all ? 6 : 4;
  constexpr int kGap = 100;
  const int32_t kinds[] = {1, 102};
  // The games of cells, each of one kind.
  struct SGameCells {
    int32_t kind;
    std::vector<SCell> cells;
  };
  std::vector<SGameCells> tables;
  size_t perGame = all ? 40 : 20;
  // TOLVA_STREAM_PAIRS=KIND:STATE:FIRST:SECOND,... plays those cells alone.
  std::vector<std::vector<int>> picked;
  for (std::istringstream list(which && !all ? which : ""); list.good();) {
    std::string item;
    std::getline(list, item, ',');
    std::vector<int> cell;
    std::istringstream parts(item);
    for (std::string part; std::getline(parts, part, ':');) cell.push_back(atoi(part.c_str()));
    if (cell.size() == 4) picked.push_back(cell);
  }
  for (int32_t kind : kinds) {
    std::vector<SCell> cells;
    for (const std::vector<int>& c : picked)
      if (c[0] == kind) cells.push_back({c[1], c[2], OrderArg(c[2], false), c[3], OrderArg(c[3], true)});
    for (int state = 0; state < 8 && picked.empty(); ++state)
      for (int a = 0; a < kOrderCount; ++a)
        for (int b = 0; b < kOrderCount; ++b)
          if (all || b == (a + state) % kOrderCount)
            cells.push_back({state, a, OrderArg(a, false), b, OrderArg(b, true)});
    for (size_t at = 0; at < cells.size(); at += perGame)
      tables.push_back({kind, std::vector<SCell>(cells.begin() + long(at),
                                                 cells.begin() + long(std::min(cells.size(), at + perGame)))});
  }
  // The games that end: each first order (or a few) before each ending order.
  struct SEnding {
    int first;
    std::string order, nextSound;
  };
  std::vector<SEnding> endings;
  for (int a = 0; a < kOrderCount; ++a) {
    if (!picked.empty() || (!all && a % 3 != 0)) continue;
    endings.push_back({a, "game_end()", ""});
    for (const char* sound : {"snd_streamed", "snd_compressed"}) {
      if (!all && (a / 3) % 2 != (std::string(sound) == "snd_streamed" ? 0 : 1)) continue;
      endings.push_back({a, "game_restart()", sound});
      endings.push_back({a, kRunOther, sound});
    }
  }
  // Each job answers lines "C KIND STATE FIRST SECOND VERDICT", "E FIRST
  // ORDER NEXT VERDICT", "F PROBLEM" or "S" (no device).
  auto play = [](const std::vector<SGameCells>& games, const std::vector<SEnding>& ends, int at) {
    return RunInChildren(int(games.size() + ends.size()), at, [&](int job) {
      TempFolder folder;
      std::string wave;
      auto env = WaveOf(folder, &wave);
      std::ostringstream out;
      if (size_t(job) < games.size()) {
        const SGameCells& t = games[size_t(job)];
        STableRun run = PlayTable(t.kind, t.cells, kGap, wave, env);
        if (run.noDevice) return std::string("S\n");
        if (!run.problem.empty()) out << "F kind " << t.kind << ": " << Replace(run.problem, "\n", " | ") << "\n";
        for (const SVerdict& v : run.verdicts) {
          const SCell& c = t.cells[size_t(v.cell)];
          out << "C " << t.kind << " " << c.state << " " << c.first << " " << c.second << " "
              << (v.text.empty() ? "holds" : v.text) << "\n";
        }
      } else {
        const SEnding& e = ends[size_t(job) - games.size()];
        bool noDevice = false;
        std::string fault = PlayEnding(e.first, e.order, e.nextSound, wave, env, &noDevice);
        if (noDevice) return std::string("S\n");
        out << "E " << e.first << " " << (e.order.rfind("player_run", 0) == 0 ? 11 : e.order == "game_end()" ? 12 : 10)
            << " " << (e.nextSound.empty() ? "-" : e.nextSound) << " "
            << (fault.empty() ? "holds" : Replace(fault, "\n", " | ")) << "\n";
      }
      return out.str();
    });
  };
  // Rows by their cell ("C 1 0 3 3", "E 3 10 snd_streamed"): the verdict.
  struct SRow {
    std::string key, verdict;
  };
  std::vector<std::string> problems;
  bool skipped = false;
  auto rowsOf = [&](const std::vector<std::string>& answers) {
    std::vector<SRow> rows;
    for (const std::string& answer : answers) {
      std::istringstream lines(answer);
      for (std::string line; std::getline(lines, line);) {
        if (line == "S") skipped = true;
        if (line.rfind("C ", 0) == 0 || line.rfind("E ", 0) == 0) {
          std::istringstream l(line);
          std::string w[5];
          l >> w[0] >> w[1] >> w[2] >> w[3];
          if (w[0] == "C") l >> w[4];
          std::string key = w[0] + " " + w[1] + " " + w[2] + " " + w[3] + (w[0] == "C" ? " " + w[4] : "");
          rows.push_back({key, line.substr(key.size() + 1)});
        } else if (line != "S") {
          problems.push_back(line);
        }
      }
    }
    return rows;
  };
  std::vector<SRow> rows = rowsOf(play(tables, endings, parallel));
  if (skipped) GTEST_SKIP() << "OpenAL could not open its wave writer here";
  // A machine short of processor time delays OpenAL's mixer, and so what it
  // records, by more than a window's margin: a cell that fails is played once
  // more, with no other game beside it, and fails only when it fails again.
  std::vector<SGameCells> again = {{1, {}}, {102, {}}};
  std::vector<SEnding> endsAgain;
  for (const SRow& row : rows) {
    if (row.verdict == "holds") continue;
    std::istringstream l(row.key);
    std::string tag;
    int n[4] = {};
    l >> tag >> n[0] >> n[1] >> n[2];
    if (tag == "C") {
      l >> n[3];
      again[n[0] == 1 ? 0 : 1].cells.push_back({n[1], n[2], OrderArg(n[2], false), n[3], OrderArg(n[3], true)});
    } else {
      std::string next;
      l >> next;
      for (const SEnding& e : endings)
        if (e.first == n[0] && (n[1] == 12 ? e.order == "game_end()" : n[1] == 10 ? e.order == "game_restart()"
                                                                                  : e.order == kRunOther) &&
            (e.nextSound.empty() ? "-" : e.nextSound) == next)
          endsAgain.push_back(e);
    }
  }
  std::map<std::string, std::string> second;
  again.erase(std::remove_if(again.begin(), again.end(), [](const SGameCells& t) { return t.cells.empty(); }),
              again.end());
  if (!again.empty() || !endsAgain.empty())
    for (const SRow& row : rowsOf(play(again, endsAgain, 1))) second[row.key] = row.verdict;
  // The table: one line per cell.
  size_t cellsSeen = 0, endingsSeen = 0;
  for (const SRow& row : rows) {
    std::istringstream l(row.key);
    std::string tag;
    l >> tag;
    std::string verdict = row.verdict;
    bool holds = verdict == "holds";
    if (!holds) {
      auto it = second.find(row.key);
      holds = it != second.end() && it->second == "holds";
      verdict = (holds ? "holds when played again; first:" : "FAULT:") + (" " + verdict);
      if (it != second.end() && !holds) verdict += "; again: " + it->second;
    }
    std::string label;
    if (tag == "C") {
      int kind, state, a, b;
      l >> kind >> state >> a >> b;
      ++cellsSeen;
      label = "kind " + std::to_string(kind) + " | " + kStates[state] + " | " + kOrders[a] + " | " + kOrders[b];
    } else {
      int a, b;
      std::string next;
      l >> a >> b >> next;
      ++endingsSeen;
      label = std::string("kinds 1+102 | every state | ") + kOrders[a] + " | " + kOrders[b] + " | next " + next;
    }
    std::printf("[pair] %s | %s\n", label.c_str(), verdict.c_str());
    EXPECT_TRUE(holds) << label << ": " << verdict;
  }
  for (const std::string& problem : problems) ADD_FAILURE() << problem;
  size_t cellsDue = 0;
  for (const SGameCells& t : tables) cellsDue += t.cells.size();
  EXPECT_EQ(cellsSeen, cellsDue);
  EXPECT_EQ(endingsSeen, endings.size());
}

}  // namespace

TEST(EndToEndStreamPairs, EveryPairOfOrdersInEveryStateOfBothKinds) { RunPairs(); }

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

// A stream whose source ran dry (at pitch 32 a mix of the device plays all
// its buffers; so does a worker starved of the processor) has played every
// buffer it holds: the position read in that state is past them all. It read
// the place before them (0.74 s back; 0 in the first 0.74 s), so a stream
// paused there read one place at the pause and another once its worker had
// taken the played buffers off.
TEST(EndToEndStreamOrders, AStreamThatRanDryReadsThePlaceItPlayedTo) {
  TempFolder scratch;
  std::vector<uint8_t> ogg = MakeOgg(scratch, 1, 44100, 40, nullptr, kBaseHz, 0);
  if (ogg.empty()) GTEST_SKIP() << "no Ogg Vorbis encoder (libvorbis-dev) to make the test file";
  SGame g;
  g.sounds = {OggSound("snd_streamed", 1), OggSound("snd_compressed", 102)};
  g.audio = {ogg};
  g.Place(g.AddObject("obj_ctl",
                      {Event(kCreate, 0, "trial = 0; t0 = -1; s[0] = snd_streamed; s[1] = snd_compressed; moved = 0;"),
                       Event(kStep, 0,
                             "var now; now = floor(get_timer() / 1000);\n"
                             "if (t0 < 0) { if (trial == 12) { show_debug_message(\"moved \" + string(moved));"
                             " game_end(); exit; }\n"
                             "  v = audio_play_sound(s[trial mod 2], 1, false); audio_sound_pitch(v, 32); t0 = now;"
                             " r1 = -1; exit; }\n"
                             "if (now - t0 >= 300 && r1 < 0) { audio_pause_sound(v);"
                             " r1 = audio_sound_get_track_position(v); }\n"
                             "if (now - t0 >= 450) { if (abs(audio_sound_get_track_position(v) - r1) > 0.1) moved += 1;\n"
                             "  audio_stop_sound(v); t0 = -1; trial += 1; }\n")}),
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
  EXPECT_TRUE(r.Printed("moved 0")) << r.Describe();
  EXPECT_EQ(r.output.find("AL Error"), std::string::npos) << r.Describe();
}
