// The big platform libraries are opened on first use: a game that makes no
// HTTP request never maps libcurl, and one that makes a request opens it then
// and gets its answer as before; one that cannot be opened is named once and
// its service fails. The codec, font and JSON libraries are linked: a game's
// pictures, text, JSON and sound work through them.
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
#include "Platform/MemoryManager.h"
#include "Sound/OggToneFile.h"
#include "support/Command.h"
#include "support/EndToEnd.h"
#include "support/LoopbackPeer.h"
#include "support/MappedLibraries.h"
#include "support/TempFolder.h"
#include "support/WaveCapture.h"

using namespace EndToEnd;

namespace {

// Answers one request on 127.0.0.1 with a short body, or gives up after 30 s.
class COneShotServer {
 public:
  std::string Url() const { return m_peer.Http() + "/hello"; }

 private:
  CLoopbackPeer m_peer{[](int peer) {
    CLoopbackPeer::ReadRequest(peer);
    CLoopbackPeer::SendAll(peer, "HTTP/1.1 200 OK\r\nContent-Length: 11\r\nConnection: close\r\n\r\nfrom server");
  }};
};

TEST(EndToEndLibraries, AGameWithoutRequestsNeverMapsLibcurl) {
#ifdef TOLVA_LINK_LIBRARIES
  GTEST_SKIP() << "built with TOLVA_LINK_LIBRARIES: libcurl is linked";
#endif
  SGame g;
  g.Place(g.AddObject("obj_tick", {Event(kStep, 0, "x += 1; if (x == 10) { show_debug_message(\"ticked\"); game_end(); }"),
                                   Event(kDraw, 0, "draw_rectangle(0, 0, 8, 8, false);")}),
          0, 0);
  TempFolder dir;
  std::vector<uint8_t> game = Build(g);
  TempFolder::WriteFile(dir / "game.dat", std::string(game.begin(), game.end()));
  int exitCode = -1;
  // (the GL driver's own allocations live to the end: not a leak of the game's)
  std::string out = RunnerLoaderRecord(dir / "game.dat", "ASAN_OPTIONS=detect_leaks=0 SDL_VIDEODRIVER=offscreen", &exitCode);
  ASSERT_FALSE(out.empty()) << "the loader kept no record";
  EXPECT_EQ(exitCode, 0) << out;
  EXPECT_NE(out.find("ticked"), std::string::npos) << out;
  EXPECT_EQ(out.find("libcurl"), std::string::npos) << out;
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

// A PNG added from the game folder is drawn (its pixels read back), text is
// drawn in a font added from a font file, and a map goes through json_encode
// and json_decode.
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
  std::vector<std::string> want = {"ff0000", "text drawn"};
  EXPECT_EQ(r.notes, want) << r.Describe();
}

// An Ogg Vorbis sound of the asset file is decoded by Tremor when the game
// plays it, and OpenAL's wave writer hears it.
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
  SRunResult r = RunGame(g, o);
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  EXPECT_TRUE(r.Printed("length 5")) << r.Describe();
  EXPECT_TRUE(r.Printed("playing 1")) << r.Describe();
  if (!capture.Written()) GTEST_SKIP() << "OpenAL could not open its wave writer here: " << r.Describe();
  EXPECT_GT(capture.Peak(), 1000) << "the sound is silent";
}

// Without a library opened at run time its service fails the way a bad file
// does: the loader's message naming the library is printed once, every use
// answers failure, and the game goes on. The engine-only executable runs with
// a stand-in for the library that lacks its functions.
TEST(EndToEndLibraries, AMissingLibraryFailsItsServiceOnceAndTheGameGoesOn) {
#ifdef TOLVA_LINK_LIBRARIES
  GTEST_SKIP() << "built with TOLVA_LINK_LIBRARIES: nothing is opened at run time";
#endif
  TempFolder dir;
  std::ifstream standIn((TESTEXT_PATH), std::ios::binary);
  const std::string stand((std::istreambuf_iterator<char>(standIn)), std::istreambuf_iterator<char>());
  TempFolder::WriteFile(dir / "libzip.so.4", stand);
  TempFolder::WriteFile(dir / "pack.zip", "PK\3\4 not really");
  SGame g;
  g.Place(g.AddObject("obj_try", {Event(kCreate, 0,
                                        "for (i = 0; i < 2; i += 1)"
                                        " show_debug_message(\"unzip \" + string(zip_unzip(\"pack.zip\", \"out\")));"),
                                  Event(kStep, 0, "show_debug_message(\"step\");")}),
          0, 0);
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
  EXPECT_EQ(count("Cannot use libzip.so.4 for zip archives: it lacks "), 1u) << out;
  EXPECT_EQ(count("unzip 0\n"), 2u) << out;
}
}  // namespace
