// The link's transport: the listener and its connections, the token
// handshake, reply framing and sending, and the keep-alive datagram.
#include <cstring>

#include "Files/Base/Thread.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Base/Console.h"
#include "Files/Debug/Debug_Link.h"
#include "Files/Debug/Debug_LinkState.h"
#include "Files/Debug/Debug_Write.h"
#include "Files/Networking/Network_Main.h"
#include "Files/Networking/Network_Server.h"
#include "Files/Networking/Network_Socket.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr int64_t TOKEN_TIMEOUT_US = 5000000;

// Every byte of a reply, raw (the packet carries its own header); waits a
// little while the peer's window is full.
bool SendAll(zrSocket* client, const uint8_t* bytes, int32_t length) {
  int32_t sent = 0, waited = 0;
  while (sent < length) {
    int32_t n = client->Write(bytes + sent, length - sent);
    if (n > 0) {
      sent += n;
      continue;
    }
    if (n < 0 && HostSocket_LastError() != eSockErr_WouldBlock) return false;
    if (++waited > 5000) return false;
    Thread_Sleep(1);
  }
  return true;
}

// The server layer hands over every complete debugger packet of a client
// that passed the handshake.
void ForgetPending(zrSocket* client) {
  for (SDebugPendingClient& p : g_DebugLink.pending)
    if (p.client == client) p = SDebugPendingClient{nullptr, 0};
}

// Equal length and bytes, in a time that does not depend on where they differ.
bool TokenMatches(const char* given) {
  size_t n = std::strlen(g_DebugLink.token), m = given ? std::strlen(given) : 0;
  uint8_t diff = n == m ? 0 : 1;
  for (size_t k = 0; k < n; ++k) diff |= uint8_t(g_DebugLink.token[k] ^ (k < m ? given[k] : 0));
  return diff == 0 && n > 0;
}

void Refuse(zrSocket* client, const char* why) {
  OutputConsole->Output("Debugger link refused: %s\n", why);
  ForgetPending(client);
  if (g_DebugLink.server) g_DebugLink.server->Disconnect(client);
}

// The first packet of a connection must be the token; only then does it
// become the debugger, and only one debugger is served at a time.
void Authenticate(zrSocket* client, IBuffer* reply, const uint8_t* bytes, int32_t count) {
  DebugReader r(bytes, uint32_t(count < 0 ? 0 : count));
  uint32_t magic = r.U32(), header = r.U32(), total = r.U32(), command = r.U32();
  if (r.failed || magic != DEBUG_MAGIC || header != DEBUG_HEADER_WORD || total != uint32_t(count) ||
      command != DEBUG_COMMAND_TOKEN) {
    Refuse(client, "no token");
    return;
  }
  char* given = r.String();
  bool ok = !r.failed && TokenMatches(given);
  MEM_FREE(given);
  if (!ok) {
    Refuse(client, "wrong token");
    return;
  }
  if (g_DebugLink.debugger) {
    Refuse(client, "a debugger is already connected");
    return;
  }
  ForgetPending(client);
  g_DebugLink.debugger = client;
  DebuggerDestroyIPSocket();
  Debug_SetConnected(true);
  if (reply) {
    g_DebugLink.client = client;
    DebugLink_BeginReply(reply, DEBUG_COMMAND_TOKEN);
    Debug_WriteU32(reply, 1);
    DebugLink_SendReply(reply);
    g_DebugLink.client = nullptr;
  }
}

// Connections still without a token after the time allowed are dropped.
void DropSilentClients() {
  if (!g_DebugLink.server || !g_DebugLink.server->clients) return;
  int64_t now = DebugLink_Now();
  for (int32_t i = 0; i < NETWORK_CLIENT_SET_SIZE; ++i) {
    zrSocket* c = g_DebugLink.server->clients->owners[i];
    if (!c || c == g_DebugLink.server->listener || c == g_DebugLink.debugger) continue;
    SDebugPendingClient* seen = nullptr;
    SDebugPendingClient* free = nullptr;
    SDebugPendingClient* oldest = &g_DebugLink.pending[0];
    for (SDebugPendingClient& p : g_DebugLink.pending) {
      if (p.client == c) seen = &p;
      if (!p.client && !free) free = &p;
      if (p.since < oldest->since) oldest = &p;
    }
    if (!seen && !free) {
      // The newcomer may be the debugger: the longest-waiting connection
      // makes room, so that a flood of silent peers cannot keep it out.
      Refuse(oldest->client, "too many connections");
      free = oldest;
    }
    if (!seen) {
      *free = SDebugPendingClient{c, now};
    } else if (now - seen->since > TOKEN_TIMEOUT_US) {
      Refuse(c, "no token in time");
    }
  }
}

}  // namespace

