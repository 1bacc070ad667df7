// The remote debugger against a game run through the real start-up: a
// debugger on 127.0.0.1 gives the token from "-debug <token>", pauses and
// resumes the game, turns the room-speed wait off and reads profiler samples.
// The debugger runs on a thread of the game's process (the frame callback
// starts it with the port the link took) and reads the step count from the
// run globals; the frame callback reports what it found.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <set>
#include <string>
#include <thread>

#include "Files/Debug/Debug_Link.h"
#include "Files/Debug/Debug_Profiler.h"
#include "Files/Run/Run_Global.h"
#include "support/DebugClient.h"
#include "support/DebugGame.h"
#include "support/EndToEnd.h"

using namespace EndToEnd;
using debugclient::Packet;
using debugclient::WordAt;
using debugclient::Words;

namespace {

constexpr const char* kToken = "e2e-secret";

// What the debugger thread found, read by the frame callback.
struct SFindings {
  std::atomic<int32_t> port{0};
  std::atomic<bool> quitNow{false};
  std::atomic<bool> done{false};
  std::string report;  // written before quitNow or done is set
};
SFindings* g_find = nullptr;

int32_t Steps() { return reinterpret_cast<volatile int32_t&>(Run_StepCounter); }
void Wait(int32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
int32_t StepsOver(int32_t ms) {
  int32_t a = Steps();
  Wait(ms);
  return Steps() - a;
}
// A command reaches the game at its next frame, which a loaded machine may
// take a while over: these wait (at most half a minute) for what it does.
bool StepsStop() {
  for (int k = 0; k < 60; ++k)
    if (StepsOver(500) == 0) return true;
  return false;
}
bool StepsGoOn() {
  int32_t a = Steps();
  for (int k = 0; k < 300 && Steps() == a; ++k) Wait(100);
  return Steps() != a;
}

// Status with the given flags (bit 0 profiler on, bit 1 room-speed wait off):
// the engine-scope ids (category 6) among the profile's nodes.
std::set<uint32_t> Status(HostSocket s, uint32_t flags, bool* ok) {
  std::set<uint32_t> ids;
  *ok = debugclient::SendAll(s, Packet(1, Words({0, flags})));
  std::vector<uint8_t> r = debugclient::Reply(s, nullptr);
  *ok = *ok && r.size() >= 44 && WordAt(&r[8]) == 1;
  if (!*ok) return ids;
  size_t at = 40 + WordAt(&r[36]);  // past the captured output
  if (at + 4 > r.size() || int32_t(WordAt(&r[at])) <= 0) return ids;
  at += 16;
  uint32_t n = at + 4 <= r.size() ? WordAt(&r[at]) : 0;
  at += 4;
  for (uint32_t k = 0; n > 1 && k < n && at + 20 <= r.size(); ++k, at += 20) {
    uint32_t key = WordAt(&r[at]);
    if (key / 100000 == 6) ids.insert(key % 100000);
  }
  return ids;
}

void Debugger(SFindings* f) {
  char line[256];
  std::string& out = f->report;
  auto note = [&](const char* format, auto... values) {
    snprintf(line, sizeof line, format, values...);
    out += line;
    out += ";";
  };
  uint16_t port = uint16_t(f->port.load());
  // Refused: a wrong token, and a command before any token.
  HostSocket wrong = debugclient::Connect(port, "e2e-secreT", nullptr);
  note("wrong token refused=%d", wrong == HOST_NO_SOCKET);
  HostSocket bare = debugclient::Connect(port, nullptr, nullptr);
  bool sent = bare != HOST_NO_SOCKET && debugclient::SendAll(bare, Packet(3));
  note("no token closed=%d", sent && debugclient::ClosedByEngine(bare, nullptr));
  if (bare != HOST_NO_SOCKET) HostSocket_Close(bare);
  note("unpaused after refusals=%d", StepsGoOn());

  HostSocket s = debugclient::Connect(port, kToken, nullptr);
  note("connected=%d", s != HOST_NO_SOCKET);
  if (s == HOST_NO_SOCKET) {
    f->done = true;
    return;
  }
  bool ok = false;
  Status(s, 1, &ok);  // profiler on
  note("status=%d", ok);

  // The texture slots read back through the device (texture flag 1): one
  // holds the sprite's page with its red texels.
  std::vector<uint8_t> ask = Words({8});
  for (uint32_t slot = 0; slot < 8; ++slot) ask.insert(ask.end(), {uint8_t(slot), 0, 0, 0, 1, 0, 0, 0});
  debugclient::SendAll(s, Packet(17, ask));
  std::vector<uint8_t> img = debugclient::Reply(s, nullptr);
  bool red = false, sized = img.size() >= 16 && WordAt(&img[12]) == 8;
  size_t at = 16;
  for (int k = 0; sized && k < 8; ++k) {
    if (at + 4 > img.size()) sized = false;
    if (!sized || int32_t(WordAt(&img[at])) == -1) {
      at += 4;
      continue;
    }
    uint32_t w = WordAt(&img[at + 8]), h = WordAt(&img[at + 12]), bytes = WordAt(&img[at + 16]);
    sized = int32_t(WordAt(&img[at])) == k && int32_t(WordAt(&img[at + 4])) == -1 && bytes == w * h * 4 &&
            at + 20 + bytes <= img.size();
    for (size_t p = at + 20; sized && p + 4 <= at + 20 + bytes; p += 4) red = red || WordAt(&img[p]) == 0xFFFF0000u;
    at += 20 + bytes;
  }
  note("images sized=%d", sized && at == img.size());
  note("red texel=%d", red);

  // Pause: the steps stop; resume: they go on.
  debugclient::SendAll(s, Packet(3));
  StepsStop();
  note("steps while paused=%d", StepsOver(600));
  debugclient::SendAll(s, Packet(4));
  note("steps after resume>0=%d", StepsGoOn());

  // The room-speed wait off runs frames as fast as they go.
  int32_t paced = StepsOver(1000);
  Status(s, 1 | 2, &ok);
  Wait(100);
  int32_t unpaced = StepsOver(1000);
  Status(s, 1, &ok);
  note("paced=%d", paced);
  note("unpaced=%d", unpaced);
  note("unpaced faster=%d", unpaced > 2 * paced + 5);

  Wait(1000);  // frames for the profile
  std::set<uint32_t> ids = Status(s, 1, &ok);
  std::string names;
  for (uint32_t id : ids) {
    const char* name = Profiler_EngineScopeName(int32_t(id));
    names += (names.empty() ? "" : ",") + std::string(name ? name : "?");
  }
  note("scopes=%s", names.c_str());

  // Paused again, the window's close still ends the game.
  debugclient::SendAll(s, Packet(3));
  StepsStop();
  note("held at quit=%d", StepsOver(300) == 0);
  f->quitNow = true;
  // The game ends meanwhile and the connection goes with it, however long a loaded machine takes.
  for (int k = 0; k < 60 && !debugclient::ClosedByEngine(s, nullptr); ++k) {
  }
  HostSocket_Close(s);
  f->done = true;
}

TEST(EndToEndDebugger, TokenPauseResumeRoomSpeedAndProfilerOverTheLink) {
  SGame g;
  g.rooms[0].speed = 10;
  g.sprites.push_back({"spr_red", 8, 8, 0xFFFF0000u, 0, 0});
  int32_t obj = g.AddObject("obj_counter", {Event(kStep, 0, "global.n += 1;"),
                                            Event(kCreate, 0, "global.n = 0;")}, 0);
  g.Place(obj, 0, 0);
  SRunOptions o;
  o.args = {"-debug", kToken};
  o.maxFrames = 100000;
  o.timeoutSeconds = 150;  // a guard: the waits above take longer only on a loaded machine
  o.onFrame = [](CFrame& frame) {
    static SFindings findings;
    static std::thread* debugger = nullptr;
    if (frame.number == 0) {
      g_find = &findings;
      findings.port = Debug_GetPort();
      frame.Note("port>0=" + std::to_string(findings.port.load() > 0));
      if (findings.port > 0) debugger = new std::thread(Debugger, &findings);
      return findings.port > 0;
    }
    if (findings.quitNow.exchange(false)) {
      frame.Note(findings.report);
      frame.Quit();
    }
    if (findings.done && debugger) {
      debugger->join();
      frame.Note("ended by callback: " + findings.report);
      return false;
    }
    return true;
  };
  SRunResult r = RunGame(g, o);
  if (r.noDisplay) GTEST_SKIP() << "no OpenGL context here: " << r.Describe();
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  ASSERT_EQ(r.notes.size(), 2u) << r.Describe();
  EXPECT_EQ(r.notes[0], "port>0=1");
  const std::string& n = r.notes[1];
  for (const char* expect :
       {"wrong token refused=1;", "no token closed=1;", "unpaused after refusals=1;", "connected=1;", "status=1;", "images sized=1;", "red texel=1;",
        "steps while paused=0;", "steps after resume>0=1;", "unpaced faster=1;", "held at quit=1;"})
    EXPECT_NE(n.find(expect), std::string::npos) << expect << " in " << n;
  // Engine scopes opened by a real run, by name.
  for (const char* scope : {"HandleStep", "DoAStep", "UpdateActiveLists", "HandleInstanceMovement", "HandleOther",
                            "HandleCollision", "HandleAlarm", "HandleMouse", "DrawRoom", "DrawTheRoom", "SoundTick",
                            "Start_Frame", "End_Frame", "GraphicsFlush", "RoomSpeedSync", "SpriteDrawSimple"})
    EXPECT_NE(n.find(scope), std::string::npos) << scope << " in " << n;
  EXPECT_TRUE(r.Printed("Debugger connected")) << r.Describe();
  EXPECT_TRUE(r.Printed("Debugger link refused: wrong token")) << r.Describe();
  EXPECT_TRUE(r.Printed("Debugger link refused: no token")) << r.Describe();
  EXPECT_LT(r.frames, o.maxFrames) << "the window's close ended the paused game";
}

// A watch evaluated without a running script uses the link's scratch
// instance; the game then ends cleanly, the scratch instance going after
// the objects it was made from.
void WatchDebugger(SFindings* f) {
  HostSocket s = debugclient::Connect(uint16_t(f->port.load()), kToken, nullptr);
  if (s == HOST_NO_SOCKET) {
    f->report = "not connected";
    f->done = true;
    return;
  }
  // One watch: id 7, its name, the bytecode "push.d 2.5; ret", no names,
  // strings or breaks to patch.
  std::vector<uint8_t> watch = Words({1, 7, 2});
  watch.insert(watch.end(), {'w', 0});
  std::vector<uint8_t> code = Words({0xC0000000u, 0, 0x40040000u, 0x9D000000u});
  debugclient::Put(watch, uint32_t(code.size()));
  watch.insert(watch.end(), code.begin(), code.end());
  for (uint32_t w : {0u, 0u, 0u, 0u}) debugclient::Put(watch, w);
  debugclient::SendAll(s, Packet(9, watch));
  std::vector<uint8_t> r = debugclient::Reply(s, nullptr);
  f->report = "watch answered=" + std::to_string(r.size() >= 20 && WordAt(&r[8]) == 9 && WordAt(&r[16]) == 7) + ";";
  HostSocket_Close(s);
  f->done = true;
}

TEST(EndToEndDebugger, AGameThatEvaluatedAWatchEndsCleanly) {
  SGame g;
  g.Place(g.AddObject("obj_w", {Event(kCreate, 0, "show_debug_message(\"watched\");")}), 0, 0);
  SRunOptions o;
  o.pixels = false;
  o.timeoutSeconds = 50;
  SRunResult r = RunWithDebugClient(g, o, kToken, WatchDebugger);
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  ASSERT_EQ(r.notes.size(), 1u) << r.Describe();
  EXPECT_EQ(r.notes[0], "watch answered=1;");
}

// Image entries of one reply: a request naming the same surface many times
// gets its pixels only until the reply holds as many bytes as all the game's
// textures together; the rest answer -1, and the next request is served anew.
int32_t ImagesWithPixels(HostSocket s, int32_t entries, bool* parsed) {
  std::vector<uint8_t> ask = Words({uint32_t(entries)});
  for (int32_t k = 0; k < entries; ++k) debugclient::Put(ask, 0), debugclient::Put(ask, 0);  // surface 0
  debugclient::SendAll(s, Packet(17, ask));
  std::vector<uint8_t> r = debugclient::Reply(s, nullptr);
  *parsed = r.size() >= 16 && WordAt(&r[8]) == 17 && WordAt(&r[12]) == uint32_t(entries);
  size_t at = 16;
  int32_t with = 0;
  for (int32_t k = 0; *parsed && k < entries; ++k) {
    if (at + 4 > r.size()) *parsed = false;
    else if (int32_t(WordAt(&r[at])) == -1) at += 4;
    else if (at + 20 > r.size()) *parsed = false;
    else at += 20 + WordAt(&r[at + 16]), ++with;
  }
  *parsed = *parsed && at == r.size();
  return with;
}

void ImagesDebugger(SFindings* f) {
  HostSocket s = debugclient::Connect(uint16_t(f->port.load()), kToken, nullptr);
  if (s == HOST_NO_SOCKET) {
    f->report = "not connected";
    f->done = true;
    return;
  }
  bool parsed = false;
  int32_t many = ImagesWithPixels(s, 60, &parsed);
  f->report = "parsed=" + std::to_string(parsed) + ";some=" + std::to_string(many > 0) +
              ";bounded=" + std::to_string(many < 60) + ";";
  int32_t again = ImagesWithPixels(s, 1, &parsed);
  f->report += "next request=" + std::to_string(again) + ";";
  HostSocket_Close(s);
  f->done = true;
}

TEST(EndToEndDebugger, ARequestForTheSameSurfaceAgainAndAgainIsBounded) {
  SGame g;
  g.Place(g.AddObject("obj_s", {Event(kCreate, 0, "s = surface_create(64, 64);")}), 0, 0);
  SRunOptions o;
  o.timeoutSeconds = 50;
  SRunResult r = RunWithDebugClient(g, o, kToken, ImagesDebugger, 1);
  if (r.noDisplay) GTEST_SKIP() << "no OpenGL context here: " << r.Describe();
  ASSERT_TRUE(r.exited) << r.Describe();
  ASSERT_EQ(r.notes.size(), 1u) << r.Describe();
  EXPECT_EQ(r.notes[0], "parsed=1;some=1;bounded=1;next request=1;");
}

// A request whose reply would pass the link's bound (here 70,000 blocks of a
// 1 KiB buffer, 73 MB from 560 KB asked) closes that link unanswered, soon:
// the reply grows by doubling, not by each field; the game goes on and a
// debugger can connect again.
void HugeReplyDebugger(SFindings* f) {
  uint16_t port = uint16_t(f->port.load());
  HostSocket s = debugclient::Connect(port, kToken, nullptr);
  if (s == HOST_NO_SOCKET) {
    f->report = "not connected";
    f->done = true;
    return;
  }
  constexpr uint32_t kBlocks = 70000;
  std::vector<uint8_t> ask = Words({kBlocks});
  for (uint32_t k = 0; k < kBlocks; ++k) debugclient::Put(ask, 0), debugclient::Put(ask, 0);
  debugclient::SendAll(s, Packet(15, ask));
  // What comes first: reply bytes, or the end of the stream.
  const char* first = "nothing";
  for (int k = 0; k < 600 && first[0] == 'n'; ++k) {
    if (!debugclient::Readable(s, 50)) continue;
    uint8_t b[16];
    first = HostSocket_Receive(s, b, sizeof b) <= 0 ? "closed" : "data";
  }
  HostSocket_Close(s);
  f->report = std::string("first=") + first + ";";
  // The game steps on: a step comes, however long a loaded machine takes over it.
  int32_t before = Steps();
  for (int k = 0; k < 600 && Steps() == before; ++k) Wait(100);
  f->report += "runs on=" + std::to_string(Steps() > before) + ";";
  HostSocket again = debugclient::Connect(port, kToken, nullptr);
  bool served = again != HOST_NO_SOCKET && debugclient::SendAll(again, Packet(1, Words({0, 0}))) &&
                debugclient::Reply(again, nullptr).size() > 16;
  if (again != HOST_NO_SOCKET) HostSocket_Close(again);
  f->report += "again=" + std::to_string(served) + ";";
  f->done = true;
}

TEST(EndToEndDebugger, ARequestWhoseReplyWouldBeHugeClosesTheLink) {
  SGame g;
  g.Place(g.AddObject("obj_b", {Event(kCreate, 0, "b = buffer_create(1024, buffer_fixed, 1);")}), 0, 0);
  SRunOptions o;
  o.pixels = false;
  o.timeoutSeconds = 300;  // a guard: a loaded machine takes its time over the huge request
  SRunResult r = RunWithDebugClient(g, o, kToken, HugeReplyDebugger);
  ASSERT_TRUE(r.exited) << r.Describe();
  ASSERT_EQ(r.notes.size(), 1u) << r.Describe();
  EXPECT_EQ(r.notes[0], "first=closed;runs on=1;again=1;");
  EXPECT_TRUE(r.Printed("Debugger link closed: the reply would be too large")) << r.Describe();
}

}  // namespace
