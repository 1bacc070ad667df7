// A server: a listening TCP socket with the clients it accepted, or a bound
// UDP socket that receives datagrams from anyone. It performs the server side
// of the handshake and routes what clients send to the scripts or, on a
// server of the debugger link, to the debugger.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Host/Host_Socket.h"

class zrSocket;

constexpr int32_t NETWORK_CLIENT_SET_SIZE = 1024;
constexpr int32_t NETWORK_MAX_CLIENTS = 1014;

// The handles a server polls, kept packed, and their sockets by slot.
struct ClientSet {
  int32_t capacity;
  int32_t count;
  HostSocket handles[NETWORK_CLIENT_SET_SIZE];
  zrSocket* owners[NETWORK_CLIENT_SET_SIZE];

  static void* operator new(size_t size);
  static void operator delete(void* p);
  ClientSet();
  void Add(zrSocket* socket);
  bool Remove(zrSocket* socket);
  void CopyFrom(const ClientSet& other);
};

// What the debugger link does with its connections. Set by that link; with
// nothing set a debugger server only logs.
// A client that passed the handshake is not yet the debugger: the link
// decides that from the packets it sends.
struct NetworkDebuggerHooks {
  void (*processPacket)(zrSocket* client, class IBuffer* buffer, const uint8_t* bytes, int32_t count);
  void (*clientLeft)(zrSocket* client);
};
void Network_SetDebuggerHooks(const NetworkDebuggerHooks& hooks);

class zrServer {
 public:
  static void* operator new(size_t size);
  static void operator delete(void* p);

  zrServer();
  ~zrServer();
  zrServer(const zrServer&) = delete;
  zrServer& operator=(const zrServer&) = delete;

  int32_t Start(int32_t type, int32_t port, int32_t maxClients, bool debugger);
  void SetId(int32_t entry);
  void Process();
  void HandlePacket(zrSocket* client, const uint8_t* bytes, int32_t count);
  void RemoveClient(zrSocket* socket);
  // Drops a connected client as if it had gone away (a debugger that sent a
  // malformed packet); safe while the server is being polled.
  void Disconnect(zrSocket* client) { DropClient(client); }
  void Destroy();

  zrSocket* listener;
  ClientSet* clients;
  ClientSet* readSet;
  uint8_t* datagramBuffer;
  int32_t datagramCapacity;
  int32_t debuggerBufferSize;
  int32_t id;
  int32_t type;
  int32_t maxClients;
  int32_t clientCount;
  // Counts TCP polls: a handler that waits on the network (a connect) polls
  // the server again inside a poll, which then must not trust its own marks.
  uint32_t pollCount;

 private:
  void ProcessTCP();
  void ProcessUDP();
  void AcceptClient();
  // Peers that have not logged in: the oldest goes when too many wait, and
  // each goes when it has not answered in time; neither holds a table entry.
  void DropSilentClients();
  void DropPending(zrSocket* client);
  // The peer that has waited longest without logging in, and how many wait.
  zrSocket* OldestPending(int32_t* pending);
  void DropClient(zrSocket* client);
};
