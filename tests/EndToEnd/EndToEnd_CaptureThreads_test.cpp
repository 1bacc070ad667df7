// The debugger's console capture while worker threads write lines: an audio
// group's loader decodes Ogg sounds (a line each) while the main thread
// writes lines every step and a debugger reads the capture with its status
// requests. Every reply's length word matches its bytes and no line is lost
// or broken.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Sound/OggToneFile.h"
#include "support/DebugClient.h"
#include "support/DebugGame.h"
#include "support/EndToEnd.h"
#include "support/TempFolder.h"

using namespace EndToEnd;
using debugclient::Packet;
using debugclient::WordAt;
using debugclient::Words;

namespace {

constexpr const char* kToken = "capture-secret";
constexpr int kSounds = 150;     // Ogg sounds of the group, decoded at load
constexpr int kLinesPerStep = 40;  // main-thread lines each step
constexpr int kCycles = 3;       // whole loads of the group to watch

struct SFindings {
  std::atomic<int32_t> port{0};
  std::atomic<bool> done{false};
  std::string report;
};

bool StartsWith(const std::string& s, const char* p) { return s.compare(0, std::strlen(p), p) == 0; }

// Reads status replies until it has seen kCycles loads of the group from
// their start, then checks the text it gathered.
void CaptureDebugger(SFindings* f) {
  HostSocket s = debugclient::Connect(uint16_t(f->port.load()), kToken, nullptr);
  if (s == HOST_NO_SOCKET) {
    f->report = "not connected";
    f->done = true;
    return;
  }
  std::string text;
  bool agree = true;
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  while (std::chrono::steady_clock::now() < until) {
    if (!debugclient::SendAll(s, Packet(1, Words({0, 0})))) break;
    std::vector<uint8_t> r = debugclient::Reply(s, nullptr);
    if (r.size() < 41 || WordAt(&r[8]) != 1) break;
    uint32_t length = WordAt(&r[36]);
    // The text's bytes end with the one NUL the length word counts.
    const char* bytes = reinterpret_cast<const char*>(&r[40]);
    if (length < 1 || 40 + size_t(length) > r.size() || bytes[length - 1] != 0 ||
        strnlen(bytes, length) != length - 1) {
      agree = false;
      break;
    }
    text.append(bytes, length - 1);
    size_t from = text.find("Audio group 1 -> Loading...\n");
    int loaded = 0;
    for (size_t at = from; at != std::string::npos && (at = text.find("Audio group 1 -> Loaded\n", at)) != std::string::npos;
         ++at)
      ++loaded;
    if (from != std::string::npos && loaded >= kCycles) break;
  }
  HostSocket_Close(s);
  // From the first load seen whole: each load's lines, and every step's.
  size_t from = text.find("Audio group 1 -> Loading...\n");
  int cycles = 0, wholeCycles = 0, broken = 0;
  std::set<std::string> decoded;
  bool inCycle = false;
  std::map<int, int> perStep;
  size_t at = from == std::string::npos ? text.size() : from;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) break;
    std::string line = text.substr(at, end - at);
    at = end + 1;
    if (line == "Audio group 1 -> Loading...") {
      inCycle = true;
      decoded.clear();
    } else if (line == "Audio group 1 -> Loaded") {
      if (inCycle) ++cycles;
      if (inCycle && int(decoded.size()) == kSounds) ++wholeCycles;
      inCycle = false;
    } else if (StartsWith(line, "Decoding ogg ")) {
      int n = -1;
      if (std::sscanf(line.c_str(), "Decoding ogg s%d", &n) != 1 || line != "Decoding ogg s" + std::to_string(n) + ".ogg ...")
        ++broken;
      else
        decoded.insert(line);
    } else if (StartsWith(line, "main ")) {
      int step = 0, k = 0;
      if (std::sscanf(line.c_str(), "main %d %d", &step, &k) != 2 ||
          line != "main " + std::to_string(step) + " " + std::to_string(k))
        ++broken;
      else
        perStep[step]++;
    } else if (line.find("main ") != std::string::npos || line.find("Decoding") != std::string::npos) {
      ++broken;  // two lines run together
    }
  }
  int wholeSteps = 0, steps = 0;
  if (!perStep.empty()) {
    for (int step = perStep.begin()->first; step <= perStep.rbegin()->first; ++step, ++steps)
      if (perStep.count(step) && perStep[step] == kLinesPerStep) ++wholeSteps;
  }
  f->report = "agree=" + std::to_string(agree) + ";cycles=" + std::to_string(cycles) +
              ";whole cycles=" + std::to_string(wholeCycles) + ";steps whole=" + std::to_string(steps > 0 && wholeSteps == steps) +
              ";broken=" + std::to_string(broken) + ";";
  f->done = true;
}

}  // namespace

TEST(EndToEndCaptureThreads, LinesOfWorkerAndMainThreadsAllReachTheDebuggerWhole) {
  TempFolder scratch;
  std::vector<uint8_t> ogg = MakeOgg(scratch, 1, 22050, 0.3);
  if (ogg.empty()) GTEST_SKIP() << "no Ogg Vorbis encoder (libvorbis-dev) to make the test file";
  SGame g;
  g.audioGroups = {"audiogroup_default", "grp_voices"};
  std::vector<std::vector<uint8_t>> groupAudio;
  for (int i = 0; i < kSounds; ++i) {
    AssetWriter::SSoundEntry s;
    s.name = "snd_" + std::to_string(i);
    s.kind = 103;  // decoded whole when its group loads
    s.extension = ".ogg";
    s.fileName = "s" + std::to_string(i) + ".ogg";
    s.group = 1;
    s.audoIndex = i;
    g.sounds.push_back(s);
    groupAudio.push_back(ogg);
  }
  g.Place(g.AddObject("obj_ctl",
                      {Event(kCreate, 0, "frame = 0; reload = 1;"),
                       Event(kOther, 72, "if (ds_map_find_value(async_load, \"group_id\") == 1) { audio_group_unload(1); reload = 1; }"),
                       Event(kStep, 0,
                             "frame += 1; var k;\n"
                             "for (k = 0; k < " + std::to_string(kLinesPerStep) + "; k += 1) "
                             "show_debug_message(\"main \" + string(frame) + \" \" + string(k));\n"
                             "if (reload && !audio_group_is_loaded(1) && audio_group_load(1)) reload = 0;\n")}),
          0, 0);
  AssetWriter::CWriter file;
  AssetWriter::WriteAUDO(file, groupAudio);
  std::vector<uint8_t> groupFile = file.Finish();
  SRunOptions o;
  o.pixels = false;
  o.timeoutSeconds = 120;
  o.gameFiles = {{"audiogroup1.dat", std::string(groupFile.begin(), groupFile.end())}};
  SRunResult r = RunWithDebugClient(g, o, kToken, CaptureDebugger);
  ASSERT_TRUE(r.exited) << r.Describe();
  ASSERT_EQ(r.notes.size(), 1u) << r.Describe();
  EXPECT_EQ(r.notes[0], "agree=1;cycles=" + std::to_string(kCycles) + ";whole cycles=" + std::to_string(kCycles) +
                            ";steps whole=1;broken=0;")
      << r.Describe();
}
