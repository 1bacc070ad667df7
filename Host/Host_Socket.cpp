/*
 * Puts Linux IPv4 sockets behind plain functions that take and give addresses and ports in host
 * byte order, swapping them at the system call. Most calls answer -1 on failure, after Fail has
 * turned errno into a code kept per thread for HostSocket_LastError; success does not clear that
 * code, so read it only after a failure and on the same thread. HostSocket_Resolve instead returns
 * its code directly. A server goes through create, bind, listen and accept, a client through
 * create and connect; options such as address reuse belong before the bind.
 */
#include "Host/Host_Socket.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <cstring>

#include "Platform/MemoryManager.h"

namespace {
thread_local int32_t t_lastError = 0;

// On Linux EWOULDBLOCK has the value of EAGAIN, so a case of its own would not compile. Any errno
// not listed comes out as eSockErr_Inval, so that code does not prove an EINVAL.
int32_t MapErrno(int e) {
  switch (e) {
    case EINTR: return eSockErr_Intr;
    case EBADF: return eSockErr_BadF;
    case EACCES:
    case EPERM: return eSockErr_Access;
    case EFAULT: return eSockErr_Fault;
    case EINVAL: return eSockErr_Inval;
    case EMFILE:
    case ENFILE: return eSockErr_MFile;
    case EAGAIN: return eSockErr_WouldBlock;
    case EINPROGRESS: return eSockErr_InProgress;
    case EALREADY: return eSockErr_Already;
    case ENOTSOCK: return eSockErr_NotSock;
    case EDESTADDRREQ: return eSockErr_DestAddrReq;
    case EMSGSIZE: return eSockErr_MsgSize;
    case EPROTOTYPE: return eSockErr_ProtoType;
    case ENOPROTOOPT: return eSockErr_NoProtoOpt;
    case EPROTONOSUPPORT: return eSockErr_ProtoNoSupport;
    case EOPNOTSUPP: return eSockErr_OpNotSupp;
    case EADDRINUSE: return eSockErr_AddrInUse;
    case ENETUNREACH: return eSockErr_NetUnreach;
    case ECONNRESET:
    case EPIPE: return eSockErr_ConnReset;
    case ENOTCONN: return eSockErr_NotConn;
    case ETIMEDOUT: return eSockErr_TimedOut;
    case ECONNREFUSED: return eSockErr_ConnRefused;
    case EHOSTUNREACH: return eSockErr_HostUnreach;
    default: return eSockErr_Inval;
  }
}

// Call it straight after the failed call, before anything else can overwrite errno.
int32_t Fail() {
  t_lastError = MapErrno(errno);
  return -1;
}

// Flattens every success to 0, so it does not suit calls whose result is a count or a descriptor.
int32_t Check(int rc) { return rc < 0 ? Fail() : 0; }

// INADDR_ANY and INADDR_LOOPBACK are in host order too, so they can be passed as ip unchanged.
sockaddr_in MakeAddress(uint32_t ip, uint16_t port) {
  sockaddr_in a;
  std::memset(&a, 0, sizeof a);
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(ip);
  return a;
}

// 1500 ms becomes 1 s and 500000 us; the split is needed because the kernel refuses a tv_usec of a
// million or more. Zero, and so any negative value, means no timeout: the call may block for ever.
int32_t SetTimeout(HostSocket s, int option, int32_t ms) {
  if (ms < 0) ms = 0;
  timeval tv;
  tv.tv_sec = ms / 1000;
  tv.tv_usec = (ms % 1000) * 1000;
  return Check(setsockopt(s, SOL_SOCKET, option, &tv, sizeof tv));
}

int32_t SetIntOption(HostSocket s, int level, int option, int value) {
  return Check(setsockopt(s, level, option, &value, sizeof value));
}
}  // namespace

int32_t HostSocket_LastError() { return t_lastError; }

