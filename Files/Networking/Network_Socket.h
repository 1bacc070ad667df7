// One TCP or UDP endpoint: its handle, receive and delivery buffers, the
// engine's 12-byte packet framing and its reassembly, and the client side of
// the handshake that proves a peer is an engine peer. Everything here runs on
// the thread that polls; nothing waits except the blocking connect and the
// handshake.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Host/Host_Socket.h"

class zrServer;
class tagIConsole;
class IBuffer;

// Wire constants of the framing and the handshake.
constexpr uint32_t NETWORK_PACKET_MAGIC = 0xDEADC0DEu;
constexpr uint32_t NETWORK_HEADER_SIZE = 12;
constexpr uint32_t NETWORK_DEBUG_MAGIC = 0xBE11C0DEu;
constexpr uint32_t NETWORK_DEBUG_HEADER_SIZE = 44;  // the word a debugger packet carries at offset 4
// The smallest debugger packet: magic, header word, length and command.
constexpr uint32_t NETWORK_DEBUG_MIN_PACKET = 16;
// Larger announced packets are not believed: their bytes go on as plain data.
constexpr int32_t NETWORK_MAX_PACKET = 64 * 1024 * 1024;
// One poll of a socket hands on at most this many packets or datagrams and
// reads no more than was waiting when it began: a peer that sends faster
// than the game reads cannot hold up the step. The rest waits for the next.
constexpr int32_t NETWORK_MAX_DELIVERIES = 256;
// A peer that has not logged in gets no more than its first buffer, and
// this long to answer the greeting.
constexpr uint64_t NETWORK_LOGIN_MICROS = 10 * 1000 * 1000;
constexpr int32_t NETWORK_GREETING_SIZE = 18;
extern const char g_NetworkGreeting[NETWORK_GREETING_SIZE];  // 17 characters and a NUL
constexpr uint32_t NETWORK_ANSWER_WORD1 = 0x4D4F4F4Cu;
constexpr uint32_t NETWORK_ANSWER_WORD2 = 0x31544E43u;
constexpr uint32_t NETWORK_REPLY_WORD1 = 0x4C504552u;
constexpr uint32_t NETWORK_REPLY_WORD2 = 0x4B4F4E43u;
constexpr int32_t NETWORK_ANSWER_SIZE = 16;
constexpr int32_t NETWORK_REPLY_SIZE = 12;
extern const char g_NetworkRefusal[6];  // "LC:BYE", no NUL

enum zrSocketType : int32_t { eSocket_TCP = 0, eSocket_UDP = 1, eSocket_Bluetooth = 2 };
enum zrLoginState : int32_t { eLogin_None = 0, eLogin_Waiting = 1, eLogin_Done = 2, eLogin_Closed = 3 };

// "-networkdebug": hex dumps of what is sent and delivered.
extern bool g_NetworkDebug;
// The process-wide last network error (resolution and connect).
extern int32_t g_NetworkLastError;

uint32_t Network_ReadWord(const uint8_t* p);
void Network_WriteWord(uint8_t* p, uint32_t v);

class zrSocket {
 public:
  static void* operator new(size_t size);
  static void operator delete(void* p);

  explicit zrSocket(int32_t type);
  zrSocket(HostSocket handle, int32_t type, bool withReceiveBuffer);
  ~zrSocket();
  zrSocket(const zrSocket&) = delete;
  zrSocket& operator=(const zrSocket&) = delete;

  void AllocReceiveBuffer(int32_t size);
  int32_t OpenHandle();
  // The listening socket of a server, with its options; 0 or the failing result.
  int32_t CreateHandle();

  // Both give up (-1) when the game ends while they wait (a quit taken by
  // the message pump they run).
  int32_t ConnectRaw(const char* host, int32_t port);
  int32_t Connect(const char* host, int32_t port);

  int32_t Write(const void* bytes, int32_t count);
  int32_t SendPacket(const void* bytes, int32_t count);
  int32_t SendPacketTo(const char* host, int32_t port, const void* bytes, int32_t count);
  int32_t SendBroadcast(int32_t port, const void* bytes, int32_t count);
  int32_t SetTimeouts(int32_t readMs, int32_t writeMs);

  int32_t Bind(int32_t port);
  int32_t Listen(int32_t backlog);
  HostSocket Accept();

  int32_t Available();
  int32_t Read(void* buffer, int32_t size);
  int32_t ReceiveFrom(void* buffer, int32_t size, char* ipOut, int32_t* portOut);

  int32_t ReadAvailable();
  int32_t WaitForData(int32_t ms);
  // As WaitForData, reading no more than the handshake reply; its size or 0.
  int32_t WaitForReply(int32_t ms);
  // True when this call read anything.
  bool ProcessTCP(zrServer* server);
  void ReadDatagrams();
  // Every UDP receive loop takes datagrams through this: the next one, empty
  // ones included, goes into buffer (grown to fit) and the sender into ip and
  // port. Its size, or -1 when none waits or the receive fails.
  int32_t ReceiveDatagram(uint8_t** buffer, int32_t* capacity);
  // Hands a block to the scripts (null bytes: the receive buffer).
  void DeliverData(int32_t count, const uint8_t* bytes);

  int32_t CloseHandle();
  void Close();

  HostSocket handle;
  HostSocket broadcastHandle;
  int32_t type;
  uint32_t peerIp;
  int32_t peerPort;
  int32_t state;
  uint8_t debugger;
  IBuffer* debuggerBuffer;
  uint8_t* receiveBuffer;
  int32_t receiveCapacity;
  uint8_t* deliveryBuffer;
  int32_t deliveryCapacity;
  int32_t id;
  char ip[16];
  int32_t port;
  int32_t receiveTimeout;
  int32_t sendTimeout;
  int32_t expected;
  int32_t received;
  uint64_t acceptedAt;  // microsecond clock when a server took it in
  // Set when the socket has been released while a poll may still hold it;
  // its memory lives until the poll ends, and nothing more is done with it.
  bool dead;

 private:
  bool ReadHeader();
  // Hands on the first count bytes of the receive buffer, the reassembly
  // already reset: a handler may poll this socket again (a connect inside it).
  void HandOn(zrServer* server, int32_t count);
  bool GrowReceive(int64_t capacity);
};

// Address helpers.
// "localhost" is 127.0.0.1; dotted text is taken as it is; else the resolver.
// 0 or the resolver's code (also stored as the last network error).
int32_t Network_ResolveAddress(const char* host, uint32_t* ip);
// The resolved address as new dotted text (tracked), or null.
char* Network_AddressText(const char* host);
void Network_FormatIp(uint32_t ip, char out[16]);
void Network_LogSocketError(int32_t code);
void Network_HexDump(tagIConsole* console, const uint8_t* bytes, int32_t count);
// The text of a socket error code, or null for codes without one.
const char* Network_ErrorText(int32_t code, const char** name);
