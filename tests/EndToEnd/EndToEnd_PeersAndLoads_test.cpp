// Games that meet peers and load files as users run them: UDP datagrams
// behind an empty one still arrive; HTTP requests of every verb send their
// body and HEAD answers at once; sounds and images that fail to load answer
// failure at once and name their own format; a shader that fails to compile
// stops the game before its first room.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Sound/OggToneFile.h"
#include "support/EndToEnd.h"
#include "support/LoopbackPeer.h"
#include "support/TempFolder.h"
#include "support/WaveCapture.h"

using namespace EndToEnd;

namespace {

// A UDP peer on 127.0.0.1 served by a thread of the test process: each of the
// first `senders` addresses that sends it a datagram gets `answer` back, one
// datagram per entry, in order.
class CUdpPeer {
 public:
  CUdpPeer(std::vector<std::string> answer, int senders) : m_answer(std::move(answer)) {
    m_socket = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof at;
    bind(m_socket, reinterpret_cast<sockaddr*>(&at), size);
    getsockname(m_socket, reinterpret_cast<sockaddr*>(&at), &size);
    m_port = ntohs(at.sin_port);
    m_thread = std::thread([this, senders] { Serve(senders); });
    while (!m_serving.load()) std::this_thread::yield();
  }
  ~CUdpPeer() {
    m_thread.join();
    close(m_socket);
  }
  CUdpPeer(const CUdpPeer&) = delete;
  CUdpPeer& operator=(const CUdpPeer&) = delete;
  int Port() const { return m_port; }

 private:
  void Serve(int senders) {
    m_serving = true;
    std::vector<uint16_t> seen;
    while (int(seen.size()) < senders) {
      pollfd p{m_socket, POLLIN, 0};
      if (poll(&p, 1, 30000) != 1) return;
      char probe[64];
      sockaddr_in from{};
      socklen_t size = sizeof from;
      if (recvfrom(m_socket, probe, sizeof probe, 0, reinterpret_cast<sockaddr*>(&from), &size) < 0) return;
      bool known = false;
      for (uint16_t port : seen) known = known || port == from.sin_port;
      if (known) continue;
      seen.push_back(from.sin_port);
      for (const std::string& datagram : m_answer)
        sendto(m_socket, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&from), size);
    }
  }
  std::vector<std::string> m_answer;
  int m_socket = -1;
  int m_port = 0;
  std::atomic<bool> m_serving{false};
  std::thread m_thread;
};

SGame OneObject(std::vector<AssetWriter::SObjectEvent> events) {
  SGame g;
  g.Place(g.AddObject("obj_test", std::move(events)), 0, 0);
  return g;
}

bool Has(const std::string& out, const std::string& text) { return out.find(text) != std::string::npos; }

// Runs the game with its debug console written to a file, whose text goes to *debug.
SRunResult RunLogged(const SGame& g, SRunOptions o, std::string* debug) {
  TempFolder logs;
  o.args.push_back("-debugoutput");
  o.args.push_back(logs / "debug.txt");
  SRunResult r = RunGame(g, o);
  *debug = TempFolder::ReadFile(logs / "debug.txt");
  return r;
}

}  // namespace