HostSocket HostSocket_Create(bool udp) {
  // Close-on-exec is set in the same call, so a program started from another thread at that moment
  // can't inherit the socket.
  int s = socket(AF_INET, (udp ? SOCK_DGRAM : SOCK_STREAM) | SOCK_CLOEXEC, udp ? IPPROTO_UDP : IPPROTO_TCP);
  if (s < 0) {
    Fail();
    return HOST_NO_SOCKET;
  }
  return s;
}

int32_t HostSocket_SetNoDelay(HostSocket s, bool on) { return SetIntOption(s, IPPROTO_TCP, TCP_NODELAY, on); }

int32_t HostSocket_SetLingerOff(HostSocket s) {
  linger l;
  l.l_onoff = 0;
  l.l_linger = 0;
  return Check(setsockopt(s, SOL_SOCKET, SO_LINGER, &l, sizeof l));
}

int32_t HostSocket_SetNonBlocking(HostSocket s, bool on) {
  int flags = fcntl(s, F_GETFL, 0);
  if (flags < 0) return Fail();
  // Changes one bit of the flags just read, so the others survive.
  flags = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
  return Check(fcntl(s, F_SETFL, flags));
}

int32_t HostSocket_SetReadTimeout(HostSocket s, int32_t ms) { return SetTimeout(s, SO_RCVTIMEO, ms); }
int32_t HostSocket_SetWriteTimeout(HostSocket s, int32_t ms) { return SetTimeout(s, SO_SNDTIMEO, ms); }
int32_t HostSocket_SetBroadcast(HostSocket s, bool on) { return SetIntOption(s, SOL_SOCKET, SO_BROADCAST, on); }
int32_t HostSocket_SetReuseAddress(HostSocket s, bool on) {
  return SetIntOption(s, SOL_SOCKET, SO_REUSEADDR, on);
}

// Port 0 lets the system choose a free port; HostSocket_LocalPort then tells which.
int32_t HostSocket_Bind(HostSocket s, uint16_t port) {
  sockaddr_in a = MakeAddress(INADDR_ANY, port);
  return Check(bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a));
}

int32_t HostSocket_BindLoopback(HostSocket s, uint16_t port) {
  sockaddr_in a = MakeAddress(INADDR_LOOPBACK, port);
  return Check(bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a));
}

int32_t HostSocket_Listen(HostSocket s, int32_t backlog) { return Check(listen(s, backlog)); }

int32_t HostSocket_LocalPort(HostSocket s) {
  sockaddr_in a;
  socklen_t len = sizeof a;
  if (getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) < 0) return Fail();
  return ntohs(a.sin_port);
}

HostSocket HostSocket_Accept(HostSocket s, uint32_t* peerIp, uint16_t* peerPort) {
  sockaddr_in a;
  socklen_t len = sizeof a;
  // The new socket takes neither close-on-exec nor non-blocking mode from the listening one: the
  // first is asked for here, the second is left to the caller.
  int c = accept4(s, reinterpret_cast<sockaddr*>(&a), &len, SOCK_CLOEXEC);
  if (c < 0) {
    Fail();
    return HOST_NO_SOCKET;
  }
  if (peerIp) *peerIp = ntohl(a.sin_addr.s_addr);
  if (peerPort) *peerPort = ntohs(a.sin_port);
  return c;
}

int32_t HostSocket_PeerAddress(HostSocket s, uint32_t* peerIp, uint16_t* peerPort) {
  sockaddr_in a;
  socklen_t len = sizeof a;
  if (getpeername(s, reinterpret_cast<sockaddr*>(&a), &len) < 0) return Fail();
  if (peerIp) *peerIp = ntohl(a.sin_addr.s_addr);
  if (peerPort) *peerPort = ntohs(a.sin_port);
  return 0;
}

