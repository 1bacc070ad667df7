/*
 * Gives scripts numbered ids for sockets and servers and turns network traffic into events. A
 * built-in checks its arguments, finds the table entry and passes the work to a zrSocket or
 * zrServer. Network_Process polls the entries, and what arrives comes back through the two posting
 * functions, which fill a map and call the performer on the spot. A handler may destroy the very
 * object being polled, so released objects are deleted only when the outermost Network_EnterPoll
 * and Network_LeavePoll pair closes. InitNetworkingFunctions has to run before sockets exist,
 * since it wipes the table.
 */
#include "Files/Networking/Network_Main.h"

#include <cstring>

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Value.h"
#include "Files/Function/Function_Buffer.h"
#include "Files/Networking/Network_Server.h"
#include "Files/Networking/Network_Socket.h"
#include "Files/Run/Run_Async.h"
#include "Files/Support/DS_Common.h"
#include "Files/Support/DS_Map.h"
#include "Platform/MemoryManager.h"

// An entry holds a server or a socket; where a server is set, EntrySocket and Network_Process look
// at it first. serverClient marks a socket that a server accepted and therefore reads itself.
SNetworkEntry g_NetworkTable[NETWORK_TABLE_SIZE];
bool g_NetworkStarted = false;
int32_t g_NetworkEventMap = -1;

namespace {
// The serial of the map made for the events: a script may destroy that map
// and get its slot back for a map of its own, which is not ours to clear.
uint64_t g_NetworkEventSerial = 0;
NetworkEventPerformer g_performer = nullptr;

// Released while a poll is running; freed when the outermost poll ends.
int32_t g_pollDepth = 0;
zrSocket** g_deadSockets = nullptr;
int32_t g_deadSocketCount = 0;
zrServer** g_deadServers = nullptr;
int32_t g_deadServerCount = 0;

template <typename T>
void Push(T**& list, int32_t& count, T* item) {
  // The array grows by one pointer per item, starting from null, and the list then owns the item.
  list = static_cast<T**>(MEM_REALLOC(list, sizeof(T*) * size_t(count + 1)));
  list[count++] = item;
}

void EmptyGraveyard() {
  // Servers first: destroying one releases its listener onto the list again.
  while (g_deadServerCount > 0) {
    // The item leaves the list before it is deleted, so the list never holds a pointer to freed
    // memory.
    zrServer* s = g_deadServers[--g_deadServerCount];
    delete s;
  }
  while (g_deadSocketCount > 0) {
    zrSocket* s = g_deadSockets[--g_deadSocketCount];
    delete s;
  }
  // Both counts are zero here, so the arrays can go; nulling the pointers lets the next Push start
  // from an empty list.
  if (g_deadServers) MEM_FREE(g_deadServers);
  if (g_deadSockets) MEM_FREE(g_deadSockets);
  g_deadServers = nullptr;
  g_deadSockets = nullptr;
}

// The range is tested first because ids come straight from scripts and index the table. Slot
// numbers are reused, so an old id can name a newer socket.
bool ValidEntry(int32_t id) { return id >= 0 && id < NETWORK_TABLE_SIZE && g_NetworkTable[id].inUse; }

// The socket of an entry; a server's listener where the entry holds a server.
zrSocket* EntrySocket(int32_t id) {
  if (!ValidEntry(id)) return nullptr;
  if (g_NetworkTable[id].server) return g_NetworkTable[id].server->listener;
  return g_NetworkTable[id].socket;
}

void SetReal(ScriptValue* result, double d) {
  Value_Free(result);
  Value_SetReal(result, d);
}

// The built-in's own argument count and kinds ('r' real, 's' string).
bool CheckArgs(int32_t argc, const ScriptValue* args, const char* kinds) {
  // One letter stands for one argument, so "rsr" asks for exactly three: real, string, real. The
  // built-ins store their failure result before calling this, so on false they can simply return.
  int32_t want = int32_t(std::strlen(kinds));
  if (argc != want) {
    Error_Report("Illegal argument count", false);
    return false;
  }
  for (int32_t i = 0; i < want; ++i) {
    uint32_t need = kinds[i] == 's' ? VALUE_STRING : VALUE_REAL;
    if (args[i].Kind() != need) {
      Error_Report("Illegal argument type", false);
      return false;
    }
  }
  return true;
}

int32_t IntArg(const ScriptValue* args, int32_t i) { return Value_TruncInt32(args[i].real); }
const char* StrArg(const ScriptValue* args, int32_t i) { return args[i].str ? args[i].str : ""; }

// The first size bytes of a buffer, clipped to the bytes it holds.
bool BufferRange(int32_t index, int32_t size, const uint8_t** bytes, int32_t* count) {
  IBuffer* b = Buffer_Get(index);
  if (!b) return false;
  // A size out of range is clipped, not refused: with 100 bytes in the buffer, 250 becomes 100 and
  // -5 becomes 0. The pointer handed back is the buffer's own memory, so it must be used before
  // the buffer changes or goes.
  if (size < 0) size = 0;
  if (size > b->size) size = b->size;
  *bytes = b->data;
  *count = size;
  return true;
}

void StartIfNeeded() {
  if (!g_NetworkStarted) Network_InitWinsock();
}

// Events being performed: one performed inside another's handler (a connect
// that a server of this game answers at once) gets a map of its own, so the
// outer handler reads its own entries when the call returns.
int32_t g_eventDepth = 0;

// The caller fills the map and passes it to PerformEvent, which destroys a nested map afterwards
// but keeps the shared one.
int32_t EventMap() {
  if (g_eventDepth == 0) {
    Network_ResetEventMap();
    return g_NetworkEventMap;
  }
  int32_t index = DsMap_NewIndex();
  DsMap_Store(index, new CDS_Map(8));
  return index;
}

// async_load returns to what the caller had: the caller may be another
// asynchronous event's handler.
void PerformEvent(int32_t map, bool dataEvent) {
  const int32_t outer = g_AsyncLoad;
  // The serial and the nesting are read before the handler runs, because the handler may destroy
  // the map and have its slot reused. The check at the end then removes only the map made for this
  // event.
  const uint64_t made = DsMap_SerialOf(map);
  const bool nested = g_eventDepth > 0;
  g_AsyncLoad = map;
  ++g_eventDepth;
  // Objects the handler releases are not deleted until it has returned, even when the event was
  // raised outside a poll.
  Network_EnterPoll();
  if (g_performer) g_performer(dataEvent);
  Network_LeavePoll();
  --g_eventDepth;
  g_AsyncLoad = outer;
  if (nested) DsMap_DestroyIfSame(map, made);
}

}  // namespace

