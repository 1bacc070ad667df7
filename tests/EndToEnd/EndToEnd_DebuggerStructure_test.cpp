// The game-structure packet of a game stored as source text, read by its
// layout through the real debugger link: a room whose creation code is absent
// (or only text, with no code index to address) writes the bare 0xFFFFFFFF
// before its placed instances, and every field after it reads in place, to
// the packet's end; and a breakpoint at the address the packet gives for an
// event's text-compiled code pauses the game there. The debugger runs on a
// thread of the game's process; the frame callback reports what it read.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "Files/Code/Code_Compiled.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Debug/Debug_GameStructure.h"
#include "Files/Debug/Debug_Link.h"
#include "Files/Debug/Debug_Write.h"
#include "Files/Graphics_API/Graphics_Device.h"
#include "Files/Run/Run_Global.h"
#include "Files/Run/Run_Services.h"
#include "Files/Runner/Runner_Form.h"
#include "Files/Runner/Runner_Load.h"
#include "Game/Game_Descriptor.h"
#include "Platform/MemoryManager.h"
#include "support/DebugClient.h"
#include "support/DebugGame.h"
#include "support/EndToEnd.h"
#include "support/ShellRun.h"

using namespace EndToEnd;
using debugclient::Packet;
using debugclient::WordAt;
using debugclient::Words;