// Without keepWaiting this blocks in connect. With it, the socket is made non-blocking for the
// wait and the callback is asked about every 10 ms; when it answers false the call fails with
// eSockErr_Intr, while the kernel's attempt goes on until the socket is closed.
int32_t HostSocket_Connect(HostSocket s, uint32_t ip, uint16_t port, bool (*keepWaiting)()) {
  sockaddr_in a = MakeAddress(ip, port);
  int rc;
  if (!keepWaiting) {
    do rc = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    while (rc < 0 && errno == EINTR);
    return Check(rc);
  }
  const int flags = fcntl(s, F_GETFL, 0);
  if (flags < 0 || fcntl(s, F_SETFL, flags | O_NONBLOCK) < 0) return Fail();
  rc = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  int error = rc < 0 ? errno : 0;
  if (error == EINPROGRESS || error == EINTR) {
    // A host that never answers holds a connect for minutes (the system's SYN
    // retries): the wait is asked after every slice whether to go on.
    constexpr int kSliceMs = 10;
    for (;;) {
      pollfd p = {s, POLLOUT, 0};
      const int ready = poll(&p, 1, kSliceMs);
      // A socket turns ready when the connect fails as well as when it succeeds; SO_ERROR tells
      // which, with 0 for success.
      if (ready > 0) {
        socklen_t len = sizeof error;
        if (getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &len) < 0) error = errno;
        break;
      }
      if (ready < 0 && errno != EINTR) {
        error = errno;
        break;
      }
      if (!keepWaiting()) {
        error = EINTR;
        break;
      }
    }
  }
  // The caller's mode comes back on success and failure alike. The result waits in error
  // meanwhile, as this call may change errno.
  fcntl(s, F_SETFL, flags);
  if (error == 0) return 0;
  errno = error;
  return Fail();
}

int32_t HostSocket_Send(HostSocket s, const void* bytes, int32_t count) {
  if (count < 0) return -1;
  // MSG_NOSIGNAL turns a write to a closed connection into EPIPE instead of a SIGPIPE. Fewer bytes
  // than count may be taken; the caller sends the rest.
  ssize_t n = send(s, bytes, size_t(count), MSG_NOSIGNAL);
  return n < 0 ? Fail() : int32_t(n);
}

int32_t HostSocket_SendTo(HostSocket s, const void* bytes, int32_t count, uint32_t ip, uint16_t port) {
  if (count < 0) return -1;
  sockaddr_in a = MakeAddress(ip, port);
  ssize_t n = sendto(s, bytes, size_t(count), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&a), sizeof a);
  return n < 0 ? Fail() : int32_t(n);
}

int32_t HostSocket_Receive(HostSocket s, void* buffer, int32_t size) {
  // On a TCP socket 0 also means the peer has closed, so ask with a positive size to tell the two
  // apart.
  if (size <= 0) return 0;
  ssize_t n = recv(s, buffer, size_t(size), 0);
  return n < 0 ? Fail() : int32_t(n);
}

int32_t HostSocket_ReceiveFrom(HostSocket s, void* buffer, int32_t size, uint32_t* ip, uint16_t* port) {
  if (size <= 0) return 0;
  sockaddr_in a;
  socklen_t len = sizeof a;
  // A connected TCP socket may give no sender address; ip and port then come out as 0 rather than
  // stack leftovers.
  std::memset(&a, 0, sizeof a);
  ssize_t n = recvfrom(s, buffer, size_t(size), 0, reinterpret_cast<sockaddr*>(&a), &len);
  if (n < 0) return Fail();
  if (ip) *ip = ntohl(a.sin_addr.s_addr);
  if (port) *port = ntohs(a.sin_port);
  return int32_t(n);
}

int32_t HostSocket_Available(HostSocket s) {
  int n = 0;
  if (ioctl(s, FIONREAD, &n) < 0) return Fail();
  return n;
}

