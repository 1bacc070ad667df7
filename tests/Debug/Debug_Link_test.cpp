#include "Files/Debug/Debug_Link.h"

#include <cstring>
#include <string>
#include <vector>

#include "Files/Code/Code_Value.h"
#include "Files/Code/Code_VM.h"
#include "Files/Debug/Debug_Breakpoints.h"
#include "Files/Debug/Debug_Profiler.h"
#include "Host/Host_DebugSocket.h"
#include "support/LeakCheck.h"
#include "support/VMAssembler.h"

namespace {

uint32_t WordAt(const uint8_t* p) {
  uint32_t w;
  std::memcpy(&w, p, 4);
  return w;
}

class BreakpointTest : public LeakCheckedTest {
 protected:
  void SetUp() override {
    VM_ResetBreakpoints();
    g_ErrorCapture = true;
    g_ErrorPending = false;
  }
  void TearDown() override {
    VM_ResetBreakpoints();  // the code is gone: forget, do not write
    VM_FreeLocalsPool();
    g_Profiler.SetSuspended(false);
    g_ErrorCapture = false;
    LeakCheckedTest::TearDown();
  }
};

TEST_F(BreakpointTest, ArmedCodeStillRunsEachReplacedInstruction) {
  VMAsm a;
  a.PushD(1.5);                      // 0
  a.PushD(2.0);                      // 12
  a.Two(OP_ADD, VT_DOUBLE, VT_DOUBLE);  // 24
  a.Conv(VT_DOUBLE, VT_VARIABLE);    // 28
  const VMCodeView* view = a.View();
  uint8_t* code = const_cast<uint8_t*>(view->bytecode);
  const uint32_t original12 = WordAt(code + 12), original24 = WordAt(code + 24);
  VM_SetBreakpoint(code + 12);
  VM_SetBreakpoint(code + 24);
  VM_SetBreakpoint(code + 12);  // the same address takes one entry
  EXPECT_EQ(VM_BreakpointCount(), 2);
  VM_ArmBreakpoints();
  EXPECT_EQ(WordAt(code + 12), VM_BREAKPOINT_WORD);
  EXPECT_EQ(WordAt(code + 24), VM_BREAKPOINT_WORD);

  ScriptValue result;
  Value_SetReal(&result, 0.0);
  ASSERT_TRUE(VM_Exec_Run(view, nullptr, nullptr, &result));
  EXPECT_EQ(result.kind, uint32_t(VALUE_REAL));
  EXPECT_DOUBLE_EQ(result.real, 3.5);
  Value_Free(&result);
  // Armed again after each replaced instruction ran.
  EXPECT_EQ(WordAt(code + 12), VM_BREAKPOINT_WORD);

  VM_DisarmBreakpoints();
  EXPECT_EQ(WordAt(code + 12), original12);
  EXPECT_EQ(WordAt(code + 24), original24);
  // Clearing while armed puts the word back.
  VM_ArmBreakpoints();
  VM_ClearBreakpoint(code + 24);
  EXPECT_EQ(WordAt(code + 24), original24);
  EXPECT_EQ(WordAt(code + 12), VM_BREAKPOINT_WORD);
  EXPECT_EQ(VM_BreakpointCount(), 1);
}

TEST_F(BreakpointTest, TableHoldsAtMost255) {
  std::vector<uint8_t> code(4 * 300, 0);
  for (int k = 0; k < 300; ++k) VM_SetBreakpoint(&code[size_t(k) * 4]);
  EXPECT_EQ(VM_BreakpointCount(), 255);
  EXPECT_EQ(g_VMBreakpoints[255].address, nullptr);
  VM_ResetBreakpoints();
  EXPECT_EQ(VM_BreakpointCount(), 0);
}

// --- The link over a loopback connection

class LinkTest : public LeakCheckedTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Debug_InitRemoteInterface(0));
    client_ = HostDebug_Connect(Debug_GetPort());
    ASSERT_GE(client_, 0);
    Debug_Poll();
    ASSERT_TRUE(Debug_IsConnected());
  }
  void TearDown() override {
    HostDebug_Close(client_);
    Debug_Shutdown();
    LeakCheckedTest::TearDown();
  }
  static void Put(std::vector<uint8_t>& p, uint32_t v) {
    for (int k = 0; k < 4; ++k) p.push_back(uint8_t(v >> (8 * k)));
  }
  // A request: header with the real length unless one is given.
  void Send(uint32_t command, const std::vector<uint32_t>& payload, int64_t length = -1) {
    std::vector<uint8_t> p;
    Put(p, DEBUG_MAGIC);
    Put(p, DEBUG_HEADER_WORD);
    Put(p, length >= 0 ? uint32_t(length) : uint32_t(16 + 4 * payload.size()));
    Put(p, command);
    for (uint32_t w : payload) Put(p, w);
    ASSERT_TRUE(HostDebug_SendAll(client_, p.data(), int32_t(p.size()), 1000));
    for (int k = 0; k < 40; ++k) {
      Debug_Poll();
      if (HostDebug_WaitReadable(client_, 5)) break;
    }
  }
  // One whole reply, or an empty vector when none came (or the link closed).
  std::vector<uint8_t> Reply() {
    std::vector<uint8_t> r;
    uint8_t head[12];
    if (!ReadExactly(head, 12)) return r;
    uint32_t length = WordAt(head + 4);
    r.assign(head, head + 12);
    r.resize(length);
    if (length > 12 && !ReadExactly(r.data() + 12, length - 12)) r.clear();
    return r;
  }
  bool ReadExactly(uint8_t* out, uint32_t n) {
    uint32_t got = 0;
    while (got < n) {
      if (!HostDebug_WaitReadable(client_, 200)) return false;
      int32_t k = HostDebug_Recv(client_, out + got, int32_t(n - got));
      if (k <= 0) return false;
      got += uint32_t(k);
    }
    return true;
  }
  bool PeerClosed() {
    uint8_t b;
    return HostDebug_WaitReadable(client_, 500) && HostDebug_Recv(client_, &b, 1) == 0;
  }
  int32_t client_ = -1;
};

