// The host's socket layer: IPv4 TCP and UDP sockets over the system's calls.
// Only this module sees the system's socket headers; the engine passes small
// integer handles and addresses as host-order words (a.b.c.d = a << 24 | ...).
// Failures answer -1 and leave the engine's error code (HostSocket_LastError),
// which uses the engine's own numbering of socket errors (10004 ...).
#pragma once
#include <cstdint>

typedef int32_t HostSocket;
constexpr HostSocket HOST_NO_SOCKET = -1;

// Engine socket error codes (the numbering scripts and logs have always seen).
enum HostSocketError : int32_t {
  eSockErr_Intr = 10004,
  eSockErr_BadF = 10009,
  eSockErr_Access = 10013,
  eSockErr_Fault = 10014,
  eSockErr_Inval = 10022,
  eSockErr_MFile = 10024,
  eSockErr_WouldBlock = 10035,
  eSockErr_InProgress = 10036,
  eSockErr_Already = 10037,
  eSockErr_NotSock = 10038,
  eSockErr_DestAddrReq = 10039,
  eSockErr_MsgSize = 10040,
  eSockErr_ProtoType = 10041,
  eSockErr_NoProtoOpt = 10042,
  eSockErr_ProtoNoSupport = 10043,
  eSockErr_OpNotSupp = 10045,
  eSockErr_AddrInUse = 10048,
  eSockErr_NetUnreach = 10051,
  eSockErr_ConnReset = 10054,
  eSockErr_NotConn = 10057,
  eSockErr_TimedOut = 10060,
  eSockErr_ConnRefused = 10061,
  eSockErr_HostUnreach = 10065,
  eSockErr_ServiceNotFound = 10108,
  eSockErr_HostNotFound = 11001,
  eSockErr_TryAgain = 11002,
  eSockErr_NoRecovery = 11003,
  eSockErr_NoData = 11004,
};

// The engine code of the calling thread's last failed call (0 when none).
int32_t HostSocket_LastError();

HostSocket HostSocket_Create(bool udp);
// Options; 0 or -1.
int32_t HostSocket_SetNoDelay(HostSocket s, bool on);
int32_t HostSocket_SetLingerOff(HostSocket s);
int32_t HostSocket_SetNonBlocking(HostSocket s, bool on);
int32_t HostSocket_SetReadTimeout(HostSocket s, int32_t ms);
int32_t HostSocket_SetWriteTimeout(HostSocket s, int32_t ms);
int32_t HostSocket_SetBroadcast(HostSocket s, bool on);
int32_t HostSocket_SetReuseAddress(HostSocket s, bool on);

// Binds to every local address on the port (0 picks a free one).
int32_t HostSocket_Bind(HostSocket s, uint16_t port);
// Binds to 127.0.0.1 only: reachable from this machine alone.
int32_t HostSocket_BindLoopback(HostSocket s, uint16_t port);
int32_t HostSocket_Listen(HostSocket s, int32_t backlog);
// The port the socket is bound to, or -1.
int32_t HostSocket_LocalPort(HostSocket s);
// The new connection, filling the peer's address and port; HOST_NO_SOCKET on failure.
HostSocket HostSocket_Accept(HostSocket s, uint32_t* peerIp, uint16_t* peerPort);
int32_t HostSocket_PeerAddress(HostSocket s, uint32_t* peerIp, uint16_t* peerPort);
// Connect, waiting until it succeeds or fails. With `keepWaiting` the wait
// goes in short slices and asks it after each; when it answers false the
// connect is given up (-1, error code Intr). The handle's blocking mode is
// kept.
int32_t HostSocket_Connect(HostSocket s, uint32_t ip, uint16_t port, bool (*keepWaiting)() = nullptr);

// One send; never raises a signal when the peer has gone. Bytes sent or -1.
int32_t HostSocket_Send(HostSocket s, const void* bytes, int32_t count);
int32_t HostSocket_SendTo(HostSocket s, const void* bytes, int32_t count, uint32_t ip, uint16_t port);
// One receive. Bytes received, 0 at end of stream, -1 on failure.
int32_t HostSocket_Receive(HostSocket s, void* buffer, int32_t size);
int32_t HostSocket_ReceiveFrom(HostSocket s, void* buffer, int32_t size, uint32_t* ip, uint16_t* port);
// Bytes waiting to be read (for UDP: the next datagram's size on this system,
// at least 1 when one waits); -1 when the query fails.
int32_t HostSocket_Available(HostSocket s);
// The size of the datagram at the head of a UDP socket's queue, 0 for an empty
// one (which Available cannot tell from none), without taking it; -1 when
// none waits (error code WouldBlock) or the query fails. Never waits.
int32_t HostSocket_NextDatagram(HostSocket s);

void HostSocket_Shutdown(HostSocket s);
void HostSocket_Close(HostSocket s);

// Waits at most timeoutMicros for any of the handles to become readable and
// marks them in readable (1 or 0). Answers the number marked, or -1.
int32_t HostSocket_PollReadable(const HostSocket* handles, int32_t count, uint8_t* readable, int32_t timeoutMicros);

// A dotted address ("a.b.c.d") without the resolver; false when it is not one.
bool HostSocket_ParseDotted(const char* text, uint32_t* ip);
// Resolves a host name to its first IPv4 address. 0, or an engine resolver
// code (11001 ...) when the name does not resolve.
int32_t HostSocket_Resolve(const char* host, uint32_t* ip);

// True when an interface other than the loopback is up and has an address.
bool HostSocket_HasNetworkInterface();
