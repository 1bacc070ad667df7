// HTTP requests as games make them, against a local server on 127.0.0.1: a
// url with spaces and other letters the URL syntax does not allow is sent
// escaped, as browsers send it; a body within the bound arrives whole; a body
// that never ends, or one announced beyond the bound, fails (status -1) with
// nothing of it handed to the game.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Files/Networking/Network_Http.h"
#include "Platform/MemoryManager.h"
#include "support/EndToEnd.h"
#include "support/LoopbackPeer.h"
#include "support/TempFolder.h"

using namespace EndToEnd;

namespace {

enum EAnswer { kShort, kLarge, kEndless, kAnnouncedHuge };
constexpr size_t kLargeSize = size_t(20) << 20;

// Answers one request on 127.0.0.1 as `answer` says and keeps its request line.
class CHttpPeer {
 public:
  explicit CHttpPeer(EAnswer answer) : m_answer(answer) {}
  std::string Base() const { return m_peer.Http(); }
  std::string requestLine;

 private:
  void Serve(int peer) {
    std::string request = CLoopbackPeer::ReadRequest(peer);
    requestLine = request.substr(0, request.find("\r\n"));
    std::string chunk(size_t(1) << 20, 'a');
    switch (m_answer) {
      case kShort: {
        const char answer[] = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\nfound";
        CLoopbackPeer::SendAll(peer, answer, sizeof answer - 1);
        break;
      }
      case kLarge: {
        const char head[] = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n";
        CLoopbackPeer::SendAll(peer, head, sizeof head - 1);
        for (size_t sent = 0; sent < kLargeSize && CLoopbackPeer::SendAll(peer, chunk.data(), chunk.size()); sent += chunk.size()) {
        }
        break;
      }
      case kEndless: {
        // Until the client gives up, and well past the bound at most.
        const char head[] = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n";
        CLoopbackPeer::SendAll(peer, head, sizeof head - 1);
        for (int i = 0; i < 400 && CLoopbackPeer::SendAll(peer, chunk.data(), chunk.size()); ++i) {
        }
        break;
      }
      case kAnnouncedHuge: {
        const char head[] = "HTTP/1.1 200 OK\r\nContent-Length: 100000000000\r\nConnection: close\r\n\r\n";
        CLoopbackPeer::SendAll(peer, head, sizeof head - 1);
        CLoopbackPeer::SendAll(peer, chunk.data(), 65536);
        pollfd q{peer, POLLIN, 0};
        poll(&q, 1, 30000);  // until the client closes its end
        break;
      }
    }
  }
  EAnswer m_answer;
  CLoopbackPeer m_peer{[this](int peer) { Serve(peer); }};
};

// Answers `count` requests on 127.0.0.1, one after the other, each with
// "found:<path>", and keeps each request whole (head and body).
class CHttpRecorder {
 public:
  explicit CHttpRecorder(int count) : m_peer([this](int peer) { Serve(peer); }, count) {}
  std::string Base() const { return m_peer.Http(); }
  // The request whose line starts with `start` ("PUT /req"), or "".
  std::string Request(const std::string& start) const {
    for (const std::string& r : m_requests)
      if (r.compare(0, start.size(), start) == 0) return r;
    return "";
  }

