#include "Files/Networking/Network_Main.h"

#include <time.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Files/Buffer/IBuffer.h"
#include "Files/Function/Function_Buffer.h"
#include "Files/Networking/Network_Server.h"
#include "Files/Networking/Network_Socket.h"
#include "Files/Run/Run_Async.h"
#include "Files/Run/Run_Timing.h"
#include "Files/Support/DS_Map.h"
#include "Host/Host_Socket.h"
#include "support/DsTest.h"
#include "support/LeakCheck.h"

namespace {

struct NetEvent {
  int type = 0;
  int id = -1, socket = -1, port = 0, size = -1, buffer = -1;
  std::string ip, payload;
  bool dataEvent = false;
};

std::vector<NetEvent> g_events;
// Optional step run inside each event (after it is recorded).
void (*g_inEvent)(const NetEvent&) = nullptr;

double MapReal(CDS_Map* m, const char* key) {
  ScriptValue k;
  Value_SetString(&k, key);
  DsMapEntry* e = m->Find(&k);
  Value_Free(&k);
  return e ? e->value.real : -999;
}

void RecordEvent(bool dataEvent) {
  NetEvent e;
  e.dataEvent = dataEvent;
  CDS_Map* m = DsMap_Get(g_AsyncLoad);
  ASSERT_NE(m, nullptr);
  e.type = int(MapReal(m, "type"));
  e.id = int(MapReal(m, "id"));
  ScriptValue k;
  Value_SetString(&k, "ip");
  if (DsMapEntry* ip = m->Find(&k)) e.ip = ip->value.str ? ip->value.str : "";
  Value_Free(&k);
  e.port = int(MapReal(m, "port"));
  if (e.type == 3) {
    e.buffer = int(MapReal(m, "buffer"));
    e.size = int(MapReal(m, "size"));
    IBuffer* b = Buffer_Get(e.buffer);
    EXPECT_NE(b, nullptr);
    if (b) e.payload.assign(reinterpret_cast<const char*>(b->data), size_t(b->size));
  } else {
    e.socket = int(MapReal(m, "socket"));
  }
  g_events.push_back(e);
  if (g_inEvent) g_inEvent(e);
}

class NetworkTest : public DsTest {
 protected:
  static void SetUpTestSuite() {
    DsTest::SetUpTestSuite();
    std::vector<int32_t> ids;
    for (int i = 0; i < 16; ++i) ids.push_back(Buffer_Create(16, 0, 1));
    for (int32_t id : ids) Buffer_Delete(id);
    // The event map lives for the process: make it before any test counts memory.
    Network_ResetEventMap();
  }
  // The event map goes with the suite: later suites count the maps they leave.
  static void TearDownTestSuite() { Network_ResetState(); }
  void SetUp() override {
    // The base keeps the console its teardown puts back.
    DsTest::SetUp();
    savedDebug_ = DebugConsole;
    savedOutput_ = OutputConsole;
    DebugConsole = &log_;
    OutputConsole = &log_;
    Error_ResetState();
    Error_SetDisplay(false);
    std::memset(g_NetworkTable, 0, sizeof g_NetworkTable);
    g_events.clear();
    g_inEvent = nullptr;
    Network_SetEventPerformer(RecordEvent);
  }
  void TearDown() override {
    Network_DestroyAll();
    Network_SetEventPerformer(nullptr);
    Network_ResetEventMap();  // the map keeps the last event's entries
    for (HostSocket s : raw_) HostSocket_Close(s);
    DebugConsole = savedDebug_;
    OutputConsole = savedOutput_;
    Error_ResetState();
    DsTest::TearDown();
  }