// The datagram stays queued: one of 512 bytes answers 512 though a single byte is copied. An empty
// queue gives -1 with eSockErr_WouldBlock at once, even on a blocking socket, while an empty
// datagram gives 0.
int32_t HostSocket_NextDatagram(HostSocket s) {
  char probe;
  // MSG_TRUNC makes a peek answer the datagram's whole length.
  ssize_t n = recv(s, &probe, 1, MSG_PEEK | MSG_TRUNC | MSG_DONTWAIT);
  return n < 0 ? Fail() : int32_t(n);
}

// The descriptor stays open, so HostSocket_Close is still due.
void HostSocket_Shutdown(HostSocket s) {
  if (s >= 0) shutdown(s, SHUT_RDWR);
}

void HostSocket_Close(HostSocket s) {
  if (s >= 0) close(s);
}

// Answers how many handles are readable, 0 on timeout, or -1 with the readable array left
// unwritten. With no handles it returns at once, without waiting out the timeout.
int32_t HostSocket_PollReadable(const HostSocket* handles, int32_t count, uint8_t* readable, int32_t timeoutMicros) {
  if (count <= 0) return 0;
  pollfd* fds = static_cast<pollfd*>(MEM_ALLOC(sizeof(pollfd) * size_t(count)));
  for (int32_t i = 0; i < count; ++i) {
    fds[i].fd = handles[i];
    fds[i].events = POLLIN;
    fds[i].revents = 0;
  }
  timespec ts;
  ts.tv_sec = timeoutMicros / 1000000;
  // 2500000 us gives 2 s and 500000000 ns; poll itself counts in whole milliseconds and would lose
  // the finer part.
  ts.tv_nsec = long(timeoutMicros % 1000000) * 1000;
  int rc = ppoll(fds, nfds_t(count), &ts, nullptr);
  if (rc < 0) {
    Fail();
  } else {
    // Counted afresh, since ppoll also counts entries that report only an invalid descriptor.
    rc = 0;
    for (int32_t i = 0; i < count; ++i) {
      // A hang-up or error reads as readable: the read that follows finds out.
      readable[i] = (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) ? 1 : 0;
      rc += readable[i];
    }
  }
  MEM_FREE(fds);
  return rc;
}

// Takes all four decimal parts or nothing: "127.1" is refused, and ip is then left alone.
bool HostSocket_ParseDotted(const char* text, uint32_t* ip) {
  in_addr a;
  if (!text || inet_pton(AF_INET, text, &a) != 1) return false;
  *ip = ntohl(a.s_addr);
  return true;
}

int32_t HostSocket_Resolve(const char* host, uint32_t* ip) {
  if (!host) return eSockErr_HostNotFound;
  addrinfo hints;
  std::memset(&hints, 0, sizeof hints);
  // Restricting the answer to IPv4 is what makes the sockaddr_in cast below valid; the first
  // address in the list is taken.
  hints.ai_family = AF_INET;
  addrinfo* list = nullptr;
  int rc = getaddrinfo(host, nullptr, &hints, &list);
  if (rc != 0 || !list) {
    if (list) freeaddrinfo(list);
    switch (rc) {
      case EAI_AGAIN: return eSockErr_TryAgain;
      case EAI_FAIL: return eSockErr_NoRecovery;
      case EAI_NODATA:
      case EAI_ADDRFAMILY: return eSockErr_NoData;
      default: return eSockErr_HostNotFound;
    }
  }
  *ip = ntohl(reinterpret_cast<sockaddr_in*>(list->ai_addr)->sin_addr.s_addr);
  freeaddrinfo(list);
  return 0;
}

bool HostSocket_HasNetworkInterface() {
  struct ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return false;
  bool up = false;
  for (struct ifaddrs* a = list; a && !up; a = a->ifa_next) {
    // An entry may have no address at all, so that test comes before the family is read. Loopback
    // does not count as a network.
    if (!a->ifa_addr || (a->ifa_flags & IFF_LOOPBACK) || !(a->ifa_flags & IFF_UP)) continue;
    int family = a->ifa_addr->sa_family;
    up = family == AF_INET || family == AF_INET6;
  }
  freeifaddrs(list);
  return up;
}