 private:
  void Serve(int peer) {
    std::string request = CLoopbackPeer::ReadRequest(peer);
    m_requests.push_back(request);
    size_t space = request.find(' ');
    std::string path = request.substr(space + 1, request.find(' ', space + 1) - space - 1);
    std::string body = "found:" + path;
    CLoopbackPeer::SendAll(peer, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                                     "\r\nConnection: close\r\n\r\n" + body);
  }
  std::vector<std::string> m_requests;
  CLoopbackPeer m_peer;
};

// A game that asks for the url and prints its final event.
SRunResult Fetch(const std::string& url) {
  SGame g;
  g.Place(g.AddObject("obj_get",
                      {Event(kCreate, 0, "req = http_get(\"" + url + "\");"),
                       Event(kOther, 62,
                             "if (ds_map_find_value(async_load, \"id\") == req && ds_map_find_value(async_load, \"status\") != 1) {\n"
                             "  var r; r = ds_map_find_value(async_load, \"result\");\n"
                             "  show_debug_message(\"status \" + string(ds_map_find_value(async_load, \"status\")) +"
                             " \" length \" + string(string_length(r)) + \" starts \" + string_copy(r, 1, 5));\n"
                             "  game_end();\n"
                             "}\n")}),
          0, 0);
  SRunOptions o;
  o.pixels = false;
  o.maxFrames = 3000;
  o.timeoutSeconds = 120;
  return RunGame(g, o);
}

TEST(EndToEndHttp, AUrlWithSpacesAndLettersBeyondAsciiIsSentEscaped) {
  CHttpPeer peer(kShort);
  // "é" as UTF-8; "%41" is already escaped and stays so.
  SRunResult r = Fetch(peer.Base() + "/a b/caf\xC3\xA9?q=x y&k=%41<z>");
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_TRUE(r.Printed("status 0 length 5 starts found")) << r.Describe();
  EXPECT_EQ(peer.requestLine, "GET /a%20b/caf%C3%A9?q=x%20y&k=%41%3Cz%3E HTTP/1.1");
}

TEST(EndToEndHttp, ABodyBeyondTheBoundFailsAndOneWithinItArrivesWhole) {
  struct SCase {
    EAnswer answer;
    const char* printed;
  };
  const SCase cases[] = {
      {kLarge, "status 0 length 20971520 starts aaaaa"},
      {kEndless, "status -1 length 0 starts "},
      {kAnnouncedHuge, "status -1 length 0 starts "},
  };
  static_assert(HTTP_MAX_RESPONSE < int64_t(400) << 20, "the endless peer sends past the bound");
  for (const SCase& c : cases) {
    CHttpPeer peer(c.answer);
    SRunResult r = Fetch(peer.Base() + "/body");
    ASSERT_TRUE(r.exited) << r.Describe();
    EXPECT_EQ(r.exitCode, 0) << r.Describe();
    EXPECT_TRUE(r.Printed(c.printed)) << c.printed << "\n" << r.Describe();
  }
}

// The other request built-ins, each row a request and what its event shows.
// A request with a body sends the game's headers and no others: a content
// type only when the game gave one (a form's for http_post_string).
TEST(EndToEndHttp, PostRequestAndFileRequestsReachTheServerAndAnswerTheGame) {
  CHttpRecorder server(6);
  std::string base = server.Base();
  SGame g;
  g.Place(
      g.AddObject(
          "obj_requests",
          {Event(kCreate, 0,
                 "done = 0; m = ds_map_create(); ds_map_add(m, \"X-Key\", \"k1\");\n"
                 "buf = buffer_create(16, 1, 1);\n"
                 "post = http_post_string(\"" + base + "/post\", \"name=tolva&x=1\");\n"
                 "put = http_request(\"" + base + "/req\", \"PUT\", m, \"put body\");\n"
                 "into = http_request(\"" + base + "/buf\", \"GET\", m, buf);\n"
                 // A grow buffer smaller than the body becomes the body.
                 "small = buffer_create(1, 1, 1); grown = http_request(\"" + base + "/grown\", \"GET\", m, small);\n"
                 "file = http_get_file(\"" + base + "/file\", \"got.txt\");\n"
                             "t = ds_map_create(); ds_map_add(t, \"Content-Type\", \"application/json\");\n"
                             "typed = http_request(\"" + base + "/typed\", \"POST\", t, \"{}\");\n"),
           Event(kOther, 62,
                 "var rid, st, r; rid = ds_map_find_value(async_load, \"id\"); st = ds_map_find_value(async_load, \"status\");\n"
                 "if (st != 1) {\n"
                 "  r = ds_map_find_value(async_load, \"result\");\n"
                 "  if (rid == post) show_debug_message(\"post \" + string(st) + \" \" + r);\n"
                 "  if (rid == put) show_debug_message(\"put \" + string(st) + \" \" + r);\n"
                 "  if (rid == into) { buffer_seek(buf, 0, 0); show_debug_message(\"buffer \" + string(st) + \" \" + string(r) + \" \" + buffer_read(buf, 11)); }\n"
                 "  if (rid == file) { var f; f = file_text_open_read(\"got.txt\"); show_debug_message(\"file \" + string(st) + \" \" + file_text_read_string(f)); file_text_close(f); }\n"
                 "  if (rid == grown) { buffer_seek(small, 0, 0); show_debug_message(\"grown \" + string(st) + \" \" + string(r) + \" \" + string(buffer_get_size(small)) + \" \" + buffer_read(small, 11)); }\n"
                 "  if (rid == typed) show_debug_message(\"typed \" + string(st) + \" \" + r);\n"
                 "  done += 1; if (done == 6) game_end();\n"
                 "}\n")}),
      0, 0);
  SRunOptions o;
  o.pixels = false;
  o.maxFrames = 900;
  SRunResult r = RunGame(g, o);
  ASSERT_TRUE(r.exited) << r.Describe();
  struct SRow {
    const char* printed;
    const char* request;
    std::vector<std::string> sent;
    std::vector<std::string> notSent;
  };
  const SRow rows[] = {
      {"post 0 found:/post", "POST /post ", {"Content-Type: application/x-www-form-urlencoded", "\r\n\r\nname=tolva&x=1"}, {}},
      {"put 0 found:/req", "PUT /req ", {"X-Key: k1\r\n", "\r\n\r\nput body"}, {"Content-Type", "Expect"}},
      {"typed 0 found:/typed", "POST /typed ", {"Content-Type: application/json\r\n", "\r\n\r\n{}"},
       {"x-www-form-urlencoded"}},
      {"buffer 0 10 found:/buf", "GET /buf ", {"X-Key: k1\r\n"}, {"Content-Type"}},
      {"grown 0 12 12 found:/grown", "GET /grown ", {"X-Key: k1\r\n"}, {}},
      {"file 0 found:/file", "GET /file ", {}, {}},
  };
  for (const SRow& row : rows) {
    EXPECT_TRUE(r.Printed(row.printed)) << row.printed << "\n" << r.Describe();
    std::string request = server.Request(row.request);
    EXPECT_FALSE(request.empty()) << row.request;
    for (const std::string& text : row.sent) EXPECT_NE(request.find(text), std::string::npos) << text << "\n" << request;
    for (const std::string& text : row.notSent) EXPECT_EQ(request.find(text), std::string::npos) << text << "\n" << request;
  }
}

// TLS on 127.0.0.1 with a throwaway self-signed certificate no one trusts:
// each of `connections` clients gets the handshake, which it must refuse.
// The first byte each client sent is kept: 0x16 opens a TLS handshake.
class CUntrustedTlsPeer {
 public:
  // Serving starts once the certificate is made; `port` 0 takes a free one.
  explicit CUntrustedTlsPeer(int connections, int port = 0) {
    Make();
    m_peer.reset(new CLoopbackPeer([this](int peer) { Serve(peer); }, connections, port));
  }
  ~CUntrustedTlsPeer() {
    m_peer.reset();
    SSL_CTX_free(m_ctx);
    X509_free(m_cert);
    EVP_PKEY_free(m_key);
  }
  std::string Base() const { return "https://127.0.0.1:" + std::to_string(m_peer->Port()); }
  int BindError() const { return m_peer->BindError(); }
  std::atomic<int> handshakes{0};
  std::string firstBytes;  // read after Join
  // Waits for the last connection to end; serving is over.
  void Join() { m_peer.reset(); }

