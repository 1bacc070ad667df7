/*
 * Gives the debugger link a TCP channel confined to the loopback address. The listening side calls
 * Listen, then Accept for each peer, and moves bytes with Recv and SendAll; Connect makes the
 * opposite end. Listener and accepted sockets never block, so waiting is done by poll in SendAll
 * and WaitReadable. Handles are plain file descriptors that the caller must pass to
 * HostDebug_Close.
 */
#include "Host/Host_DebugSocket.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace {
bool MakeNonBlocking(int fd) {
  int flags = fcntl(fd, F_GETFL, 0);
  return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}
sockaddr_in Loopback(uint16_t port) {
  sockaddr_in a;
  std::memset(&a, 0, sizeof(a));
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}
}  // namespace

int32_t HostDebug_Listen(uint16_t port, uint16_t* boundPort) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int one = 1;
  // Lets a restarted listener bind its port while old connections on it are still in TIME_WAIT.
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
  sockaddr_in a = Loopback(port);
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 || listen(fd, 4) != 0 || !MakeNonBlocking(fd)) {
    close(fd);
    return -1;
  }
  if (boundPort) {
    // With port 0 the system picks the number, so it is read back from the socket.
    socklen_t len = sizeof(a);
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    *boundPort = ntohs(a.sin_port);
  }
  return fd;
}

int32_t HostDebug_Accept(int32_t listener) {
  if (listener < 0) return -1;
  int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return -1;
  // On Linux an accepted socket does not inherit the listener's non-blocking flag.
  if (!MakeNonBlocking(fd)) {
    close(fd);
    return -1;
  }
  return fd;
}

int32_t HostDebug_Recv(int32_t handle, void* buffer, int32_t capacity) {
  // A zero capacity is refused because recv would return 0, which callers read as a closed peer.
  if (handle < 0 || capacity <= 0) return -2;
  ssize_t n = recv(handle, buffer, size_t(capacity), 0);
  if (n > 0) return int32_t(n);
  if (n == 0) return 0;
  if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return -1;
  return -2;
}

bool HostDebug_SendAll(int32_t handle, const void* bytes, int32_t length, int32_t timeoutMs) {
  if (handle < 0) return false;
  const char* p = static_cast<const char*>(bytes);
  while (length > 0) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error return; otherwise SIGPIPE would by
    // default end the process.
    ssize_t n = send(handle, p, size_t(length), MSG_NOSIGNAL);
    if (n > 0) {
      p += n;
      length -= int32_t(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // The timeout covers each wait for room, not the whole send: at 1000 ms, three waits may
      // take nearly 3 seconds in total.
      pollfd pfd{handle, POLLOUT, 0};
      if (poll(&pfd, 1, timeoutMs) <= 0) return false;
      continue;
    }
    return false;
  }
  return true;
}

int32_t HostDebug_Connect(uint16_t port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in a = Loopback(port);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

bool HostDebug_WaitReadable(int32_t handle, int32_t timeoutMs) {
  if (handle < 0) return false;
  pollfd pfd{handle, POLLIN, 0};
  // A hang-up or socket error also counts as readable; the next Recv tells which it was.
  return poll(&pfd, 1, timeoutMs) > 0;
}

void HostDebug_Close(int32_t handle) {
  if (handle >= 0) close(handle);
}
