// The platform libraries are opened on first use: a game that makes no HTTP
// request never maps libcurl, and one that makes a request opens it then and
// gets its answer as before. (The test process links libzip for the zip tests,
// so the forked game cannot show libzip absent.)
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "support/EndToEnd.h"

using namespace EndToEnd;

namespace {

bool Mapped(const char* soname) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line))
    if (line.find(soname) != std::string::npos) return true;
  return false;
}

std::string MappedNote(const char* soname) { return std::string(soname) + (Mapped(soname) ? " mapped" : " not mapped"); }

// Answers one request on 127.0.0.1 with a short body, or gives up after 30 s.
class COneShotServer {
 public:
  COneShotServer() {
    m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof at;
    bind(m_listener, reinterpret_cast<sockaddr*>(&at), size);
    listen(m_listener, 1);
    getsockname(m_listener, reinterpret_cast<sockaddr*>(&at), &size);
    m_port = ntohs(at.sin_port);
    m_thread = std::thread([this] { Serve(); });
    // The game is forked next: a thread still starting then could hold the
    // allocator's locks in the child for good.
    while (!m_serving.load()) std::this_thread::yield();
  }
  ~COneShotServer() {
    m_thread.join();
    close(m_listener);
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/hello"; }

 private:
  void Serve() {
    pollfd p{m_listener, POLLIN, 0};
    m_serving = true;
    if (poll(&p, 1, 30000) != 1) return;
    int peer = accept(m_listener, nullptr, nullptr);
    if (peer < 0) return;
    std::string request;
    char buffer[1024];
    while (request.find("\r\n\r\n") == std::string::npos) {
      pollfd q{peer, POLLIN, 0};
      if (poll(&q, 1, 10000) != 1) break;
      ssize_t n = read(peer, buffer, sizeof buffer);
      if (n <= 0) break;
      request.append(buffer, size_t(n));
    }
    const char answer[] = "HTTP/1.1 200 OK\r\nContent-Length: 11\r\nConnection: close\r\n\r\nfrom server";
    (void)!write(peer, answer, sizeof answer - 1);
    close(peer);
  }
  int m_listener = -1;
  int m_port = 0;
  std::atomic<bool> m_serving{false};
  std::thread m_thread;
};

TEST(EndToEndLibraries, AGameWithoutRequestsNeverMapsLibcurl) {
  if (Mapped("libcurl")) GTEST_SKIP() << "this test process has libcurl mapped already";
  SGame g;
  g.Place(g.AddObject("obj_tick", {Event(kStep, 0, "x += 1;"), Event(kDraw, 0, "draw_rectangle(0, 0, 8, 8, false);")}),
          0, 0);
  SRunOptions o;
  o.maxFrames = 10;
  o.onFrame = [](CFrame& frame) {
    if (frame.number == 5) frame.Note(MappedNote("libcurl"));
    return true;
  };
  SRunResult r = RunGame(g, o);
  if (r.noDisplay) GTEST_SKIP() << "no GL context could be made";
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  ASSERT_EQ(r.notes.size(), 1u) << r.Describe();
  EXPECT_EQ(r.notes[0], "libcurl not mapped");
}

TEST(EndToEndLibraries, AnHttpRequestOpensLibcurlAndGetsItsAnswer) {
  COneShotServer server;
  SGame g;
  g.Place(g.AddObject("obj_get", {Event(kCreate, 0, "req = http_get(\"" + server.Url() + "\");"),
                                  Event(kOther, 62,
                                        "if (ds_map_find_value(async_load, \"id\") == req && ds_map_find_value(async_load, \"status\") == 0) {\n"
                                        "  show_debug_message(\"got \" + ds_map_find_value(async_load, \"result\") + \" \" +"
                                        " string(ds_map_find_value(async_load, \"http_status\")));\n"
                                        "  game_end();\n"
                                        "}\n")}),
          0, 0);
  SRunOptions o;
  o.pixels = false;
  o.maxFrames = 600;
  o.onFrame = [](CFrame& frame) {
    frame.Note(MappedNote("libcurl"));
    return true;
  };
  SRunResult r = RunGame(g, o);
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  ASSERT_FALSE(r.notes.empty()) << r.Describe();
  EXPECT_EQ(r.notes.back(), "libcurl mapped");
  EXPECT_TRUE(r.Printed("got from server 200")) << r.Describe();
}
}  // namespace
