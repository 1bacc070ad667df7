/*
 * Runs the listening side: accepts peers, takes them through a login and hands their data on. For
 * TCP, Process drops peers that stay silent, polls a copy of the client set, then accepts or reads
 * on each readable socket; for UDP it drains the listener. A TCP peer counts towards maxClients
 * once accepted, but gets a table entry and a connection event only when HandlePacket has checked
 * its login answer. Handlers may destroy sockets or this server in mid-loop, so the loops run
 * inside a poll and recheck the dead marks.
 */
#include "Files/Networking/Network_Server.h"

#include <cstring>

#include "Files/Buffer/IBuffer.h"
#include "Files/Base/Console.h"
#include "Files/Networking/Network_Main.h"
#include "Files/Networking/Network_Socket.h"
#include "Files/Run/Run_Timing.h"
#include "Platform/MemoryManager.h"

namespace {
// The hooks start null, so every call tests its pointer first.
NetworkDebuggerHooks g_debugHooks = {};
constexpr int32_t kSelectMicros = 100;
constexpr int32_t kMaxPending = 16;
}  // namespace

STARTUP_CODE void Network_SetDebuggerHooks(const NetworkDebuggerHooks& hooks) { g_debugHooks = hooks; }

// --- ClientSet

void* ClientSet::operator new(size_t size) { return MEM_ALLOC(size); }
void ClientSet::operator delete(void* p) { MEM_FREE(p); }

ClientSet::ClientSet() : capacity(NETWORK_CLIENT_SET_SIZE), count(0), handles{}, owners{} {}

// Keeps two separate lists: handles is packed for polling, while owners may have gaps and takes
// the first free slot. An index in one says nothing about the other. A full list leaves the socket
// out without a report.
void ClientSet::Add(zrSocket* socket) {
  if (!socket) return;
  bool present = false;
  for (int32_t i = 0; i < count; ++i) present |= handles[i] == socket->handle;
  if (!present && count < capacity) handles[count++] = socket->handle;
  for (int32_t i = 0; i < capacity; ++i)
    if (!owners[i]) {
      owners[i] = socket;
      break;
    }
}

bool ClientSet::Remove(zrSocket* socket) {
  if (!socket) return false;
  for (int32_t i = 0; i < count; ++i)
    if (handles[i] == socket->handle) {
      // The later handles move down to keep the list packed: with 5 handles, removing index 1
      // moves 3. An owner slot is only nulled, so a loop over owners can remove entries as it
      // goes.
      std::memmove(&handles[i], &handles[i + 1], sizeof(HostSocket) * size_t(count - i - 1));
      --count;
      break;
    }
  for (int32_t i = 0; i < capacity; ++i)
    if (owners[i] == socket) {
      owners[i] = nullptr;
      return true;
    }
  return false;
}

void ClientSet::CopyFrom(const ClientSet& other) {
  capacity = other.capacity;
  count = other.count;
  std::memcpy(handles, other.handles, sizeof handles);
  std::memcpy(owners, other.owners, sizeof owners);
}

// --- zrServer

void* zrServer::operator new(size_t size) { return MEM_ALLOC(size); }
void zrServer::operator delete(void* p) { MEM_FREE(p); }

// Only the datagram buffer exists at this point; the listener and both sets stay null until Start
// succeeds.
zrServer::zrServer()
    : listener(nullptr),
      clients(nullptr),
      readSet(nullptr),
      datagramBuffer(static_cast<uint8_t*>(MEM_ALLOC(65536))),
      datagramCapacity(65536),
      debuggerBufferSize(131072),
      id(0),
      type(0),
      maxClients(NETWORK_MAX_CLIENTS),
      clientCount(0),
      pollCount(0) {
  if (!g_NetworkStarted) Network_InitWinsock();
}

zrServer::~zrServer() { Destroy(); }

