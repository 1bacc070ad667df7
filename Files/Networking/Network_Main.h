// The networking manager: the 64-entry socket table through which scripts
// address sockets and servers, the network built-ins, the per-step poll and
// the networking events (Other event 68), which run at once inside the poll.
#pragma once
#include <cstdint>

class zrSocket;
class zrServer;

constexpr int32_t NETWORK_TABLE_SIZE = 64;
constexpr int32_t NETWORK_EVENT_CODE = 68;

struct SNetworkEntry {
  uint8_t inUse;
  uint8_t serverClient;
  zrSocket* socket;
  zrServer* server;
};
extern SNetworkEntry g_NetworkTable[NETWORK_TABLE_SIZE];
extern bool g_NetworkStarted;
// The networking event map; -1 until the first event.
extern int32_t g_NetworkEventMap;

struct ScriptValue;
class CInstance;

void Network_InitWinsock();
void InitNetworkingFunctions();

int32_t Network_AllocEntry();
int32_t Network_FreeEntryOf(zrSocket* socket);
void Network_DestroySocket(int32_t id);
void Network_DestroyAll();
void Network_Process();
void Network_PollServers();
void Network_ResetEventMap();
void Network_PostConnectionEvent(int32_t serverId, int32_t socketId, int32_t port, const char* ip, bool connected);
void Network_PostDataEvent(int32_t id, int32_t bufferIndex, int32_t size);

// Sockets and servers released while a poll is under way stay allocated
// (marked dead) until the outermost poll ends, so no caller up the stack
// uses freed memory. Outside a poll they are freed at once.
void Network_EnterPoll();
void Network_LeavePoll();
void Network_Release(zrSocket* socket);
void Network_Release(zrServer* server);

// Runs a networking event on the instances that handle Other event 68: data
// events run even while a room change is pending, connection events do not.
// Set by the event dispatcher; with none set nothing is performed.
typedef void (*NetworkEventPerformer)(bool dataEvent);
void Network_SetEventPerformer(NetworkEventPerformer performer);

// Destroys every entry and the event map: the start-of-process state (a new
// run of the game, and tests).
void Network_ResetState();

// The built-ins, in registration order.
#define NETWORK_BUILTIN(name) void F_##name(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args)
NETWORK_BUILTIN(NetworkCreateSocket);
NETWORK_BUILTIN(NetworkCreateServer);
NETWORK_BUILTIN(NetworkConnect);
NETWORK_BUILTIN(NetworkConnectRaw);
NETWORK_BUILTIN(NetworkSendPacket);
NETWORK_BUILTIN(NetworkSendRaw);
NETWORK_BUILTIN(NetworkSendBroadcast);
NETWORK_BUILTIN(NetworkSendUdp);
NETWORK_BUILTIN(NetworkResolve);
NETWORK_BUILTIN(NetworkReceivePacket);
NETWORK_BUILTIN(NetworkDestroy);
NETWORK_BUILTIN(NetworkSetTimeout);
#undef NETWORK_BUILTIN
