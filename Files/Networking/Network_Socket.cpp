/*
 * Moves bytes between host sockets and the scripts. Outgoing packets get a 12-byte header (magic,
 * header size, payload length). On the way in, a TCP poll reads a header, gathers the announced
 * bytes in the receive buffer over as many polls as that takes, and hands the block to the owning
 * server or straight to the scripts. Script delivery strips the header, puts the payload in a
 * temporary script buffer and posts a data event. An outgoing connection must also pass greeting,
 * answer and reply before it counts as made. Handlers that run during a delivery can release the
 * socket, so the receive loops check dead after handing a block on.
 */
#include "Files/Networking/Network_Socket.h"

#include <cstdio>
#include <cstring>

#include "Files/Base/Bytes.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Base/Console.h"
#include "Files/Function/Function_Buffer.h"
#include "Files/Networking/Network_Main.h"
#include "Files/Networking/Network_Server.h"
#include "Files/Run/Run_Shell.h"
#include "Files/Run/Run_Timing.h"
#include "Platform/MemoryManager.h"

const char g_NetworkGreeting[NETWORK_GREETING_SIZE] = "Loomcraft-Net-1.0";
const char g_NetworkRefusal[6] = {'L', 'C', ':', 'B', 'Y', 'E'};
bool g_NetworkDebug = false;
int32_t g_NetworkLastError = 0;

uint32_t Network_ReadWord(const uint8_t* p) { return Bytes_ReadU32(p); }