namespace {

constexpr const char* kToken = "structure-token";

struct SStructureFindings {
  std::atomic<int32_t> port{0};
  std::atomic<bool> done{false};
  std::string report;  // written before done is set
};

std::string Text(DebugReader& r) {
  char* t = r.String();
  std::string s = t ? t : "?";
  MEM_FREE(t);
  return s;
}

void SkipCodeRef(DebugReader& r) {
  r.U32();
  r.U64();
}

// Reads the whole packet by its layout; the report names what each part held.
std::string ReadStructure(const std::vector<uint8_t>& p) {
  if (p.size() < 12) return "no reply";
  DebugReader r(p.data(), uint32_t(p.size()));
  std::string out;
  auto field = [&](const std::string& name, const std::string& value) { out += name + "=" + value + ";"; };
  r.U32();
  field("length", std::to_string(r.U32() == p.size()));
  field("command", std::to_string(r.U32()));
  field("tags", std::to_string(r.U32() == DEBUG_TAG_VERSION));
  r.U32();
  r.U32();
  if (r.U32() != DEBUG_TAG_CODE) return out + "CODE tag missing";
  std::string code;
  for (uint32_t n = r.U32(), k = 0; k < n && !r.failed; ++k) {
    code += std::to_string(r.U32()) + ":";
    code += Text(r) + ",";
    r.Bytes((r.U32() + 3) & ~3u);
  }
  field("code", code);
  if (r.U32() != DEBUG_TAG_OBJECTS) return out + "OBJ_ tag missing";
  std::string objects;
  for (uint32_t n = r.U32(), k = 0; k < n && !r.failed; ++k) {
    for (int w = 0; w < 6; ++w) r.U32();
    objects += Text(r) + "[";
    for (uint32_t type = 0; type < 11; ++type) {
      uint32_t h = r.U32();
      if (h) objects += std::to_string(type) + "x" + std::to_string(h) + " ";
      for (uint32_t e = 0; e < h && !r.failed; ++e) {
        r.U32();
        SkipCodeRef(r);
        Text(r);
      }
    }
    objects += "]";
  }
  field("objects", objects);
  if (r.U32() != DEBUG_TAG_SCRIPTS) return out + "SCRT tag missing";
  std::string scripts, scriptCodes;
  for (uint32_t n = r.U32(), k = 0; k < n && !r.failed; ++k) {
    scriptCodes += std::to_string(r.U32()) + "@";
    scriptCodes += std::to_string(r.U64()) + ",";
    scripts += Text(r) + ",";
  }
  field("scripts", scripts);
  field("script codes", scriptCodes);
  if (r.U32() != DEBUG_TAG_NAMES) return out + "FUNC tag missing";
  for (uint32_t n = r.U32(), k = 0; k < n && !r.failed; ++k) Text(r);
  for (uint32_t n = r.U32(), k = 0; k < n && !r.failed; ++k) Text(r);
  for (uint32_t n = r.U32(), k = 0; k < n && !r.failed; ++k) {
    r.U32();
    Text(r);
  }
  r.U64();
  for (uint32_t n = r.U32(), k = 0; k < n && !r.failed; ++k) Text(r);
  if (r.U32() != DEBUG_TAG_ROOM_CODE) return out + "CCOD tag missing";
  // Each room: its name, its creation code (a code reference, or the bare
  // 0xFFFFFFFF), then its described instances.
  std::string rooms;
  for (uint32_t n = r.U32(), k = 0; k < n && !r.failed; ++k) {
    rooms += Text(r) + ":";
    uint32_t code = r.U32();
    if (code != 0xFFFFFFFFu) r.U64();
    rooms += code == 0xFFFFFFFFu ? "none" : "code" + std::to_string(code);
    uint32_t placed = r.U32();
    rooms += ":" + std::to_string(placed) + ",";
    for (uint32_t i = 0; i < placed && !r.failed; ++i) {
      SkipCodeRef(r);
      Text(r);
      r.U32();
    }
  }
  field("rooms", rooms);
  if (r.U32() != DEBUG_TAG_TIMELINES) return out + "TMLN tag missing";
  std::string timelines;
  for (uint32_t n = r.U32(), k = 0; k < n && !r.failed; ++k) {
    timelines += Text(r) + "@";
    for (uint32_t m = r.U32(), i = 0; i < m && !r.failed; ++i) {
      timelines += std::to_string(r.U32()) + " ";
      SkipCodeRef(r);
    }
  }
  field("timelines", timelines);
  field("read to its end", std::to_string(!r.failed && r.Remaining() == 0));
  return out;
}

void Debugger(SStructureFindings* f) {
  HostSocket s = debugclient::Connect(uint16_t(f->port.load()), kToken, nullptr);
  if (s == HOST_NO_SOCKET) {
    f->report = "not connected";
  } else {
    bool sent = debugclient::SendAll(s, Packet(2));
    f->report = sent ? ReadStructure(debugclient::Reply(s, nullptr)) : "not sent";
    HostSocket_Close(s);
  }
  f->done = true;
}

// The run options both debugger games share (the link's own are added by RunWithDebugClient).
SRunOptions DebugRunOptions() {
  SRunOptions o;
  o.pixels = false;
  o.timeoutSeconds = 60;
  return o;
}

TEST(EndToEndDebugger, TheStructureOfASourceTextGameReadsToItsEndByItsLayout) {
  SGame g;
  g.rooms[0].name = "rm_coded";
  g.rooms[0].creationText = "show_debug_message(\"room code ran\");";
  AssetWriter::SRoomEntry plain = g.rooms[0];
  plain.name = "rm_plain";
  plain.creationText.clear();
  g.rooms.push_back(plain);
  int32_t a = g.AddObject("obj_a", {Event(kCreate, 0, "show_debug_message(\"a created\");"),
                                    Event(kStep, 0, "x += 1;")});
  int32_t b = g.AddObject("obj_b", {Event(kCreate, 0, "y = 2;")});
  g.Place(a, 10, 10);
  g.Place(b, 20, 20);
  AssetWriter::SRoomInstanceRecord other;
  other.object = b;
  other.id = 100003;
  g.rooms[1].instances.push_back(other);
  g.header.lastInstanceId = 100003;
  g.scripts.push_back({"scr_hello", "return 1;"});
  AssetWriter::STimeLineEntry tl;
  tl.name = "tl_one";
  for (int32_t at : {0, 7}) {
    AssetWriter::SAction act;
    act.codeText = "x += " + std::to_string(at) + ";";
    tl.moments.push_back({at, {act}});
  }
  g.timelines.push_back(tl);

  SRunResult r = RunWithDebugClient(g, DebugRunOptions(), kToken, Debugger);
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_TRUE(r.Printed("room code ran")) << "the room's creation code still runs\n" << r.Describe();
  EXPECT_TRUE(r.Printed("a created")) << r.Describe();
  ASSERT_EQ(r.notes.size(), 1u) << r.Describe();
  const std::string& n = r.notes[0];
  // Code made from text is listed and referred to by its own numbers, so the
  // script and the room's creation code can be named and broken in too.
  for (const char* expect : {"length=1;", "command=2;", "tags=1;", "objects=obj_a[0x1 3x1 ]obj_b[0x1 ];",
                             "scripts=scr_hello,;", "rooms=rm_coded:code", "rm_plain:none:0,;",
                             "timelines=tl_one@0 7 ;", "read to its end=1;"})
    EXPECT_NE(n.find(expect), std::string::npos) << expect << " in " << n;
  size_t at = n.find("rooms=rm_coded:code");
  ASSERT_NE(at, std::string::npos) << n;
  std::string roomCode = n.substr(at + 19, n.find(':', at + 19) - at - 19);
  EXPECT_NE(n.find("code=" ), std::string::npos) << n;
  for (const std::string& listed : {roomCode + ":", std::string("Script.scr_hello,"), std::string("Object.obj_a.Step.0,")})
    EXPECT_NE(n.substr(0, n.find(";objects=")).find(listed), std::string::npos) << listed << " in " << n;
}

// The compiled game (Tolva) run through the process shell under "-debug":
// its scripts are native routines with no code objects, and the packet still
// lists each of them by its code index, among the events' code.
SStructureFindings* g_compiled = nullptr;
std::thread* g_compiledDebugger = nullptr;
int32_t g_compiledFrame = 0;

void CompiledFrame() {
  Start_Frame();
  if (g_compiledFrame++ == 0) {
    g_compiled->port = Debug_GetPort();
    if (g_compiled->port <= 0) {
      g_compiled->report = "no debugger port";
      Run_Running = 0;
      return;
    }
    g_compiledDebugger = new std::thread(Debugger, g_compiled);
  } else if (g_compiled->done) {
    Run_Running = 0;
  }
}

class CompiledStructure : public ShellRunTest {
 protected:
  CompiledStructure() : ShellRunTest(3000) {}
  void SetUp() override {
    ShellRunTest::SetUp();
    Run_Services().StartFrame = CompiledFrame;
    Runner_SetDescriptorFiller(CompiledGame_FillDescriptor);
  }
  void TearDown() override {
    Runner_SetDescriptorFiller(nullptr);
    // The compiled globals, the user-variable names and the last error text live for the process.
    Form_Free();
    Code_Variable_FreeAll();
    Error_ResetState();
    ShellRunTest::TearDown();
  }
};

TEST_F(CompiledStructure, TheCompiledGamesScriptsAreListedByTheirCodeIndex) {
  SStructureFindings findings;
  g_compiled = &findings;
  g_compiledFrame = 0;
  Run({"tolva", "-debug", kToken});
  if (g_compiledDebugger) {
    g_compiledDebugger->join();
    delete g_compiledDebugger;
    g_compiledDebugger = nullptr;
  }
  g_compiled = nullptr;
  const std::string& n = findings.report;
  EXPECT_NE(n.find("read to its end=1;"), std::string::npos) << n;
  size_t at = n.find("scripts=");
  ASSERT_NE(at, std::string::npos) << n;
  std::string scripts = n.substr(at + 8, n.find(';', at) - at - 8);
  EXPECT_EQ(scripts, "PlayerInput,bounceAtWalls,releaseAllMarbles,spawnrandom,scrollBackground,bounceOff,") << n;
  // Each code index names that script's own routine; there is no bytecode to address.
  GameDescriptor d{};
  CompiledGame_FillDescriptor(&d);
  at = n.find("script codes=");
  ASSERT_NE(at, std::string::npos) << n;
  std::string codes = n.substr(at + 13, n.find(';', at) - at - 13);
  size_t name = 0;
  for (size_t c = 0; c < codes.size();) {
    size_t mark = codes.find('@', c), end = codes.find(',', c);
    ASSERT_TRUE(mark != std::string::npos && end != std::string::npos) << codes;
    int32_t index = std::stoi(codes.substr(c, mark - c));
    size_t nameEnd = scripts.find(',', name);
    ASSERT_TRUE(index >= 0 && index < d.compiledFunctionCount) << codes;
    EXPECT_EQ(std::string(d.compiledFunctions[index].name), "lcl_Script_" + scripts.substr(name, nameEnd - name));
    EXPECT_EQ(codes.substr(mark + 1, end - mark - 1), "0") << codes;
    c = end + 1;
    name = nameEnd + 1;
  }
}

// The code address the packet gives for an object's event of a type (its
// first handler); 0 when the packet names none.
uint64_t EventCodeAddress(const std::vector<uint8_t>& p, const std::string& object, uint32_t eventType) {
  if (p.size() < 12) return 0;
  DebugReader r(p.data(), uint32_t(p.size()));
  for (int w = 0; w < 7; ++w) r.U32();  // the header, the version tag and its words, the CODE tag
  for (uint32_t n = r.U32(), k = 0; k < n && !r.failed; ++k) {
    r.U32();
    Text(r);
    r.Bytes((r.U32() + 3) & ~3u);
  }
  if (r.U32() != DEBUG_TAG_OBJECTS) return 0;
  for (uint32_t n = r.U32(), k = 0; k < n && !r.failed; ++k) {
    for (int w = 0; w < 6; ++w) r.U32();
    bool wanted = Text(r) == object;
    for (uint32_t type = 0; type < 11; ++type) {
      for (uint32_t h = r.U32(), e = 0; e < h && !r.failed; ++e) {
        r.U32();
        r.U32();
        uint64_t address = r.U64();
        Text(r);
        if (wanted && type == eventType && !r.failed) return address;
      }
    }
  }
  return 0;
}

int32_t Steps() { return reinterpret_cast<volatile int32_t&>(Run_StepCounter); }
int32_t StepsOver(int32_t ms) {
  int32_t a = Steps();
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  return Steps() - a;
}

// The status reply's first word: whether the game is held.
int32_t Paused(HostSocket s) {
  if (!debugclient::SendAll(s, Packet(1, Words({0, 0})))) return -1;
  std::vector<uint8_t> r = debugclient::Reply(s, nullptr);
  return r.size() >= 16 && WordAt(&r[8]) == 1 ? int32_t(WordAt(&r[12])) : -1;
}

std::vector<uint8_t> Breakpoint(uint64_t address, bool set) {
  return Packet(8, Words({1, uint32_t(address), uint32_t(address >> 32), set ? 1u : 0u}));
}

void BreakpointDebugger(SStructureFindings* f) {
  std::string& out = f->report;
  HostSocket s = debugclient::Connect(uint16_t(f->port.load()), kToken, nullptr);
  if (s == HOST_NO_SOCKET) {
    out = "not connected";
    f->done = true;
    return;
  }
  debugclient::SendAll(s, Packet(2));
  uint64_t step = EventCodeAddress(debugclient::Reply(s, nullptr), "obj_bp", 3);
  out += "address=" + std::to_string(step != 0) + ";";
  // Steps go on (a loaded machine may take a while over one).
  int32_t first = Steps();
  for (int tries = 0; tries < 300 && Steps() == first; ++tries) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  out += "running=" + std::to_string(Steps() != first) + ";";
  // The first instruction of the step event's code: the next step holds
  // there (a loaded machine may take a while to reach it).
  debugclient::SendAll(s, Breakpoint(step, true));
  int32_t paused = 0;
  for (int tries = 0; tries < 300 && paused != 1; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    paused = Paused(s);
  }
  out += "paused=" + std::to_string(paused) + ";";
  out += "steps while held=" + std::to_string(StepsOver(500)) + ";";
  debugclient::SendAll(s, Breakpoint(step, false));
  debugclient::SendAll(s, Packet(4));
  int32_t before = Steps();
  for (int tries = 0; tries < 300 && Steps() == before; ++tries)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  out += "runs after resume=" + std::to_string(Steps() > before) + ";";
  HostSocket_Close(s);
  f->done = true;
}

TEST(EndToEndDebugger, ABreakpointInTextCompiledEventCodePausesTheGame) {
  SGame g;
  g.Place(g.AddObject("obj_bp", {Event(kCreate, 0, "n = 0;"),
                                 Event(kStep, 0, "n += 1;\nif (n == 1) show_debug_message(\"stepping\");")}),
          0, 0);
  SRunResult r = RunWithDebugClient(g, DebugRunOptions(), kToken, BreakpointDebugger);
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_TRUE(r.Printed("stepping")) << r.Describe();
  ASSERT_EQ(r.notes.size(), 1u) << r.Describe();
  const std::string& n = r.notes[0];
  for (const char* expect : {"address=1;", "running=1;", "paused=1;", "steps while held=0;", "runs after resume=1;"})
    EXPECT_NE(n.find(expect), std::string::npos) << expect << " in " << n;
}

}  // namespace
