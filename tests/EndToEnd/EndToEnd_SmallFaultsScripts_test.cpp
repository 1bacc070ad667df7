// Small faults of running scripts, each held by a game run through the real
// start-up: the debugger's call stack at a breakpoint in a script gives that
// script's own argument count, whoever called it; an extension's failing
// start code is headed as such, naming no event.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "Files/Debug/Debug_GameStructure.h"
#include "Files/Debug/Debug_Link.h"
#include "Files/Debug/Debug_Write.h"
#include "Files/Run/Run_Global.h"
#include "Platform/MemoryManager.h"
#include "support/DebugClient.h"
#include "support/DebugGame.h"
#include "support/EndToEnd.h"

using namespace EndToEnd;
using debugclient::Packet;
using debugclient::WordAt;
using debugclient::Words;

namespace {

constexpr const char* kToken = "small-faults-token";

struct SFindings {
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

// The bytecode address the game-structure packet gives for a script; 0 when
// it names none. The packet: header words, the code, the objects, the scripts.
uint64_t ScriptAddress(const std::vector<uint8_t>& p, const std::string& script) {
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
    Text(r);
    for (uint32_t type = 0; type < 11; ++type)
      for (uint32_t h = r.U32(), e = 0; e < h && !r.failed; ++e) {
        r.U32();
        r.U32();
        r.U64();
        Text(r);
      }
  }
  if (r.U32() != DEBUG_TAG_SCRIPTS) return 0;
  for (uint32_t n = r.U32(), k = 0; k < n && !r.failed; ++k) {
    r.U32();
    uint64_t address = r.U64();
    if (Text(r) == script && !r.failed) return address;
  }
  return 0;
}

int32_t Paused(HostSocket s) {
  if (!debugclient::SendAll(s, Packet(1, Words({0, 0})))) return -1;
  std::vector<uint8_t> r = debugclient::Reply(s, nullptr);
  return r.size() >= 16 && WordAt(&r[8]) == 1 ? int32_t(WordAt(&r[12])) : -1;
}

std::vector<uint8_t> Breakpoint(uint64_t address, bool set) {
  return Packet(8, Words({1, uint32_t(address), uint32_t(address >> 32), set ? 1u : 0u}));
}

std::string ValueText(DebugReader& r) {
  uint32_t kind = r.U32() & 0x0FFFFFFFu;
  if (kind == 0) return std::to_string(int(r.F64()));
  if (kind == 1) return "\"" + Text(r) + "\"";
  return "kind" + std::to_string(kind);
}

// The paused stack reply with only the call stack wanted: the running
// script's argument count and values, then how many frames are listed.
std::string CallStack(HostSocket s) {
  if (!debugclient::SendAll(s, Packet(10, Words({64})))) return "not sent";
  std::vector<uint8_t> p = debugclient::Reply(s, nullptr);
  if (p.size() < 16 || WordAt(&p[8]) != 10) return "no reply";
  DebugReader r(p.data() + 12, uint32_t(p.size() - 12));
  if (r.U32() != 1) return "not paused";
  r.U32();  // memory in use
  r.U64();
  if (r.U64() == ~uint64_t(0)) return "no script running";
  for (int w = 0; w < 5; ++w) r.U32();  // offset, self, other, locals (not wanted), no instance record
  uint32_t a = r.U32();
  std::string out = "args " + std::to_string(a) + " (";
  for (uint32_t k = 0; k < a && k < 16 && !r.failed; ++k) out += (k ? " " : "") + ValueText(r);
  out += ") frames " + std::to_string(r.U32());
  return r.failed ? out + " short" : out;
}

void CallStackDebugger(SFindings* f) {
  std::string& out = f->report;
  HostSocket s = debugclient::Connect(uint16_t(f->port.load()), kToken, nullptr);
  if (s == HOST_NO_SOCKET) {
    out = "not connected";
    f->done = true;
    return;
  }
  debugclient::SendAll(s, Packet(2));
  uint64_t bp = ScriptAddress(debugclient::Reply(s, nullptr), "scr_bp");
  out += "address=" + std::to_string(bp != 0) + ";";
  debugclient::SendAll(s, Breakpoint(bp, true));
  // Two holds: scr_bp called from the step event, then from scr_outer (a
  // loaded machine may take a while to reach each). The second is known by
  // its deeper stack: a status read just after the resume may still see the first.
  std::string last;
  for (int hold = 0; hold < 2; ++hold) {
    std::string stack;
    for (int tries = 0; tries < 600 && (stack.empty() || stack == last); ++tries) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      if (Paused(s) == 1) stack = CallStack(s);
    }
    if (stack.empty() || stack == last) {
      out += "hold " + std::to_string(hold) + " never came;";
      break;
    }
    out += "hold " + std::to_string(hold) + ": " + stack + ";";
    last = stack;
    if (hold == 1) debugclient::SendAll(s, Breakpoint(bp, false));
    debugclient::SendAll(s, Packet(4));
  }
  HostSocket_Close(s);
  f->done = true;
}