TEST_F(LinkTest, StatusPauseResumeAndBatch) {
  Send(1, {0x1234, 0});
  std::vector<uint8_t> r = Reply();
  ASSERT_GE(r.size(), 45u);
  EXPECT_EQ(WordAt(&r[0]), DEBUG_MAGIC);
  EXPECT_EQ(WordAt(&r[4]), uint32_t(r.size()));
  EXPECT_EQ(WordAt(&r[8]), 1u);
  EXPECT_EQ(WordAt(&r[12]), 0u);        // not paused
  EXPECT_EQ(WordAt(&r[16]), 0x1234u);   // request word echoed
  EXPECT_EQ(WordAt(&r[20]), 0u);        // no frames: frame rate 0
  EXPECT_EQ(WordAt(&r[36]), 1u);        // empty captured output
  EXPECT_EQ(r[40], 0);
  EXPECT_EQ(WordAt(&r[41]), 0u);        // no profile block
  EXPECT_EQ(r.size(), 45u);

  Send(3, {});
  EXPECT_EQ(Debug_Paused, 1);
  Send(4, {});
  EXPECT_EQ(Debug_Paused, 0);

  Send(5, {});  // unknown: logged, no reply, the link stays
  EXPECT_TRUE(Debug_IsConnected());

  // Batch: status, then pause as a sub-command (nothing after its word).
  Send(18, {2, 1, 7, 0, 3});
  r = Reply();
  ASSERT_FALSE(r.empty());
  EXPECT_EQ(WordAt(&r[8]), 18u);
  EXPECT_EQ(WordAt(&r[12]), 2u);
  EXPECT_EQ(WordAt(&r[16]), 1u);
  EXPECT_EQ(WordAt(&r[24]), 7u);
  EXPECT_EQ(WordAt(&r[r.size() - 4]), 3u);
  EXPECT_TRUE(Debug_IsConnected());
}

TEST_F(LinkTest, BreakpointOutsideLiveCodeIsIgnoredAndStepSetsMode) {
  Send(8, {1, 0x1000, 0, 1});  // one address (64-bit), set
  EXPECT_EQ(VM_BreakpointCount(), 0);
  Send(6, {1});
  EXPECT_EQ(Debug_StepMode, 1);
  EXPECT_EQ(Debug_Paused, 0);
  Debug_StepMode = -1;
}

