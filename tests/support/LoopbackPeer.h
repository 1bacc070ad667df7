// A peer on 127.0.0.1 served by a thread of the test process: it accepts
// `connections` connections one after the other (each waited for at most
// 30 s) and hands each to `serve`, then closes it. The thread is serving
// before the constructor returns: games are forked next, and a thread still
// starting then could hold the allocator's locks in the child for good.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <utility>

class CLoopbackPeer {
 public:
  // `port` 0 takes a free port; a given one may be refused (see BindError).
  explicit CLoopbackPeer(std::function<void(int peer)> serve, int connections = 1, int port = 0)
      : m_serve(std::move(serve)) {
    m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int on = 1;
    if (port != 0) setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    at.sin_port = htons(uint16_t(port));
    socklen_t size = sizeof at;
    if (bind(m_listener, reinterpret_cast<sockaddr*>(&at), size) != 0 || listen(m_listener, 16) != 0) {
      m_bindError = errno;
      return;
    }
    getsockname(m_listener, reinterpret_cast<sockaddr*>(&at), &size);
    m_port = ntohs(at.sin_port);
    m_thread = std::thread([this, connections] { Serve(connections); });
    while (!m_serving.load()) std::this_thread::yield();
  }
  ~CLoopbackPeer() {
    if (m_thread.joinable()) m_thread.join();
    close(m_listener);
  }
  CLoopbackPeer(const CLoopbackPeer&) = delete;
  CLoopbackPeer& operator=(const CLoopbackPeer&) = delete;

  int Port() const { return m_port; }
  // The errno of a refused bind or listen (nothing is served then); 0 when listening.
  int BindError() const { return m_bindError; }
  std::string Http() const { return "http://127.0.0.1:" + std::to_string(m_port); }

  // Appends what comes next; false when the peer stops or 10 s pass without a byte.
  static bool ReadSome(int peer, std::string* into) {
    char buffer[4096];
    pollfd q{peer, POLLIN, 0};
    if (poll(&q, 1, 10000) != 1) return false;
    ssize_t n = read(peer, buffer, sizeof buffer);
    if (n <= 0) return false;
    into->append(buffer, size_t(n));
    return true;
  }
  // An HTTP request: its head, and its body when the head gives its length.
  static std::string ReadRequest(int peer) {
    std::string request;
    size_t want = std::string::npos;
    while ((want == std::string::npos || request.size() < want) && ReadSome(peer, &request)) {
      size_t end = request.find("\r\n\r\n");
      if (want == std::string::npos && end != std::string::npos) {
        size_t at = request.find("Content-Length: ");
        size_t length = at != std::string::npos && at < end ? size_t(std::atol(request.c_str() + at + 16)) : 0;
        want = end + 4 + length;
      }
    }
    return request;
  }
  static bool SendAll(int peer, const char* bytes, size_t n) {
    while (n > 0) {
      ssize_t w = send(peer, bytes, n, MSG_NOSIGNAL);
      if (w <= 0) return false;
      bytes += w;
      n -= size_t(w);
    }
    return true;
  }
  static bool SendAll(int peer, const std::string& bytes) { return SendAll(peer, bytes.data(), bytes.size()); }

 private:
  void Serve(int connections) {
    m_serving = true;
    for (int i = 0; i < connections; ++i) {
      pollfd p{m_listener, POLLIN, 0};
      if (poll(&p, 1, 30000) != 1) return;
      int peer = accept(m_listener, nullptr, nullptr);
      if (peer < 0) return;
      m_serve(peer);
      close(peer);
    }
  }
  std::function<void(int)> m_serve;
  int m_listener = -1;
  int m_port = 0;
  int m_bindError = 0;
  std::atomic<bool> m_serving{false};
  std::thread m_thread;
};

// A port that was free a moment ago (TCP or UDP).
inline int FreePort(bool udp = false) {
  int s = socket(AF_INET, (udp ? SOCK_DGRAM : SOCK_STREAM) | SOCK_CLOEXEC, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof at;
  bind(s, reinterpret_cast<sockaddr*>(&at), size);
  getsockname(s, reinterpret_cast<sockaddr*>(&at), &size);
  close(s);
  return ntohs(at.sin_port);
}
