// Sprites and backgrounds from web addresses: the addition answers at once and
// the image arrives with the Image Loaded event.
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "Files/Background/Background_Class.h"
#include "Files/Background/Background_Main.h"
#include "Files/Graphics/Graphics_TextureSlot.h"
#include "Files/Graphics_API/Graphics_Image.h"
#include "Files/Networking/Network_Http.h"
#include "Files/Sprite/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Host/Host_Socket.h"
#include "support/AsyncTest.h"
#include "support/DsTest.h"
#include "support/GameFolders.h"

namespace {

// Serves fixed bodies by path on 127.0.0.1; unknown paths get 404.
class ImageServer {
 public:
  // Binding to port 0 lets the system pick a free port, which is read back for Url. The socket is
  // already listening before the thread starts, so a test may send a request as soon as the
  // constructor returns. Connections are served one after another on that single thread.
  explicit ImageServer(std::map<std::string, std::string> bodies) : bodies_(std::move(bodies)) {
    listener_ = HostSocket_Create(false);
    HostSocket_SetReuseAddress(listener_, true);
    HostSocket_Bind(listener_, 0);
    HostSocket_Listen(listener_, 16);
    port_ = HostSocket_LocalPort(listener_);
    acceptor_ = std::thread([this] {
      while (!stop_) {
        HostSocket c = HostSocket_Accept(listener_, nullptr, nullptr);
        // Accept fails once the destructor shuts the listener down, and this return is what lets
        // the thread end.
        if (c == HOST_NO_SOCKET) return;
        Serve(c);
      }
    });
  }
  // Order matters: the flag is set first, the shutdown wakes a blocked accept, and join waits for
  // the thread. The listener is closed only after that, so the thread cannot use a handle that is
  // already closed.
  ~ImageServer() {
    stop_ = true;
    HostSocket_Shutdown(listener_);
    acceptor_.join();
    HostSocket_Close(listener_);
  }
  std::string Url(const char* path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

 private:
  void Serve(HostSocket c) {
    std::string in;
    char buf[4096];
    // A request may arrive in pieces, so reading goes on until the blank line that ends the
    // headers. A peer that closes or fails earlier gets no answer.
    while (in.find("\r\n\r\n") == std::string::npos) {
      int n = HostSocket_Receive(c, buf, sizeof buf);
      if (n <= 0) return HostSocket_Close(c);
      in.append(buf, size_t(n));
    }
    // The path lies between the first two spaces of the request line. For "GET /strip.png
    // HTTP/1.1" they are at 3 and 14, so ten characters are taken from position 4.
    size_t sp1 = in.find(' '), sp2 = in.find(' ', sp1 + 1);
    auto it = bodies_.find(in.substr(sp1 + 1, sp2 - sp1 - 1));
    std::string status = it != bodies_.end() ? "200 OK" : "404 Not Found";
    std::string body = it != bodies_.end() ? it->second : "missing";
    std::string out = "HTTP/1.1 " + status + "\r\nConnection: close\r\nContent-Length: " +
                      std::to_string(body.size()) + "\r\n\r\n" + body;
    HostSocket_Send(c, out.data(), int32_t(out.size()));
    HostSocket_Shutdown(c);
    HostSocket_Close(c);
  }
  std::map<std::string, std::string> bodies_;
  HostSocket listener_;
  int port_ = 0;
  // Written by the destroying thread and read by the acceptor, hence atomic.
  std::atomic<bool> stop_{false};
  std::thread acceptor_;
};

class ImageDownloadTest : public AsyncFixture<GameFoldersTest> {
 protected:
  void SetUp() override {
    AsyncFixture<GameFoldersTest>::SetUp();
    saved_ = DebugConsole;
    DebugConsole = &log_;
  }
  // Requests are stopped first, so that none is left to deliver into the sprite and background
  // tables while they are being freed. The console pointer goes back before log_ is destroyed with
  // the fixture.
  void TearDown() override {
    Http_Shutdown();
    Sprite_Free();
    Background_Free();
    GR_Texture_FreeAll();
    DebugConsole = saved_;
    AsyncFixture<GameFoldersTest>::TearDown();
  }
  // A w x h opaque PNG's bytes.
  std::string Png(int32_t w, int32_t h) {
    std::vector<uint8_t> px(size_t(w) * h * 4, 255);
    // Every call writes the same file, so only the returned bytes outlast the next call.
    std::string path = root_.Path() + "/img.png";
    EXPECT_TRUE(PNG_WriteFile(path.c_str(), px.data(), w, h));
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  // Image Loaded events so far (downloads also report progress, event 62).
  static std::vector<PerformedEvent> Loaded() {
    std::vector<PerformedEvent> out;
    for (const PerformedEvent& e : PerformedEvents())
      if (e.code == 60) out.push_back(e);
    return out;
  }
  // Polls the downloads and runs the async events until enough Image Loaded events have been seen.
  // It gives up silently after 30000 rounds of at least 1 ms, about 30 seconds, so callers have to
  // check the count themselves.
  void PumpFor(size_t events) {
    for (int i = 0; i < 30000 && Loaded().size() < events; ++i) {
      HttpPollThreads();
      Run_HandleAsync();
      usleep(1000);
    }
  }
  static std::map<std::string, std::string> Entries(const PerformedEvent& e) {
    return std::map<std::string, std::string>(e.entries.begin(), e.entries.end());
  }
  CaptureConsole log_;
  tagIConsole* saved_ = nullptr;
};

TEST_F(ImageDownloadTest, WebAdditionsFillOnImageLoaded) {
  ImageServer server({{"/strip.png", Png(12, 4)}, {"/junk", "not an image"}});
  // The 12 x 4 strip is added as three frames, so a sprite reports 3 while a background reports
  // its full width of 12. Junk and a 404 both leave the target empty, but only junk that came with
  // status 200 is expected to log a decoding failure.
  const struct {
    bool background;
    const char* path;
    const char* httpStatus;
    int32_t filled;   // sprite frames or background width after the event; 0 when nothing decoded
    const char* log;  // expected log line, or null
  } cases[] = {
      {false, "/strip.png", "200", 3, nullptr},
      {false, "/junk", "200", 0, "Failed to decode data in Sprite_Add "},
      {false, "/gone", "404", 0, nullptr},
      {true, "/strip.png", "200", 12, nullptr},
      {true, "/junk", "200", 0, "Failed to decode background data in "},
  };
  for (const auto& c : cases) {
    // The events and the log are global to the loop, and the check for exactly one event below
    // holds only if each case starts from nothing.
    PerformedEvents().clear();
    log_.text.clear();
    std::string url = server.Url(c.path);
    int32_t index = c.background ? Background_Add(url.c_str(), false, false, true)
                                 : Sprite_Add(url.c_str(), 3, false, false, false, false, 0, 0);
    // The id is valid even for the address that will answer 404, since the entry is made before
    // anything is fetched.
    ASSERT_GE(index, 0) << url;
    PumpFor(1);
    ASSERT_EQ(Loaded().size(), 1u) << url;
    auto m = Entries(Loaded()[0]);
    EXPECT_EQ(m["filename"], url);
    EXPECT_EQ(m["id"], std::to_string(index));
    EXPECT_EQ(m["http_status"], c.httpStatus) << url;
    // Status 0 means the transfer ended, not that an image came out of it: junk and the 404 have
    // it too. The server's answer is found only in http_status.
    EXPECT_EQ(m["status"], "0") << url;
    int32_t filled = c.background ? Background_Get(index)->GetWidth() : Sprite_Get(index)->frameCount;
    EXPECT_EQ(filled, c.filled) << url;
    if (c.log) {
      EXPECT_NE(log_.text.find(std::string(c.log) + url), std::string::npos) << log_.text;
    }
    EXPECT_EQ(LiveMaps(), 0) << "the map goes with the event";
  }
  // The first case made sprite 0, and 12 pixels cut into 3 frames gives a width of 4.
  EXPECT_EQ(Sprite_Get(0)->width, 4);
}

TEST_F(ImageDownloadTest, WebReplacementsAnswerFalseAndArriveLater) {
  ImageServer server({{"/strip.png", Png(8, 2)}});
  int32_t s = Sprite_CreateEmpty();
  int32_t b = Background_CreateEmpty();
  std::string url = server.Url("/strip.png");
  // False here does not mean failure: the request is under way and the image replaces the entry
  // later. Sprite 99 below also answers false, but there is no such entry to fill.
  EXPECT_FALSE(Sprite_Replace(s, url.c_str(), 2, false, false, false, false, 1, 1));
  EXPECT_FALSE(Background_Replace(b, url.c_str(), false, false, true));
  EXPECT_FALSE(Sprite_Replace(99, url.c_str(), 2, false, false, false, false, 1, 1));
  PumpFor(2);
  ASSERT_EQ(Loaded().size(), 2u);
  std::vector<std::string> ids = {Entries(Loaded()[0])["id"], Entries(Loaded()[1])["id"]};
  // Sprites and backgrounds number their entries separately, so both ids are 0 and the order of
  // arrival does not matter.
  EXPECT_EQ(ids, (std::vector<std::string>{"0", "0"}));
  EXPECT_EQ(Sprite_Get(s)->width, 4);
  EXPECT_EQ(Sprite_Get(s)->xOrigin, 1);
  EXPECT_EQ(Background_Get(b)->GetWidth(), 8);
}

TEST_F(ImageDownloadTest, OnlyLowerCaseWebPrefixesDownload) {
  // The prefix is compared with case, so these count as file names, and no such file exists. The
  // empty request list shows that no download was started.
  EXPECT_EQ(Sprite_Add("HTTP://127.0.0.1:1/x.png", 1, false, false, false, false, 0, 0), -1);
  EXPECT_EQ(Background_Add("Https://127.0.0.1:1/x.png", false, false, true), -1);
  EXPECT_EQ(g_pHttpHead, nullptr);
  EXPECT_EQ(Sprite_Count(), 0);
}

// A request that finishes after its sprite was deleted only reports.
TEST_F(ImageDownloadTest, DeletedTargetsAreLeftAlone) {
  ImageServer server({{"/strip.png", Png(4, 4)}});
  std::string url = server.Url("/strip.png");
  int32_t s = Sprite_Add(url.c_str(), 1, false, false, false, false, 0, 0);
  int32_t b = Background_Add(url.c_str(), false, false, true);
  Sprite_Delete(s);
  Background_Delete(b);
  // Nothing has been pumped before this point, so both images are delivered after their targets
  // are gone. The events must still come, and must not bring the entries back.
  PumpFor(2);
  EXPECT_EQ(Loaded().size(), 2u);
  EXPECT_FALSE(Sprite_Exists(s));
  EXPECT_FALSE(Background_Exists(b));
}

// Requests still running at shutdown give their options back.
TEST_F(ImageDownloadTest, ShutdownFreesPendingOptions) {
  ImageServer server({{"/strip.png", Png(4, 4)}});
  std::string url = server.Url("/strip.png");
  Sprite_Add(url.c_str(), 1, false, false, false, false, 0, 0);
  Background_Add(url.c_str(), false, false, true);
  // TearDown shuts down a second time, so this must leave a state in which another call does no
  // harm.
  Http_Shutdown();
}

}  // namespace