struct MalformedCase {
  const char* name;
  uint32_t command;
  std::vector<uint32_t> payload;
  int64_t length;
};

TEST(LinkMalformed, RefusedPacketsCloseTheLinkWithoutReply) {
  const MalformedCase cases[] = {
      {"status without its fields", 1, {}, -1},
      {"length shorter than a header", 1, {}, 8},
      {"batch counting more than it holds", 18, {1000}, -1},
      {"watch size past the end", 9, {1, 7, 2, 0x41410000, 9999}, -1},
      {"breakpoints counting more than they hold", 8, {50}, -1},
  };
  for (const MalformedCase& c : cases) {
    AllocatorTotals totals;
    ASSERT_TRUE(Debug_InitRemoteInterface(0));
    int32_t client = HostDebug_Connect(Debug_GetPort());
    ASSERT_GE(client, 0);
    Debug_Poll();
    std::vector<uint8_t> p;
    auto put = [&](uint32_t v) {
      for (int k = 0; k < 4; ++k) p.push_back(uint8_t(v >> (8 * k)));
    };
    put(DEBUG_MAGIC);
    put(DEBUG_HEADER_WORD);
    put(c.length >= 0 ? uint32_t(c.length) : uint32_t(16 + 4 * c.payload.size()));
    put(c.command);
    for (uint32_t w : c.payload) put(w);
    ASSERT_TRUE(HostDebug_SendAll(client, p.data(), int32_t(p.size()), 1000));
    for (int k = 0; k < 50 && Debug_IsConnected(); ++k) {
      Debug_Poll();
      HostDebug_WaitReadable(client, 10);
    }
    EXPECT_FALSE(Debug_IsConnected()) << c.name;
    uint8_t b;
    EXPECT_TRUE(HostDebug_WaitReadable(client, 500)) << c.name;
    EXPECT_EQ(HostDebug_Recv(client, &b, 1), 0) << c.name;  // closed, nothing sent
    HostDebug_Close(client);
    Debug_Shutdown();
    totals.ExpectUnchanged();
  }
}

TEST(LinkCapture, OverflowingTextIsDroppedWhole) {
  AllocatorTotals totals;
  std::string big(30000, 'a'), drop(3000, 'b'), keep(2000, 'c');
  Debug_CaptureOutput(big.c_str());
  Debug_CaptureOutput(drop.c_str());
  EXPECT_EQ(Debug_CapturedLength(), 30000);
  Debug_CaptureOutput(keep.c_str());
  EXPECT_EQ(Debug_CapturedLength(), 32000);
  Debug_Shutdown();
  totals.ExpectUnchanged();
}

TEST(LinkWatch, ErrorsEvaluateToUnableToEvaluate) {
  AllocatorTotals totals;
  {
    VMAsm ok;
    ok.PushD(2.0).PushD(3.0).Two(OP_MUL, VT_DOUBLE, VT_DOUBLE).Conv(VT_DOUBLE, VT_VARIABLE);
    std::vector<uint8_t> bytes(ok.View()->bytecode, ok.View()->bytecode + ok.View()->length);
    ScriptValue v;
    Value_SetReal(&v, 0.0);
    Debug_EvaluateWatch(bytes.data(), int32_t(bytes.size()), &v);
    EXPECT_DOUBLE_EQ(v.real, 6.0);
    Value_Free(&v);

    VMAsm bad;
    bad.PushS("x").PushD(1.0).Two(OP_MUL, VT_DOUBLE, VT_STRING).Conv(VT_DOUBLE, VT_VARIABLE);
    std::vector<uint8_t> b2(bad.View()->bytecode, bad.View()->bytecode + bad.View()->length);
    Value_SetReal(&v, 0.0);
    bool capture = g_ErrorCapture;
    Debug_EvaluateWatch(b2.data(), int32_t(b2.size()), &v);
    ASSERT_EQ(v.kind, uint32_t(VALUE_STRING));
    EXPECT_STREQ(v.str, "Unable to evaluate");
    EXPECT_EQ(g_ErrorCapture, capture);
    Value_Free(&v);
  }
  Debug_Shutdown();
  VM_FreeLocalsPool();
  totals.ExpectUnchanged();
}

}  // namespace