// --- built-ins

void F_NetworkCreateSocket(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  SetReal(result, -1);
  if (!CheckArgs(argc, args, "r")) return;
  StartIfNeeded();
  int32_t type = IntArg(args, 0);
  if (type == eSocket_Bluetooth) Error_Report("Error: Bluetooth not yet implemented", false);
  // The entry is taken first, so a full table ends with -1 before a socket is made. Of the socket
  // types, only UDP has its handle opened here.
  int32_t entry = Network_AllocEntry();
  if (entry < 0) return;
  zrSocket* socket = new zrSocket(type);
  socket->id = entry;
  socket->AllocReceiveBuffer(65536);
  if (type == eSocket_UDP) socket->OpenHandle();
  g_NetworkTable[entry].socket = socket;
  SetReal(result, entry);
}

void F_NetworkCreateServer(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  SetReal(result, -1);
  if (!CheckArgs(argc, args, "rrr")) return;
  int32_t type = IntArg(args, 0), port = IntArg(args, 1), maxClients = IntArg(args, 2);
  if (maxClients > NETWORK_MAX_CLIENTS || maxClients < 1) {
    Error_Report("Illegal number of clients for server", false);
    return;
  }
  StartIfNeeded();
  if (type == eSocket_Bluetooth) Error_Report("Error: Bluetooth not yet implemented", false);
  int32_t entry = Network_AllocEntry();
  if (entry < 0) return;
  zrServer* server = new zrServer();
  // On failure the slot is given back, or it would stay taken with nothing in it. SetId has to
  // follow a successful Start, because the listener that also carries the id is set there.
  if (server->Start(type, port, maxClients, false) != 0) {
    delete server;
    g_NetworkTable[entry].inUse = 0;
    return;
  }
  server->SetId(entry);
  g_NetworkTable[entry].server = server;
  SetReal(result, entry);
}

