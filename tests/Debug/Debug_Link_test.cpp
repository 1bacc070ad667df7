#include "Files/Debug/Debug_Link.h"

#include <cstring>
#include <string>
#include <vector>

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Main.h"
#include "Files/Code/Code_Services.h"
#include "Files/Code/Code_Value.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_VM.h"
#include "Files/Debug/Debug_Breakpoints.h"
#include "Files/Debug/Debug_GameStructure.h"
#include "Files/Debug/Debug_LinkState.h"
#include "Files/Debug/Debug_Write.h"
#include "Files/Debug/Debug_Profiler.h"
#include "Files/Base/Thread.h"
#include "Files/Run/Run_Global.h"
#include "Files/Run/Run_Timing.h"
#include "Files/Support/DS_Common.h"
#include "Files/Support/DS_List.h"
#include "Files/Networking/Network_Socket.h"
#include "Files/Function/Function_Interaction.h"
#include "Host/Host_Dialog.h"
#include "Host/Host_Socket.h"
#include "support/DebugClient.h"
#include "support/LeakCheck.h"
#include "support/VMAssembler.h"

namespace {

using debugclient::Packet;
using debugclient::TokenPayload;
using debugclient::WordAt;

constexpr const char* kToken = "test-token";
void Poll() { Debug_Poll(); }

bool ClientReadable(HostSocket s, int32_t ms) { return debugclient::Readable(s, ms); }
int32_t ClientRecv(HostSocket s, void* out, int32_t n) { return HostSocket_Receive(s, out, n); }
bool ClientSendAll(HostSocket s, const void* bytes, int32_t n) {
  const uint8_t* p = static_cast<const uint8_t*>(bytes);
  return debugclient::SendAll(s, std::vector<uint8_t>(p, p + n));
}
bool ClientReadExactly(HostSocket s, uint8_t* out, uint32_t n) { return debugclient::ReadExactly(s, out, n, Poll); }
HostSocket ClientConnect(uint16_t port, const char* token = kToken) { return debugclient::Connect(port, token, Poll); }
bool ClosedByEngine(HostSocket s) { return debugclient::ClosedByEngine(s, Poll); }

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

// Code compiled from text takes breakpoints at its instruction starts (not
// inside an operand), and a breakpoint in it goes with it: the next arming
// writes nothing into the freed bytecode.
TEST_F(BreakpointTest, TextCodeTakesBreakpointsThatGoWithIt) {
  SCodeServices saved = Code_Services();
  Code_Services().BreakpointCount = VM_BreakpointCount;
  Code_Services().ForgetBreakpoints = VM_ForgetBreakpoints;
  // Bytecode as the compiler leaves it on code made from text: owned by it.
  VMAsm a;
  a.PushD(1.5);  // 0, its operand at 4
  a.PushD(2.0);  // 12
  const VMCodeView* view = a.View();
  int32_t size = a.Here();
  uint8_t* bytes = static_cast<uint8_t*>(MEM_ALLOC(size_t(size)));
  std::memcpy(bytes, view->bytecode, size_t(size));
  CCode* code = CCode::FromText("x = 1.5; y = 2;", false);
  code->bytecode = new VMBuffer(size, bytes, true);
  uint64_t start = reinterpret_cast<uintptr_t>(bytes);
  auto request = [](uint64_t address) {
    std::vector<uint8_t> p = debugclient::Words({1, uint32_t(address), uint32_t(address >> 32), 1});
    DebugReader r(p.data(), uint32_t(p.size()));
    return DebugLink_SetBreakpoints(r);
  };
  EXPECT_TRUE(request(start + 4));  // inside an operand: ignored
  EXPECT_EQ(VM_BreakpointCount(), 0);
  EXPECT_TRUE(request(start + 12));
  EXPECT_EQ(VM_BreakpointCount(), 1);
  VM_ArmBreakpoints();
  EXPECT_EQ(WordAt(bytes + 12), VM_BREAKPOINT_WORD);
  delete code;
  EXPECT_EQ(VM_BreakpointCount(), 0);
  VM_ArmBreakpoints();  // nothing left to write into the freed block
  Code_Services() = saved;
}

// --- The link over a loopback connection

class LinkTest : public LeakCheckedTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Debug_InitRemoteInterface(0, kToken));
    client_ = ClientConnect(Debug_GetPort());
    ASSERT_GE(client_, 0);
    ASSERT_TRUE(Debug_IsConnected());
  }
  void TearDown() override {
    HostSocket_Close(client_);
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
    ASSERT_TRUE(ClientSendAll(client_, p.data(), int32_t(p.size())));
    for (int k = 0; k < 40; ++k) {
      Debug_Poll();
      if (ClientReadable(client_, 5)) break;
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
  bool ReadExactly(uint8_t* out, uint32_t n) { return ClientReadExactly(client_, out, n); }
  // A request given as raw payload bytes.
  void SendBytes(uint32_t command, const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> p;
    Put(p, DEBUG_MAGIC);
    Put(p, DEBUG_HEADER_WORD);
    Put(p, uint32_t(16 + payload.size()));
    Put(p, command);
    p.insert(p.end(), payload.begin(), payload.end());
    ASSERT_TRUE(ClientSendAll(client_, p.data(), int32_t(p.size())));
  }
  bool PeerClosed() {
    uint8_t b;
    return ClientReadable(client_, 500) && ClientRecv(client_, &b, 1) == 0;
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

TEST_F(LinkTest, GameStructureOverTheLink) {
  Send(2, {});
  std::vector<uint8_t> r = Reply();
  ASSERT_GE(r.size(), 28u);
  EXPECT_EQ(WordAt(&r[4]), uint32_t(r.size()));
  EXPECT_EQ(WordAt(&r[8]), 2u);
  EXPECT_EQ(WordAt(&r[12]), DEBUG_TAG_VERSION);
  EXPECT_EQ(WordAt(&r[24]), DEBUG_TAG_CODE);
  EXPECT_EQ(WordAt(&r[r.size() - 8]), DEBUG_TAG_TIMELINES);
}

// The ds and instance commands, with the slot table grown before the leak
// check starts (slot tables never shrink).
class LinkDsTest : public LinkTest {
 protected:
  static void SetUpTestSuite() {
    int32_t id = DsList_NewIndex();
    DsList_Store(id, new CDS_List());
    DsList_DestroyById(id);
  }
  void SetUp() override {
    LinkTest::SetUp();
    list_ = DsList_NewIndex();
    CDS_List* l = new CDS_List();
    for (double d : {10.0, 20.0, 30.0}) {
      ScriptValue v;
      Value_SetReal(&v, d);
      l->Add(&v);
    }
    DsList_Store(list_, l);
  }
  void TearDown() override {
    DsList_DestroyById(list_);
    LinkTest::TearDown();
  }
  int32_t list_ = -1;
};

TEST_F(LinkDsTest, ContainerRangesAndSetters) {
  // A list, a kind without a range, and a missing list.
  Send(12, {3, 0, uint32_t(list_), 0xFFFFFFFFu, 7, 0, 0, 0, 999, 0});
  std::vector<uint8_t> r = Reply();
  ASSERT_FALSE(r.empty());
  EXPECT_EQ(WordAt(&r[12]), 3u);
  EXPECT_EQ(WordAt(&r[16]), 0u);
  EXPECT_EQ(WordAt(&r[20]), uint32_t(list_));
  EXPECT_EQ(WordAt(&r[24]), 0u) << "a negative start reads as 0";
  EXPECT_EQ(WordAt(&r[28]), 3u);
  EXPECT_EQ(WordAt(&r[32]), 3u);
  double second;
  std::memcpy(&second, &r[36 + 12 + 4], 8);
  EXPECT_EQ(second, 20.0);
  size_t at = 36 + 3 * 12;
  EXPECT_EQ(WordAt(&r[at]), 7u);
  at += 12;  // kind 7: nothing after its three words
  EXPECT_EQ(WordAt(&r[at]), 0u);
  EXPECT_EQ(WordAt(&r[at + 4]), 999u);
  EXPECT_EQ(WordAt(&r[at + 12]), 0xFFFFFFFFu);
  EXPECT_EQ(r.size(), at + 16);

  // Set element 1 to a string, then a position past the end.
  std::vector<uint8_t> p;
  for (uint32_t w : {0u, uint32_t(list_), 1u, 0u, 1u, 3u}) Put(p, w);
  p.insert(p.end(), {'h', 'i', 0});
  SendBytes(16, p);
  r = Reply();
  ASSERT_EQ(r.size(), 16u);
  EXPECT_EQ(WordAt(&r[12]), 1u);
  ScriptValue* v = g_DsLists.Get(list_)->Get(1);
  ASSERT_EQ(v->Kind(), uint32_t(VALUE_STRING));
  EXPECT_STREQ(v->str, "hi");
  p.clear();
  for (uint32_t w : {0u, uint32_t(list_), 9u, 0u, 0u, 0u, 0u}) Put(p, w);
  SendBytes(16, p);
  r = Reply();
  ASSERT_EQ(r.size(), 16u);
  EXPECT_EQ(WordAt(&r[12]), 0u);
}

TEST_F(LinkDsTest, MissingInstancesAndArrays) {
  Send(7, {1, 123456});
  std::vector<uint8_t> r = Reply();
  ASSERT_EQ(r.size(), 24u);
  EXPECT_EQ(WordAt(&r[16]), 123456u);
  EXPECT_EQ(WordAt(&r[20]), 0u);
  // An array reference no live value holds is never followed.
  Send(11, {1, 0xDEAD0000u, 0x7F, 0});
  r = Reply();
  ASSERT_EQ(r.size(), 16u + 8 + 12);
  EXPECT_EQ(WordAt(&r[24]), 0u);
  EXPECT_EQ(WordAt(&r[32]), 0u);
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
      {"instances counting more than they hold", 7, {3, 100001}, -1},
      {"ds contents counting more than they hold", 12, {2, 0, 0, 0}, -1},
      {"ds value without its real", 16, {0, 0, 0, 0, 0}, -1},
      {"string longer than the packet", 16, {0, 0, 0, 0, 1, 500}, -1},
  };
  for (const MalformedCase& c : cases) {
    AllocatorTotals totals;
    ASSERT_TRUE(Debug_InitRemoteInterface(0, kToken));
    int32_t client = ClientConnect(Debug_GetPort());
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
    ASSERT_TRUE(ClientSendAll(client, p.data(), int32_t(p.size())));
    for (int k = 0; k < 50 && Debug_IsConnected(); ++k) {
      Debug_Poll();
      ClientReadable(client, 10);
    }
    EXPECT_FALSE(Debug_IsConnected()) << c.name;
    uint8_t b;
    EXPECT_TRUE(ClientReadable(client, 500)) << c.name;
    EXPECT_EQ(ClientRecv(client, &b, 1), 0) << c.name;  // closed, nothing sent
    HostSocket_Close(client);
    Debug_Shutdown();
    totals.ExpectUnchanged();
  }
}

// --- Who may become the debugger

uint64_t g_fakeMicros = 0;
uint64_t FakeMicros() { return g_fakeMicros; }

TEST(LinkToken, OnlyTheRightTokenFirstMakesTheDebugger) {
  struct Case {
    const char* name;
    std::vector<uint8_t> first;
    bool accepted;
  } cases[] = {
      {"the token", Packet(DEBUG_COMMAND_TOKEN, TokenPayload(kToken)), true},
      {"a wrong token", Packet(DEBUG_COMMAND_TOKEN, TokenPayload("test-tokem")), false},
      {"a prefix of the token", Packet(DEBUG_COMMAND_TOKEN, TokenPayload("test")), false},
      {"an empty token", Packet(DEBUG_COMMAND_TOKEN, TokenPayload("")), false},
      {"a command before any token", Packet(3, {}), false},
      {"restart before any token", Packet(13, {}), false},
  };
  for (const Case& c : cases) {
    AllocatorTotals totals;
    ASSERT_TRUE(Debug_InitRemoteInterface(0, kToken));
    HostSocket s = ClientConnect(Debug_GetPort(), nullptr);
    ASSERT_NE(s, HOST_NO_SOCKET) << c.name;
    ASSERT_TRUE(ClientSendAll(s, c.first.data(), int32_t(c.first.size())));
    for (int k = 0; k < 20; ++k) {
      Debug_Poll();
      ClientReadable(s, 5);
    }
    EXPECT_EQ(Debug_IsConnected(), c.accepted) << c.name;
    EXPECT_EQ(Debug_Paused, 0) << c.name;
    EXPECT_EQ(ClosedByEngine(s), !c.accepted) << c.name;
    HostSocket_Close(s);
    Debug_Shutdown();
    totals.ExpectUnchanged();
  }
}

TEST(LinkToken, WithoutATokenGivenOneIsMadeAndShown) {
  char a[DEBUG_TOKEN_MAX + 1], b[DEBUG_TOKEN_MAX + 1];
  ASSERT_TRUE(Debug_NewToken(a, sizeof a));
  ASSERT_TRUE(Debug_NewToken(b, sizeof b));
  EXPECT_EQ(std::strlen(a), 32u);
  EXPECT_STRNE(a, b);
  ASSERT_TRUE(Debug_InitRemoteInterface(0, nullptr));
  // An empty token never matches the one made.
  HostSocket s = ClientConnect(Debug_GetPort(), "");
  EXPECT_EQ(s, HOST_NO_SOCKET);
  EXPECT_FALSE(Debug_IsConnected());
  Debug_Shutdown();
}

// A silent connection neither keeps the debugger out nor, when it goes,
// resumes a game the debugger paused; it is dropped after a few seconds.
TEST(LinkToken, IdleAndRefusedConnectionsDoNotDisturbTheDebugger) {
  AllocatorTotals totals;
  g_fakeMicros = 1000000;
  Timing_SetCounter(FakeMicros, 1000000);
  Timing_Init();
  ASSERT_TRUE(Debug_InitRemoteInterface(0, kToken));
  HostSocket idle = HostSocket_Create(false);
  ASSERT_EQ(HostSocket_Connect(idle, 0x7F000001u, Debug_GetPort()), 0);
  HostSocket handshaken = ClientConnect(Debug_GetPort(), nullptr);
  ASSERT_NE(handshaken, HOST_NO_SOCKET);
  HostSocket debugger = ClientConnect(Debug_GetPort());
  ASSERT_NE(debugger, HOST_NO_SOCKET);
  EXPECT_TRUE(Debug_IsConnected());
  std::vector<uint8_t> pause = Packet(3, {});
  ASSERT_TRUE(ClientSendAll(debugger, pause.data(), int32_t(pause.size())));
  for (int k = 0; k < 20 && !Debug_Paused; ++k) {
    Debug_Poll();
    ClientReadable(debugger, 5);
  }
  ASSERT_EQ(Debug_Paused, 1);

  // A second debugger with the right token is refused while one is served.
  EXPECT_EQ(ClientConnect(Debug_GetPort()), HOST_NO_SOCKET);
  EXPECT_EQ(Debug_Paused, 1);
  EXPECT_TRUE(Debug_IsConnected());

  g_fakeMicros += 6000000;
  EXPECT_TRUE(ClosedByEngine(idle));
  EXPECT_TRUE(ClosedByEngine(handshaken));
  EXPECT_EQ(Debug_Paused, 1);
  EXPECT_TRUE(Debug_IsConnected());

  HostSocket_Close(debugger);
  for (int k = 0; k < 50 && Debug_IsConnected(); ++k) {
    Debug_Poll();
    Thread_Sleep(1);
  }
  EXPECT_FALSE(Debug_IsConnected());
  EXPECT_EQ(Debug_Paused, 0);
  HostSocket_Close(idle);
  HostSocket_Close(handshaken);
  Debug_Shutdown();
  Timing_SetCounter(nullptr, 0);
  Timing_Init();
  totals.ExpectUnchanged();
}

// Peers that play foul before the token: more silent connections than the
// link keeps waiting, peers that speak garbage, and headers that announce
// far more than they send. None of them keeps the real debugger out, and the
// lying lengths reserve nothing big.
TEST(LinkToken, SilentGarbageAndLyingPeersLockNoDebuggerOut) {
  AllocatorTotals totals;
  ASSERT_TRUE(Debug_InitRemoteInterface(0, kToken));
  uint16_t port = Debug_GetPort();
  std::vector<HostSocket> foul;
  for (int i = 0; i < 8; ++i) {
    HostSocket s = ClientConnect(port, nullptr);  // greeted, then silent
    ASSERT_NE(s, HOST_NO_SOCKET) << i;
    foul.push_back(s);
  }
  const std::vector<uint8_t> garbage = {'G', 'E', 'T', ' ', '/', ' ', 'H', 'T', 'T', 'P', '/', '1', '.', '1', '\r', '\n'};
  for (uint32_t announced : {0x7FFFFFF0u, uint32_t(NETWORK_MAX_PACKET - 16), 0u}) {
    HostSocket s = ClientConnect(port, nullptr);
    ASSERT_NE(s, HOST_NO_SOCKET);
    std::vector<uint8_t> bytes;
    if (announced) {
      bytes = debugclient::Words({DEBUG_MAGIC, DEBUG_HEADER_WORD, announced, DEBUG_COMMAND_TOKEN, 5});
    } else {
      bytes = garbage;
    }
    ASSERT_TRUE(ClientSendAll(s, bytes.data(), int32_t(bytes.size())));
    foul.push_back(s);
  }
  for (int k = 0; k < 20; ++k) {
    Debug_Poll();
    Thread_Sleep(1);
  }
  EXPECT_LT(totals.ByteDelta(), 1 << 20) << "a lying length reserved memory";

  HostSocket debugger = ClientConnect(port);
  ASSERT_NE(debugger, HOST_NO_SOCKET) << "the real debugger was locked out";
  EXPECT_TRUE(Debug_IsConnected());
  std::vector<uint8_t> status = Packet(1, debugclient::Words({0x55, 0}));
  ASSERT_TRUE(ClientSendAll(debugger, status.data(), int32_t(status.size())));
  std::vector<uint8_t> reply = debugclient::Reply(debugger, Poll);
  ASSERT_GT(reply.size(), 20u);
  EXPECT_EQ(WordAt(&reply[16]), 0x55u);
  HostSocket_Close(debugger);
  for (HostSocket s : foul) HostSocket_Close(s);
  for (int k = 0; k < 50 && Debug_IsConnected(); ++k) {
    Debug_Poll();
    Thread_Sleep(1);
  }
  Debug_Shutdown();
  totals.ExpectUnchanged();
}

// A modal dialog blocks the main thread; the debugger thread serves the
// debugger meanwhile and stops when the dialog closes.
class ServingDialogs : public CScriptedDialogProvider {
 public:
  int32_t ShowMessageBox(const HostMessageBox& box) override {
    if (client >= 0 && debugclient::SendAll(client, Packet(1, debugclient::Words({0x77, 0})))) {
      std::vector<uint8_t> r = debugclient::Reply(client, nullptr);  // nobody polls on this thread
      served = r.size() > 20 && WordAt(&r[16]) == 0x77;
    }
    return CScriptedDialogProvider::ShowMessageBox(box);
  }
  HostSocket client = -1;
  bool served = false;
};

TEST_F(LinkTest, ModalDialogIsServedByTheDebuggerThread) {
  ServingDialogs dialogs;
  dialogs.client = client_;
  Host_SetDialogProvider(&dialogs);
  Function_FreeTable();
  InitInteractionFunctions();
  int32_t id = -1;
  ASSERT_TRUE(Function_Find("show_message", &id));
  ScriptValue result, arg;
  Value_SetReal(&result, 0);
  Value_SetString(&arg, "hello");
  Function_GetRoutine(id)(&result, nullptr, nullptr, 1, &arg);
  Value_Free(&arg);
  Value_Free(&result);
  EXPECT_TRUE(dialogs.served);
  // The main thread serves again once the dialog is gone.
  Send(1, {0x78, 0});
  std::vector<uint8_t> r = Reply();
  ASSERT_GT(r.size(), 20u);
  EXPECT_EQ(WordAt(&r[16]), 0x78u);
  Function_FreeTable();
  Host_SetDialogProvider(nullptr);
  dialogs.Reset();
}

// A run-time error met while a debugger is connected is shown to the debugger
// (the stack reply carries it) and holds the game in the pause loop until the
// debugger resumes; the form is not shown. With the link gone the form is.
TEST_F(LinkTest, ErrorHoldsTheGameForTheDebuggerInsteadOfTheForm) {
  CScriptedDialogProvider dialogs;
  Host_SetDialogProvider(&dialogs);
  Run_Running = 1;
  // Sent ahead: the pause loop serves them (the stack while paused, then resume).
  std::vector<uint8_t> p;
  for (uint32_t command : {10u, 4u}) {
    Put(p, DEBUG_MAGIC);
    Put(p, DEBUG_HEADER_WORD);
    Put(p, command == 10 ? 20u : 16u);
    Put(p, command);
    if (command == 10) Put(p, 0);
  }
  ASSERT_TRUE(ClientSendAll(client_, p.data(), int32_t(p.size())));
  EXPECT_TRUE(Debug_TakesErrors());
  EXPECT_FALSE(Error_ShowForm("the game met an error", true));
  EXPECT_EQ(dialogs.ShownCount(), 0);
  EXPECT_EQ(Debug_Paused, 0);
  std::vector<uint8_t> r = Reply();
  ASSERT_GT(r.size(), 16u);
  EXPECT_EQ(WordAt(&r[8]), 10u);
  EXPECT_EQ(WordAt(&r[12]), 1u);  // paused when it was served
  EXPECT_NE(std::string(r.begin(), r.end()).find("the game met an error"), std::string::npos);

  Debug_Shutdown();
  EXPECT_FALSE(Debug_TakesErrors());
  EXPECT_TRUE(Error_ShowForm("again", true));  // the form's default answer: Abort
  EXPECT_EQ(dialogs.ShownCount(), 1);
  Run_Running = 0;
  Error_ResetState();
  Host_SetDialogProvider(nullptr);
}

// The connected debugger gets the captured console lines with its status reply.
TEST_F(LinkTest, CapturedOutputOverflowingTextIsDroppedWhole) {
  std::string big(30000, 'a'), drop(3000, 'b'), keep(2000, 'c');
  Debug_CaptureOutput(big.c_str());
  Debug_CaptureOutput(drop.c_str());
  Debug_CaptureOutput(keep.c_str());
  Send(1, {0, 0});
  std::vector<uint8_t> r = Reply();
  ASSERT_GT(r.size(), 40u);
  uint32_t n = WordAt(&r[36]);
  ASSERT_LE(40 + size_t(n), r.size());
  std::string text(reinterpret_cast<const char*>(&r[40]), n - 1);
  EXPECT_EQ(text.size(), 32000u);
  EXPECT_EQ(text.find('b'), std::string::npos);
  EXPECT_EQ(text.substr(30000), keep);
  // Emptied once sent.
  Send(1, {0, 0});
  r = Reply();
  ASSERT_GT(r.size(), 40u);
  EXPECT_EQ(WordAt(&r[36]), 1u);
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

    // Code that ends inside an instruction word is not run.
    for (size_t cut : {size_t(1), size_t(2), size_t(3)}) {
      std::vector<uint8_t> part(bytes.begin(), bytes.end() - long(cut));
      Value_SetReal(&v, 0.0);
      Debug_EvaluateWatch(part.data(), int32_t(part.size()), &v);
      ASSERT_EQ(v.kind, uint32_t(VALUE_STRING)) << cut;
      EXPECT_STREQ(v.str, "Unable to evaluate");
      Value_Free(&v);
    }

    // A watch that never ends, idle or pushing without end, is stopped.
    VMAsm idle, pushing;
    idle.Branch(OP_B, 0);
    pushing.PushD(1.0).Branch(OP_B, -3);
    for (VMAsm* loop : {&idle, &pushing}) {
      std::vector<uint8_t> code(loop->View()->bytecode, loop->View()->bytecode + loop->View()->length);
      Value_SetReal(&v, 0.0);
      int32_t limit = VM_GetStackLimit();
      Debug_EvaluateWatch(code.data(), int32_t(code.size()), &v);
      ASSERT_EQ(v.kind, uint32_t(VALUE_STRING));
      EXPECT_STREQ(v.str, "Unable to evaluate");
      EXPECT_EQ(VM_GetStackLimit(), limit);
      EXPECT_FALSE(Debug_LinkOpen);
      Value_Free(&v);
    }
  }
  Debug_Shutdown();
  VM_FreeLocalsPool();
  totals.ExpectUnchanged();
}

}  // namespace