void DebugLink_BeginReply(IBuffer* reply, uint32_t command) {
  g_DebugLink.replyPixels = 0;
  g_DebugLink.replyTooLarge = false;
  reply->Seek(0, 0);
  Debug_WriteU32(reply, DEBUG_MAGIC);
  Debug_WriteU32(reply, 0);
  Debug_WriteU32(reply, command);
}

bool DebugLink_ReplyFull(const IBuffer* reply) {
  if (reply->position > DEBUG_MAX_REPLY) g_DebugLink.replyTooLarge = true;
  return g_DebugLink.replyTooLarge;
}

bool DebugLink_SendReply(IBuffer* reply) {
  int32_t length = reply->position;
  Debug_PatchU32(reply, 4, uint32_t(length));
  if (!g_DebugLink.client) return true;  // no peer: the reply is only built (tests)
  return SendAll(g_DebugLink.client, reply->data, length);
}

// A debugger connection went away (or failed its handshake).
void DebugLink_OnClientLeft(zrSocket* client) {
  ForgetPending(client);
  if (client != g_DebugLink.debugger) return;
  g_DebugLink.debugger = nullptr;
  Debug_ClearBreakpoints();
  Debug_SetPaused(false);
  Debug_SetConnected(false);
}

void DebugLink_OnPacket(zrSocket* client, IBuffer* reply, const uint8_t* bytes, int32_t count) {
  if (client != g_DebugLink.debugger) {
    Authenticate(client, reply, bytes, count);
    return;
  }
  zrSocket* saved = g_DebugLink.client;
  g_DebugLink.client = client;
  bool ok = count >= 0 && ProcessDebugPacket(reply, bytes, uint32_t(count));
  g_DebugLink.client = saved;
  if (!ok && g_DebugLink.server) {
    OutputConsole->Output(g_DebugLink.replyTooLarge ? "Debugger link closed: the reply would be too large\n"
                                                    : "Debugger link closed: malformed packet\n");
    g_DebugLink.server->Disconnect(client);
  }
}

void Debug_Poll() {
  if (!g_DebugLink.server || g_DebugLink.polling) return;
  g_DebugLink.polling = true;
  g_DebugLink.server->Process();
  DropSilentClients();
  g_DebugLink.polling = false;
}

// --- Keep-alive

bool Debug_StartKeepAlive(const char* address, int32_t port) {
  DebuggerDestroyIPSocket();
  if (!address || !*address || port <= 0 || port > 65535) return false;
  if (!g_NetworkStarted) Network_InitWinsock();
  int32_t entry = Network_AllocEntry();
  if (entry < 0) return false;
  zrSocket* socket = new zrSocket(eSocket_UDP);
  socket->id = entry;
  socket->OpenHandle();
  g_NetworkTable[entry].socket = socket;
  size_t n = std::strlen(address);
  if (n >= sizeof g_DebugLink.pingAddress) n = sizeof g_DebugLink.pingAddress - 1;
  std::memcpy(g_DebugLink.pingAddress, address, n);
  g_DebugLink.pingAddress[n] = 0;
  g_DebugLink.pingSocket = entry;
  g_DebugLink.pingPort = port;
  g_DebugLink.pingActive = 1;
  g_DebugLink.lastPing = 0;
  return true;
}

void PingIP() {
  int64_t now = DebugLink_Now();
  if (g_DebugLink.lastPing != 0 && now - g_DebugLink.lastPing <= DEBUG_TICK_INTERVAL_US) return;
  g_DebugLink.lastPing = now;
  OutputConsole->Output("PingIP %s Port:%d\n", g_DebugLink.pingAddress, g_DebugLink.pingPort);
  int32_t entry = g_DebugLink.pingSocket;
  if (entry < 0 || entry >= NETWORK_TABLE_SIZE || !g_NetworkTable[entry].inUse || !g_NetworkTable[entry].socket) return;
  static const char kPing[8] = {'L', 'C', 'S', ':', 'P', 'i', 'n', 'g'};
  int32_t sent = g_NetworkTable[entry].socket->SendPacketTo(g_DebugLink.pingAddress, g_DebugLink.pingPort, kPing, 8);
  DebugConsole->Output("---sent= %d\n", sent);
}

STARTUP_CODE void DebuggerDestroyIPSocket() {
  if (g_DebugLink.pingSocket >= 0) {
    OutputConsole->Output("DebuggerDestroyIPSocket %d\n", g_DebugLink.pingSocket);
    Network_DestroySocket(g_DebugLink.pingSocket);
    g_DebugLink.pingSocket = -1;
  }
  g_DebugLink.pingActive = 0;
}