namespace {
void Connect(ScriptValue* result, int32_t argc, ScriptValue* args, bool raw) {
  SetReal(result, 0);
  if (!CheckArgs(argc, args, "rsr")) return;
  StartIfNeeded();
  int32_t id = IntArg(args, 0);
  if (!ValidEntry(id)) return;
  // The field is read directly because EntrySocket would hand back a server's listener, which must
  // not be connected.
  zrSocket* socket = g_NetworkTable[id].socket;
  // An entry that holds a server has nothing to connect.
  if (!socket || g_NetworkTable[id].server) {
    SetReal(result, -1);
    return;
  }
  int32_t rc = raw ? socket->ConnectRaw(StrArg(args, 1), IntArg(args, 2))
                   : socket->Connect(StrArg(args, 1), IntArg(args, 2));
  SetReal(result, rc);
}

}  // namespace

void F_NetworkConnect(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  Connect(result, argc, args, false);
}

void F_NetworkConnectRaw(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  Connect(result, argc, args, true);
}

namespace {
void Send(ScriptValue* result, int32_t argc, ScriptValue* args, bool framed) {
  SetReal(result, -1);
  if (!CheckArgs(argc, args, "rrr")) return;
  // A server's id is accepted too and sends through its listener. The result stays -1 when the
  // entry or the buffer is unknown; otherwise it is whatever the socket call returns.
  zrSocket* socket = EntrySocket(IntArg(args, 0));
  if (!socket) return;
  const uint8_t* bytes = nullptr;
  int32_t count = 0;
  if (!BufferRange(IntArg(args, 1), IntArg(args, 2), &bytes, &count)) return;
  SetReal(result, framed ? socket->SendPacket(bytes, count) : socket->Write(bytes, count));
}

}  // namespace

void F_NetworkSendPacket(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  Send(result, argc, args, true);
}

void F_NetworkSendRaw(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  Send(result, argc, args, false);
}

void F_NetworkSendBroadcast(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  SetReal(result, 0);
  if (!CheckArgs(argc, args, "rrrr")) return;
  StartIfNeeded();
  zrSocket* socket = EntrySocket(IntArg(args, 0));
  if (!socket) return;
  const uint8_t* bytes = nullptr;
  int32_t count = 0;
  if (!BufferRange(IntArg(args, 2), IntArg(args, 3), &bytes, &count)) {
    Error_Report("Illegal Buffer ID", false);
    return;
  }
  SetReal(result, socket->SendBroadcast(IntArg(args, 1), bytes, count));
}

void F_NetworkSendUdp(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  SetReal(result, -1);
  if (!CheckArgs(argc, args, "rsrrr")) return;
  zrSocket* socket = EntrySocket(IntArg(args, 0));
  if (!socket) return;
  const uint8_t* bytes = nullptr;
  int32_t count = 0;
  if (!BufferRange(IntArg(args, 3), IntArg(args, 4), &bytes, &count)) return;
  SetReal(result, socket->SendPacketTo(StrArg(args, 1), IntArg(args, 2), bytes, count));
}

void F_NetworkResolve(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  Value_Free(result);
  Value_SetString(result, "");
  if (!CheckArgs(argc, args, "s")) return;
  StartIfNeeded();
  // The text is this function's to free. The empty string stored above stays as the result when
  // there is no text, and is freed before a new string replaces it.
  char* text = Network_AddressText(StrArg(args, 0));
  if (!text) return;
  Value_Free(result);
  Value_SetString(result, text);
  MEM_FREE(text);
}

void F_NetworkReceivePacket(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  SetReal(result, 0);
  if (!CheckArgs(argc, args, "rrr")) return;
  if (!Buffer_Get(IntArg(args, 1))) Error_Report("Illegal Buffer ID", false);
}

void F_NetworkDestroy(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  SetReal(result, -1);
  if (!CheckArgs(argc, args, "r")) return;
  Network_DestroySocket(IntArg(args, 0));
}

void F_NetworkSetTimeout(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  SetReal(result, 0);
  if (!CheckArgs(argc, args, "rrr")) return;
  zrSocket* socket = EntrySocket(IntArg(args, 0));
  if (!socket) return;
  // Any nonzero outcome becomes -1, so a script sees just 0 or -1.
  SetReal(result, socket->SetTimeouts(IntArg(args, 1), IntArg(args, 2)) == 0 ? 0 : -1);
}

