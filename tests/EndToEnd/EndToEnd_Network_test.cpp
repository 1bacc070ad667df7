// Networking as games use it: two runner executables on 127.0.0.1, a server
// and a client, exchange packets both ways through the Networking event (Other
// 68) and see the connection and disconnection; a UDP server answers a UDP
// client; a raw connection trades unframed bytes with a plain TCP peer; and a
// client whose server goes away keeps running, its sends failing; peers that
// reset their connection at once neither fill a server nor keep its sockets;
// peers that flood, never read or never log in neither hold up the game nor
// keep a player out.
#include <arpa/inet.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <new>
#include <string>

#include "Files/Networking/Network_Socket.h"
#include "Tools/AssetWriter/AssetWriter.h"
#include "support/Command.h"
#include "support/EndToEnd.h"
#include "support/LoopbackPeer.h"
#include "support/TempFolder.h"

using namespace EndToEnd;

namespace {

// Whether this machine sends one small datagram to 255.255.255.255 at the
// port (a host without a route there refuses it): the broadcast's answer is
// 0 when the send goes out and -2 when it fails.
bool HostSendsBroadcast(int port) {
  int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  int on = 1;
  setsockopt(s, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_BROADCAST);
  to.sin_port = htons(uint16_t(port));
  bool sent = sendto(s, "ping", 4, 0, reinterpret_cast<sockaddr*>(&to), sizeof to) == 4;
  close(s);
  return sent;
}

// A game of one object with these events, placed once.
SGame OneObject(std::vector<AssetWriter::SObjectEvent> events) {
  SGame g;
  g.Place(g.AddObject("obj_net", std::move(events)), 0, 0);
  return g;
}

struct SPair {
  std::string server, client;
  int serverCode = -1, clientCode = -1;
};

// Runs both games at once in runner executables (each ends itself; a minute at most).
SPair RunPair(const SGame& server, const SGame& client) {
  TempFolder dir;
  SPair p;
  if (!AssetWriter::SaveFile(dir / "server.dat", Build(server)) ||
      !AssetWriter::SaveFile(dir / "client.dat", Build(client)))
    return p;
  auto line = [&](const char* name) {
    return "(SDL_VIDEODRIVER=dummy TOLVA_MAX_FRAMES=900 timeout 60 '" + RunnerExecutable() + "' -game '" +
           (dir / name) + ".dat' >'" + (dir / name) + ".out' 2>&1; echo $? >'" + (dir / name) + ".rc')";
  };
  int code = -1;
  RunCommand(line("server") + " & " + line("client") + "; wait", &code);
  p.server = TempFolder::ReadFile(dir / "server.out");
  p.client = TempFolder::ReadFile(dir / "client.out");
  p.serverCode = std::atoi(TempFolder::ReadFile(dir / "server.rc").c_str());
  p.clientCode = std::atoi(TempFolder::ReadFile(dir / "client.rc").c_str());
  return p;
}

bool Has(const std::string& out, const std::string& text) { return out.find(text) != std::string::npos; }

// Script text: a new buffer holding the string, sent with `send` to `to`.
std::string SendText(const std::string& send, const std::string& to, const std::string& text) {
  return "{ var b; b = buffer_create(64, 1, 1); buffer_write(b, 11, \"" + text + "\"); " + send + "(" + to +
         ", b, buffer_tell(b)); buffer_delete(b); }\n";
}

const char* kReadEvent =
    "var t, s; t = ds_map_find_value(async_load, \"type\"); s = \"\";\n"
    "if (t == 3) s = buffer_read(ds_map_find_value(async_load, \"buffer\"), 11);\n";

TEST(EndToEndNetwork, TwoRunnersExchangePacketsAndSeeTheConnectionComeAndGo) {
  std::string port = std::to_string(FreePort(false));
  SGame server = OneObject(
      {Event(kCreate, 0, "server = network_create_server(0, " + port + ", 4); show_debug_message(\"listening \" + string(server >= 0));"),
       Event(kOther, 68,
             std::string(kReadEvent) +
                 "if (t == 1) {\n"
                 "  show_debug_message(\"server: connect from \" + ds_map_find_value(async_load, \"ip\") + \" as \" + string(ds_map_find_value(async_load, \"socket\")));\n"
                 "  " + SendText("network_send_packet", "ds_map_find_value(async_load, \"socket\")", "hello client") +
                 "}\n"
                 "if (t == 3) {\n"
                 "  show_debug_message(\"server got: \" + s + \" (\" + string(ds_map_find_value(async_load, \"size\")) + \" bytes)\");\n"
                 "  " + SendText("network_send_packet", "ds_map_find_value(async_load, \"id\")", "answer to " + std::string("\" + s + \"")) +
                 "}\n"
                 "if (t == 2) { show_debug_message(\"server: disconnect\"); game_end(); }\n"
                 "if (async_load < 0) show_debug_message(\"no map\");\n")});
  SGame client = OneObject(
      {Event(kCreate, 0, "sock = network_create_socket(0); connected = false; tries = 0;"),
       Event(kStep, 0,
             "if (!connected) {\n"
             "  if (network_connect(sock, \"127.0.0.1\", " + port + ") == 0) {\n"
             "    connected = true; show_debug_message(\"client: connected\");\n"
             "    " + SendText("network_send_packet", "sock", "hello server") +
             "  } else { tries += 1; if (tries > 300) { show_debug_message(\"client: no server\"); game_end(); } }\n"
             "}\n"),
       Event(kOther, 68,
             std::string(kReadEvent) +
                 "show_debug_message(\"client got: \" + s);\n"
                 "if (string_pos(\"answer\", s) == 1) { network_destroy(sock); game_end(); }\n")});
  SPair p = RunPair(server, client);
  std::string both = "server:\n" + p.server + "\nclient:\n" + p.client;
  EXPECT_EQ(p.serverCode, 0) << both;
  EXPECT_EQ(p.clientCode, 0) << both;
  EXPECT_TRUE(Has(p.server, "listening 1")) << both;
  EXPECT_TRUE(Has(p.server, "server: connect from 127.0.0.1 as ")) << both;
  EXPECT_TRUE(Has(p.client, "client: connected")) << both;
  // Sent by the server in its connection event, right behind the handshake's reply.
  EXPECT_TRUE(Has(p.client, "client got: hello client")) << both;
  EXPECT_TRUE(Has(p.server, "server got: hello server (13 bytes)")) << both;
  EXPECT_TRUE(Has(p.client, "client got: answer to hello server")) << both;
  EXPECT_TRUE(Has(p.server, "server: disconnect")) << both;
  EXPECT_FALSE(Has(p.server, "no map")) << both;
}

TEST(EndToEndNetwork, AClientWhoseServerGoesAwayKeepsRunningAndItsSendsFail) {
  std::string port = std::to_string(FreePort(false));
  SGame server = OneObject(
      {Event(kCreate, 0, "server = network_create_server(0, " + port + ", 4);"),
       Event(kOther, 68,
             "if (ds_map_find_value(async_load, \"type\") == 1) {\n"
             "  " + SendText("network_send_packet", "ds_map_find_value(async_load, \"socket\")", "bye") +
             "  show_debug_message(\"server: leaving\"); game_end();\n}\n")});
  SGame client = OneObject(
      {Event(kCreate, 0, "sock = network_create_socket(0); connected = false; tries = 0; sends = 0;"),
       Event(kStep, 0,
             "if (!connected) {\n"
             "  connected = network_connect(sock, \"127.0.0.1\", " + port + ") == 0;\n"
             "  tries += 1; if (tries > 300) { show_debug_message(\"client: no server\"); game_end(); }\n"
             "} else {\n"
             "  var b, r; b = buffer_create(8, 1, 1); buffer_write(b, 1, 7);\n"
             "  r = network_send_packet(sock, b, 1); buffer_delete(b);\n"
             "  sends += 1;\n"
             "  if (r < 0) { show_debug_message(\"client: send failed, still running\"); game_end(); }\n"
             "  else if (sends > 600) { show_debug_message(\"client: sends never failed\"); game_end(); }\n"
             "}\n"),
       Event(kOther, 68, std::string(kReadEvent) + "show_debug_message(\"client got: \" + s + \" type \" + string(t));\n")});
  SPair p = RunPair(server, client);
  std::string both = "server:\n" + p.server + "\nclient:\n" + p.client;
  EXPECT_EQ(p.serverCode, 0) << both;
  EXPECT_EQ(p.clientCode, 0) << both;
  EXPECT_TRUE(Has(p.server, "server: leaving")) << both;
  EXPECT_TRUE(Has(p.client, "client got: bye type 3")) << both;
  // A script's own client socket is told of no disconnection: its sends fail.
  EXPECT_FALSE(Has(p.client, "type 2")) << both;
  EXPECT_TRUE(Has(p.client, "client: send failed, still running")) << both;
}

TEST(EndToEndNetwork, AUdpServerAnswersAUdpClientAtTheSendersAddress) {
  std::string port = std::to_string(FreePort(true));
  SGame server = OneObject(
      {Event(kCreate, 0, "server = network_create_server(1, " + port + ", 1);"),
       Event(kOther, 68,
             std::string(kReadEvent) +
                 "if (t == 3) {\n"
                 "  show_debug_message(\"udp server got: \" + s + \" on \" + string(ds_map_find_value(async_load, \"id\") == server) + \" from \" + ds_map_find_value(async_load, \"ip\"));\n"
                 "  var b; b = buffer_create(64, 1, 1); buffer_write(b, 11, \"udp answer\");\n"
                 "  network_send_udp(server, ds_map_find_value(async_load, \"ip\"), ds_map_find_value(async_load, \"port\"), b, buffer_tell(b));\n"
                 "  buffer_delete(b); game_end();\n"
                 "}\n")});
  SGame client = OneObject(
      {Event(kCreate, 0, "sock = network_create_socket(1); n = 0;"),
       Event(kStep, 0,
             "if (n mod 10 == 0) {\n"
             "  var b; b = buffer_create(64, 1, 1); buffer_write(b, 11, \"udp hello\");\n"
             "  network_send_udp(sock, \"127.0.0.1\", " + port + ", b, buffer_tell(b)); buffer_delete(b);\n"
             "}\n"
             "n += 1; if (n > 600) { show_debug_message(\"udp client: no answer\"); game_end(); }\n"),
       Event(kOther, 68,
             std::string(kReadEvent) + "show_debug_message(\"udp client got: \" + s + \" (\" + string(ds_map_find_value(async_load, \"size\")) + \" bytes)\"); game_end();\n")});
  SPair p = RunPair(server, client);
  std::string both = "server:\n" + p.server + "\nclient:\n" + p.client;
  EXPECT_EQ(p.serverCode, 0) << both;
  EXPECT_EQ(p.clientCode, 0) << both;
  EXPECT_TRUE(Has(p.server, "udp server got: udp hello on 1 from 127.0.0.1")) << both;
  // The framing header is taken off: the payload alone, its text and NUL.
  EXPECT_TRUE(Has(p.client, "udp client got: udp answer (11 bytes)")) << both;
}

// A game that destroys the Networking event's map and makes a map of its own
// in the freed slot keeps that map as it made it through the next events.
TEST(EndToEndNetwork, AMapMadeInTheSlotOfTheDestroyedEventMapIsNotTheNextEventsMap) {
  std::string port = std::to_string(FreePort(true));
  SGame g = OneObject(
      {Event(kCreate, 0,
             "server = network_create_server(1, " + port + ", 1); sock = network_create_socket(1);"
             "events = 0; mine = -1; n = 0;"),
       Event(kStep, 0,
             "if (n mod 5 == 0) " + SendText("network_send_udp", "sock, \"127.0.0.1\", " + port, "hi") +
                 "n += 1; if (n > 300) { show_debug_message(\"no events\"); game_end(); }\n"),
       Event(kOther, 68,
             "if (ds_map_find_value(async_load, \"id\") == server) {\n"
             "  events += 1;\n"
             "  if (events == 1) { var made; made = async_load; ds_map_destroy(async_load);\n"
             "    mine = ds_map_create(); ds_map_add(mine, \"k\", 5);\n"
             "    show_debug_message(\"same slot \" + string(mine == made)); }\n"
             "  if (events == 3) { show_debug_message(\"mine \" + string(ds_map_size(mine)) + \" \"\n"
             "    + string(ds_map_find_value(mine, \"k\")) + \" \" + string(async_load != mine)); game_end(); }\n"
             "}\n")});
  TempFolder dir;
  ASSERT_TRUE(AssetWriter::SaveFile(dir / "game.dat", Build(g)));
  int code = -1;
  std::string out = RunCommand("SDL_VIDEODRIVER=dummy TOLVA_MAX_FRAMES=900 timeout 60 '" + RunnerExecutable() +
                                   "' -game '" + (dir / "game.dat") + "' 2>&1",
                               &code);
  EXPECT_EQ(code, 0) << out;
  EXPECT_TRUE(Has(out, "same slot 1")) << out;
  EXPECT_TRUE(Has(out, "mine 1 5 1")) << out;
}

// A plain TCP peer (no engine handshake): sends "raw hello", waits for "ping"
// and answers "pong", each with its NUL.
class CRawPeer {
 public:
  int Port() const { return m_peer.Port(); }
  std::string heard;