TEST(EndToEndSmallFaults, TheCallStackGivesTheRunningScriptItsOwnArgumentCount) {
  SGame g;
  g.scripts.push_back({"scr_bp", "return argument0 + string_length(argument1);"});
  g.scripts.push_back({"scr_outer", "return scr_bp(5, \"arg\") + argument0 + argument1 + argument2;"});
  g.Place(g.AddObject("obj_calls", {Event(kCreate, 0, "said = 0;"),
                                     Event(kStep, 0,
                                           "a = scr_bp(5, \"arg\"); b = scr_outer(1, 2, 3);"
                                           "if (!said) { said = 1; show_debug_message(\"sum \" + string(a + b)); }")}),
          0, 0);
  SRunOptions o;
  o.pixels = false;
  o.timeoutSeconds = 120;
  SRunResult r = RunWithDebugClient(g, o, kToken, CallStackDebugger);
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_TRUE(r.Printed("sum 22")) << r.Describe();
  ASSERT_EQ(r.notes.size(), 1u) << r.Describe();
  const std::string& n = r.notes[0];
  // The event's frame below the first; the event's and scr_outer's below the second.
  for (const char* expect : {"address=1;", "hold 0: args 2 (5 \"arg\") frames 1;", "hold 1: args 2 (5 \"arg\") frames 2;"})
    EXPECT_NE(n.find(expect), std::string::npos) << expect << " in " << n;
}

// The start code runs before any event: its error's report names none, on
// either executor, and the game stops before its first room.
TEST(EndToEndSmallFaults, AnExtensionsFailingStartCodeIsHeadedAsSuchOnBothExecutors) {
  SGame g;
  g.scripts.push_back({"scr_init", "var s;\ns = \"a\";\nreturn s + 1;\n"});
  g.Place(g.AddObject("obj_after", {Event(kCreate, 0, "show_debug_message(\"started\");")}), 0, 0);
  AssetWriter::SExtensionPackage package;
  package.name = "pkg";
  AssetWriter::SExtensionFile file;
  file.name = "pkg.ext";
  file.kind = 4;
  file.initName = "scr_init";
  package.files.push_back(file);
  g.extensions.push_back(package);
  for (bool interpreter : {false, true}) {
    SCOPED_TRACE(interpreter ? "-oldexec" : "virtual machine");
    SRunOptions o;
    o.pixels = false;
    o.maxFrames = 3;
    o.args = {"-noerrors"};
    if (interpreter) o.args.push_back("-oldexec");
    SRunResult r = RunGame(g, o);
    EXPECT_FALSE(r.Printed("started")) << r.Describe();
    // The machine heads its report; the interpreter names the script alone.
    const char* heading = interpreter ? "In script scr_init:\n" : "ERROR in\ninitialization code\nof an extension package:\n";
    EXPECT_NE(r.output.find(heading), std::string::npos) << r.Describe();
    EXPECT_NE(r.output.find("return s + 1;"), std::string::npos) << r.Describe();
    EXPECT_EQ(r.output.find("for object"), std::string::npos) << r.Describe();
  }
}

}  // namespace
