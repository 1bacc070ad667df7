// The platform libraries are opened on first use: a game that makes no HTTP
// request never maps libcurl, and one that makes a request opens it then and
// gets its answer as before; a game that loads no image, font, sound or JSON
// never maps the codec libraries, and one that does opens each with its first
// use and gets its pictures, text and sound. (The test process links libzip
// and zlib for its own tests, so the forked game cannot show those absent:
// for zlib the engine's table tells.)
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "Files/Graphics_API/Graphics_Image.h"
#include "Host/Linux/Host_LibraryFreeType.h"
#include "Host/Linux/Host_LibraryGIF.h"
#include "Host/Linux/Host_LibraryJPEG.h"
#include "Host/Linux/Host_LibraryJson.h"
#include "Host/Linux/Host_LibraryMPG123.h"
#include "Host/Linux/Host_LibraryPNG.h"
#include "Host/Linux/Host_LibraryTremor.h"
#include "Host/Linux/Host_LibraryZlib.h"
#include "Platform/MemoryManager.h"
#include "Sound/OggToneFile.h"
#include "support/Command.h"
#include "support/EndToEnd.h"
#include "support/MappedLibraries.h"
#include "support/TempFolder.h"
#include "support/WaveCapture.h"

using namespace EndToEnd;

namespace {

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

// The libraries a game opens on first use of a format, with the engine's table of each.
struct SCodecLibrary {
  const char* soname;
  bool (*isOpen)();
};
const SCodecLibrary kCodecLibraries[] = {{"libpng16.so", HostPNG_IsOpen},     {"libjpeg.so", HostJPEG_IsOpen},
                                         {"libgif.so", HostGIF_IsOpen},       {"libfreetype.so", HostFreeType_IsOpen},
                                         {"libjson-c.so", HostJson_IsOpen},   {"libvorbisidec.so", HostTremor_IsOpen},
                                         {"libmpg123.so", HostMPG123_IsOpen}, {"libz.so", HostZlib_IsOpen}};

std::string CodecNote(const SCodecLibrary& c) {
  return MappedNote(c.soname) + (c.isOpen() ? ", table open" : ", table closed");
}

TEST(EndToEndLibraries, AGameWithoutMediaOrJsonNeverOpensTheCodecLibraries) {
  // What the test process holds already the child holds too: each library is
  // expected as the test process has it, with the engine's table still closed.
  std::vector<SCodecLibrary> checked;
  std::vector<std::string> want;
  for (const SCodecLibrary& c : kCodecLibraries) {
    if (c.isOpen()) continue;  // an earlier test in this process used it
    checked.push_back(c);
    want.push_back(CodecNote(c));
  }
  if (checked.empty()) GTEST_SKIP() << "earlier tests in this process opened every codec library";
  SGame g;
  g.Place(
      g.AddObject("obj_tick", {Event(kCreate, 0, "x = 0; m = ds_map_create(); ds_map_add(m, \"a\", 1);"),
                               Event(kStep, 0, "x += 1;"),
                               Event(kDraw, 0, "draw_rectangle(0, 0, 8, 8, false); draw_text(10, 10, string(x));")}),
      0, 0);
  SRunOptions o;
  o.maxFrames = 10;
  o.onFrame = [checked](CFrame& frame) {
    if (frame.number == 5)
      for (const SCodecLibrary& c : checked) frame.Note(CodecNote(c));
    return true;
  };
  SRunResult r = RunGame(g, o);
  if (r.noDisplay) GTEST_SKIP() << "no GL context could be made";
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  EXPECT_EQ(r.notes, want) << r.Describe();
}

// A PNG added from the game folder is drawn (its pixels read back), text is
// drawn in a font added from a font file, and a map goes through json_encode
// and json_decode: each opens its library then.
TEST(EndToEndLibraries, ImagesFontFilesAndJsonOpenTheirLibrariesAndWork) {
  std::ifstream fontFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
  if (!fontFile) GTEST_SKIP() << "no DejaVu Sans font (fonts-dejavu-core) here";
  std::string font((std::istreambuf_iterator<char>(fontFile)), std::istreambuf_iterator<char>());
  std::vector<uint8_t> red(4 * 4 * 4);
  for (size_t i = 0; i < red.size(); i += 4) red[i] = red[i + 3] = 0xFF;
  uint32_t size = 0;
  uint8_t* png = PNG_EncodeToMemory(red.data(), 4, 4, &size);
  ASSERT_NE(png, nullptr);
  std::string pic(reinterpret_cast<const char*>(png), size);
  MEM_FREE(png);
  SGame g;
  g.Place(
      g.AddObject("obj_use", {Event(kCreate, 0,
                                    "spr = sprite_add(\"pic.png\", 1, false, false, 0, 0);"
                                    "show_debug_message(\"sprite \" + string(sprite_get_width(spr)) + \"x\" +"
                                    " string(sprite_get_height(spr)));"
                                    "fnt = font_add(\"sans.ttf\", 32, false, false, 32, 128);"
                                    "show_debug_message(\"font \" + string(font_exists(fnt)));"
                                    "m = ds_map_create(); ds_map_add(m, \"name\", \"tolva\"); ds_map_add(m, \"n\", 3);"
                                    "d = json_decode(json_encode(m));"
                                    "show_debug_message(\"json \" + ds_map_find_value(d, \"name\") + \" \" +"
                                    " string(ds_map_find_value(d, \"n\")));"),
                              Event(kDraw, 0,
                                    "draw_sprite_ext(spr, 0, 0, 0, 8, 8, 0, c_white, 1);"
                                    "draw_set_font(fnt); draw_set_colour(c_white); draw_text(60, 0, \"MMM\");")}),
      0, 0);
  SRunOptions o;
  o.maxFrames = 8;
  o.gameFiles = {{"pic.png", pic}, {"sans.ttf", font}};
  o.onFrame = [](CFrame& frame) {
    if (frame.number == 4) {
      char pixel[16];
      std::snprintf(pixel, sizeof pixel, "%06x", frame.Pixel(16, 16) & 0xFFFFFFu);
      frame.Note(pixel);
      int32_t lit = 0;  // the text's white pixels
      for (int32_t y = 0; y < 48; y += 2)
        for (int32_t x = 60; x < 140; x += 2) lit += (frame.Pixel(x, y) & 0xFFFFFFu) == 0xFFFFFFu;
      frame.Note(lit > 40 ? "text drawn" : "no text: " + std::to_string(lit));
      for (const char* soname : {"libpng16.so", "libfreetype.so", "libjson-c.so"}) frame.Note(MappedNote(soname));
      frame.Note(std::string("tables ") +
                 (HostPNG_IsOpen() && HostFreeType_IsOpen() && HostJson_IsOpen() ? "open" : "closed"));
    }
    return true;
  };
  SRunResult r = RunGame(g, o);
  if (r.noDisplay) GTEST_SKIP() << "no GL context could be made";
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  EXPECT_TRUE(r.Printed("sprite 4x4")) << r.Describe();
  EXPECT_TRUE(r.Printed("font 1")) << r.Describe();
  EXPECT_TRUE(r.Printed("json tolva 3")) << r.Describe();
  std::vector<std::string> want = {
      "ff0000", "text drawn", "libpng16.so mapped", "libfreetype.so mapped", "libjson-c.so mapped", "tables open"};
  EXPECT_EQ(r.notes, want) << r.Describe();
}

// An Ogg Vorbis sound of the asset file opens Tremor when the game plays it,
// and OpenAL's wave writer hears it.
TEST(EndToEndLibraries, AnOggSoundOpensTremorAndPlays) {
  TempFolder scratch;
  std::vector<uint8_t> ogg = MakeOgg(scratch, 1, 22050, 0.5);
  if (ogg.empty()) GTEST_SKIP() << "no Ogg Vorbis encoder (libvorbis-dev) to make the test file";
  SGame g;
  AssetWriter::SSoundEntry tone;
  tone.name = "snd_tone";
  tone.kind = 102;  // Ogg data kept compressed and decoded as it plays
  tone.extension = ".ogg";
  tone.fileName = "tone.ogg";
  g.sounds = {tone};
  g.audio = {ogg};
  g.Place(g.AddObject("obj_play",
                      {Event(kCreate, 0,
                             "v = audio_play_sound(snd_tone, 0, false);"
                             "show_debug_message(\"length \" + string(round(audio_sound_length(snd_tone) * 10)));"
                             "show_debug_message(\"playing \" + string(audio_is_playing(v)));")}),
          0, 0);
  WaveCapture capture;  // the child inherits the configuration
  SRunOptions o;
  o.pixels = false;
  o.maxFrames = 90;
  o.onFrame = [](CFrame& frame) {
    if (frame.number == 2) frame.Note(MappedNote("libvorbisidec.so") + (HostTremor_IsOpen() ? ", table open" : ""));
    return true;
  };
  SRunResult r = RunGame(g, o);
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  EXPECT_TRUE(r.Printed("length 5")) << r.Describe();
  EXPECT_TRUE(r.Printed("playing 1")) << r.Describe();
  ASSERT_EQ(r.notes.size(), 1u) << r.Describe();
  EXPECT_EQ(r.notes[0], "libvorbisidec.so mapped, table open");
  if (!capture.Written()) GTEST_SKIP() << "OpenAL could not open its wave writer here: " << r.Describe();
  EXPECT_GT(capture.Peak(), 1000) << "the sound is silent";
}

// Without a library its format fails the way a bad file does: the loader's
// message naming the library is printed once, every load of that format
// answers failure, and the game goes on. The engine-only executable runs with
// stand-ins for the libraries that lack their functions.
TEST(EndToEndLibraries, AMissingLibraryFailsItsFormatOnceAndTheGameGoesOn) {
  struct SCase {
    const char* soname;
    const char* purpose;
    const char* file;  // a file the call reads, and its first bytes
    std::string bytes;
    const char* call;        // LCL whose value is printed after `soname`, twice
    const char* answers[2];  // the values printed
  } cases[] = {
      {"libpng16.so.16", "PNG images", "pic.png", "\x89PNG\r\n\x1a\n not really",
       "sprite_add(\"pic.png\", 1, false, false, 0, 0)", {"-1", "-1"}},
      {"libjpeg.so.62", "JPEG images", "pic.jpg", "\xFF\xD8\xFF\xE0 not really",
       "sprite_add(\"pic.jpg\", 1, false, false, 0, 0)", {"-1", "-1"}},
      {"libgif.so.7", "GIF images", "pic.gif", "GIF89a not really", "sprite_add(\"pic.gif\", 1, false, false, 0, 0)",
       {"-1", "-1"}},
      // As for a bad font file: each font takes a slot and has no glyphs.
      {"libfreetype.so.6", "font files", "sans.ttf", std::string("\0\1\0\0 not really", 15),
       "font_add(\"sans.ttf\", 12, false, false, 32, 128)", {"0", "1"}},
      {"libjson-c.so.5", "JSON", nullptr, "", "json_decode('{\"a\": 1}')", {"-1", "-1"}},
  };
  TempFolder dir;
  std::ifstream standIn((TESTEXT_PATH), std::ios::binary);
  const std::string stand((std::istreambuf_iterator<char>(standIn)), std::istreambuf_iterator<char>());
  std::string create = "for (i = 0; i < 2; i += 1) {";
  for (const SCase& c : cases) {
    TempFolder::WriteFile(dir / c.soname, stand);
    if (c.file) TempFolder::WriteFile(dir / c.file, c.bytes);
    create += std::string("show_debug_message(\"") + c.soname + " \" + string(" + c.call + "));";
  }
  create += "}";
  SGame g;
  g.Place(g.AddObject("obj_try", {Event(kCreate, 0, create), Event(kStep, 0, "show_debug_message(\"step\");")}), 0, 0);
  std::vector<uint8_t> game = Build(g);
  TempFolder::WriteFile(dir / "game.dat", std::string(game.begin(), game.end()));
  std::string command = "cd '" + dir.Path() + "' && SDL_VIDEODRIVER=dummy TOLVA_MAX_FRAMES=3 LD_LIBRARY_PATH='" +
                        dir.Path() + "' '" + RunnerExecutable() + "' -game game.dat 2>&1";
  int code = 0;
  std::string out = RunCommand(command, &code);
  EXPECT_EQ(code, 0) << out;
  EXPECT_NE(out.find("step"), std::string::npos) << out;
  auto count = [&out](const std::string& text) {
    size_t n = 0;
    for (size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + 1)) ++n;
    return n;
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.soname);
    EXPECT_EQ(count(std::string("Cannot use ") + c.soname + " for " + c.purpose + ": it lacks "), 1u) << out;
    size_t times = std::strcmp(c.answers[0], c.answers[1]) == 0 ? 2 : 1;
    for (const char* answer : c.answers) EXPECT_EQ(count(std::string(c.soname) + " " + answer + "\n"), times) << out;
  }
}
}  // namespace
