// Smaller mends, each shown by a game run through the real start-up: a watch
// the debugger asks while a modal dialog holds the game; priority-queue
// searches for a real just past the largest single; the line a run-time
// error names when a "#line" directive opens the source text; and the answer
// of a refused external_define.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "Files/Debug/Debug_Link.h"
#include "Files/Debug/Debug_Write.h"
#include "Host/Host_Dialog.h"
#include "Platform/MemoryManager.h"
#include "support/DebugClient.h"
#include "support/DebugGame.h"
#include "support/EndToEnd.h"

using namespace EndToEnd;
using debugclient::Packet;
using debugclient::WordAt;
using debugclient::Words;

namespace {

constexpr const char* kToken = "small-token";

// --- A watch while a modal dialog is open

struct SDialogFindings {
  std::atomic<int32_t> port{0};
  std::atomic<bool> done{false};
  std::atomic<bool> linked{false};   // the debugger holds the link: boxes now wait
  std::atomic<bool> shown{false};    // a box is open and waiting
  std::atomic<bool> release{false};  // the box may close
  std::string report;                // written before done is set
};
SDialogFindings* g_dialog = nullptr;

// Boxes answer at once until the debugger is linked; then the next one stays
// open until the debugger lets it go, as a person reading it would.
class CHeldBoxes : public IHostDialogProvider {
 public:
  int32_t ShowMessageBox(const HostMessageBox&) override {
    if (!g_dialog || !g_dialog->linked) return 1;
    g_dialog->shown = true;
    for (int k = 0; k < 4000 && !g_dialog->release; ++k) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    g_dialog->shown = false;
    return 1;
  }
  void SetClipboardText(const char*) override {}
  int32_t OpenDialog(const HostDialogRequest&) override { return -1; }
  int32_t PollDialog(int32_t, HostDialogAnswer*) override { return HOST_DIALOG_CANCEL; }
  void CloseDialog(int32_t) override {}
};

// The watch "push.d 2.5; conv.d.v" (id 7): its value's text, or what went wrong.
std::string Watch(HostSocket s) {
  std::vector<uint8_t> watch = Words({1, 7, 2});
  watch.insert(watch.end(), {'w', 0});
  std::vector<uint8_t> code = Words({0xC0000000u, 0, 0x40040000u, 0x03500000u});
  debugclient::Put(watch, uint32_t(code.size()));
  watch.insert(watch.end(), code.begin(), code.end());
  for (uint32_t w : {0u, 0u, 0u, 0u}) debugclient::Put(watch, w);
  if (!debugclient::SendAll(s, Packet(9, watch))) return "not sent";
  std::vector<uint8_t> r = debugclient::Reply(s, nullptr);
  if (r.size() < 24 || WordAt(&r[8]) != 9 || WordAt(&r[12]) != 1 || WordAt(&r[16]) != 7) return "no answer";
  DebugReader read(r.data() + 20, uint32_t(r.size() - 20));
  uint32_t kind = read.U32();
  if (kind == 0) return std::to_string(read.F64());
  char* text = read.String();
  std::string out = text ? text : "?";
  MEM_FREE(text);
  return out;
}

void DialogDebugger(SDialogFindings* f) {
  std::string& out = f->report;
  HostSocket s = debugclient::Connect(uint16_t(f->port.load()), kToken, nullptr);
  if (s == HOST_NO_SOCKET) {
    out = "not connected";
    f->done = true;
    return;
  }
  out += "watch before=" + Watch(s) + ";";
  f->linked = true;
  for (int k = 0; k < 3000 && !f->shown; ++k) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  out += "box open=" + std::to_string(f->shown.load()) + ";";
  // Served by the debugger's own thread while the main thread waits in the box.
  out += "watch in box=" + Watch(s) + ";";
  f->release = true;
  for (int k = 0; k < 3000 && f->shown; ++k) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  out += "watch after=" + Watch(s) + ";";
  HostSocket_Close(s);
  f->done = true;
}

TEST(EndToEndDebugSmall, AWatchAskedWhileAModalDialogIsOpenIsEvaluated) {
  SGame g;
  // A box each step: the held one opens once the debugger is linked.
  g.Place(g.AddObject("obj_box", {Event(kStep, 0, "show_message(\"hold\");")}), 0, 0);
  SRunOptions o;
  o.pixels = false;
  o.timeoutSeconds = 60;
  o.args = {"-debug", kToken};
  o.maxFrames = 100000;
  o.onFrame = [](CFrame& frame) {
    static SDialogFindings findings;
    static CHeldBoxes boxes;
    static std::thread* debugger = nullptr;
    if (frame.number == 0) {
      g_dialog = &findings;
      Host_SetDialogProvider(&boxes);
      findings.port = Debug_GetPort();
      if (findings.port <= 0) {
        frame.Note("no debugger port");
        return false;
      }
      debugger = new std::thread(DialogDebugger, &findings);
      return true;
    }
    if (!findings.done) return true;
    debugger->join();
    delete debugger;
    frame.Note(findings.report);
    return false;
  };
  SRunResult r = RunGame(g, o);
  ASSERT_TRUE(r.exited) << r.Describe();
  ASSERT_EQ(r.notes.size(), 1u) << r.Describe();
  EXPECT_EQ(r.notes[0], "watch before=2.500000;box open=1;watch in box=2.500000;watch after=2.500000;");
}

// --- Priority-queue searches by value at the edge of the single range

// The largest single is 2^128 - 2^104; a real 2^100 past it still narrows to
// it, and one far past it to infinity, as the comparison narrows them.
TEST(EndToEndDebugSmall, APriorityQueueFindsARealJustPastTheLargestSingleOnBothExecutors) {
  SGame g;
  const char* code =
      "top = power(2, 128) - power(2, 104);\n"
      "near = top + power(2, 100);\n"
      "far = power(10, 39);\n"
      "for (sgn = 1; sgn >= -1; sgn -= 2) {\n"
      "  q = ds_priority_create();\n"
      "  ds_priority_add(q, sgn * top, 7);\n"
      "  ds_priority_add(q, \"s\", 8);\n"
      "  p = ds_priority_find_priority(q, sgn * near);\n"
      "  show_debug_message(\"find \" + string(sgn) + \"=\" + string(p));\n"
      "  p = ds_priority_find_priority(q, sgn * far);\n"
      "  show_debug_message(\"far \" + string(sgn) + \"=\" + string(is_undefined(p)));\n"
      "  ds_priority_change_priority(q, sgn * near, 9);\n"
      "  show_debug_message(\"changed \" + string(sgn) + \"=\" + string(ds_priority_find_priority(q, sgn * top)));\n"
      "  ds_priority_delete_value(q, sgn * near);\n"
      "  show_debug_message(\"deleted \" + string(sgn) + \"=\" + string(ds_priority_size(q)) + \" \" +"
      " string(ds_priority_find_min(q)));\n"
      "  ds_priority_destroy(q);\n"
      "}\n";
  g.Place(g.AddObject("obj_pq", {Event(kCreate, 0, code)}), 0, 0);
  for (bool interpreter : {false, true}) {
    SCOPED_TRACE(interpreter ? "interpreter" : "virtual machine");
    SRunResult r = RunOnExecutor(g, interpreter);
    for (const char* sign : {"1", "-1"}) {
      const std::string s = sign;
      EXPECT_TRUE(r.Printed("find " + s + "=7")) << r.Describe();
      EXPECT_TRUE(r.Printed("far " + s + "=1")) << r.Describe();
      EXPECT_TRUE(r.Printed("changed " + s + "=9")) << r.Describe();
      EXPECT_TRUE(r.Printed("deleted " + s + "=1 s")) << r.Describe();
    }
  }
}

// --- A "#line" directive on the first line of a source text

void Put32(std::string& out, uint32_t v) {
  for (int k = 0; k < 4; ++k) out.push_back(char(v >> (8 * k)));
}

// A debug-information file for one code entry: its line table (one entry,
// code offset 0 at `position`) and its source text.
std::string DebugFile(const std::string& source, uint32_t position) {
  std::string body;
  const uint32_t lines = 48, text = 60;  // offsets in the file (past the three chunk headers)
  body += "DBGI";
  Put32(body, 8);
  Put32(body, 1);
  Put32(body, lines);
  body += "SCPT";
  Put32(body, 8);
  Put32(body, 1);
  Put32(body, text);
  std::string data;
  Put32(data, 2);  // words in the line table
  Put32(data, 0);
  Put32(data, position);
  data += source;
  data.push_back('\0');
  while (data.size() % 4) data.push_back('\0');
  body += "DATA";
  Put32(body, uint32_t(data.size()));
  body += data;
  std::string file = "FORM";
  Put32(file, uint32_t(body.size()));
  return file + body;
}

// A bytecode game whose Create event divides by zero: the report's line is
// counted from the start of the text, the first line's directive being text.
TEST(EndToEndDebugSmall, ADirectiveOnTheFirstLineDoesNotRenumberTheReportedLine) {
  SGame g;
  AssetWriter::SCodeEntry create;
  create.name = "lcl_Object_obj_div_Create_0";
  // push.d 1; push.d 0; div.d.d; popz.v; exit
  for (uint32_t w : {0xC0000000u, 0u, 0x3FF00000u, 0xC0000000u, 0u, 0u, 0x05000000u, 0x9F050000u, 0x9E000000u})
    for (int k = 0; k < 4; ++k) create.bytecode.push_back(uint8_t(w >> (8 * k)));
  g.code.push_back(create);
  AssetWriter::SObjectEvent e;
  e.type = kCreate;
  AssetWriter::SAction a;
  a.codeIndex = 0;
  e.actions.push_back(a);
  g.Place(g.AddObject("obj_div", {e}), 0, 0);
  const std::string first = "#line scr_named 40\n";
  const std::string source = first + "q = 1 / 0;\n";
  for (bool second : {false, true}) {
    // The same line after a line feed is a directive: the next line is 40.
    const std::string text = second ? "\n" + source : source;
    SCOPED_TRACE(second ? "directive on the second line" : "directive on the first line");
    SRunOptions o;
    o.pixels = false;
    o.maxFrames = 2;
    o.args = {"-noerrors"};
    o.gameFiles = {{"game.zrdebug", DebugFile(text, uint32_t(text.size() - 6))}};
    SRunResult r = RunGame(g, o);
    EXPECT_NE(r.output.find("Divide by zero"), std::string::npos) << r.Describe();
    const std::string at = second ? "at scr_named (line 40) - q = 1 / 0;" : "at lcl_Object_obj_div_Create_0 (line 2) - q = 1 / 0;";
    EXPECT_NE(r.output.find(at), std::string::npos) << at << "\n" << r.Describe();
  }
}

// --- external_define refused

// A refused define answers -1, as a define that fails does: 0 is a valid id.
TEST(EndToEndDebugSmall, ARefusedExternalDefineAnswersMinusOneOnBothExecutors) {
  SGame g;
  const char* code =
      "show_debug_message(\"string=\" + string(external_define(\"libnone.so\", \"f\", 0, 0, 5, 0, 0, 1, 0, 0)));\n"
      "show_debug_message(\"count=\" + string(external_define(\"libnone.so\", \"f\", 0, 0, 2, 0)));\n"
      "show_debug_message(\"missing=\" + string(external_define(\"libnone.so\", \"f\", 0, 0, 0)));\n";
  g.Place(g.AddObject("obj_ext", {Event(kCreate, 0, code)}), 0, 0);
  for (bool interpreter : {false, true}) {
    SCOPED_TRACE(interpreter ? "interpreter" : "virtual machine");
    SRunOptions o;
    o.pixels = false;
    o.maxFrames = 2;
    o.args = {"-noerrors"};
    if (interpreter) o.args.push_back("-oldexec");
    SRunResult r = RunGame(g, o);
    for (const char* line : {"string=-1", "count=-1", "missing=-1"})
      EXPECT_TRUE(r.Printed(line)) << line << "\n" << r.Describe();
    EXPECT_NE(r.output.find("DLL functions with more than 4 arguments cannot have string arguments"), std::string::npos)
        << r.Describe();
  }
}

}  // namespace