 private:
  void Serve(int peer) {
    CLoopbackPeer::SendAll(peer, "raw hello", 10);
    while (heard.size() < 5 && CLoopbackPeer::ReadSome(peer, &heard)) {
    }
    if (heard == std::string("ping", 5)) CLoopbackPeer::SendAll(peer, "pong", 5);
    pollfd q{peer, POLLIN, 0};
    poll(&q, 1, 20000);  // until the game closes its end
  }
  CLoopbackPeer m_peer{[this](int peer) { Serve(peer); }};
};

TEST(EndToEndNetwork, ARawConnectionTradesUnframedBytesWithAPlainPeer) {
  CRawPeer peer;
  SGame g = OneObject(
      {Event(kCreate, 0,
             "sock = network_create_socket(0);\n"
             "show_debug_message(\"raw connect \" + string(network_connect_raw(sock, \"127.0.0.1\", " +
                 std::to_string(peer.Port()) + ")));\n"),
       Event(kOther, 68,
             std::string(kReadEvent) + "show_debug_message(\"raw got: \" + s + \" (\" + string(ds_map_find_value(async_load, \"size\")) + \" bytes)\");\n"
             "if (s == \"raw hello\") " + SendText("network_send_raw", "sock", "ping") +
             "if (s == \"pong\") { network_destroy(sock); game_end(); }\n")});
  SRunOptions o;
  o.pixels = false;
  o.maxFrames = 900;
  SRunResult r = RunGame(g, o);
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  EXPECT_TRUE(r.Printed("raw connect 0")) << r.Describe();
  EXPECT_TRUE(r.Printed("raw got: raw hello (10 bytes)")) << r.Describe();
  EXPECT_TRUE(r.Printed("raw got: pong (5 bytes)")) << r.Describe();
  EXPECT_EQ(peer.heard, std::string("ping", 5));
}

// The smaller built-ins and the refusals, each row a call and what it answers.
TEST(EndToEndNetwork, TheBuiltInsAnswerAsTheirTableSays) {
  struct SRow {
    std::string call;
    const char* answer;
  };
  const int broadcastPort = FreePort(true);
  const SRow rows[] = {
      {"network_resolve(\"localhost\")", "127.0.0.1"},
      {"network_resolve(\"127.0.0.1\")", "127.0.0.1"},
      {"network_set_timeout(u, 500, 500)", "0"},
      {"network_receive_packet(u, b, 1)", "0"},
      {"network_send_broadcast(u, " + std::to_string(broadcastPort) + ", b, 4)",
       HostSendsBroadcast(broadcastPort) ? "0" : "-2"},
      // Larger than any datagram: the send fails.
      {"network_send_broadcast(u, " + std::to_string(broadcastPort) + ", w, 70000)", "-2"},
      {"network_send_udp(u, \"127.0.0.1\", " + std::to_string(FreePort(true)) + ", b, 4)", "0"},
      {"network_send_packet(u, 12345, 4)", "-1"},
      {"network_receive_packet(u, 12345, 1)", "0"},
      {"network_create_server(0, 0, 0)", "-1"},
      {"network_create_server(0, 0, 1015)", "-1"},
      {"network_create_server(0, 0, 1014) >= 0", "1"},
      {"network_connect(63, \"127.0.0.1\", 1)", "0"},
      {"network_destroy(999)", "-1"},
      {"network_destroy(t)", "-1"},
      {"network_destroy(t)", "-1"},
  };
  std::string code =
      "u = network_create_socket(1); t = network_create_socket(0); b = buffer_create(4, 0, 1);"
      "w = buffer_create(70000, 0, 1);\n";
  for (size_t i = 0; i < std::size(rows); ++i)
    code += "show_debug_message(\"row " + std::to_string(i) + " = \" + string(" + rows[i].call + "));\n";
  // The 64 entries taken, the next socket is refused.
  code += "var k, last; last = -1; for (k = 0; k < 70; k += 1) { var s; s = network_create_socket(0); if (s < 0) break; last = s; }\n"
          "show_debug_message(\"last \" + string(last) + \" then \" + string(network_create_socket(0)));\ngame_end();\n";
  SGame g = OneObject({Event(kCreate, 0, code)});
  SRunOptions o;
  o.pixels = false;
  o.args = {"-noerrors"};
  SRunResult r = RunGame(g, o);
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  for (size_t i = 0; i < std::size(rows); ++i) {
    std::string line = "row " + std::to_string(i) + " = " + rows[i].answer;
    EXPECT_TRUE(r.Printed(line)) << rows[i].call << " should answer " << rows[i].answer << "\n" << r.Describe();
  }
  EXPECT_TRUE(r.Printed("last 63 then -1")) << r.Describe();
  EXPECT_TRUE(Has(r.output, "Illegal number of clients for server")) << r.Describe();
  EXPECT_TRUE(Has(r.output, "Illegal Buffer ID")) << r.Describe();
}

// While a room change is pending a connection is not told to the game but
// data is: a client connecting after room_restart() is not announced, while the
// packet an earlier client sent arrives during that connect (the game's own
// server is polled while its client waits).
TEST(EndToEndNetwork, APendingRoomChangeHoldsBackConnectionsButNotData) {
  std::string port = std::to_string(FreePort(false));
  SGame g;
  AssetWriter::SObjectEntry o;
  o.name = "obj_net";
  o.persistent = true;
  o.events = {
      Event(kCreate, 0, "srv = network_create_server(0, " + port + ", 4); step = 0;"),
      Event(kStep, 0,
            "step += 1;\n"
            "if (step == 2) {\n"
            "  a = network_create_socket(0);\n"
            "  show_debug_message(\"connect a \" + string(network_connect(a, \"127.0.0.1\", " + port + ")));\n"
            "  " + SendText("network_send_packet", "a", "first") +
            "  room_restart();\n"
            "  b = network_create_socket(0);\n"
            "  show_debug_message(\"connect b \" + string(network_connect(b, \"127.0.0.1\", " + port + ")));\n"
            "  show_debug_message(\"after b\");\n"
            "}\n"
            "if (step == 8) game_end();\n"),
      Event(kOther, 68,
            std::string(kReadEvent) +
                "if (t == 1) show_debug_message(\"connection \" + string(ds_map_find_value(async_load, \"socket\")));\n"
                "if (t == 3) show_debug_message(\"data \" + s);\n")};
  g.objects.push_back(o);
  g.Place(int32_t(g.objects.size()) - 1, 0, 0);
  SRunOptions opts;
  opts.pixels = false;
  opts.maxFrames = 300;
  SRunResult r = RunGame(g, opts);
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  EXPECT_TRUE(r.Printed("connect a 0")) << r.Describe();
  EXPECT_TRUE(r.Printed("connect b 0")) << r.Describe();
  size_t connection = r.output.find("connection ");
  ASSERT_NE(connection, std::string::npos) << r.Describe();
  EXPECT_EQ(r.output.find("connection ", connection + 1), std::string::npos) << "b is not announced\n" << r.Describe();
  size_t data = r.output.find("data first");
  ASSERT_NE(data, std::string::npos) << r.Describe();
  EXPECT_LT(data, r.output.find("after b")) << "the data came during b's connect\n" << r.Describe();
}

// What the peers of the reset test saw. The peers run in a process of their
// own, forked before the game while this process has one thread: a game
// forked while a peer thread held a lock (the allocator's, in fopen) would
// inherit it held and could hang.
struct SResetPeers {
  long game = 0;
  int before = -1, afterPeers = -1;
  char greeting[NETWORK_GREETING_SIZE] = {};
  int greetingBytes = 0, replyBytes = 0;
  bool listening = false;
};

bool IsListening(int port) {
  FILE* f = std::fopen("/proc/net/tcp", "r");
  if (!f) return false;
  char line[512], wanted[16];
  std::snprintf(wanted, sizeof wanted, ":%04X", port);
  bool found = false;
  while (!found && std::fgets(line, sizeof line, f)) {
    char local[64], remote[64], state[8];
    if (std::sscanf(line, " %*s %63s %63s %7s", local, remote, state) != 3) continue;
    const char* colon = std::strchr(local, ':');
    found = colon && std::strcmp(colon, wanted) == 0 && std::strcmp(state, "0A") == 0;
  }
  std::fclose(f);
  return found;
}

// The forked game: the child of `parent` that is not this process.
long GameChild(long wantedParent) {
  DIR* dir = opendir("/proc");
  if (!dir) return 0;
  long found = 0;
  while (dirent* e = readdir(dir)) {
    char path[300], text[512];
    std::snprintf(path, sizeof path, "/proc/%s/stat", e->d_name);
    FILE* f = std::fopen(path, "r");
    if (!f) continue;
    size_t n = std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
    text[n] = 0;
    const char* close = std::strrchr(text, ')');
    long parent = 0;
    if (close && std::sscanf(close + 1, " %*c %ld", &parent) == 1 && wantedParent == parent &&
        std::atol(e->d_name) != long(getpid()))
      found = std::atol(e->d_name);
  }
  closedir(dir);
  return found;
}

int OpenSockets(long pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%ld/fd", pid);
  DIR* dir = opendir(path);
  if (!dir) return -1;
  int n = 0;
  while (dirent* e = readdir(dir)) {
    char link[400], target[128];
    std::snprintf(link, sizeof link, "%s/%s", path, e->d_name);
    ssize_t got = readlink(link, target, sizeof target - 1);
    if (got > 0 && std::strncmp(target, "socket:", 7) == 0) ++n;
  }
  closedir(dir);
  return n;
}

int ConnectTo(int port) {
  int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  to.sin_port = htons(uint16_t(port));
  if (connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    close(s);
    return -1;
  }
  return s;
}

int ReadFor(int s, char* into, int want) {
  int got = 0;
  while (got < want) {
    pollfd q{s, POLLIN, 0};
    if (poll(&q, 1, 5000) != 1) break;
    ssize_t n = read(s, into + got, size_t(want - got));
    if (n <= 0) break;
    got += int(n);
  }
  return got;
}

void ResetPeers(int port, int peers, SResetPeers* seen) {
  for (int i = 0; i < 600 && !IsListening(port); ++i) usleep(50000);
  seen->listening = IsListening(port);
  seen->game = GameChild(long(getppid()));
  if (!seen->listening || seen->game == 0) return;
  usleep(200000);
  seen->before = OpenSockets(seen->game);
  // Each peer connects and resets (linger 0) before the server's next poll.
  for (int i = 0; i < peers; ++i) {
    int s = ConnectTo(port);
    if (s < 0) continue;
    linger off{1, 0};
    setsockopt(s, SOL_SOCKET, SO_LINGER, &off, sizeof off);
    close(s);
    usleep(40000);
  }
  for (int i = 0; i < 100; ++i) {
    seen->afterPeers = OpenSockets(seen->game);
    if (seen->afterPeers == seen->before) break;
    usleep(50000);
  }
  int honest = ConnectTo(port);
  if (honest < 0) return;
  seen->greetingBytes = ReadFor(honest, seen->greeting, NETWORK_GREETING_SIZE);
  if (seen->greetingBytes == NETWORK_GREETING_SIZE &&
      std::memcmp(seen->greeting, g_NetworkGreeting, NETWORK_GREETING_SIZE) == 0) {
    uint8_t answer[NETWORK_ANSWER_SIZE] = {};
    Network_WriteWord(answer, NETWORK_ANSWER_WORD1);
    Network_WriteWord(answer + 4, NETWORK_ANSWER_WORD2);
    Network_WriteWord(answer + 8, NETWORK_ANSWER_SIZE);
    send(honest, answer, sizeof answer, MSG_NOSIGNAL);
    char reply[NETWORK_REPLY_SIZE];
    seen->replyBytes = ReadFor(honest, reply, NETWORK_REPLY_SIZE);
    // Until the game, told of the connection, ends.
    pollfd q{honest, POLLIN, 0};
    poll(&q, 1, 10000);
  } else {
    kill(pid_t(seen->game), SIGKILL);  // refused: the game would wait for no one
  }
  close(honest);
}

// A server of two places; thirty peers each connect and reset at once, their
// greeting failing. Every one gives back its place and its socket: an honest
// client is greeted and logs in, and the game holds the sockets it held before.
TEST(EndToEndNetwork, PeersThatResetAtOnceGiveBackTheirPlacesAndSockets) {
  const int port = FreePort(false);
  SGame g = OneObject(
      {Event(kCreate, 0, "srv = network_create_server(0, " + std::to_string(port) + ", 2);"),
       Event(kOther, 68,
             "if (ds_map_find_value(async_load, \"type\") == 1) { show_debug_message(\"logged in\"); game_end(); }\n")});
  void* shared = mmap(nullptr, sizeof(SResetPeers), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(shared, MAP_FAILED);
  SResetPeers* peersSaw = new (shared) SResetPeers();
  pid_t peers = fork();
  ASSERT_GE(peers, 0);
  if (peers == 0) {
    ResetPeers(port, 30, peersSaw);
    _exit(0);
  }
  SRunOptions o;
  o.pixels = false;
  o.maxFrames = 3000;
  o.timeoutSeconds = 90;
  SRunResult r = RunGame(g, o);
  int status = 0;
  waitpid(peers, &status, 0);
  SResetPeers seen = *peersSaw;
  munmap(shared, sizeof(SResetPeers));
  ASSERT_TRUE(seen.listening) << r.Describe();
  ASSERT_NE(seen.game, 0) << r.Describe();
  EXPECT_GT(seen.before, 0) << r.Describe();
  EXPECT_EQ(seen.afterPeers, seen.before) << "open sockets before the peers and after them\n" << r.Describe();
  EXPECT_EQ(std::string(seen.greeting, size_t(seen.greetingBytes)),
            std::string(g_NetworkGreeting, NETWORK_GREETING_SIZE))
      << r.Describe();
  EXPECT_EQ(seen.replyBytes, NETWORK_REPLY_SIZE) << r.Describe();
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_TRUE(r.Printed("logged in")) << r.Describe();
}

// A peer faster than the game: a UDP server whose every datagram makes it
// send itself another, and a raw connection whose peer streams empty packets
// without end. Each step takes its share and the game steps on to its end.
TEST(EndToEndNetwork, APeerThatNeverStopsSendingDoesNotHoldUpTheStep) {
  std::atomic<bool> over{false};
  CLoopbackPeer flood([&over](int peer) {
    uint8_t block[12 * 5000];
    for (int i = 0; i < 5000; ++i) {
      Network_WriteWord(block + 12 * i, NETWORK_PACKET_MAGIC);
      Network_WriteWord(block + 12 * i + 4, NETWORK_HEADER_SIZE);
      Network_WriteWord(block + 12 * i + 8, 0);
    }
    while (!over.load() && send(peer, block, sizeof block, MSG_NOSIGNAL) > 0) {
    }
  });
  const std::string port = std::to_string(FreePort(true));
  SGame g = OneObject(
      {Event(kCreate, 0,
             "srv = network_create_server(1, " + port + ", 1); b = buffer_create(4, 1, 1); buffer_write(b, 1, 7);\n"
             "network_send_udp(srv, \"127.0.0.1\", " + port + ", b, 1);\n"
             "sock = network_create_socket(0); show_debug_message(\"raw \" + string(network_connect_raw(sock, \"127.0.0.1\", " +
                 std::to_string(flood.Port()) + ")));\n"
             "steps = 0; udp = 0; tcp = 0;\n"),
       Event(kStep, 0,
             "steps += 1; if (steps == 20) { show_debug_message(\"stepped on \" + string(udp > 0) + \" \" + string(tcp > 0)); game_end(); }\n"),
       Event(kOther, 68,
             "if (ds_map_find_value(async_load, \"id\") == srv) { udp += 1; network_send_udp(srv, \"127.0.0.1\", " + port +
                 ", b, 1); } else tcp += 1;\n")});
  SRunOptions o;
  o.pixels = false;
  o.maxFrames = 600;
  o.timeoutSeconds = 120;  // a guard only: the game ends itself
  SRunResult r = RunGame(g, o);
  over = true;
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_TRUE(r.Printed("raw 0")) << r.Describe();
  EXPECT_TRUE(r.Printed("stepped on 1 1")) << r.Describe();
}

// A server of two places, both taken by raw connections of the game itself
// that never answer the greeting: a client that logs in is let in, the idle
// peer that waited longest giving way, while a server full of logged-in
// clients still refuses the next.
TEST(EndToEndNetwork, PeersThatNeverLogInDoNotKeepOutOneThatDoes) {
  const std::string port = std::to_string(FreePort(false));
  SGame g = OneObject(
      {Event(kCreate, 0,
             "srv = network_create_server(0, " + port + ", 2); step = 0;\n"
             "r1 = network_create_socket(0); network_connect_raw(r1, \"127.0.0.1\", " + port + ");\n"
             "r2 = network_create_socket(0); network_connect_raw(r2, \"127.0.0.1\", " + port + ");\n"),
       Event(kStep, 0,
             "step += 1;\n"
             "if (step == 5) { c1 = network_create_socket(0); show_debug_message(\"first \" + string(network_connect(c1, \"127.0.0.1\", " + port + "))); }\n"
             "if (step == 6) { c2 = network_create_socket(0); show_debug_message(\"second \" + string(network_connect(c2, \"127.0.0.1\", " + port + "))); }\n"
             "if (step == 7) { c3 = network_create_socket(0); show_debug_message(\"third \" + string(network_connect(c3, \"127.0.0.1\", " + port + "))); game_end(); }\n")});
  SRunOptions o;
  o.pixels = false;
  o.maxFrames = 600;
  o.timeoutSeconds = 120;  // a guard only: the game ends itself
  SRunResult r = RunGame(g, o);
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_TRUE(r.Printed("first 0")) << r.Describe();
  EXPECT_TRUE(r.Printed("second 0")) << r.Describe();
  EXPECT_TRUE(r.Printed("third -1")) << r.Describe();
}

// A peer that takes the connection and never reads: once its buffers are full
// each send gives up after the socket's write time limit, and the game steps on.
TEST(EndToEndNetwork, APeerThatNeverReadsDoesNotHoldASendForEver) {
  std::atomic<bool> over{false};
  // The peer holds on longer than the run's guard: a send that waited for it would be killed, not freed.
  CLoopbackPeer deaf([&over](int) {
    for (int i = 0; i < 3000 && !over.load(); ++i) usleep(50000);
  });
  SGame g = OneObject(
      {Event(kCreate, 0,
             "big = buffer_create(1048576, 0, 1); c = network_create_socket(0); steps = 0; short = 0;\n"
             "show_debug_message(\"raw \" + string(network_connect_raw(c, \"127.0.0.1\", " + std::to_string(deaf.Port()) + ")));\n"),
       Event(kStep, 0,
             "steps += 1; if (network_send_raw(c, big, 1048576) < 1048576) short += 1;\n"
             "if (steps == 20) { show_debug_message(\"stepped on \" + string(short > 0)); game_end(); }\n")});
  SRunOptions o;
  o.pixels = false;
  o.maxFrames = 600;
  o.timeoutSeconds = 90;
  SRunResult r = RunGame(g, o);
  over = true;
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_TRUE(r.Printed("raw 0")) << r.Describe();
  EXPECT_TRUE(r.Printed("stepped on 1")) << r.Describe();
}

// A UDP server's port is its own: a second server on it is refused, and
// datagrams still reach the first.
TEST(EndToEndNetwork, AUdpServersPortCannotBeTakenBySecondSocket) {
  const int port = FreePort(true);
  const std::string p = std::to_string(port);
  SGame g = OneObject(
      {Event(kCreate, 0,
             "a = network_create_server(1, " + p + ", 1); b = network_create_server(1, " + p + ", 1);\n"
             "show_debug_message(\"second \" + string(b));\n"
             "u = network_create_socket(1); k = buffer_create(4, 1, 1); buffer_write(k, 1, 7);\n"
             "network_send_udp(u, \"127.0.0.1\", " + p + ", k, 1); steps = 0;\n"),
       Event(kStep, 0, "steps += 1; if (steps == 300) { show_debug_message(\"nothing\"); game_end(); }\n"),
       Event(kOther, 68, "show_debug_message(\"first got \" + string(ds_map_find_value(async_load, \"id\") == a)); game_end();\n")});
  SRunOptions o;
  o.pixels = false;
  o.maxFrames = 600;
  o.args = {"-noerrors"};
  SRunResult r = RunGame(g, o);
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_TRUE(r.Printed("second -1")) << r.Describe();
  EXPECT_TRUE(r.Printed("first got 1")) << r.Describe();
}

// A data handler that connects a new client to its own server polls that
// server inside its poll; a client that sent nothing and is still there is
// not taken for gone (here the one after a client that left in that step).
TEST(EndToEndNetwork, AConnectInsideAHandlerDropsNoOtherClient) {
  const std::string port = std::to_string(FreePort(false));
  SGame g = OneObject(
      {Event(kCreate, 0,
             "srv = network_create_server(0, " + port + ", 8); d = -1; n = 0; k = buffer_create(4, 1, 1); buffer_write(k, 5, 1);\n"
             "a = network_create_socket(0); b = network_create_socket(0); c = network_create_socket(0);\n"
             "network_connect(a, \"127.0.0.1\", " + port + "); network_connect(b, \"127.0.0.1\", " + port + "); network_connect(c, \"127.0.0.1\", " + port + ");\n"),
       Event(kStep, 0,
             "n += 1; if (n == 3) { network_destroy(b); network_send_packet(a, k, 4); }\n"
             "if (n == 20) game_end();\n"),
       Event(kOther, 68,
             "var t; t = ds_map_find_value(async_load, \"type\");\n"
             "if (t == 2) show_debug_message(\"gone \" + string(ds_map_find_value(async_load, \"socket\")));\n"
             "if (t == 3 && d < 0) { d = network_create_socket(0); show_debug_message(\"d \" + string(network_connect(d, \"127.0.0.1\", " + port + "))); }\n")});
  SRunOptions o;
  o.pixels = false;
  o.maxFrames = 600;
  o.timeoutSeconds = 120;  // a guard only: the game ends itself
  SRunResult r = RunGame(g, o);
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_TRUE(r.Printed("d 0")) << r.Describe();
  EXPECT_TRUE(r.Printed("gone 5")) << r.Describe();  // b's end of the server
  EXPECT_FALSE(r.Printed("gone 6")) << r.Describe();  // c's, still connected
}

// The handler of one packet connects to its own server, which reads on from
// the same client in that inner poll: the start of the next packet it takes
// there is kept, and the packet arrives whole when its end comes.
TEST(EndToEndNetwork, APacketBegunInsideAHandlersPollArrivesWhole) {
  const std::string port = std::to_string(FreePort(false));
  SGame g = OneObject(
      {Event(kCreate, 0,
             "srv = network_create_server(0, " + port + ", 8); d = -1; n = 0;\n"
             "a = network_create_socket(0); network_connect(a, \"127.0.0.1\", " + port + ");\n"
             "k = buffer_create(64, 1, 1);\n"
             "buffer_write(k, 5, 3735929054); buffer_write(k, 5, 12); buffer_write(k, 5, 4); buffer_write(k, 5, 7);\n"
             "buffer_write(k, 5, 3735929054); buffer_write(k, 5, 12); buffer_write(k, 5, 8); buffer_write(k, 5, 9);\n"),
       Event(kStep, 0,
             "n += 1; if (n == 3) network_send_raw(a, k, 32);\n"
             "if (n == 6) { var e; e = buffer_create(4, 1, 1); buffer_write(e, 5, 10); network_send_raw(a, e, 4); buffer_delete(e); }\n"
             "if (n == 20) game_end();\n"),
       Event(kOther, 68,
             "if (ds_map_find_value(async_load, \"type\") == 3) {\n"
             "  show_debug_message(\"got \" + string(ds_map_find_value(async_load, \"size\")));\n"
             "  if (d < 0) { d = network_create_socket(0); network_connect(d, \"127.0.0.1\", " + port + "); }\n"
             "}\n")});
  SRunOptions o;
  o.pixels = false;
  o.maxFrames = 600;
  o.timeoutSeconds = 120;  // a guard only: the game ends itself
  SRunResult r = RunGame(g, o);
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_TRUE(r.Printed("got 4")) << r.Describe();
  EXPECT_TRUE(r.Printed("got 8")) << r.Describe();
}

}  // namespace
