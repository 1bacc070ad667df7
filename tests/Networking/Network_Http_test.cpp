#include "Files/Networking/Network_Http.h"

#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Files/Function/Function_Http.h"
#include "Files/Support/DS_Map.h"
#include "Host/Host_Http.h"
#include "Host/Host_Socket.h"
#include "support/AsyncTest.h"
#include "support/DsTest.h"
#include "support/GameFolders.h"

namespace {

// A tiny HTTP/1.1 server on 127.0.0.1, one thread per connection.
class TinyHttpServer {
 public:
  struct Seen {
    std::string method, path, headers, body;
  };
  TinyHttpServer() {
    listener_ = HostSocket_Create(false);
    HostSocket_SetReuseAddress(listener_, true);
    HostSocket_Bind(listener_, 0);
    HostSocket_Listen(listener_, 32);
    port_ = HostSocket_LocalPort(listener_);
    acceptor_ = std::thread([this] { AcceptLoop(); });
  }
  ~TinyHttpServer() {
    stop_ = true;
    release_ = true;
    HostSocket_Shutdown(listener_);
    acceptor_.join();
    for (std::thread& t : workers_) t.join();
    HostSocket_Close(listener_);
  }
  std::string Url(const char* path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  std::vector<Seen> seen() {
    std::lock_guard<std::mutex> lock(m_);
    return seen_;
  }
  std::atomic<bool> release_{false};
  std::atomic<int> holding_{0};
  std::atomic<int> maxHolding_{0};

 private:
  void AcceptLoop() {
    while (!stop_) {
      HostSocket c = HostSocket_Accept(listener_, nullptr, nullptr);
      if (c == HOST_NO_SOCKET) return;
      workers_.emplace_back([this, c] { Serve(c); });
    }
  }
  void Serve(HostSocket c) {
    std::string in;
    char buf[4096];
    size_t headerEnd;
    while ((headerEnd = in.find("\r\n\r\n")) == std::string::npos) {
      int n = HostSocket_Receive(c, buf, sizeof buf);
      if (n <= 0) return HostSocket_Close(c);
      in.append(buf, size_t(n));
    }
    Seen s;
    size_t sp1 = in.find(' '), sp2 = in.find(' ', sp1 + 1);
    s.method = in.substr(0, sp1);
    s.path = in.substr(sp1 + 1, sp2 - sp1 - 1);
    s.headers = in.substr(0, headerEnd + 2);
    size_t length = 0;
    size_t cl = s.headers.find("Content-Length: ");
    if (cl != std::string::npos) length = std::stoul(s.headers.substr(cl + 16));
    s.body = in.substr(headerEnd + 4);
    while (s.body.size() < length) {
      int n = HostSocket_Receive(c, buf, sizeof buf);
      if (n <= 0) break;
      s.body.append(buf, size_t(n));
    }
    {
      std::lock_guard<std::mutex> lock(m_);
      seen_.push_back(s);
    }
    std::string status = "200 OK", body = s.method + " " + s.path + "\n" + s.body;
    if (s.path == "/hold") {
      int now = ++holding_;
      int prev = maxHolding_.load();
      while (now > prev && !maxHolding_.compare_exchange_weak(prev, now)) {
      }
      while (!release_) usleep(1000);
      --holding_;
    } else if (s.path == "/stall") {
      // Announces a gigabyte, sends ten bytes, then nothing until the server goes.
      std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 100000000\r\n\r\n0123456789";
      HostSocket_Send(c, head.data(), int32_t(head.size()));
      while (!stop_) usleep(1000);
      HostSocket_Close(c);
      return;
    } else if (s.path == "/empty") {
      status = "204 No Content";
      body.clear();
    }
    std::string out = "HTTP/1.1 " + status + "\r\nX-Reply: yes\r\nConnection: close\r\nContent-Length: " +
                      std::to_string(body.size()) + "\r\n\r\n" + body;
    HostSocket_Send(c, out.data(), int32_t(out.size()));
    HostSocket_Shutdown(c);
    HostSocket_Close(c);
  }

  HostSocket listener_;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread acceptor_;
  std::vector<std::thread> workers_;
  std::mutex m_;
  std::vector<Seen> seen_;
};

// The header map's X-Reply entry, read while each result event runs.
std::vector<std::string> g_replyHeaders;

void RecordWithHeaders(int32_t code) {
  RecordOtherEvent(code);
  const PerformedEvent& e = PerformedEvents().back();
  for (const auto& kv : e.entries)
    if (kv.first == "response_headers") {
      std::string found;
      if (CDS_Map* m = DsMap_Get(std::atoi(kv.second.c_str()))) {
        ScriptValue k;
        Value_SetString(&k, "X-Reply");
        if (DsMapEntry* x = m->Find(&k)) found = x->value.str ? x->value.str : "";
        Value_Free(&k);
      }
      g_replyHeaders.push_back(found);
    }
}

class HttpTest : public AsyncFixture<GameFoldersTest> {
 protected:
  void SetUp() override {
    AsyncFixture<GameFoldersTest>::SetUp();
    Run_SetOtherEventPerformer(RecordWithHeaders);
    g_replyHeaders.clear();
    saved_ = DebugConsole;
    DebugConsole = &log_;
  }
  void TearDown() override {
    Http_Shutdown();
    DebugConsole = saved_;
    AsyncFixture<GameFoldersTest>::TearDown();
  }
  Val Call(BuiltinRoutine fn, std::vector<Val> args) { return CallRoutine(fn, std::move(args)); }
  // Result events (status 0 or -1) seen so far.
  static std::vector<std::map<std::string, std::string>> Results() {
    std::vector<std::map<std::string, std::string>> out;
    for (const PerformedEvent& e : PerformedEvents()) {
      std::map<std::string, std::string> m(e.entries.begin(), e.entries.end());
      if (m["status"] != "1") out.push_back(m);
    }
    return out;
  }
  void PumpFor(size_t results) {
    for (int i = 0; i < 30000 && Results().size() < results; ++i) {
      HttpPollThreads();
      Run_HandleAsync();
      usleep(1000);
    }
  }
  CaptureConsole log_;
  tagIConsole* saved_ = nullptr;
};

TEST_F(HttpTest, GetAndPostRoundTrip) {
  TinyHttpServer server;
  double get = Call(F_HttpGet, {server.Url("/hello").c_str()}).Real();
  double post = Call(F_HttpPostString, {server.Url("/form").c_str(), "a=1&b=2"}).Real();
  EXPECT_EQ(post, get + 1);
  PumpFor(2);
  auto results = Results();
  ASSERT_EQ(results.size(), 2u);
  for (auto& r : results) {
    EXPECT_EQ(r["http_status"], "200");
    EXPECT_EQ(r["status"], "0");
    if (r["id"] == std::to_string(int(get))) EXPECT_EQ(r["result"], "GET /hello\n");
    else EXPECT_EQ(r["result"], "POST /form\na=1&b=2");
  }
  EXPECT_EQ(g_replyHeaders, (std::vector<std::string>{"yes", "yes"}));
  for (auto& s : server.seen()) {
    EXPECT_NE(s.headers.find("User-Agent: Loomcraft HTTP\r\n"), std::string::npos);
    if (s.method == "POST") {
      EXPECT_NE(s.headers.find("Content-Type: application/x-www-form-urlencoded\r\n"), std::string::npos);
    }
  }
  // The header maps went with their requests.
  EXPECT_EQ(LiveMaps(), 0);
}

TEST_F(HttpTest, GeneralRequestSendsVerbHeadersAndBody) {
  TinyHttpServer server;
  int32_t headers = DsMap_CreateFromArgs(1, "X-Key", 0.0, "abc");
  Call(F_HttpRequest, {server.Url("/put").c_str(), "PUT", headers, "payload"});
  DsMap_DestroyById(headers);
  PumpFor(1);
  ASSERT_EQ(Results().size(), 1u);
  EXPECT_EQ(Results()[0]["result"], "PUT /put\npayload");
  auto seen = server.seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_NE(seen[0].headers.find("X-Key: abc\r\n"), std::string::npos);
}

TEST_F(HttpTest, EmptyBodyAndFailuresReportStatusMinusOne) {
  TinyHttpServer server;
  EXPECT_EQ(Call(F_HttpGet, {"ftp://127.0.0.1/x"}).Real(), -1);
  Call(F_HttpGet, {server.Url("/empty").c_str()});
  PumpFor(1);
  ASSERT_EQ(Results().size(), 1u);
  EXPECT_EQ(Results()[0]["status"], "-1");
  EXPECT_EQ(Results()[0]["http_status"], "204");

  // Nothing listens on port 1.
  Call(F_HttpGet, {"http://127.0.0.1:1/"});
  PumpFor(2);
  ASSERT_EQ(Results().size(), 2u);
  EXPECT_EQ(Results()[1]["status"], "-1");
  EXPECT_NE(log_.text.find("HttpError:InternetConnect: "), std::string::npos);
}

TEST_F(HttpTest, AtMostEightRunAndTheRestWait) {
  TinyHttpServer server;
  std::vector<double> ids;
  for (int i = 0; i < 11; ++i) ids.push_back(Call(F_HttpGet, {server.Url("/hold").c_str()}).Real());
  EXPECT_EQ(Http_RunningCount(), 8);
  int waiting = 0;
  for (HTTP_REQ_CONTEXT* r = g_pHttpHead; r; r = r->next) waiting += r->state == eHttpReq_WaitGet;
  EXPECT_EQ(waiting, 3);
  for (int i = 0; i < 30000 && server.holding_ < 8; ++i) usleep(1000);
  HttpPollThreads();
  EXPECT_EQ(Http_RunningCount(), 8);
  server.release_ = true;
  PumpFor(11);
  EXPECT_EQ(Results().size(), 11u);
  EXPECT_LE(server.maxHolding_.load(), 8);
  EXPECT_EQ(Http_RunningCount(), 0);
}

TEST_F(HttpTest, AStalledBodyRaisesNoProgressReservesLittleAndIsCancelledAtShutdown) {
  TinyHttpServer server;
  int32_t id = int32_t(Call(F_HttpGet, {server.Url("/stall").c_str()}).Real());
  HTTP_REQ_CONTEXT* r = Async_FindById(id);
  ASSERT_NE(r, nullptr);
  auto frame = [] {
    HttpPollThreads();
    Run_HandleAsync();
    usleep(1000);
  };
  for (int i = 0; i < 5000 && r->dataLength < 10; ++i) frame();
  for (int i = 0; i < 50; ++i) frame();
  int progress = 0;
  for (const PerformedEvent& e : PerformedEvents())
    for (const auto& kv : e.entries) progress += kv.first == "status" && kv.second == "1";
  EXPECT_EQ(progress, 1);  // the ten bytes, then silence: no event per frame
  EXPECT_EQ(r->dataLength, 10);
  EXPECT_EQ(r->contentLength, 100000000);
  EXPECT_LE(r->dataCapacity, 16 << 20);  // the announced 100 MB are not reserved
  auto start = std::chrono::steady_clock::now();
  Http_Shutdown();  // the game ends: the stalled transfer is cancelled, not waited for
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  EXPECT_EQ(Http_RunningCount(), 0);
  EXPECT_EQ(Async_FindById(id), nullptr);
}

// A TLS server on 127.0.0.1 whose certificate no one trusts.
class UntrustedTlsServer {
 public:
  UntrustedTlsServer() {
    key_ = EVP_EC_gen("P-256");
    cert_ = X509_new();
    X509_set_version(cert_, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert_), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert_), 0);
    X509_gmtime_adj(X509_getm_notAfter(cert_), 3600);
    X509_set_pubkey(cert_, key_);
    X509_NAME* name = X509_get_subject_name(cert_);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1,
                               -1, 0);
    X509_set_issuer_name(cert_, name);
    X509_sign(cert_, key_, EVP_sha256());
    ctx_ = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate(ctx_, cert_);
    SSL_CTX_use_PrivateKey(ctx_, key_);
    listener_ = HostSocket_Create(false);
    HostSocket_Bind(listener_, 0);
    HostSocket_Listen(listener_, 4);
    port_ = HostSocket_LocalPort(listener_);
    thread_ = std::thread([this] {
      HostSocket c = HostSocket_Accept(listener_, nullptr, nullptr);
      if (c == HOST_NO_SOCKET) return;
      SSL* ssl = SSL_new(ctx_);
      SSL_set_fd(ssl, c);
      if (SSL_accept(ssl) == 1) {
        handshakes_ = 1;
        const char reply[] = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
        SSL_write(ssl, reply, int(sizeof reply - 1));
      }
      SSL_free(ssl);
      HostSocket_Close(c);
    });
  }
  ~UntrustedTlsServer() {
    HostSocket_Shutdown(listener_);
    thread_.join();
    HostSocket_Close(listener_);
    SSL_CTX_free(ctx_);
    X509_free(cert_);
    EVP_PKEY_free(key_);
  }
  std::string Url() const { return "https://127.0.0.1:" + std::to_string(port_) + "/"; }
  std::atomic<int> handshakes_{0};

 private:
  EVP_PKEY* key_;
  X509* cert_;
  SSL_CTX* ctx_;
  HostSocket listener_;
  int port_ = 0;
  std::thread thread_;
};