// No library is started here; the call only sets the flag that StartIfNeeded and the zrServer
// constructor test.
void Network_InitWinsock() { g_NetworkStarted = true; }

STARTUP_CODE void Network_SetEventPerformer(NetworkEventPerformer performer) { g_performer = performer; }

STARTUP_CODE void InitNetworkingFunctions() {
  // Zeroing forgets entries without releasing what they point to. The argument counts registered
  // below must agree with the kind strings the built-ins check.
  std::memset(g_NetworkTable, 0, sizeof g_NetworkTable);
  Function_Add("network_create_socket", F_NetworkCreateSocket, 1);
  Function_Add("network_create_server", F_NetworkCreateServer, 3);
  Function_Add("network_connect", F_NetworkConnect, 3);
  Function_Add("network_connect_raw", F_NetworkConnectRaw, 3);
  Function_Add("network_send_packet", F_NetworkSendPacket, 3);
  Function_Add("network_send_raw", F_NetworkSendRaw, 3);
  Function_Add("network_send_broadcast", F_NetworkSendBroadcast, 4);
  Function_Add("network_send_udp", F_NetworkSendUdp, 5);
  Function_Add("network_resolve", F_NetworkResolve, 1);
  Function_Add("network_receive_packet", F_NetworkReceivePacket, 3);
  Function_Add("network_destroy", F_NetworkDestroy, 1);
  Function_Add("network_set_timeout", F_NetworkSetTimeout, 3);
}

// Takes the lowest free slot and marks it used at once with null pointers, so a second call cannot
// return it. The caller must fill it or clear inUse again. With all 64 slots taken the result is
// -1.
int32_t Network_AllocEntry() {
  for (int32_t i = 0; i < NETWORK_TABLE_SIZE; ++i)
    if (!g_NetworkTable[i].inUse) {
      g_NetworkTable[i] = SNetworkEntry{1, 0, nullptr, nullptr};
      return i;
    }
  return -1;
}

// Returns the number of the slot it emptied, or -1 for a null or unlisted socket;
// zrServer::DropClient reports that number in its event. Outside a poll the socket is already
// deleted on return.
int32_t Network_FreeEntryOf(zrSocket* socket) {
  if (!socket) return -1;
  for (int32_t i = 0; i < NETWORK_TABLE_SIZE; ++i) {
    SNetworkEntry& e = g_NetworkTable[i];
    if (!e.inUse || e.socket != socket) continue;
    zrServer* server = e.server;
    e = SNetworkEntry{0, 0, nullptr, nullptr};
    socket->Close();
    Network_Release(socket);
    if (server) Network_Release(server);
    return i;
  }
  return -1;
}

void Network_DestroySocket(int32_t id) {
  if (!ValidEntry(id)) return;
  SNetworkEntry& e = g_NetworkTable[id];
  zrServer* server = e.server;
  zrSocket* socket = e.socket;
  // The pointers are copied out and the entry emptied first, so code reached during the releases
  // finds the id already invalid.
  e = SNetworkEntry{0, 0, nullptr, nullptr};
  if (server) Network_Release(server);
  if (socket) {
    // A server keeps its own pointers to accepted clients, so every server must forget this socket
    // or a later poll would read freed memory. This comes before CloseHandle because
    // ClientSet::Remove looks the handle up through the socket.
    for (int32_t i = 0; i < NETWORK_TABLE_SIZE; ++i)
      if (g_NetworkTable[i].inUse && g_NetworkTable[i].server) g_NetworkTable[i].server->RemoveClient(socket);
    socket->CloseHandle();
    socket->state = eLogin_Closed;
    socket->Close();
    Network_Release(socket);
  }
}

STARTUP_CODE void Network_DestroyAll() {
  for (int32_t i = 0; i < NETWORK_TABLE_SIZE; ++i) Network_DestroySocket(i);
}

void Network_Process() {
  Network_EnterPoll();
  for (int32_t i = 0; i < NETWORK_TABLE_SIZE; ++i) {
    // The reference is into a static table, so it stays usable when a handler empties the entry.
    SNetworkEntry& e = g_NetworkTable[i];
    if (!e.inUse) continue;
    if (e.server) {
      e.server->Process();
    } else if (e.socket && e.socket->receiveBuffer && !e.serverClient) {
      // Sockets accepted by a server never get here: the server reads them in its own Process, and
      // a second reader would take part of their data.
      if (e.socket->type == eSocket_TCP)
        e.socket->ProcessTCP(nullptr);
      else if (e.socket->type == eSocket_UDP)
        e.socket->ReadDatagrams();
    }
  }
  Network_LeavePoll();
}