// Returns 0 on success. On failure the new socket is deleted and the members stay null, so the
// caller can simply delete the server. Call it once per server, because it overwrites the listener
// and the sets without freeing earlier ones.
int32_t zrServer::Start(int32_t serverType, int32_t serverPort, int32_t maximum, bool debugger) {
  maxClients = maximum;
  type = serverType;
  if (type != 0 && type != 1) return -1;
  zrSocket* socket = new zrSocket(type);
  if (debugger) socket->debugger = 1;
  int32_t rc = socket->CreateHandle();
  if (socket->handle == HOST_NO_SOCKET) {
    DebugConsole->Output("Error: Can't open main server socket\n");
    delete socket;
    return -1;
  }
  if (rc != 0) {
    delete socket;
    return rc;
  }
  rc = socket->Bind(serverPort);
  if (rc != 0) {
    DebugConsole->Output("cannot bind port ");
    delete socket;
    return rc;
  }
  if (type == 0) {
    rc = socket->Listen(5);
    if (rc != 0) {
      DebugConsole->Output("cannot listen on selected port");
      delete socket;
      return rc;
    }
  } else {
    // With UDP the listener itself is passed to HandlePacket as the client, so it carries the
    // buffer that accepted sockets have on a TCP debugger port.
    socket->debuggerBuffer = new Buffer_Standard(debuggerBufferSize, eBuffer_Grow, 1);
  }
  listener = socket;
  // Port 0 asks the system for a free port; the listener keeps the one it got.
  int32_t bound = HostSocket_LocalPort(socket->handle);
  // If 0 was asked for and the system gave 50123, the port becomes 50123; if the lookup fails it
  // stays 0.
  listener->port = serverPort != 0 || bound < 0 ? serverPort : bound;
  clients = new ClientSet();
  readSet = new ClientSet();
  // The listener sits in the polled set, so one poll reports new connections and client data
  // alike. It is not included in clientCount.
  clients->Add(listener);
  return 0;
}

void zrServer::SetId(int32_t entry) {
  id = entry;
  if (listener) listener->id = entry;
}

void zrServer::Process() {
  if (!listener || listener->dead) return;
  if (type == 0)
    ProcessTCP();
  else
    ProcessUDP();
}

namespace {
// The handles of the set marked readable by a short poll; false when none.
bool PollSet(ClientSet* set, uint8_t* readable) {
  return HostSocket_PollReadable(set->handles, set->count, readable, kSelectMicros) > 0;
}

// The readable flags run parallel to handles, not to owners, so the socket must be found by its
// handle.
bool IsMarked(const ClientSet* set, const uint8_t* readable, const zrSocket* socket) {
  for (int32_t i = 0; i < set->count; ++i)
    if (set->handles[i] == socket->handle) return readable[i] != 0;
  return false;
}
}  // namespace

// Ends a peer that has not logged in, without a networking event. Its place counted towards
// maxClients, so the count drops here too.
void zrServer::DropPending(zrSocket* client) {
  DebugConsole->Output("Client Dropped before login: %s\n", client->ip);
  if (client->debugger && g_debugHooks.clientLeft) g_debugHooks.clientLeft(client);
  client->CloseHandle();
  client->state = eLogin_Closed;
  clients->Remove(client);
  --clientCount;
  Network_Release(client);
}

void zrServer::DropSilentClients() {
  // Runs before ProcessTCP copies the set, so the copy holds none of the peers dropped here.
  uint64_t now = Timing_Time();
  for (int32_t slot = 0; slot < NETWORK_CLIENT_SET_SIZE; ++slot) {
    zrSocket* c = clients->owners[slot];
    if (c && c != listener && !c->dead && c->state == eLogin_Waiting && now - c->acceptedAt > NETWORK_LOGIN_MICROS)
      DropPending(c);
  }
}

void zrServer::ProcessTCP() {
  DropSilentClients();
  // A handler can poll this same server again, which overwrites readSet. The nested call raises
  // pollCount, say from 7 to 8, and the outer loop, still holding 7, stops instead of reading the
  // changed set.
  const uint32_t poll = ++pollCount;
  readSet->CopyFrom(*clients);
  uint8_t readable[NETWORK_CLIENT_SET_SIZE] = {};
  if (!PollSet(readSet, readable)) return;
  Network_EnterPoll();
  for (int32_t slot = 0; slot < NETWORK_CLIENT_SET_SIZE && pollCount == poll; ++slot) {
    zrSocket* socket = readSet->owners[slot];
    // The copy may list sockets that an earlier handler in this loop has closed; they are still
    // allocated because the poll is open.
    if (!socket || socket->dead || socket->handle == HOST_NO_SOCKET) continue;
    if (!IsMarked(readSet, readable, socket)) continue;
    if (socket == listener) {
      AcceptClient();
    } else if (!socket->ProcessTCP(this)) {
      DropClient(socket);
    }
    if (listener->dead) break;  // an event handler destroyed this server
  }
  // Nothing of this server may be touched after this call, which can delete it when it closes the
  // outermost poll.
  Network_LeavePoll();
}

