// SIGTERM while `network_connect` (or `network_connect_raw`) waits: the
// connect is given up as the game's other waits are, with the code that
// called it, and the game ends with its Game End, on both executors. Two
// hosts that never answer in time: a listener whose backlog is full (the
// system drops the connect's SYNs and retries them for about two minutes,
// which a blocking connect sat through), and one that accepts but never
// greets (the handshake's five-second wait for the greeting).
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "Tools/AssetWriter/AssetWriter.h"
#include "support/Command.h"
#include "support/EndToEnd.h"
#include "support/TempFolder.h"

using namespace EndToEnd;

namespace {

bool Has(const std::string& out, const std::string& text) { return out.find(text) != std::string::npos; }

// A TCP socket and the address 127.0.0.1:port (0: any); the socket is -1 when none was made.
int LoopbackSocket(int port, sockaddr_in* at, bool nonBlocking = false) {
  int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | (nonBlocking ? SOCK_NONBLOCK : 0), 0);
  *at = sockaddr_in{};
  at->sin_family = AF_INET;
  at->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  at->sin_port = htons(uint16_t(port));
  return s;
}

// A listener nobody accepts from. With `full`, its backlog of 0 is filled by
// connects of our own, so the next one is never answered; fds holds them all.
int Listener(bool full, std::vector<int>* fds, std::string* why) {
  sockaddr_in at;
  int l = LoopbackSocket(0, &at);
  socklen_t len = sizeof at;
  if (l < 0 || bind(l, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || listen(l, full ? 0 : 8) != 0 ||
      getsockname(l, reinterpret_cast<sockaddr*>(&at), &len) != 0)
    return *why = "no listener", -1;
  fds->push_back(l);
  if (!full) return ntohs(at.sin_port);
  for (int i = 0; i < 4; ++i) {
    sockaddr_in to;
    // Non-blocking: the later ones stay unanswered.
    int c = LoopbackSocket(ntohs(at.sin_port), &to, true);
    if (c < 0) return *why = "no socket", -1;
    fds->push_back(c);
    (void)connect(c, reinterpret_cast<sockaddr*>(&to), sizeof to);
  }
  // The last of ours must still wait for its answer, or the system answers them all.
  pollfd p = {fds->back(), POLLOUT, 0};
  if (poll(&p, 1, 1000) != 0) return *why = "this system answers connects past a full backlog", -1;
  return ntohs(at.sin_port);
}

struct SCase {
  const char* what;
  bool full, raw, interpreter;
};

TEST(EndToEndConnectQuit, SigtermGivesUpAConnectThatWaitsAndGameEndRuns) {
  std::vector<SCase> cases;
  for (bool interpreter : {false, true}) {
    cases.push_back({"network_connect, backlog full", true, false, interpreter});
    cases.push_back({"network_connect_raw, backlog full", true, true, interpreter});
    cases.push_back({"network_connect, no greeting", false, false, interpreter});
  }
  for (const SCase& c : cases) {
    SCOPED_TRACE(std::string(c.what) + (c.interpreter ? ", interpreter" : ", virtual machine"));
    std::vector<int> fds;
    std::string why;
    const int port = Listener(c.full, &fds, &why);
    if (port < 0) {
      for (int fd : fds) close(fd);
      GTEST_SKIP() << why;
    }
    SGame g;
    const std::string connect = std::string(c.raw ? "network_connect_raw" : "network_connect") + "(s, \"127.0.0.1\", " +
                                std::to_string(port) + ")";
    g.Place(g.AddObject("obj_net", {Event(kCreate, 0, "n = 0; s = network_create_socket(0);"),
                                    Event(kStep, 0, "n += 1; if (n == 3) { show_debug_message(\"connecting\"); r = " +
                                                        connect + "; show_debug_message(\"connect answered \" + string(r)); }"),
                                    Event(kOther, 3, "show_debug_message(\"game end ran\");")}),
            0, 0);
    TempFolder dir;
    ASSERT_TRUE(AssetWriter::SaveFile(dir / "game.dat", Build(g)));
    const std::string d = dir.Path();
    // The signal falls a second into the connect; the process is given a
    // minute to end (the full backlog held it for about two).
    const std::string script =
        "unset DISPLAY WAYLAND_DISPLAY\n"
        "SDL_VIDEODRIVER=dummy TOLVA_MAX_FRAMES=100000 timeout -s KILL 300 '" + RunnerExecutable() + "' -game '" + d +
        "/game.dat' " + (c.interpreter ? "-oldexec" : "") + " >'" + d + "/out' 2>&1 & p=$!\n"
        "for i in $(seq 600); do grep -q connecting '" + d + "/out' && break; kill -0 $p 2>/dev/null || break; sleep 0.1; done\n"
        "sleep 1\n"
        "kill -0 $p 2>/dev/null || echo ended before the signal\n"
        "t0=$(date +%s%N); kill -TERM $p\n"
        "for i in $(seq 600); do kill -0 $p 2>/dev/null || break; sleep 0.1; done\n"
        "if kill -0 $p 2>/dev/null; then echo SIGTERM left it running; kill -KILL $p; fi\n"
        "wait $p; rc=$?; echo ended $(( ($(date +%s%N) - t0) / 1000000 )) ms after the signal\n"
        "cat '" + d + "/out'; echo rc=$rc\n";
    TempFolder::WriteFile(dir / "run.sh", script);
    int code = -1;
    const std::string out = RunCommand("bash '" + (dir / "run.sh") + "' 2>&1", &code);
    for (int fd : fds) close(fd);
    EXPECT_FALSE(Has(out, "ended before the signal")) << out;
    EXPECT_FALSE(Has(out, "SIGTERM left it running")) << out;
    EXPECT_TRUE(Has(out, "connecting")) << out;
    // Given up with the code that called it, as a wait is.
    EXPECT_TRUE(Has(out, "Socket connect given up: the game is ending.")) << out;
    EXPECT_FALSE(Has(out, "connect answered")) << out;
    EXPECT_TRUE(Has(out, "game end ran")) << out;
    EXPECT_TRUE(Has(out, "rc=0\n")) << out;
    // How long the end took, for the record (no bound: a loaded machine's teardown varies).
    const size_t ended = out.find("ended ");
    if (ended != std::string::npos)
      RecordProperty(std::string(c.what) + (c.interpreter ? ", interpreter" : ", virtual machine"),
                     out.substr(ended, out.find('\n', ended) - ended));
  }
}

}  // namespace