// Stores the low byte first whatever the host's byte order, so 0xDEADC0DE goes out as DE C0 AD DE.
void Network_WriteWord(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

void* zrSocket::operator new(size_t size) { return MEM_ALLOC(size); }
void zrSocket::operator delete(void* p) { MEM_FREE(p); }

// Opens no handle and allocates nothing. With expected and received at 0, the next bytes read are
// taken as the start of a new message.
zrSocket::zrSocket(int32_t socketType)
    : handle(HOST_NO_SOCKET),
      broadcastHandle(HOST_NO_SOCKET),
      type(socketType),
      peerIp(0),
      peerPort(0),
      state(eLogin_None),
      debugger(0),
      debuggerBuffer(nullptr),
      receiveBuffer(nullptr),
      receiveCapacity(0),
      deliveryBuffer(nullptr),
      deliveryCapacity(0),
      id(0),
      ip{},
      port(0),
      receiveTimeout(120),
      sendTimeout(120),
      expected(0),
      received(0),
      acceptedAt(0),
      dead(false) {}

zrSocket::zrSocket(HostSocket h, int32_t socketType, bool withReceiveBuffer) : zrSocket(socketType) {
  handle = h;
  if (withReceiveBuffer) AllocReceiveBuffer(4096);
}

zrSocket::~zrSocket() { Close(); }

// Replaces the buffer without keeping its contents, unlike GrowReceive. If the allocation fails
// the capacity drops to 0, so pointer and capacity still agree.
void zrSocket::AllocReceiveBuffer(int32_t size) {
  if (receiveBuffer) MEM_FREE(receiveBuffer);
  receiveBuffer = static_cast<uint8_t*>(MEM_ALLOC(size_t(size)));
  receiveCapacity = receiveBuffer ? size : 0;
}

// Keeps the bytes gathered so far. On failure the old buffer and capacity stay valid, and the
// caller can still hand on what they hold. The ceiling is twice the largest packet because
// ProcessTCP grows by doubling and may start from just below that size.
bool zrSocket::GrowReceive(int64_t capacity) {
  if (capacity <= receiveCapacity) return true;
  if (capacity > int64_t(NETWORK_MAX_PACKET) * 2) return false;
  uint8_t* grown = static_cast<uint8_t*>(MEM_REALLOC(receiveBuffer, size_t(capacity)));
  if (!grown) return false;
  receiveBuffer = grown;
  receiveCapacity = int32_t(capacity);
  return true;
}

int32_t zrSocket::OpenHandle() {
  handle = HostSocket_Create(type == eSocket_UDP);
  return handle == HOST_NO_SOCKET ? -1 : 0;
}

// Needs type set beforehand, since it selects both the protocol and the options. A failing option
// returns its code with the handle still open; Close or the destructor releases it.
int32_t zrSocket::CreateHandle() {
  handle = HostSocket_Create(type == eSocket_UDP);
  if (handle == HOST_NO_SOCKET) {
    DebugConsole->Output("Error: Can't create socket\n");
    return -1;
  }
  int32_t rc;
  if (type != eSocket_UDP && (rc = HostSocket_SetNoDelay(handle, true)) != 0) return rc;
  if ((rc = HostSocket_SetLingerOff(handle)) != 0) return rc;
  // A restarted game must be able to listen on its port again at once. Not
  // for datagrams: there the option lets a second socket, of this game or
  // another program, bind the same port and take its datagrams.
  if (type != eSocket_UDP) HostSocket_SetReuseAddress(handle, true);
  // Failure here is only logged: the socket is still set up, and the result depends on the
  // timeouts alone.
  if (HostSocket_SetNonBlocking(handle, true) != 0)
    DebugConsole->Output("Error: Can't put sopcket into ASYNC mode\n");
  return SetTimeouts(120, 120);
}

namespace {
// The connect and its handshake wait on the main thread, inside a script: they
// hear a quit (SIGTERM, the window's close) as the game's other waits do, and
// a game that is ending gives the connect up rather than wait for a host that
// may never answer.
constexpr uint64_t kPumpMicros = 10000;

// Runs the message pump at most once per 10 ms of waiting, however fast the caller loops, and
// moves lastPump forward when it does. False means that the pump asked for the wait to end.
bool KeepWaitingSince(uint64_t* lastPump) {
  const uint64_t now = Timing_Time();
  if (now - *lastPump < kPumpMicros) return true;
  *lastPump = now;
  return Shell_PumpWhileWaiting();
}

void LogGivenUp() { DebugConsole->Output("Socket connect given up: the game is ending.\n"); }
}  // namespace

// Makes the TCP connection without any handshake. The address fields are filled before the
// attempt, so they name the host even when the connect fails. A failed lookup returns the
// resolver's code and leaves the old handle open; past that point the old handle is closed first.
int32_t zrSocket::ConnectRaw(const char* host, int32_t connectPort) {
  uint32_t address = 0;
  if (Network_ResolveAddress(host, &address) != 0) return g_NetworkLastError;
  Network_FormatIp(address, ip);
  port = connectPort;
  peerIp = address;
  peerPort = connectPort;
  if (handle != HOST_NO_SOCKET) CloseHandle();
  handle = HostSocket_Create(false);
  if (handle == HOST_NO_SOCKET) {
    g_NetworkLastError = HostSocket_LastError();
    return -1;
  }
  HostSocket_SetNoDelay(handle, true);
  int32_t rc = HostSocket_Connect(handle, address, uint16_t(connectPort), Shell_PumpWhileWaiting);
  // The error is fetched before HostSocket_Close below, because closing may replace the last
  // error.
  g_NetworkLastError = rc == 0 ? 0 : HostSocket_LastError();
  if (rc != 0) {
    if (g_NetworkLastError == eSockErr_Intr) LogGivenUp();
    HostSocket_Close(handle);
    handle = HOST_NO_SOCKET;
    return rc;
  }
  // The handle blocks: without a time limit a peer that stops reading would
  // hold a send, and the game, until it went away.
  SetTimeouts(receiveTimeout, sendTimeout);
  return rc;
}

// Needs a receive buffer: without one WaitForData reads nothing and the connect fails after its
// time limit. Each handshake step waits up to five seconds, and a failed step closes the handle
// again.
int32_t zrSocket::Connect(const char* host, int32_t connectPort) {
  int32_t rc = ConnectRaw(host, connectPort);
  if (rc != 0) return rc;
  // The length test comes first, so the comparison runs only when 18 bytes are in the receive
  // buffer. Those 18 include the closing NUL, so a longer text with the same beginning does not
  // match.
  if (WaitForData(5000) != NETWORK_GREETING_SIZE ||
      std::strncmp(reinterpret_cast<const char*>(receiveBuffer), g_NetworkGreeting, NETWORK_GREETING_SIZE) != 0) {
    CloseHandle();
    return -1;
  }
  // The answer is four words: two fixed ones, the size 16, and a last word left at zero by the
  // initializer.
  uint8_t answer[NETWORK_ANSWER_SIZE] = {};
  Network_WriteWord(answer, NETWORK_ANSWER_WORD1);
  Network_WriteWord(answer + 4, NETWORK_ANSWER_WORD2);
  Network_WriteWord(answer + 8, NETWORK_ANSWER_SIZE);
  Write(answer, NETWORK_ANSWER_SIZE);
  // Only the reply is taken here: a packet the server sends at once behind it
  // stays waiting for the poll, which hands it to the scripts.
  if (WaitForReply(5000) < NETWORK_REPLY_SIZE || Network_ReadWord(receiveBuffer) != NETWORK_REPLY_WORD1 ||
      Network_ReadWord(receiveBuffer + 4) != NETWORK_REPLY_WORD2 ||
      Network_ReadWord(receiveBuffer + 8) != uint32_t(NETWORK_REPLY_SIZE)) {
    CloseHandle();
    return -1;
  }
  DebugConsole->Output("Socket Connected.\n");
  return 0;
}

int32_t zrSocket::Write(const void* bytes, int32_t count) {
  if (handle == HOST_NO_SOCKET) return -1;
  return HostSocket_Send(handle, bytes, count);
}

namespace {
// Header and payload in one new block (tracked); null when it cannot be made.
uint8_t* FramePacket(const void* bytes, int32_t count) {
  // Bounding count first keeps the sum of count and header size within int32_t here and in the
  // callers that send the block.
  if (count < 0 || count > NETWORK_MAX_PACKET) return nullptr;
  uint8_t* block = static_cast<uint8_t*>(MEM_ALLOC(size_t(count) + NETWORK_HEADER_SIZE));
  if (!block) return nullptr;
  Network_WriteWord(block, NETWORK_PACKET_MAGIC);
  Network_WriteWord(block + 4, NETWORK_HEADER_SIZE);
  Network_WriteWord(block + 8, uint32_t(count));
  // An empty payload gives a bare 12-byte header, and bytes may then be null since it is not
  // touched. A payload of 100 bytes gives a block of 112 with 100 in the third word.
  if (count > 0) std::memcpy(block + NETWORK_HEADER_SIZE, bytes, size_t(count));
  return block;
}
}  // namespace

// The result is that of sending the whole frame, so it counts the 12 header bytes too, or -1 when
// no frame could be built.
int32_t zrSocket::SendPacket(const void* bytes, int32_t count) {
  if (g_NetworkDebug) {
    DebugConsole->Output("WRI : ");
    Network_HexDump(DebugConsole, static_cast<const uint8_t*>(bytes), count);
  }
  uint8_t* block = FramePacket(bytes, count);
  if (!block) return -1;
  int32_t rc = Write(block, count + int32_t(NETWORK_HEADER_SIZE));
  MEM_FREE(block);
  return rc;
}

// Returns 0 only when the whole frame went out. A failed lookup gives the resolver's code, a
// missing frame, closed handle or failed send gives -2, and a short send gives -3: with 100
// payload bytes, any result from 0 to 111 is short.
int32_t zrSocket::SendPacketTo(const char* host, int32_t toPort, const void* bytes, int32_t count) {
  uint32_t address = 0;
  if (Network_ResolveAddress(host, &address) != 0) return g_NetworkLastError;
  uint8_t* block = FramePacket(bytes, count);
  if (!block) return -2;
  int32_t rc = handle == HOST_NO_SOCKET
                   ? -1
                   : HostSocket_SendTo(handle, block, count + int32_t(NETWORK_HEADER_SIZE), address, uint16_t(toPort));
  MEM_FREE(block);
  if (rc < 0) return -2;
  return rc < count + int32_t(NETWORK_HEADER_SIZE) ? -3 : 0;
}

// Sends the bytes without a header, through a UDP handle of its own that is made on first use and
// kept until Close. If broadcasting cannot be enabled the handle is dropped, so the next call
// tries again from the start.
int32_t zrSocket::SendBroadcast(int32_t toPort, const void* bytes, int32_t count) {
  if (broadcastHandle == HOST_NO_SOCKET) {
    broadcastHandle = HostSocket_Create(true);
    if (broadcastHandle == HOST_NO_SOCKET) return -1;
    if (HostSocket_SetBroadcast(broadcastHandle, true) != 0) {
      HostSocket_Close(broadcastHandle);
      broadcastHandle = HOST_NO_SOCKET;
      return -1;
    }
  }
  int32_t rc = HostSocket_SendTo(broadcastHandle, bytes, count, 0xFFFFFFFFu, uint16_t(toPort));
  if (rc < 0) return -2;
  return rc < count ? -3 : 0;
}

// The values are stored before they are applied, so ConnectRaw can give the same limits to the new
// handle it creates.
int32_t zrSocket::SetTimeouts(int32_t readMs, int32_t writeMs) {
  receiveTimeout = readMs;
  sendTimeout = writeMs;
  int32_t rc = HostSocket_SetReadTimeout(handle, readMs);
  if (rc != 0) return rc;
  return HostSocket_SetWriteTimeout(handle, writeMs);
}

// The debugger flag must be set before this call, as it decides which addresses can reach the
// port.
int32_t zrSocket::Bind(int32_t bindPort) {
  // The debugger link reads and changes the whole game: only local tools reach it.
  int32_t rc = debugger ? HostSocket_BindLoopback(handle, uint16_t(bindPort)) : HostSocket_Bind(handle, uint16_t(bindPort));
  if (rc != 0) DebugConsole->Output("Error: Can't bind port\n");
  return rc;
}

int32_t zrSocket::Listen(int32_t backlog) {
  int32_t rc = HostSocket_Listen(handle, backlog);
  if (rc != 0) DebugConsole->Output("Error: Can't listen to socket\n");
  return rc;
}

// The caller owns the returned handle. The peer's address is left in peerIp and peerPort of this
// listening socket, where the next accept overwrites it, so it has to be copied before then.
HostSocket zrSocket::Accept() {
  uint32_t address = 0;
  uint16_t from = 0;
  HostSocket c = HostSocket_Accept(handle, &address, &from);
  if (c == HOST_NO_SOCKET) {
    Network_LogSocketError(HostSocket_LastError());
  } else {
    peerIp = address;
    peerPort = from;
  }
  return c;
}

// A failed query counts as nothing waiting, so callers need to test only for a positive count.
int32_t zrSocket::Available() {
  if (handle == HOST_NO_SOCKET) return 0;
  int32_t n = HostSocket_Available(handle);
  return n < 0 ? 0 : n;
}

int32_t zrSocket::Read(void* buffer, int32_t size) {
  if (handle == HOST_NO_SOCKET) return -1;
  return HostSocket_Receive(handle, buffer, size);
}

int32_t zrSocket::ReceiveFrom(void* buffer, int32_t size, char* ipOut, int32_t* portOut) {
  if (handle == HOST_NO_SOCKET) return -1;
  uint32_t address = 0;
  uint16_t from = 0;
  int32_t n = HostSocket_ReceiveFrom(handle, buffer, size, &address, &from);
  if (n >= 0) {
    if (ipOut) Network_FormatIp(address, ipOut);
    if (portOut) *portOut = from;
    peerIp = address;
  }
  return n;
}

// Drains the handle into the front of the receive buffer, overwriting whatever was there, and
// returns the number of bytes gathered. Packet framing is not looked at.
int32_t zrSocket::ReadAvailable() {
  if (!receiveBuffer) return 0;
  int32_t total = 0;
  int32_t waiting;
  while ((waiting = Available()) > 0) {
    int32_t room = receiveCapacity - total;
    // Grows by what is missing plus 16384 spare bytes: with a 4096-byte buffer and 10000 bytes
    // waiting, the new capacity is 4096 + 5904 + 16384 = 26384. If it cannot grow, the unread
    // bytes stay with the socket.
    if (waiting > room && !GrowReceive(int64_t(receiveCapacity) + (waiting - room) + 16384)) break;
    room = receiveCapacity - total;
    int32_t n = Read(receiveBuffer + total, room);
    if (n <= 0) break;
    total += n;
  }
  return total;
}

// Reads before it looks at the clock, so even a zero or negative limit makes one attempt. The
// clock counts microseconds, hence the factor of 1000. A result of 0 means either that the time
// ran out or that the game is ending.
int32_t zrSocket::WaitForData(int32_t ms) {
  uint64_t start = Timing_Time(), pumped = start;
  uint64_t limit = uint64_t(ms < 0 ? 0 : ms) * 1000u;
  for (;;) {
    int32_t n = ReadAvailable();
    if (n > 0) return n;
    // A game may connect to a server it runs itself: let the servers answer.
    Network_PollServers();
    if (Timing_Time() - start > limit) return 0;
    if (!KeepWaitingSince(&pumped)) {
      LogGivenUp();
      return 0;
    }
  }
}

int32_t zrSocket::WaitForReply(int32_t ms) {
  uint64_t start = Timing_Time(), pumped = start;
  uint64_t limit = uint64_t(ms < 0 ? 0 : ms) * 1000u;
  for (;;) {
    if (!receiveBuffer || handle == HOST_NO_SOCKET) return 0;
    // Waits until all 12 bytes are there before taking any, so a reply that arrives in pieces is
    // never consumed in part.
    if (Available() >= NETWORK_REPLY_SIZE) return Read(receiveBuffer, NETWORK_REPLY_SIZE);
    Network_PollServers();
    if (Timing_Time() - start > limit) return 0;
    if (!KeepWaitingSince(&pumped)) {
      LogGivenUp();
      return 0;
    }
  }
}

// Starts a new message and sets expected: the full size including the header for a known packet,
// or -1 for bytes to be passed on as plain data. False means nothing could be read, and expected
// stays 0. The bytes read stay at the front of the receive buffer as part of the message.
bool zrSocket::ReadHeader() {
  if (Available() <= 0) return false;
  int32_t n = Read(receiveBuffer, int32_t(NETWORK_HEADER_SIZE));
  if (n < 0) return false;
  received = n;
  if (n < int32_t(NETWORK_HEADER_SIZE)) {
    expected = -1;
    return true;
  }
  uint32_t magic = Network_ReadWord(receiveBuffer);
  uint32_t size = Network_ReadWord(receiveBuffer + 4);
  uint32_t length = Network_ReadWord(receiveBuffer + 8);
  // The sum is made in 64 bits because length comes from the peer: near the top of 32 bits, adding
  // 12 would wrap to a small number and pass the size check.
  int64_t total = -1;
  if (magic == NETWORK_PACKET_MAGIC && size == NETWORK_HEADER_SIZE)
    total = int64_t(length) + NETWORK_HEADER_SIZE;
  else if (magic == NETWORK_DEBUG_MAGIC && size == NETWORK_DEBUG_HEADER_SIZE && length >= NETWORK_DEBUG_MIN_PACKET)
    total = length;
  if (total > NETWORK_MAX_PACKET) {
    DebugConsole->Output("Network: refused a packet of %lld bytes from %s\n", static_cast<long long>(total), ip);
    total = -1;
  }
  // Before the login nothing grows; after it the buffer grows as the bytes
  // arrive, so an announced length alone reserves nothing.
  if (total > receiveCapacity && state == eLogin_Waiting) total = -1;
  expected = int32_t(total);
  return true;
}

// The block keeps its header on both paths, so the receiver can tell packets from plain data;
// DeliverData removes it for the scripts.
void zrSocket::HandOn(zrServer* server, int32_t count) {
  expected = 0;
  received = 0;
  if (server)
    server->HandlePacket(this, receiveBuffer, count);
  else
    DeliverData(count, receiveBuffer);
}

// Reads at most about what was waiting at the start. A packet that is still incomplete stays in
// the buffer, with expected and received as the bookmark: if 50 of 112 bytes came in this poll,
// the next one skips the header step and asks for the remaining 62.
bool zrSocket::ProcessTCP(zrServer* server) {
  bool result = false;
  if (!receiveBuffer) return false;
  int32_t budget = Available();
  int32_t taken = 0;
  int32_t handed = 0;
  for (;;) {
    if (expected == 0) {
      // The limits are checked only between messages and only after something was read. A packet
      // in progress is therefore not cut off by the delivery count.
      if (result && (taken >= budget || handed >= NETWORK_MAX_DELIVERIES)) break;
      if (!ReadHeader()) break;
      taken += received;
      result = true;
    }
    int32_t room = expected > 0 ? expected - received : receiveCapacity - received;
    if (room > receiveCapacity - received) room = receiveCapacity - received;
    // Plain data has no announced end, so the budget is its limit: with 500 bytes waiting, 12 are
    // read as a header and up to 488 follow in the same block.
    if (expected < 0 && room > budget - taken) room = budget - taken;
    if (room > 0 && taken < budget && Available() > 0) {
      int32_t n = Read(receiveBuffer + received, room);
      if (n <= 0) break;
      received += n;
      taken += n;
      result = true;
    } else if (!(expected > 0 && received >= expected)) {
      break;
    }
    if (expected > 0 && received >= expected) {
      HandOn(server, received);
      // The handler may have released this socket, so no more of its state is used after this
      // point.
      if (dead) return true;
      ++handed;
    }
    // The buffer doubles as it fills, so it holds at most twice what arrived.
    if (received >= receiveCapacity && (state == eLogin_Waiting || !GrowReceive(int64_t(receiveCapacity) * 2))) {
      // No more room: what was gathered goes on as it is.
      HandOn(server, received);
      if (dead) return true;
    }
  }
  // Plain data goes out at the end of each poll, since no later byte would mark it complete. A
  // half-received packet has a positive expected and is kept.
  if (expected <= 0 && received > 0) {
    HandOn(server, received);
    if (dead) return true;
  }
  return result;
}

int32_t zrSocket::ReceiveDatagram(uint8_t** buffer, int32_t* capacity) {
  if (handle == HOST_NO_SOCKET || !*buffer) return -1;
  // An empty datagram reads as nothing waiting to Available: asked that way,
  // one at the head of the queue would hold back all behind it for good.
  int32_t waiting = HostSocket_NextDatagram(handle);
  if (waiting < 0) return -1;
  // The buffer grows before the read because a datagram is taken whole and a part that does not
  // fit would be lost. The step is 32768 bytes or more if needed: from 4096, a datagram of 5000
  // gives 36864, while one of 60000 gives 60000.
  if (waiting > *capacity) {
    int64_t grown = int64_t(*capacity) + 32768;
    if (grown < waiting) grown = waiting;
    // The result goes into a separate pointer first, so the caller keeps its old buffer when the
    // allocation fails.
    uint8_t* bigger = static_cast<uint8_t*>(MEM_REALLOC(*buffer, size_t(grown)));
    if (!bigger) return -1;
    *buffer = bigger;
    *capacity = int32_t(grown);
  }
  return ReceiveFrom(*buffer, *capacity, ip, &port);
}

void zrSocket::ReadDatagrams() {
  for (int32_t handed = 0; handed < NETWORK_MAX_DELIVERIES; ++handed) {
    int32_t n = ReceiveDatagram(&receiveBuffer, &receiveCapacity);
    if (n < 0) return;
    // A size of 0 is delivered too, so the scripts get an event for an empty datagram.
    DeliverData(n, receiveBuffer);
    if (dead) return;
  }
}

// Takes framed packets and plain data alike: a valid 12-byte header is removed, and anything else
// goes to the scripts whole. The script buffer exists only for the duration of the event, so a
// handler has to copy what it wants to keep.
void zrSocket::DeliverData(int32_t count, const uint8_t* bytes) {
  if (!bytes) bytes = receiveBuffer;
  if (count < 0 || !bytes) return;
  if (g_NetworkDebug) {
    DebugConsole->Output("RCV : ");
    Network_HexDump(DebugConsole, bytes, count);
  }
  // The delivery buffer only grows, and is reused for later blocks until Close frees it.
  if (count > deliveryCapacity) {
    uint8_t* grown = static_cast<uint8_t*>(MEM_REALLOC(deliveryBuffer, size_t(count)));
    if (!grown) return;
    deliveryBuffer = grown;
    deliveryCapacity = count;
  }
  if (count > 0) std::memmove(deliveryBuffer, bytes, size_t(count));
  const uint8_t* payload = deliveryBuffer;
  int32_t size = count;
  if (count >= int32_t(NETWORK_HEADER_SIZE) && Network_ReadWord(deliveryBuffer) == NETWORK_PACKET_MAGIC &&
      Network_ReadWord(deliveryBuffer + 4) == NETWORK_HEADER_SIZE) {
    uint32_t length = Network_ReadWord(deliveryBuffer + 8);
    // The subtraction cannot wrap, since count was found to be at least 12 above. Bytes beyond the
    // announced length are left out: 112 received with a length of 40 delivers 40.
    if (length > uint32_t(count) - NETWORK_HEADER_SIZE) {
      // The header promises more than arrived: a cut or forged packet.
      DebugConsole->Output("Network: refused a packet whose header claims %u bytes with %d received\n", length,
                           count - int32_t(NETWORK_HEADER_SIZE));
      return;
    }
    payload = deliveryBuffer + NETWORK_HEADER_SIZE;
    size = int32_t(length);
  }
  int32_t buffer = Buffer_Create(size, 0, 1);
  if (buffer < 0) return;
  IBuffer* b = Buffer_Get(buffer);
  if (b && size > 0) b->PutBlock(payload, size, 0, size, 0);
  // Taken before the event is posted, so that it identifies this buffer and not a later one under
  // the same index.
  uint32_t serial = Buffer_GetSerial(buffer);
  Network_PostDataEvent(id, buffer, size);
  // The handler may have deleted the buffer and another may hold its slot now.
  if (Buffer_GetSerial(buffer) == serial) Buffer_Delete(buffer);
}

// Leaves the buffers in place, so the socket can connect again. Marking the handle as gone makes a
// second call return -1 instead of closing a number the system may have given to another socket.
int32_t zrSocket::CloseHandle() {
  if (handle == HOST_NO_SOCKET) return -1;
  HostSocket_Shutdown(handle);
  HostSocket_Close(handle);
  handle = HOST_NO_SOCKET;
  return 0;
}

// Releases all that the socket owns, including debuggerBuffer. Pointers and handles are reset as
// they go, so the destructor can run it again after an explicit call.
void zrSocket::Close() {
  if (receiveBuffer) MEM_FREE(receiveBuffer);
  if (deliveryBuffer) MEM_FREE(deliveryBuffer);
  receiveBuffer = nullptr;
  deliveryBuffer = nullptr;
  receiveCapacity = deliveryCapacity = 0;
  if (debuggerBuffer) delete debuggerBuffer;
  debuggerBuffer = nullptr;
  CloseHandle();
  if (broadcastHandle != HOST_NO_SOCKET) HostSocket_Close(broadcastHandle);
  broadcastHandle = HOST_NO_SOCKET;
}

// --- addresses and logging

void Network_FormatIp(uint32_t address, char out[16]) {
  std::snprintf(out, 16, "%d.%d.%d.%d", int(address >> 24), int((address >> 16) & 255), int((address >> 8) & 255),
                int(address & 255));
}

// A null host is treated as empty text. Only the resolver path writes g_NetworkLastError, storing
// 0 on success; dotted text leaves the previous value standing.
int32_t Network_ResolveAddress(const char* host, uint32_t* address) {
  if (!host) host = "";
  if (std::strcmp(host, "localhost") == 0) host = "127.0.0.1";
  if (HostSocket_ParseDotted(host, address)) return 0;
  int32_t rc = HostSocket_Resolve(host, address);
  g_NetworkLastError = rc;
  return rc;
}

// The caller owns the returned text and must release it with MEM_FREE.
char* Network_AddressText(const char* host) {
  uint32_t address = 0;
  if (Network_ResolveAddress(host, &address) != 0) return nullptr;
  char* text = static_cast<char*>(MEM_ALLOC(16));
  Network_FormatIp(address, text);
  return text;
}

// The codes follow the Winsock numbering. The name is written only when the code is found, so a
// caller should preset it.
const char* Network_ErrorText(int32_t code, const char** name) {
  struct Row {
    int32_t code;
    const char* name;
    const char* text;
  };
  static const Row kRows[] = {
      {10004, "WSAEINTR", "interrupted system call"},
      {10009, "WSAEBADF", "bad file number"},
      {10013, "WSAEACCES", "permission denied"},
      {10014, "WSAEFAULT", "bad address"},
      {10022, "WSAEINVAL", "invalid argument"},
      {10024, "WSAEMFILE", "too many open files"},
      {10035, "WSAEWOULDBLOCK", "operation would block"},
      {10036, "WSAEINPROGRESS", "operation now in progress"},
      {10037, "WSAEALREADY", "operation already in progress"},
      {10038, "WSAENOTSOCK", "socket operation on non-socket"},
      {10039, "WSAEDESTADDRREQ", "destination address required"},
      {10040, "WSAEMSGSIZE", "message too long"},
      {10041, "WSAEPROTOTYPE", "protocol wrong type for socket"},
      {10042, "WSAENOPROTOOPT", "bad protocol option / protocol not available"},
      {10043, "WSAEPROTONOSUPPORT", "protocol not suppported"},
      {10045, "WSAEOPNOTSUPP", "operation not supported on socket"},
      {10060, "WSAETIMEDOUT", "Connection timed out."},
      {10061, "WSAECONNREFUSED", "Connection refused."},
      {10108, "WSASERVICE_NOT_FOUND", "(Winsock2)"},
  };
  for (const Row& r : kRows)
    if (r.code == code) {
      if (name) *name = r.name;
      return r.text;
    }
  return nullptr;
}

// Codes without a row in the table are passed over silently.
void Network_LogSocketError(int32_t code) {
  const char* name = nullptr;
  const char* text = Network_ErrorText(code, &name);
  if (text) DebugConsole->Output("Error (%s): %s\r\n", name, text);
}

void Network_HexDump(tagIConsole* console, const uint8_t* bytes, int32_t count) {
  if (!console || !bytes) return;
  for (int32_t row = 0; row < count; row += 16) {
    // A full row needs 12 characters of offset, 48 of hex, a tab, 32 of text and the NUL, 94 in
    // all, which fits the 112 bytes here.
    char line[16 * 3 + 16 * 2 + 32];
    int32_t end = count - row < 16 ? count - row : 16;
    int pos = std::snprintf(line, sizeof line, "%08x :: ", unsigned(row));
    for (int32_t i = 0; i < end; ++i) pos += std::snprintf(line + pos, sizeof line - size_t(pos), " %02x", bytes[row + i]);
    pos += std::snprintf(line + pos, sizeof line - size_t(pos), "\t");
    for (int32_t i = 0; i < end; ++i) {
      uint8_t c = bytes[row + i];
      // Only ASCII letters and digits are shown as themselves; spaces, punctuation and control
      // bytes appear as dots, so they cannot upset the console.
      bool plain = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
      pos += std::snprintf(line + pos, sizeof line - size_t(pos), " %c", plain ? char(c) : '.');
    }
    console->Output("%s\n", line);
  }
}