void zrServer::AcceptClient() {
  HostSocket h = listener->Accept();
  if (h == HOST_NO_SOCKET) return;
  zrSocket* client = new zrSocket(h, type, true);
  uint32_t peer = 0;
  HostSocket_PeerAddress(h, &peer, nullptr);
  Network_FormatIp(peer, client->ip);
  client->peerIp = peer;
  int32_t pending = 0;
  zrSocket* oldest = OldestPending(&pending);
  // Places held by peers that never log in go to newcomers, oldest first;
  // only a server full of logged-in clients refuses.
  if (clientCount >= maxClients && oldest) {
    DropPending(oldest);
    // The first oldest peer has been released, so both the pointer and the pending count must be
    // fetched again before the flood check below.
    oldest = OldestPending(&pending);
  }
  if (clientCount >= maxClients) {
    DebugConsole->Output("Client Refused: %s\n", client->ip);
    // This client was never counted or added to the set, so it is deleted directly after the
    // refusal is sent.
    if (client->Write(g_NetworkRefusal, int32_t(sizeof g_NetworkRefusal)) < int32_t(sizeof g_NetworkRefusal))
      DebugConsole->Output("send error");
    client->CloseHandle();
    delete client;
    return;
  }
  // A flood of idle peers pushes out the oldest of them, never a real one.
  if (pending >= kMaxPending && oldest) DropPending(oldest);
  if (listener->debugger) client->debugger = 1;
  ++clientCount;
  clients->Add(client);
  // Clients carry the listener's port, so connection events report the server's port and not the
  // peer's.
  client->port = listener->port;
  client->state = eLogin_Waiting;
  client->acceptedAt = Timing_Time();
  client->id = -1;
  if (client->Write(g_NetworkGreeting, NETWORK_GREETING_SIZE) < NETWORK_GREETING_SIZE) {
    // A peer gone before its greeting holds no entry, so nothing else would
    // ever give back its place and its socket.
    DebugConsole->Output("send error");
    client->CloseHandle();
    client->state = eLogin_Closed;
    clients->Remove(client);
    --clientCount;
    Network_Release(client);
    return;
  }
  if (client->debugger) client->debuggerBuffer = new Buffer_Standard(debuggerBufferSize, eBuffer_Grow, 1);
}

// Scans the live set for peers still waiting to log in and counts them into pending. On equal
// times the lower slot wins; null means nobody is waiting.
zrSocket* zrServer::OldestPending(int32_t* pending) {
  zrSocket* oldest = nullptr;
  *pending = 0;
  for (int32_t slot = 0; slot < NETWORK_CLIENT_SET_SIZE; ++slot) {
    zrSocket* c = clients->owners[slot];
    if (!c || c == listener || c->dead || c->state != eLogin_Waiting) continue;
    ++*pending;
    if (!oldest || c->acceptedAt < oldest->acceptedAt) oldest = c;
  }
  return oldest;
}

void zrServer::DropClient(zrSocket* client) {
  // It never logged in: no event told of it, none tells of its going.
  if (client->state == eLogin_Waiting) return DropPending(client);
  DebugConsole->Output("Client(%d) Disconnected: %s\n", client->id, client->ip);
  // Id, port and address are copied because the socket may be deleted before the event is posted.
  int32_t goneId = client->id;
  int32_t gonePort = client->port;
  char goneIp[16];
  std::memcpy(goneIp, client->ip, sizeof goneIp);
  bool isDebugger = client->debugger != 0;
  if (isDebugger && g_debugHooks.clientLeft) g_debugHooks.clientLeft(client);
  --clientCount;
  clients->Remove(client);
  client->CloseHandle();
  client->state = eLogin_Closed;
  // Debugger clients have no table entry and raise no networking event, so they are released
  // directly.
  if (isDebugger) {
    Network_Release(client);
    return;
  }
  // The entry is freed before the event, so the handler finds the slot available. The saved id
  // stands in when the entry is already gone.
  int32_t entry = Network_FreeEntryOf(client);
  if (entry < 0) entry = goneId;
  Network_PostConnectionEvent(id, entry, gonePort, goneIp, false);
}

