// libFuzzer target: the packet framing and handshake of both ends, fed over
// real loopback connections. The first byte picks the side: a hostile peer
// of a game's server (logged in or not), or a hostile server that a game's
// client has connected to. The rest arrives in two writes, split where the
// second byte says. Every connection must be torn down with nothing left.
#include <cstring>
#include <thread>

#include "Files/Buffer/IBuffer.h"
#include "Files/Function/Function_Buffer.h"
#include "Files/Networking/Network_Main.h"
#include "Files/Networking/Network_Server.h"
#include "Files/Networking/Network_Socket.h"
#include "Files/Run/Run_Async.h"
#include "Files/Support/DS_Map.h"
#include "Host/Host_Socket.h"
#include "fuzz/FuzzSupport.h"

namespace {

uint32_t g_loopback;
int32_t g_serverPort;
HostSocket g_listener = HOST_NO_SOCKET;  // the hostile server's
int32_t g_events;
uint32_t g_sink;

// An event handler reads what it was given, as a game's would.
void OnEvent(bool dataEvent) {
  ++g_events;
  CDS_Map* m = DsMap_Get(g_AsyncLoad);
  if (!m || !dataEvent) return;
  ScriptValue key;
  Value_SetString(&key, "buffer");
  DsMapEntry* e = m->Find(&key);
  Value_Free(&key);
  if (IBuffer* b = e ? Buffer_Get(int32_t(e->value.real)) : nullptr)
    for (int32_t i = 0; i < b->size; ++i) g_sink += b->data[i];
}

void Setup() {
  fuzz::Quiet();
  InitNetworkingFunctions();
  InitBufferFunctions();
  Network_ResetEventMap();
  Network_SetEventPerformer(OnEvent);
  HostSocket_ParseDotted("127.0.0.1", &g_loopback);
  int32_t id = int32_t(fuzz::CallReal("network_create_server", {0.0, 0.0, 8.0}));
  if (id < 0) std::abort();
  g_serverPort = g_NetworkTable[id].server->listener->port;
  g_listener = HostSocket_Create(false);
  if (HostSocket_BindLoopback(g_listener, 0) != 0 || HostSocket_Listen(g_listener, 4) != 0) std::abort();
  // Slot tables grow here rather than inside an input.
  int32_t buffers[16];
  for (int32_t& b : buffers) b = Buffer_Create(16, eBuffer_Fixed, 1);
  for (int32_t b : buffers) Buffer_Delete(b);
  for (int i = 0; i < 4; ++i) Network_Process();
}

bool ReadExactly(HostSocket s, uint8_t* out, int32_t n) {
  for (int32_t got = 0; got < n;) {
    uint8_t ready = 0;
    if (HostSocket_PollReadable(&s, 1, &ready, 1000000) <= 0) return false;
    int32_t r = HostSocket_Receive(s, out + got, n - got);
    if (r <= 0) return false;
    got += r;
  }
  return true;
}

void SendAll(HostSocket s, const uint8_t* bytes, size_t n) {
  for (size_t at = 0; at < n;) {
    int32_t w = HostSocket_Send(s, bytes + at, int32_t(n - at));
    if (w <= 0) return;
    at += size_t(w);
  }
}

void SendSplit(HostSocket s, const uint8_t* data, size_t size, size_t split) {
  if (split > size) split = size;
  SendAll(s, data, split);
  SendAll(s, data + split, size - split);
}

zrServer* Server() {
  for (SNetworkEntry& e : g_NetworkTable)
    if (e.inUse && e.server) return e.server;
  std::abort();
}

// A peer of the game's server.
void HostilePeer(bool login, const uint8_t* data, size_t size, size_t split) {
  HostSocket peer = HostSocket_Create(false);
  if (HostSocket_Connect(peer, g_loopback, uint16_t(g_serverPort)) != 0) std::abort();
  for (int i = 0; i < 200 && Server()->clientCount == 0; ++i) Network_Process();
  uint8_t greeting[NETWORK_GREETING_SIZE];
  if (!ReadExactly(peer, greeting, NETWORK_GREETING_SIZE)) std::abort();
  if (login) {
    uint8_t answer[NETWORK_ANSWER_SIZE] = {};
    Network_WriteWord(answer, NETWORK_ANSWER_WORD1);
    Network_WriteWord(answer + 4, NETWORK_ANSWER_WORD2);
    Network_WriteWord(answer + 8, NETWORK_ANSWER_SIZE);
    SendAll(peer, answer, sizeof answer);
    uint8_t reply[NETWORK_REPLY_SIZE];
    for (int i = 0; i < 50 && HostSocket_Available(peer) < NETWORK_REPLY_SIZE; ++i) Network_Process();
    if (!ReadExactly(peer, reply, NETWORK_REPLY_SIZE)) std::abort();
  }
  SendSplit(peer, data, size, split);
  Network_Process();
  HostSocket_Shutdown(peer);
  HostSocket_Close(peer);
  for (int i = 0; i < 400 && Server()->clientCount > 0; ++i) Network_Process();
  if (Server()->clientCount != 0) {
    std::fprintf(stderr, "fuzz: the server kept a peer that has gone\n");
    std::abort();
  }
}

// A server that the game's client connects to.
void HostileServer(const uint8_t* data, size_t size, size_t split) {
  std::thread server([&] {
    HostSocket c = HostSocket_Accept(g_listener, nullptr, nullptr);
    if (c == HOST_NO_SOCKET) return;
    SendAll(c, reinterpret_cast<const uint8_t*>(g_NetworkGreeting), NETWORK_GREETING_SIZE);
    uint8_t answer[NETWORK_ANSWER_SIZE];
    if (ReadExactly(c, answer, NETWORK_ANSWER_SIZE)) {
      uint8_t reply[NETWORK_REPLY_SIZE];
      Network_WriteWord(reply, NETWORK_REPLY_WORD1);
      Network_WriteWord(reply + 4, NETWORK_REPLY_WORD2);
      Network_WriteWord(reply + 8, NETWORK_REPLY_SIZE);
      SendAll(c, reply, sizeof reply);
      SendSplit(c, data, size, split);
    }
    HostSocket_Shutdown(c);
    HostSocket_Close(c);
  });
  double client = fuzz::CallReal("network_create_socket", {0.0});
  double rc = fuzz::CallReal("network_connect", {client, "127.0.0.1", double(HostSocket_LocalPort(g_listener))});
  server.join();
  if (rc >= 0) {
    int32_t before = g_events;
    for (int i = 0; i < 400 && g_NetworkTable[int32_t(client)].inUse; ++i) {
      Network_Process();
      if (g_events != before && i > 8) break;
    }
  }
  fuzz::Run("network_destroy", {client});
}

void Input(const uint8_t* data, size_t size) {
  if (size < 2 || size > 1 << 20) return;
  size_t split = size_t(data[1]) * (size - 2) / 255;
  if (data[0] & 1) HostileServer(data + 2, size - 2, split);
  else HostilePeer((data[0] & 2) != 0, data + 2, size - 2, split);
  Network_ResetEventMap();  // the map keeps the last event's entries
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (Setup(), true);
  (void)ready;
  return fuzz::Checked(data, size, Input);
}