// A peer sends two datagrams, an empty one and two more, to a UDP server and
// to a UDP socket of the game: each gets all five, the empty one as a data
// event of size 0, in the order sent.
TEST(EndToEndPeersAndLoads, AnEmptyDatagramHoldsBackNoneBehindIt) {
  CUdpPeer peer({std::string("one", 4), std::string("two", 4), "", std::string("three", 6), std::string("four", 5)},
                2);
  std::string to = "\"127.0.0.1\", " + std::to_string(peer.Port());
  SGame g = OneObject(
      {Event(kCreate, 0,
             "srv = network_create_server(1, " + std::to_string(FreePort(true)) + ", 1); sock = network_create_socket(1);\n"
             "log_srv = \"\"; log_sock = \"\"; steps = 0;\n"
             "var b; b = buffer_create(4, 1, 1); buffer_write(b, 1, 7);\n"
             "network_send_udp(srv, " + to + ", b, 1); network_send_udp(sock, " + to + ", b, 1); buffer_delete(b);\n"),
       Event(kOther, 68,
             "if (ds_map_find_value(async_load, \"type\") == 3) {\n"
             "  var n, t; n = ds_map_find_value(async_load, \"size\"); t = \"\";\n"
             "  if (n > 0) t = buffer_read(ds_map_find_value(async_load, \"buffer\"), buffer_string);\n"
             "  t = \"[\" + string(n) + \" \" + t + \"]\";\n"
             "  if (ds_map_find_value(async_load, \"id\") == srv) log_srv += t; else log_sock += t;\n"
             "}\n"),
       Event(kStep, 0,
             "steps += 1;\n"
             "if ((string_count(\"four\", log_srv) > 0 && string_count(\"four\", log_sock) > 0) || steps > 300) {\n"
             "  show_debug_message(\"server \" + log_srv); show_debug_message(\"socket \" + log_sock); game_end();\n"
             "}\n")});
  SRunOptions options;
  options.pixels = false;
  options.maxFrames = 400;
  SRunResult r = RunGame(g, options);
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  const std::string want = "[4 one][4 two][0 ][6 three][5 four]";
  EXPECT_TRUE(r.Printed("server " + want)) << r.Describe();
  EXPECT_TRUE(r.Printed("socket " + want)) << r.Describe();
}

namespace {

// An HTTP server on 127.0.0.1 for `connections` requests, one after the other.
// HEAD is answered with headers announcing a body that never comes; GET
// /stall gets the headers and part of the body; any other request gets back
// the Content-Length it sent ("none" without one). The connections answered
// without their whole body stay open until the server goes, as a stalled
// server's would.
class CHttpEcho {
 public:
  explicit CHttpEcho(int connections) : m_peer([this](int peer) { Serve(peer); }, connections) {}
  std::string Base() const { return m_peer.Http(); }

 private:
  void Serve(int peer) {
    std::string request = CLoopbackPeer::ReadRequest(peer);
    if (request.compare(0, 5, "HEAD ") == 0 || request.compare(0, 11, "GET /stall ") == 0) {
      bool head = request[0] == 'H';
      CLoopbackPeer::SendAll(peer, std::string("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n") +
                                       (head ? "" : "part of it"));
      m_held.fds.push_back(dup(peer));
      return;
    }
    size_t end = request.find("\r\n\r\n");
    size_t at = request.find("Content-Length: ");
    std::string length = at != std::string::npos && at < end
                             ? request.substr(at + 16, request.find("\r\n", at) - at - 16)
                             : std::string("none");
    std::string verb = request.substr(0, request.find(' '));
    std::string body = verb + " length " + length + " body " + request.substr(end + 4);
    CLoopbackPeer::SendAll(peer, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                                     "\r\nConnection: close\r\n\r\n" + body);
  }
  // Written by the serving thread only; closed after it has ended (members go in reverse order).
  struct SHeld {
    std::vector<int> fds;
    ~SHeld() {
      for (int fd : fds) close(fd);
    }
  } m_held;
  CLoopbackPeer m_peer;
};

// The HTTP event's fields of the request `name` as one printed line. A
// request held for its body waits for the transfer's minute without a byte:
// half a minute tells that from an answer a loaded machine was slow over.
std::string PrintAnswer(const std::string& name) {
  return "if (ds_map_find_value(async_load, \"id\") == " + name + " && ds_map_find_value(async_load, \"status\") != 1) {\n"
         "  show_debug_message(\"" + name + " \" + string(ds_map_find_value(async_load, \"http_status\")) + \" [\" + "
         "string(ds_map_find_value(async_load, \"result\")) + \"] within 30 s: \" + string(get_timer() - t0 < 30000000));\n"
         "  done += 1;\n"
         "}\n";
}

}  // namespace