TEST(HttpTlsTest, AnUntrustedCertificateFailsTheRequest) {
  ASSERT_TRUE(HostHttp_Init());
  UntrustedTlsServer server;
  std::string url = server.Url();
  HostHttpRequest request{url.c_str(), "GET", nullptr, nullptr, 0, nullptr};
  std::string body;
  HostHttpSink sink{&body, nullptr, [](void* context, const uint8_t* bytes, size_t n) {
                      static_cast<std::string*>(context)->append(reinterpret_cast<const char*>(bytes), n);
                      return true;
                    }};
  HostHttpResult result;
  EXPECT_FALSE(HostHttp_Perform(request, sink, &result));
  EXPECT_EQ(body, "");
  EXPECT_EQ(result.status, 0);
  EXPECT_NE(std::string(result.error).find("certificate"), std::string::npos) << result.error;
}

// TLS follows the https scheme or port 443, whatever the scheme says.
TEST(HttpTlsTest, TlsIsChosenByTheSchemeOrPort443) {
  struct {
    const char* url;
    bool tls;
  } rows[] = {
      {"https://example.com/", true},         {"HTTPS://example.com:8080/a", true},
      {"http://example.com:443/a", true},     {"HTTP://example.com:443", true},
      {"example.com:443/a", true},            {"http://user:pw@example.com:443/", true},
      {"http://[::1]:443/", true},            {"http://example.com:0443?q", true},
      {"http://example.com/", false},         {"http://example.com:4430/", false},
      {"http://example.com:44/", false},      {"http://example.com/x:443", false},
      {"http://example.com?p=:443", false},   {"http://user:443@example.com/", false},
      {"http://[::1]/:443", false},           {"http://example.com:443x/", false},
      {"http://example.com:99999999999443/", false}, {"", false},
  };
  for (const auto& row : rows) EXPECT_EQ(HostHttp_UsesTls(row.url), row.tls) << row.url;
  EXPECT_FALSE(HostHttp_UsesTls(nullptr));
}

}  // namespace