// Serves the server entries alone; data on standalone sockets waits for Network_Process.
void Network_PollServers() {
  Network_EnterPoll();
  for (int32_t i = 0; i < NETWORK_TABLE_SIZE; ++i)
    if (g_NetworkTable[i].inUse && g_NetworkTable[i].server) g_NetworkTable[i].server->Process();
  Network_LeavePoll();
}

void Network_EnterPoll() { ++g_pollDepth; }

void Network_LeavePoll() {
  // Depths add up: Network_Process makes 1, zrServer::ProcessTCP inside it 2 and PerformEvent 3.
  // Only the step back to 0 deletes released objects, so each enter needs exactly one leave.
  if (--g_pollDepth == 0) EmptyGraveyard();
}

void Network_Release(zrSocket* socket) {
  // The mark turns a second release into nothing, as when both a handler and the poll loop give up
  // the same socket. Inside a poll the handle closes at once and only the memory waits.
  if (!socket || socket->dead) return;
  socket->dead = true;
  if (g_pollDepth > 0) {
    socket->CloseHandle();
    Push(g_deadSockets, g_deadSocketCount, socket);
  } else {
    delete socket;
  }
}

void Network_Release(zrServer* server) {
  if (!server) return;
  if (g_pollDepth > 0) {
    // The dead mark on the listener stops the server: Process returns at once and a running poll
    // loop ends when it sees it. The listener is deleted later, together with its server.
    if (server->listener) {
      server->listener->CloseHandle();
      server->listener->dead = true;
    }
    Push(g_deadServers, g_deadServerCount, server);
  } else {
    delete server;
  }
}

void Network_ResetEventMap() {
  // Serial 0 stands for no map made yet. On a mismatch the old number is left alone and a new map
  // gets a number of its own.
  if (g_NetworkEventSerial != 0 && DsMap_SerialOf(g_NetworkEventMap) == g_NetworkEventSerial) {
    DsMap_Get(g_NetworkEventMap)->Clear();
    return;
  }
  // Made once and kept; made again only when a script destroyed it.
  CDS_Map* map = new CDS_Map(8);
  g_NetworkEventMap = DsMap_NewIndex();
  DsMap_Store(g_NetworkEventMap, map);
  g_NetworkEventSerial = map->Serial();
}

void Network_PostConnectionEvent(int32_t serverId, int32_t socketId, int32_t port, const char* ip, bool connected) {
  const int32_t map = EventMap();
  // Type 1 is a connection, 2 a disconnection. After a disconnection the client's table slot is
  // already free, so the handler can only use "socket" as a label.
  DsMap_AddReal(map, "type", connected ? 1 : 2);
  DsMap_AddReal(map, "id", serverId);
  DsMap_AddReal(map, "socket", socketId);
  DsMap_AddReal(map, "port", port);
  DsMap_AddString(map, "ip", ip ? ip : "");
  PerformEvent(map, false);
}

void Network_PostDataEvent(int32_t id, int32_t bufferIndex, int32_t size) {
  // Turns away sockets without a table number, such as the -1 of a client still logging in. An id
  // in range whose entry is gone still gets its event, with an empty ip and port 0.
  if (id < 0 || id >= NETWORK_TABLE_SIZE) return;
  zrSocket* socket = EntrySocket(id);
  const int32_t map = EventMap();
  DsMap_AddReal(map, "type", 3);
  DsMap_AddReal(map, "id", id);
  DsMap_AddReal(map, "buffer", bufferIndex);
  DsMap_AddReal(map, "size", size);
  DsMap_AddString(map, "ip", socket ? socket->ip : "");
  DsMap_AddReal(map, "port", socket ? socket->port : 0);
  PerformEvent(map, true);
}

void Network_ResetState() {
  Network_DestroyAll();
  // The serial check spares a script's map that took over the slot.
  DsMap_DestroyIfSame(g_NetworkEventMap, g_NetworkEventSerial);
  g_NetworkEventMap = -1;
  g_NetworkEventSerial = 0;
  g_performer = nullptr;
}