// HEAD answers with the server's status at once, though its headers announce
// a body; GET sends its body as PUT does.
TEST(EndToEndPeersAndLoads, HeadAnswersAtOnceAndGetSendsItsBody) {
  std::unique_ptr<CHttpEcho> server(new CHttpEcho(3));
  std::string base = server->Base();
  SGame g = OneObject(
      {Event(kCreate, 0,
             "done = 0; t0 = get_timer(); m = ds_map_create();\n"
             "head = http_request(\"" + base + "/head\", \"HEAD\", m, \"\");\n"
             "get = http_request(\"" + base + "/get\", \"GET\", m, \"get body\");\n"
             "put = http_request(\"" + base + "/put\", \"PUT\", m, \"put body\");\n"),
       Event(kOther, 62, PrintAnswer("head") + PrintAnswer("get") + PrintAnswer("put") + "if (done == 3) game_end();\n")});
  SRunOptions options;
  options.pixels = false;
  options.maxFrames = 6000;
  options.timeoutSeconds = 100;
  std::string debug;
  SRunResult r = RunLogged(g, options, &debug);
  server.reset();
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  EXPECT_TRUE(r.Printed("head 200 [] within 30 s: 1")) << r.Describe();
  EXPECT_TRUE(r.Printed("get 200 [GET length 8 body get body] within 30 s: 1")) << r.Describe();
  EXPECT_TRUE(r.Printed("put 200 [PUT length 8 body put body] within 30 s: 1")) << r.Describe();
  EXPECT_FALSE(Has(debug, "HttpError")) << debug;
}

// A server that stops sending in the middle of a body: the request fails when
// the transfer gives up on it (a minute without a byte), logged as a failure
// while reading, with the status the server gave.
TEST(EndToEndPeersAndLoads, AServerThatStallsInTheBodyFailsWhileReading) {
  std::unique_ptr<CHttpEcho> server(new CHttpEcho(1));
  std::string base = server->Base();
  SGame g = OneObject(
      {Event(kCreate, 0, "done = 0; t0 = get_timer(); stall = http_get(\"" + base + "/stall\");\n"),
       Event(kOther, 62,
             "if (ds_map_find_value(async_load, \"status\") != 1) {\n"
             "  show_debug_message(\"stall \" + string(ds_map_find_value(async_load, \"status\")) + \" \" + "
             "string(ds_map_find_value(async_load, \"http_status\"))); game_end();\n"
             "}\n")});
  SRunOptions options;
  options.pixels = false;
  options.maxFrames = 12000;
  options.timeoutSeconds = 120;
  std::string debug;
  SRunResult r = RunLogged(g, options, &debug);
  server.reset();
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  EXPECT_TRUE(r.Printed("stall -1 200")) << r.Describe();
  EXPECT_TRUE(Has(debug, "HttpError:InternetReadFile: ")) << debug;
  EXPECT_FALSE(Has(debug, "InternetConnect")) << debug;
}

namespace {

// An Ogg sound of the asset file streamed from `file` beside the game.
AssetWriter::SSoundEntry StreamedSound(const std::string& name, const std::string& file) {
  AssetWriter::SSoundEntry s;
  s.name = name;
  s.kind = 1;
  s.extension = ".ogg";
  s.fileName = file;
  return s;
}

SRunOptions Quiet(int32_t frames, bool interpreter) {
  SRunOptions o;
  o.pixels = false;
  o.maxFrames = frames;
  if (interpreter) o.args.push_back("-oldexec");
  return o;
}

}  // namespace