 private:
  void Serve(int peer) {
    char first = 0;
    pollfd q{peer, POLLIN, 0};
    if (poll(&q, 1, 10000) == 1 && recv(peer, &first, 1, MSG_PEEK) == 1) firstBytes += first;
    SSL* ssl = SSL_new(m_ctx);
    SSL_set_fd(ssl, peer);
    if (SSL_accept(ssl) == 1) {
      ++handshakes;
      const char reply[] = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
      SSL_write(ssl, reply, int(sizeof reply - 1));
    }
    SSL_free(ssl);
  }
  void Make() {
    m_key = EVP_EC_gen("P-256");
    m_cert = X509_new();
    X509_set_version(m_cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(m_cert), 1);
    X509_gmtime_adj(X509_getm_notBefore(m_cert), 0);
    X509_gmtime_adj(X509_getm_notAfter(m_cert), 3600);
    X509_set_pubkey(m_cert, m_key);
    X509_NAME* name = X509_get_subject_name(m_cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    X509_set_issuer_name(m_cert, name);
    X509_sign(m_cert, m_key, EVP_sha256());
    m_ctx = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate(m_ctx, m_cert);
    SSL_CTX_use_PrivateKey(m_ctx, m_key);
  }
  EVP_PKEY* m_key = nullptr;
  X509* m_cert = nullptr;
  SSL_CTX* m_ctx = nullptr;
  std::unique_ptr<CLoopbackPeer> m_peer;
};

// A request that fails the certificate check fails in its event, and its
// "http_status" says no response came (0), never a default 200: for the text,
// buffer and file results alike, and for a request with a body.
TEST(EndToEndHttp, ARequestThatFailsTheCertificateCheckReportsNoHttpStatus) {
  CUntrustedTlsPeer server(4);
  std::string base = server.Base();
  SGame g;
  g.Place(g.AddObject("obj_tls",
                      {Event(kCreate, 0,
                             "done = 0; buf = buffer_create(16, 1, 1);\n"
                             "text = http_get(\"" + base + "/text\");\n"
                             "into = http_request(\"" + base + "/buf\", \"GET\", -1, buf);\n"
                             "file = http_get_file(\"" + base + "/file\", \"got.txt\");\n"
                             "t = ds_map_create(); ds_map_add(t, \"Content-Type\", \"application/json\");\n"
                             "typed = http_request(\"" + base + "/typed\", \"POST\", t, \"{}\");\n"),
                       Event(kOther, 62,
                             "var rid, st; rid = ds_map_find_value(async_load, \"id\"); st = ds_map_find_value(async_load, \"status\");\n"
                             "if (st != 1) {\n"
                             "  var kind; kind = \"file\"; if (rid == text) kind = \"text\"; if (rid == into) kind = \"buffer\";"
                             " if (rid == typed) kind = \"typed\";\n"
                             "  show_debug_message(kind + \" status \" + string(st) + \" http_status \""
                             " + string(ds_map_find_value(async_load, \"http_status\")));\n"
                             "  done += 1; if (done == 4) game_end();\n"
                             "}\n")}),
          0, 0);
  SRunOptions o;
  o.pixels = false;
  o.maxFrames = 900;
  SRunResult r = RunGame(g, o);
  ASSERT_TRUE(r.exited) << r.Describe();
  for (const char* line : {"text status -1 http_status 0", "buffer status -1 http_status 0", "file status -1 http_status 0",
                           "typed status -1 http_status 0"})
    EXPECT_TRUE(r.Printed(line)) << line << "\n" << r.Describe();
  EXPECT_EQ(server.handshakes.load(), 0);
}

// A url on port 443 is fetched over TLS whatever its scheme says, with the
// certificate checks of https: the server on 127.0.0.1:443 sees a handshake
// (never a plain GET) that the game refuses. A redirect to such a url over
// plain http is refused before anything is sent. Port 443 needs the privilege
// to bind it; without that the choice of TLS is shown by HttpTlsTest alone.
TEST(EndToEndHttp, AUrlOnPort443IsFetchedOverTls) {
  struct SRow {
    bool redirected;
    const char* firstBytes;  // what reached port 443: 0x16 opens a TLS handshake, 'G' a plain GET
  } rows[] = {{false, "\x16"}, {true, ""}};
  for (const SRow& row : rows) {
    CUntrustedTlsPeer server(1, 443);
    if (server.BindError() != 0)
      GTEST_SKIP() << "127.0.0.1:443 cannot be bound here (" << std::strerror(server.BindError())
                   << "): binding port 443 needs privilege or the port is in use";
    CLoopbackPeer redirect([](int peer) {
      CLoopbackPeer::ReadRequest(peer);
      CLoopbackPeer::SendAll(peer, "HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:443/moved\r\n"
                                   "Content-Length: 0\r\nConnection: close\r\n\r\n");
    }, row.redirected ? 1 : 0);
    SRunResult r = Fetch(row.redirected ? redirect.Http() + "/start" : "http://127.0.0.1:443/plain");
    ASSERT_TRUE(r.exited) << r.Describe();
    EXPECT_TRUE(r.Printed("status -1 length 0 starts ")) << r.Describe();
    server.Join();
    EXPECT_EQ(server.firstBytes, row.firstBytes) << "redirected " << row.redirected;
    EXPECT_EQ(server.handshakes.load(), 0) << "the certificate check refused the handshake";
  }
}

// url_open and its forms, and execute_shell, hand addresses with a scheme
// to the desktop's opener (here a stand-in xdg-open on PATH that notes what
// it was given): web addresses and others such as mailto: and ssh:; file:
// and a bare path are refused, with a line that says what opens.
TEST(EndToEndHttp, UrlOpenHandsWebAddressesToTheDesktopOpener) {
  TempFolder bin;
  std::string noted = bin / "opened.txt";
  TempFolder::WriteFile(bin / "xdg-open", "#!/bin/sh\necho \"$1\" >> '" + noted + "'\n");
  chmod((bin / "xdg-open").c_str(), 0755);
  SGame g;
  g.Place(g.AddObject("obj_urls",
                      {Event(kCreate, 0,
                             "show_debug_message(\"domain \" + url_get_domain(0));\n"
                             "url_open(\"http://example.com/a\");\n"
                             "url_open_ext(\"http://example.com/b\", \"_blank\");\n"
                             "url_open_full(\"https://example.com/c\", \"_self\", \"\");\n"
                             "url_open(\"file:///etc/passwd\");\n"
                             "url_open(\"mailto:ann@example.com\");\n"
                             "execute_shell(\"ssh://example.com\", \"\");\n"
                             "execute_shell(\"/bin/ls\", \"-l\");\n"
                             "game_end();\n")}),
          0, 0);
  SRunOptions o;
  o.pixels = false;
  o.environment = {{"PATH", bin.Path() + ":" + (getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin")}};
  o.workingFolder = "work";
  o.args = {"-debugoutput", "debug.txt"};
  SRunResult r = RunGame(g, o);
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_TRUE(r.Printed("domain localhost")) << r.Describe();
  std::string opened;
  for (int i = 0; i < 600 && std::count(opened.begin(), opened.end(), '\n') < 5; ++i) {
    usleep(50000);
    opened = TempFolder::ReadFile(noted);
  }
  // Each opener runs on its own: the order they finish in is theirs.
  for (const char* url : {"http://example.com/a\n", "http://example.com/b\n", "https://example.com/c\n",
                          "mailto:ann@example.com\n", "ssh://example.com\n"})
    EXPECT_NE(opened.find(url), std::string::npos) << url << opened;
  EXPECT_EQ(opened.find("file:"), std::string::npos) << opened;
  EXPECT_EQ(opened.find("/bin/ls"), std::string::npos) << opened;
  std::string debug = TempFolder::ReadFile(r.gameFolder + "/work/debug.txt");
  for (const char* line :
       {"url_open: refused \"file:///etc/passwd\": only an address with a scheme (https:, mailto:, ...) other than "
        "file: is opened\n",
        "execute_shell: refused \"/bin/ls\": only an address with a scheme (https:, mailto:, ...) other than file: "
        "is opened\n"})
    EXPECT_NE(debug.find(line), std::string::npos) << line << debug;
}

TEST(EndToEndHttp, EscapingKeepsWhatTheSyntaxAllows) {
  struct SCase {
    const char* url;
    const char* sent;
  };
  const SCase cases[] = {
      {"http://h/p?a=1&b=%20#f", "http://h/p?a=1&b=%20#f"},
      {"http://h/ x\t\x01\x7F", "http://h/%20x%09%01%7F"},
      {"http://h/{`}", "http://h/%7B%60%7D"},
      {"http://h/100%", "http://h/100%"},
      {"http://h/a\"b?q=\"x\"", "http://h/a%22b?q=%22x%22"},
  };
  for (const SCase& c : cases) {
    char* sent = Http_EscapeUrl(c.url);
    EXPECT_STREQ(sent, c.sent) << c.url;
    MEM_FREE(sent);
  }
}

}  // namespace