  Val Call(BuiltinRoutine fn, std::vector<Val> args) { return CallRoutine(fn, std::move(args)); }
  int Server(int type, int maxClients = 8) {
    int id = int(Call(F_NetworkCreateServer, {type, 0, maxClients}).Real());
    EXPECT_GE(id, 0);
    return id;
  }
  int ServerPort(int id) { return g_NetworkTable[id].server->listener->port; }
  int Socket(int type) { return int(Call(F_NetworkCreateSocket, {type}).Real()); }
  // Sends bytes through a script buffer with one of the send built-ins.
  double SendWith(void (*fn)(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*), int socket,
                  const std::string& bytes, int size = -1) {
    int32_t b = Buffer_Create(int32_t(bytes.size() ? bytes.size() : 1), 0, 1);
    if (!bytes.empty()) std::memcpy(Buffer_Get(b)->data, bytes.data(), bytes.size());
    double r = Call(fn, {socket, b, size < 0 ? int(bytes.size()) : size}).Real();
    Buffer_Delete(b);
    return r;
  }
  // Polls until at least n events came (or ten seconds or more passed).
  void PollFor(size_t n) {
    for (int i = 0; i < 20000 && g_events.size() < n; ++i) {
      Network_Process();
      if (g_events.size() < n) usleep(500);
    }
  }
  // A plain listening socket of the test, for a peer that is not an engine.
  HostSocket RawListener(int* port) {
    HostSocket s = HostSocket_Create(false);
    HostSocket_Bind(s, 0);
    HostSocket_Listen(s, 4);
    *port = HostSocket_LocalPort(s);
    raw_.push_back(s);
    return s;
  }
  HostSocket RawAccept(HostSocket listener) {
    HostSocket c = HostSocket_Accept(listener, nullptr, nullptr);
    raw_.push_back(c);
    return c;
  }
  static std::string Frame(const std::string& payload, uint32_t claimed) {
    uint8_t h[12];
    Network_WriteWord(h, NETWORK_PACKET_MAGIC);
    Network_WriteWord(h + 4, 12);
    Network_WriteWord(h + 8, claimed);
    return std::string(reinterpret_cast<char*>(h), 12) + payload;
  }
  static std::string Frame(const std::string& payload) { return Frame(payload, uint32_t(payload.size())); }