// A streamed sound whose file is not there plays nothing: every play answers
// -1 (no voice id naming a voice that never plays), as a sound of a file that
// is there still gets its voice.
TEST(EndToEndPeersAndLoads, AStreamedSoundWithoutItsFileAnswersMinusOne) {
  TempFolder scratch;
  std::vector<uint8_t> ogg = MakeOgg(scratch, 2, 44100, 1.0);
  if (ogg.empty()) GTEST_SKIP() << "no Ogg Vorbis encoder (libvorbis-dev) to make the test file";
  SGame g;
  g.sounds = {StreamedSound("snd_missing", "missing.ogg"), StreamedSound("snd_here", "here.ogg")};
  g.audio = {ogg, ogg};
  g.Place(g.AddObject("obj_play", {Event(kCreate, 0,
                                         "em = audio_emitter_create();\n"
                                         "show_debug_message(\"plays \" + string(audio_play_sound(snd_missing, 1, false)) + "
                                         "\" \" + string(audio_play_sound_on(em, snd_missing, false, 1)) + "
                                         "\" \" + string(audio_play_sound_at(snd_missing, 0, 0, 0, 100, 300, 1, false, 1)) + "
                                         "\" \" + string(audio_play_sound(snd_here, 1, false) >= 0));\n")}),
          0, 0);
  for (bool interpreter : {false, true}) {
    SCOPED_TRACE(interpreter ? "interpreter" : "virtual machine");
    WaveCapture capture;  // the child inherits the configuration
    SRunOptions o = Quiet(3, interpreter);
    o.gameFiles = {{"here.ogg", std::string(ogg.begin(), ogg.end())}};
    std::string debug;
    SRunResult r = RunLogged(g, o, &debug);
    EXPECT_EQ(r.exitCode, 0) << r.Describe();
    if (!capture.Written()) GTEST_SKIP() << "OpenAL could not open its wave writer here: " << r.Describe();
    EXPECT_TRUE(r.Printed("plays -1 -1 -1 1")) << r.Describe();
    EXPECT_TRUE(Has(debug, "could not find audio file for sound missing.ogg")) << debug;
  }
}

// The track position read in the step that moved a streamed voice is the new
// one, not where the worker had got to before it took the seek; every read
// after goes on from there with the clock, never mixing the old place with
// the new start.
TEST(EndToEndPeersAndLoads, AStreamedVoiceReadsTheTrackPositionItWasMovedTo) {
  TempFolder scratch;
  std::vector<uint8_t> ogg = MakeOgg(scratch, 2, 44100, 4.0);
  if (ogg.empty()) GTEST_SKIP() << "no Ogg Vorbis encoder (libvorbis-dev) to make the test file";
  SGame g;
  g.sounds = {StreamedSound("snd_music", "music.ogg")};
  g.audio = {ogg};
  g.Place(g.AddObject("obj_seek",
                      {Event(kCreate, 0, "v = audio_play_sound(snd_music, 1, true); phase = 0; frame = 0; log = \"\";"),
                       Event(kStep, 0,
                             "frame += 1; var q, el; q = audio_sound_get_track_position(v);\n"
                             "if (phase == 1) {\n"
                             "  el = (get_timer() - t0) / 1000000;\n"
                             "  if (q < last || q > 2.5 + el + 0.1) { ok = 0; log += \" [\" + string(q) + \" at \" + "
                             "string(el) + \"]\"; }\n"
                             "  last = q;\n"
                             "  if (q > 3) { log += \", later \" + string(ok); show_debug_message(log); game_end(); }\n"
                             "}\n"
                             "if (phase == 0 && q > 0.3) {\n"
                             "  audio_sound_set_track_position(v, 2.5); var p; p = audio_sound_get_track_position(v);\n"
                             "  t0 = get_timer(); last = 2.5; ok = 1; phase = 1;\n"
                             "  log += \"at once \" + string(p == 2.5);\n"
                             "}\n"
                             "if (frame == 1500) { show_debug_message(\"gave up \" + log); game_end(); }\n")}),
          0, 0);
  for (bool interpreter : {false, true}) {
    SCOPED_TRACE(interpreter ? "interpreter" : "virtual machine");
    WaveCapture capture;
    SRunOptions o = Quiet(1600, interpreter);
    o.timeoutSeconds = 120;
    o.gameFiles = {{"music.ogg", std::string(ogg.begin(), ogg.end())}};
    SRunResult r = RunGame(g, o);
    EXPECT_EQ(r.exitCode, 0) << r.Describe();
    if (!capture.Written()) GTEST_SKIP() << "OpenAL could not open its wave writer here: " << r.Describe();
    EXPECT_TRUE(r.Printed("at once 1, later 1")) << r.Describe();
  }
}