void zrServer::HandlePacket(zrSocket* client, const uint8_t* bytes, int32_t count) {
  if (!client || !bytes) return;
  if (client->state == eLogin_Waiting) {
    if (count >= NETWORK_ANSWER_SIZE - 4 && Network_ReadWord(bytes) == NETWORK_ANSWER_WORD1 &&
        Network_ReadWord(bytes + 4) == NETWORK_ANSWER_WORD2 &&
        Network_ReadWord(bytes + 8) == uint32_t(NETWORK_ANSWER_SIZE)) {
      uint8_t reply[NETWORK_REPLY_SIZE];
      Network_WriteWord(reply, NETWORK_REPLY_WORD1);
      Network_WriteWord(reply + 4, NETWORK_REPLY_WORD2);
      Network_WriteWord(reply + 8, NETWORK_REPLY_SIZE);
      // The table entry is taken only now: peers that never log in hold none.
      if (!client->debugger) {
        // With the table full the peer is dropped even though its answer was right.
        int32_t entry = Network_AllocEntry();
        if (entry < 0) {
          DropPending(client);
          return;
        }
        g_NetworkTable[entry].serverClient = 1;
        g_NetworkTable[entry].socket = client;
        client->id = entry;
      }
      DebugConsole->Output("Client(%d) Connected: %s\n", client->id, client->ip);
      // The reply is written and the state set before the event, so a handler that sends to the
      // new client does so after the login reply.
      client->Write(reply, NETWORK_REPLY_SIZE);
      client->state = eLogin_Done;
      if (!client->debugger) Network_PostConnectionEvent(id, client->id, client->port, client->ip, true);
      return;
    }
    DebugConsole->Output("ERROR: login failed\n");
    DropPending(client);
    return;
  }
  // Everything a debugger-port peer sends goes to the link, which refuses what
  // is not a debugger packet: none of it reaches the game as network data.
  if (client->debugger) {
    if (client->debuggerBuffer) client->debuggerBuffer->Seek(0, 0);
    if (g_debugHooks.processPacket) g_debugHooks.processPacket(client, client->debuggerBuffer, bytes, count);
    return;
  }
  client->DeliverData(count, bytes);
}

void zrServer::ProcessUDP() {
  readSet->CopyFrom(*clients);
  uint8_t readable[NETWORK_CLIENT_SET_SIZE];
  if (!PollSet(readSet, readable)) return;
  Network_EnterPoll();
  zrSocket* socket = listener;
  // One readiness check serves several datagrams. The limit keeps a steady stream from holding the
  // loop for ever, and a dead listener ends it early.
  for (int32_t handed = 0; handed < NETWORK_MAX_DELIVERIES && !socket->dead; ++handed) {
    int32_t n = socket->ReceiveDatagram(&datagramBuffer, &datagramCapacity);
    // Only a negative count ends the loop; an empty datagram is still passed on.
    if (n < 0) break;
    HandlePacket(socket, datagramBuffer, n);
  }
  Network_LeavePoll();
}

void zrServer::RemoveClient(zrSocket* socket) {
  // Called for every server with any socket, so the count drops only when the socket was in this
  // set. The set is null before Start.
  if (clients && clients->Remove(socket)) --clientCount;
}

void zrServer::Destroy() {
  // The listener is the server's own; the manager defers the whole server
  // while a poll runs, so it can go at once here.
  delete listener;
  // Nulling the members makes a second call do nothing.
  listener = nullptr;
  delete clients;
  delete readSet;
  clients = readSet = nullptr;
  if (datagramBuffer) MEM_FREE(datagramBuffer);
  datagramBuffer = nullptr;
  datagramCapacity = 0;
}