  CaptureConsole log_;
  tagIConsole* savedDebug_ = nullptr;
  tagIConsole* savedOutput_ = nullptr;
  std::vector<HostSocket> raw_;
};

TEST_F(NetworkTest, HandshakeThenFramedPacketsBothWays) {
  int server = Server(0);
  int client = Socket(0);
  ASSERT_EQ(Call(F_NetworkConnect, {client, "127.0.0.1", ServerPort(server)}).Real(), 0);
  // The connect event came only once the answer was checked, during the connect.
  ASSERT_EQ(g_events.size(), 1u);
  NetEvent connected = g_events[0];
  EXPECT_EQ(connected.type, 1);
  EXPECT_EQ(connected.id, server);
  EXPECT_EQ(connected.ip, "127.0.0.1");
  EXPECT_EQ(connected.port, ServerPort(server));
  EXPECT_TRUE(g_NetworkTable[connected.socket].serverClient);

  // Two packets and an empty one that arrive together come out separately, in order.
  EXPECT_EQ(SendWith(F_NetworkSendPacket, client, "hello"), 17);
  EXPECT_EQ(SendWith(F_NetworkSendPacket, client, ""), 12);
  EXPECT_EQ(SendWith(F_NetworkSendPacket, client, "world!"), 18);
  PollFor(4);
  ASSERT_EQ(g_events.size(), 4u);
  EXPECT_EQ(g_events[1].payload, "hello");
  EXPECT_EQ(g_events[1].id, connected.socket);
  EXPECT_EQ(g_events[2].size, 0);
  EXPECT_EQ(g_events[3].payload, "world!");
  // The buffer lived only during its event.
  EXPECT_EQ(Buffer_Get(g_events[1].buffer), nullptr);
  EXPECT_EQ(g_AsyncLoad, -1);

  // The server answers its client by the id of the connect event.
  std::string big(100000, 'x');  // larger than the client's receive buffer
  big[99999] = 'y';
  EXPECT_EQ(SendWith(F_NetworkSendPacket, connected.socket, big), 100012);
  PollFor(5);
  ASSERT_EQ(g_events.size(), 5u);
  EXPECT_EQ(g_events[4].id, client);
  EXPECT_EQ(g_events[4].payload, big);

  // A size past the buffer's end is clipped to the buffer.
  EXPECT_EQ(SendWith(F_NetworkSendPacket, client, "abc", 1000), 15);

  // The client goes: a disconnect event under the same id, whose entry is free again.
  Call(F_NetworkDestroy, {client});
  PollFor(7);
  ASSERT_GE(g_events.size(), 7u);
  EXPECT_EQ(g_events.back().type, 2);
  EXPECT_EQ(g_events.back().socket, connected.socket);
  EXPECT_FALSE(g_NetworkTable[connected.socket].inUse);
  EXPECT_NE(log_.text.find("Disconnected: 127.0.0.1"), std::string::npos);
}

// A server may send a packet at once behind its handshake reply (from its
// connection event): the client's connect takes the reply alone and the packet
// arrives as data.
TEST_F(NetworkTest, APacketRightBehindTheReplyIsNotLost) {
  int port = 0;
  HostSocket listener = RawListener(&port);
  std::thread peer([&] {
    HostSocket c = HostSocket_Accept(listener, nullptr, nullptr);
    if (c == HOST_NO_SOCKET) return;
    HostSocket_Send(c, g_NetworkGreeting, NETWORK_GREETING_SIZE);
    char answer[NETWORK_ANSWER_SIZE];
    int got = 0;
    for (int i = 0; i < 20000 && got < NETWORK_ANSWER_SIZE; ++i) {
      int n = HostSocket_Available(c) > 0 ? HostSocket_Receive(c, answer + got, NETWORK_ANSWER_SIZE - got) : 0;
      if (n > 0) got += n; else usleep(1000);
    }
    uint8_t reply[NETWORK_REPLY_SIZE];
    Network_WriteWord(reply, NETWORK_REPLY_WORD1);
    Network_WriteWord(reply + 4, NETWORK_REPLY_WORD2);
    Network_WriteWord(reply + 8, NETWORK_REPLY_SIZE);
    std::string both = std::string(reinterpret_cast<char*>(reply), sizeof reply) + Frame("behind");
    HostSocket_Send(c, both.data(), int32_t(both.size()));
    usleep(200000);
    HostSocket_Close(c);
  });
  int client = Socket(0);
  EXPECT_EQ(Call(F_NetworkConnect, {client, "127.0.0.1", port}).Real(), 0);
  PollFor(1);
  peer.join();
  ASSERT_EQ(g_events.size(), 1u);
  EXPECT_EQ(g_events[0].id, client);
  EXPECT_EQ(g_events[0].payload, "behind");
}

TEST_F(NetworkTest, FullServerRefusesAndWrongAnswerIsDropped) {
  int server = Server(0, 1);
  int first = Socket(0);
  ASSERT_EQ(Call(F_NetworkConnect, {first, "localhost", ServerPort(server)}).Real(), 0);
  int second = Socket(0);
  // The refusal is 6 bytes, not the 18-byte greeting.
  EXPECT_EQ(Call(F_NetworkConnect, {second, "127.0.0.1", ServerPort(server)}).Real(), -1);
  EXPECT_NE(log_.text.find("Client Refused: 127.0.0.1"), std::string::npos);

  int other = Server(0, 4);
  int raw = Socket(0);
  ASSERT_EQ(Call(F_NetworkConnectRaw, {raw, "127.0.0.1", ServerPort(other)}).Real(), 0);
  g_events.clear();
  EXPECT_EQ(SendWith(F_NetworkSendRaw, raw, std::string(16, '\x7f')), 16);
  for (int i = 0; i < 20000 && log_.text.find("login failed") == std::string::npos; ++i) {
    Network_Process();
    usleep(500);
  }
  EXPECT_NE(log_.text.find("ERROR: login failed"), std::string::npos);
  // Only the greeting reached the raw socket; no connect event, and the entry is free.
  for (const NetEvent& e : g_events) EXPECT_NE(e.type, 1);
  EXPECT_EQ(g_NetworkTable[other].server->clientCount, 0);
  int inUse = 0;
  for (const SNetworkEntry& e : g_NetworkTable) inUse += e.inUse;
  EXPECT_EQ(inUse, 6);  // two servers, three script sockets and the first server's client
}

// Peers that play foul: a header that announces a large packet before the
// login, a flood of peers that never answer the greeting, and a logged-in
// peer that announces 60 MB but sends little. Memory and table entries stay
// bounded, and a real client still logs in.
TEST_F(NetworkTest, HostilePeersReserveNothingAndHoldNoEntries) {
  int server = Server(0, 200);
  uint16_t port = uint16_t(ServerPort(server));
  zrServer* s = g_NetworkTable[server].server;
  auto pending = [&] {
    std::vector<zrSocket*> out;
    for (zrSocket* c : s->clients->owners)
      if (c && c != s->listener && !c->dead && c->state == eLogin_Waiting) out.push_back(c);
    return out;
  };
  auto entriesInUse = [] {
    int n = 0;
    for (const SNetworkEntry& e : g_NetworkTable) n += e.inUse;
    return n;
  };
  auto pump = [&] {
    for (int i = 0; i < 40; ++i) {
      Network_Process();
      usleep(500);
    }
  };
  uint32_t loopback = 0;
  ASSERT_EQ(Network_ResolveAddress("127.0.0.1", &loopback), 0);
  std::vector<HostSocket> peers;
  for (int i = 0; i < 20; ++i) {
    HostSocket p = HostSocket_Create(false);
    ASSERT_EQ(HostSocket_Connect(p, loopback, port), 0);
    peers.push_back(p);
    raw_.push_back(p);
    pump();  // the listen queue is short: take them in as they come
  }
  pump();
  // Peers still waiting (the newest) answer foul: a header announcing 60 MB
  // instead of the answer, one announcing 4 GB - 1, and garbage.
  AllocatorTotals before;
  std::string header = Frame("", 60u << 20);
  HostSocket_Send(peers[19], header.data(), int32_t(header.size()));
  std::string huge = Frame("", 0xFFFFFFFFu);
  HostSocket_Send(peers[18], huge.data(), int32_t(huge.size()));
  std::string garbage(3000, '\xA5');
  HostSocket_Send(peers[17], garbage.data(), int32_t(garbage.size()));
  pump();
  EXPECT_LT(before.ByteDelta(), 64 * 1024);
  std::vector<zrSocket*> waiting = pending();
  EXPECT_LE(waiting.size(), 16u);  // the oldest idle peers were pushed out
  for (zrSocket* c : waiting) EXPECT_LE(c->receiveCapacity, 4096);
  EXPECT_EQ(entriesInUse(), 1);  // the server's own: idle peers hold none

  // A real client still gets in.
  int client = Socket(0);
  ASSERT_EQ(Call(F_NetworkConnect, {client, "127.0.0.1", int(port)}).Real(), 0);
  ASSERT_FALSE(g_events.empty());
  int accepted = g_events.back().socket;
  ASSERT_GE(accepted, 0);
  EXPECT_EQ(entriesInUse(), 3);

  // Once logged in, an announced length grows the buffer only as bytes come.
  EXPECT_GE(SendWith(F_NetworkSendRaw, client, Frame(std::string(100, 'z'), 60u << 20)), 0);
  pump();
  EXPECT_LE(g_NetworkTable[accepted].socket->receiveCapacity, 8192);

  // Past the login deadline the silent peers are gone, without events.
  size_t events = g_events.size();
  // (the engine clock moved on past the deadline: it counts from the last start-up, which may be recent)
  Timing_SetCounter(
      []() -> uint64_t {
        timespec ts;
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return uint64_t(ts.tv_sec) * 1000000000ull + uint64_t(ts.tv_nsec) + (NETWORK_LOGIN_MICROS + 1000000) * 1000;
      },
      1000000000ull);
  pump();
  Timing_SetCounter(nullptr, 0);
  EXPECT_TRUE(pending().empty());
  EXPECT_EQ(g_events.size(), events);
  EXPECT_EQ(s->clientCount, 1);
  EXPECT_NE(log_.text.find("Client Dropped before login: 127.0.0.1"), std::string::npos);
}

TEST_F(NetworkTest, MalformedFramesAreRefusedWithoutHarm) {
  int port = 0;
  HostSocket listener = RawListener(&port);
  int client = Socket(0);
  ASSERT_EQ(Call(F_NetworkConnectRaw, {client, "127.0.0.1", port}).Real(), 0);
  HostSocket peer = RawAccept(listener);

  struct Case {
    const char* what;
    std::string bytes;
    bool delivered;
    std::string payload;
  };
  std::string debugShort(12, '\0');
  Network_WriteWord(reinterpret_cast<uint8_t*>(&debugShort[0]), NETWORK_DEBUG_MAGIC);
  Network_WriteWord(reinterpret_cast<uint8_t*>(&debugShort[4]), 44);
  Network_WriteWord(reinterpret_cast<uint8_t*>(&debugShort[8]), 3);
  const std::vector<Case> cases = {
      {"headerless bytes arrive as they are", "plain text", true, "plain text"},
      {"a header announcing 2 GB is not believed", Frame("abcd", 0x7FFFFFF0u), false, ""},
      {"a header announcing 4 GB - 1", Frame("abcd", 0xFFFFFFFFu), false, ""},
      {"a debugger header shorter than itself", debugShort + "xyz", true, debugShort + "xyz"},
      {"a good packet after all that", Frame("fine"), true, "fine"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_events.clear();
    ASSERT_EQ(HostSocket_Send(peer, c.bytes.data(), int32_t(c.bytes.size())), int32_t(c.bytes.size()));
    usleep(20000);
    Network_Process();
    if (c.delivered) {
      PollFor(1);  // a loaded machine may take longer over the bytes
      ASSERT_EQ(g_events.size(), 1u);
      EXPECT_EQ(g_events[0].payload, c.payload);
    } else {
      EXPECT_TRUE(g_events.empty());
    }
  }
  EXPECT_NE(log_.text.find("refused"), std::string::npos);

  // A packet cut in two arrives whole once its rest comes.
  g_events.clear();
  std::string packet = Frame("split payload");
  HostSocket_Send(peer, packet.data(), 15);
  usleep(20000);
  Network_Process();
  EXPECT_TRUE(g_events.empty());
  HostSocket_Send(peer, packet.data() + 15, int32_t(packet.size() - 15));
  PollFor(1);
  ASSERT_EQ(g_events.size(), 1u);
  EXPECT_EQ(g_events[0].payload, "split payload");
}

TEST_F(NetworkTest, UdpDatagramsReachTheServerUnderItsId) {
  int server = Server(1);
  int client = Socket(1);
  int32_t b = Buffer_Create(5, 0, 1);
  std::memcpy(Buffer_Get(b)->data, "ping!", 5);
  EXPECT_EQ(Call(F_NetworkSendUdp, {client, "127.0.0.1", ServerPort(server), b, 5}).Real(), 0);
  Buffer_Delete(b);
  PollFor(1);
  ASSERT_EQ(g_events.size(), 1u);
  EXPECT_EQ(g_events[0].id, server);
  EXPECT_EQ(g_events[0].payload, "ping!");
  EXPECT_EQ(g_events[0].ip, "127.0.0.1");
  EXPECT_EQ(g_events[0].port, HostSocket_LocalPort(g_NetworkTable[client].socket->handle));

  // Datagrams from anyone: a short forged header is dropped, a headerless one arrives whole.
  HostSocket raw = HostSocket_Create(true);
  raw_.push_back(raw);
  std::string forged = Frame("ab", 50);
  HostSocket_SendTo(raw, forged.data(), int32_t(forged.size()), 0x7F000001u, uint16_t(ServerPort(server)));
  HostSocket_SendTo(raw, "bare", 4, 0x7F000001u, uint16_t(ServerPort(server)));
  PollFor(2);
  ASSERT_EQ(g_events.size(), 2u);
  EXPECT_EQ(g_events[1].payload, "bare");
}

TEST_F(NetworkTest, HandlerMayDestroyTheSocketWhoseEventRuns) {
  int server = Server(0);
  int client = Socket(0);
  ASSERT_EQ(Call(F_NetworkConnect, {client, "127.0.0.1", ServerPort(server)}).Real(), 0);
  SendWith(F_NetworkSendPacket, client, "one");
  SendWith(F_NetworkSendPacket, client, "two");
  g_events.clear();
  g_inEvent = [](const NetEvent& e) {
    ScriptValue args[1];
    Value_SetReal(&args[0], e.id);
    ScriptValue result;
    Value_SetReal(&result, 0);
    F_NetworkDestroy(&result, nullptr, nullptr, 1, args);
    // The server too: its poll is still running.
    Value_SetReal(&args[0], 0);
    F_NetworkDestroy(&result, nullptr, nullptr, 1, args);
  };
  PollFor(1);
  EXPECT_EQ(g_events.size(), 1u);
  EXPECT_EQ(server, 0);
  EXPECT_FALSE(g_NetworkTable[server].inUse);
}

TEST_F(NetworkTest, TableLimitsArgumentsAndResolve) {
  for (int i = 0; i < NETWORK_TABLE_SIZE; ++i) ASSERT_EQ(Socket(0), i);
  EXPECT_EQ(Socket(0), -1);
  Network_DestroyAll();

  EXPECT_EQ(Call(F_NetworkCreateServer, {0, 0, 0}).Real(), -1);
  EXPECT_EQ(Call(F_NetworkCreateServer, {0, 0, 1015}).Real(), -1);
  EXPECT_NE(log_.text.find("Illegal number of clients for server"), std::string::npos);
  EXPECT_EQ(Call(F_NetworkCreateServer, {0, 0, 1014}).Real(), 0);

  EXPECT_EQ(Call(F_NetworkResolve, {"localhost"}).Str(), "127.0.0.1");
  EXPECT_EQ(Call(F_NetworkResolve, {"10.1.2.3"}).Str(), "10.1.2.3");
  EXPECT_EQ(Call(F_NetworkDestroy, {40}).Real(), -1);
  EXPECT_EQ(Call(F_NetworkDestroy, {-3}).Real(), -1);

  log_.text.clear();
  EXPECT_EQ(Call(F_NetworkConnect, {0, 5}).Real(), 0);
  EXPECT_NE(log_.text.find("Illegal argument count"), std::string::npos);
  EXPECT_EQ(Call(F_NetworkConnect, {0, 5, 5}).Real(), 0);
  EXPECT_NE(log_.text.find("Illegal argument type"), std::string::npos);
  log_.text.clear();
  EXPECT_EQ(Call(F_NetworkSendBroadcast, {0, 5000, 99, 4}).Real(), 0);
  EXPECT_NE(log_.text.find("Illegal Buffer ID"), std::string::npos);
  // Sending to a buffer that does not exist answers -1 without a report.
  EXPECT_EQ(Call(F_NetworkSendPacket, {0, 99, 4}).Real(), -1);
}

TEST(NetworkSocketErrors, LogLinesUseTheEngineCodes) {
  CaptureConsole log;
  tagIConsole* saved = DebugConsole;
  DebugConsole = &log;
  Network_LogSocketError(eSockErr_ConnRefused);
  Network_LogSocketError(12345);
  DebugConsole = saved;
  EXPECT_EQ(log.text, "Error (WSAECONNREFUSED): Connection refused.\r\n");

  HostSocket s = HostSocket_Create(false);
  EXPECT_EQ(HostSocket_Connect(s, 0x7F000001u, 1), -1);
  EXPECT_EQ(HostSocket_LastError(), eSockErr_ConnRefused);
  HostSocket_Close(s);
}

}  // namespace