// A file named .mp3 that holds no MP3 is refused at the play, as a missing
// one is: it never reads as playing.
TEST(EndToEndPeersAndLoads, ADamagedMp3IsRefusedAtOnce) {
  SGame g;
  g.Place(g.AddObject("obj_music", {Event(kCreate, 0,
                                          "snd = sound_add(\"bad.mp3\", 1, 0); sound_play(snd); frame = 0;\n"
                                          "log = string(sound_isplaying(snd));"),
                                    Event(kStep, 0,
                                          "frame += 1; log += string(sound_isplaying(snd));\n"
                                          "if (frame == 3) show_debug_message(\"playing \" + log);\n")}),
          0, 0);
  WaveCapture capture;
  SRunOptions o = Quiet(5, false);
  std::string junk;
  for (int i = 0; i < 400; ++i) junk += "this is no MPEG audio at all. ";
  o.gameFiles = {{"bad.mp3", junk}};
  std::string debug;
  SRunResult r = RunLogged(g, o, &debug);
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  if (!capture.Written()) GTEST_SKIP() << "OpenAL could not open its wave writer here: " << r.Describe();
  EXPECT_TRUE(r.Printed("playing 0000")) << r.Describe();
  EXPECT_TRUE(Has(debug, "error opening mp3 file")) << debug;
}

// JPEG and GIF files that cannot be decoded are refused with a line naming
// their own format; nothing is said about PNG, which they never were.
TEST(EndToEndPeersAndLoads, AFailedJpegOrGifLoadNamesItsOwnFormat) {
  SGame g;
  g.Place(g.AddObject("obj_images", {Event(kCreate, 0,
                                           "show_debug_message(\"sprites \" + string(sprite_add(\"bad.jpg\", 1, false, false, 0, 0)) + "
                                           "\" \" + string(sprite_add(\"bad.gif\", 1, false, false, 0, 0)));")}),
          0, 0);
  SRunOptions o = Quiet(2, false);
  const std::string jpeg = std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00", 11) + std::string(200, '\x7F');
  const std::string gif = "GIF89a" + std::string("\x10\x00\x10\x00\x00\x00\x00", 7) + std::string(64, '\x55');
  o.gameFiles = {{"bad.jpg", jpeg}, {"bad.gif", gif}};
  std::string debug;
  SRunResult r = RunLogged(g, o, &debug);
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  EXPECT_TRUE(r.Printed("sprites -1 -1")) << r.Describe();
  EXPECT_TRUE(Has(debug, "JPEG image not decoded: ")) << debug;
  EXPECT_TRUE(Has(debug, "GIF image not decoded: ")) << debug;
  EXPECT_FALSE(Has(debug, "Not a PNG")) << debug;
  EXPECT_FALSE(Has(debug, "ReadPNG")) << debug;
}

// A fragment program that does not compile ends the game while it loads, with
// the compiler's message: no event of the first room runs.
TEST(EndToEndPeersAndLoads, AShaderThatFailsToCompileStopsTheGameBeforeItsFirstRoom) {
  SGame g;
  AssetWriter::SShaderEntry s;
  s.name = "sh_broken";
  s.vertex = "#version 120\nuniform mat4 lc_Matrices[5];\nvoid main() { gl_Position = lc_Matrices[4] * gl_Vertex; }\n";
  s.fragment = "#version 120\nvoid main() { gl_FragColor = no_such_colour; }\n";
  g.shaders.push_back(s);
  g.Place(g.AddObject("obj_first", {Event(kCreate, 0, "show_debug_message(\"created\"); x = undefined_name;"),
                                    Event(kOther, 4, "show_debug_message(\"room started\");")}),
          0, 0);
  SRunOptions o;
  o.maxFrames = 5;
  SRunResult r = RunGame(g, o);
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_EQ(r.exitCode, 255) << r.Describe();
  EXPECT_TRUE(Has(r.output, "FATAL ERROR in Fragment Shader compilation")) << r.Describe();
  EXPECT_TRUE(Has(r.output, "ShaderName: sh_broken")) << r.Describe();
  EXPECT_TRUE(Has(r.output, "no_such_colour")) << r.Describe();
  EXPECT_TRUE(Has(r.output, "stops before its first room")) << r.Describe();
  EXPECT_FALSE(r.Printed("created")) << r.Describe();
  EXPECT_FALSE(r.Printed("room started")) << r.Describe();
}
