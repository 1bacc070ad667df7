// Every texture page format the asset reader takes, read back or copied by
// every path that does so, in running games: the pixels read back are those
// the original draws, and the sanitized build reports nothing. A 16-bit RAW
// page (format 1) used to be read as if its rows held four bytes a texel:
// wrong pixels, and reads past the end of the texture's rows.
#include <gtest/gtest.h>

#include <jpeglib.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Files/Graphics_API/Graphics_Image.h"
#include "Platform/MemoryManager.h"
#include "support/DebugClient.h"
#include "support/DebugGame.h"
#include "support/EndToEnd.h"
#include "support/GamesAtOnce.h"

using namespace EndToEnd;

namespace {

// Four 16 x 32 sprites stacked on one 16 x 128 page; spr_a last, so that its
// rows end the page (a reader past the rows' end is past the texture's).
// Every channel is a multiple of 0x11: exact in 16-bit pixels too.
const std::vector<SSprite> kSprites = {{"spr_m", 16, 32, 0xFF888888u, 0, 0},
                                       {"spr_b", 16, 32, 0xFF1122EEu, 0, 0},
                                       {"spr_x", 16, 32, 0xFF445566u, 0, 0},
                                       {"spr_a", 16, 32, 0xFF33CC99u, 0, 0}};
// For the block-compressed and lossy kinds, colours they keep (channels 0 or 255).
const std::vector<SSprite> kPlainSprites = {{"spr_m", 16, 32, 0xFFFFFFFFu, 0, 0},
                                            {"spr_b", 16, 32, 0xFF0000FFu, 0, 0},
                                            {"spr_x", 16, 32, 0xFF00FF00u, 0, 0},
                                            {"spr_a", 16, 32, 0xFFFFFF00u, 0, 0}};
constexpr int32_t kPageW = 16, kPageH = 128;

// The page as 0xAARRGGBB words, rows top first.
std::vector<uint32_t> PagePixels(const std::vector<SSprite>& sprites) {
  std::vector<uint32_t> p;
  for (const SSprite& s : sprites) p.insert(p.end(), size_t(s.width) * s.height, s.colour);
  return p;
}

void Put32(std::vector<uint8_t>& o, uint32_t v) {
  for (int b = 0; b < 32; b += 8) o.push_back(uint8_t(v >> b));
}
void Put16(std::vector<uint8_t>& o, uint32_t v) {
  o.push_back(uint8_t(v));
  o.push_back(uint8_t(v >> 8));
}

// "RAW " blocks: format 0 bytes R, G, B, A; format 1 16-bit words whose
// nibbles from the lowest are A, R, G, B.
std::vector<uint8_t> Raw(const std::vector<uint32_t>& px, uint32_t format) {
  std::vector<uint8_t> o = {'R', 'A', 'W', ' '};
  Put32(o, kPageW), Put32(o, kPageH), Put32(o, format);
  for (uint32_t c : px) {
    if (format == 0) {
      o.insert(o.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), uint8_t(c >> 24)});
    } else {
      Put16(o, (c >> 28) | (c >> 20 & 0xF) << 4 | (c >> 12 & 0xF) << 8 | (c >> 4 & 0xF) << 12);
    }
  }
  return o;
}

std::vector<uint8_t> Png(const std::vector<uint32_t>& px) {
  std::vector<uint8_t> rgba;
  for (uint32_t c : px) rgba.insert(rgba.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), uint8_t(c >> 24)});
  uint32_t size = 0;
  uint8_t* png = PNG_EncodeToMemory(rgba.data(), kPageW, kPageH, &size);
  std::vector<uint8_t> o(png, png + size);
  MEM_FREE(png);
  return o;
}

// 24-bit BMP, rows bottom first.
std::vector<uint8_t> Bmp(const std::vector<uint32_t>& px) {
  std::vector<uint8_t> o = {'B', 'M'};
  uint32_t rowBytes = kPageW * 3, pixels = rowBytes * kPageH;
  Put32(o, 54 + pixels), Put32(o, 0), Put32(o, 54);
  Put32(o, 40), Put32(o, kPageW), Put32(o, kPageH), Put16(o, 1), Put16(o, 24), Put32(o, 0), Put32(o, pixels);
  Put32(o, 2835), Put32(o, 2835), Put32(o, 0), Put32(o, 0);
  for (int32_t y = kPageH - 1; y >= 0; --y)
    for (int32_t x = 0; x < kPageW; ++x) {
      uint32_t c = px[size_t(y) * kPageW + x];
      o.insert(o.end(), {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16)});
    }
  return o;
}

// 32-bit uncompressed TGA, rows top first.
std::vector<uint8_t> Tga(const std::vector<uint32_t>& px) {
  std::vector<uint8_t> o = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  Put16(o, kPageW), Put16(o, kPageH);
  o.push_back(32);
  o.push_back(0x28);  // 8 alpha bits, top row first
  for (uint32_t c : px) Put32(o, c);
  return o;
}

std::vector<uint8_t> DdsHeader(uint32_t pfFlags, uint32_t fourCC, uint32_t bits) {
  std::vector<uint8_t> o = {'D', 'D', 'S', ' '};
  Put32(o, 124), Put32(o, 0x1007), Put32(o, kPageH), Put32(o, kPageW), Put32(o, 0), Put32(o, 0), Put32(o, 1);
  for (int i = 0; i < 11; ++i) Put32(o, 0);
  Put32(o, 32), Put32(o, pfFlags), Put32(o, fourCC), Put32(o, bits);
  for (uint32_t m : {0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u}) Put32(o, bits ? m : 0);
  Put32(o, 0x1000);
  for (int i = 0; i < 4; ++i) Put32(o, 0);
  return o;
}

std::vector<uint8_t> DdsArgb(const std::vector<uint32_t>& px) {
  std::vector<uint8_t> o = DdsHeader(0x41, 0, 32);
  for (uint32_t c : px) Put32(o, c);
  return o;
}

// DXT1: each 4 x 4 block one colour (both end colours the same 5:6:5 value).
std::vector<uint8_t> DdsDxt1(const std::vector<uint32_t>& px) {
  std::vector<uint8_t> o = DdsHeader(0x4, 0x31545844u, 0);
  for (int32_t by = 0; by < kPageH; by += 4)
    for (int32_t bx = 0; bx < kPageW; bx += 4) {
      uint32_t c = px[size_t(by) * kPageW + bx];
      uint32_t v = (c >> 19 & 0x1F) << 11 | (c >> 10 & 0x3F) << 5 | (c >> 3 & 0x1F);
      Put16(o, v), Put16(o, v), Put32(o, 0);
    }
  return o;
}

std::vector<uint8_t> Jpeg(const std::vector<uint32_t>& px) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &mem, &size);
  c.image_width = kPageW;
  c.image_height = kPageH;
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 100, TRUE);
  jpeg_start_compress(&c, TRUE);
  std::vector<uint8_t> row(kPageW * 3);
  while (c.next_scanline < c.image_height) {
    for (int32_t x = 0; x < kPageW; ++x) {
      uint32_t p = px[size_t(c.next_scanline) * kPageW + x];
      row[x * 3] = uint8_t(p >> 16), row[x * 3 + 1] = uint8_t(p >> 8), row[x * 3 + 2] = uint8_t(p);
    }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  std::vector<uint8_t> o(mem, mem + size);
  jpeg_destroy_compress(&c);
  free(mem);
  return o;
}

// GIF with a four-colour table; the LZW stream starts afresh every two codes
// so that every code keeps three bits.
std::vector<uint8_t> Gif(const std::vector<uint32_t>& px) {
  std::vector<uint32_t> table;
  for (uint32_t c : px)
    if (std::find(table.begin(), table.end(), c) == table.end()) table.push_back(c);
  table.resize(4, 0xFF000000u);
  std::vector<uint8_t> o = {'G', 'I', 'F', '8', '9', 'a'};
  Put16(o, kPageW), Put16(o, kPageH);
  o.insert(o.end(), {0xF1, 0, 0});  // a global table of 4 entries
  for (uint32_t c : table) o.insert(o.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
  o.push_back(0x2C);
  Put16(o, 0), Put16(o, 0), Put16(o, kPageW), Put16(o, kPageH);
  o.push_back(0);
  o.push_back(2);  // minimum code size: clear 4, end 5, codes of 3 bits
  std::vector<uint8_t> data;
  uint32_t bits = 0, count = 0;
  auto code = [&](uint32_t v) {
    bits |= v << count;
    count += 3;
    while (count >= 8) {
      data.push_back(uint8_t(bits));
      bits >>= 8;
      count -= 8;
    }
  };
  for (size_t i = 0; i < px.size(); ++i) {
    if (i % 2 == 0) code(4);
    code(uint32_t(std::find(table.begin(), table.end(), px[i]) - table.begin()));
  }
  code(5);
  if (count) data.push_back(uint8_t(bits));
  for (size_t at = 0; at < data.size(); at += 255) {
    size_t n = std::min<size_t>(255, data.size() - at);
    o.push_back(uint8_t(n));
    o.insert(o.end(), data.begin() + long(at), data.begin() + long(at + n));
  }
  o.push_back(0);
  o.push_back(0x3B);
  return o;
}

struct SFormat {
  const char* name;
  std::vector<uint8_t> (*make)(const std::vector<uint32_t>&);
  bool plain;  // the plain colours (block-compressed or lossy)
  bool exact;  // the original draws the stored colours exactly
};
std::vector<uint8_t> Raw0(const std::vector<uint32_t>& px) { return Raw(px, 0); }
std::vector<uint8_t> Raw1(const std::vector<uint32_t>& px) { return Raw(px, 1); }
const SFormat kFormats[] = {{"RAW 32-bit", Raw0, false, true}, {"RAW 16-bit", Raw1, false, true},
                            {"PNG", Png, false, true},         {"BMP", Bmp, false, true},
                            {"TGA", Tga, false, true},         {"DDS 32-bit", DdsArgb, false, true},
                            {"DDS DXT1", DdsDxt1, true, true},  {"JPEG", Jpeg, true, false},
                            {"GIF", Gif, false, true}};

// Each reader's two pixels of spr_a's image (at (5, 20) and at its last
// texel (15, 31)) as "name=argb,argb;"; drawn on a surface cleared to
// transparent black and read back from it.
const char* kPixelScript =
    "if (argument0 < 0) return \"none,none\";"
    "surface_set_target(global.surf); draw_clear_alpha(c_black, 0);"
    "if (argument2 == 0) draw_sprite(argument0, argument1, 0, 0) else draw_background(argument0, 0, 0);"
    "surface_reset_target();"
    "return string(surface_getpixel_ext(global.surf, 5, 20)) + \",\" + string(surface_getpixel_ext(global.surf, 15, 31));";
const char* kReaders =
    "global.surf = surface_create(64, 64); var o; o = \"\";"
    "o += \"orig=\" + scr_px(spr_a, 0, 0) + \";\";"
    "o += \"mask=\" + scr_px(spr_m, 0, 0) + \";\";"
    "o += \"blue=\" + scr_px(spr_b, 0, 0) + \";\";"
    "o += \"bg=\" + scr_px(bg_a, 0, 1) + \";\";"
    "var d; d = sprite_duplicate(spr_a); o += \"sprite_duplicate=\" + scr_px(d, 0, 0) + \";\";"
    "var bd; bd = background_duplicate(bg_a); o += \"background_duplicate=\" + scr_px(bd, 0, 1) + \";\";"
    "var m; m = sprite_duplicate(spr_b); sprite_merge(m, sprite_duplicate(spr_a));"
    "o += \"merge0=\" + scr_px(m, 0, 0) + \";merge1=\" + scr_px(m, 1, 0) + \";\";"
    "var t; t = sprite_duplicate(spr_a); sprite_set_alpha_from_sprite(t, sprite_duplicate(spr_m));"
    "o += \"set_alpha=\" + scr_px(t, 0, 0) + \";\";"
    "sprite_save(spr_a, 0, \"sa.png\"); o += \"sprite_save=\" + scr_px(sprite_add(\"sa.png\", 1, false, false, 0, 0), 0, 0) + \";\";"
    "sprite_save(d, 0, \"sd.png\");"
    "o += \"sprite_save_duplicate=\" + scr_px(sprite_add(\"sd.png\", 1, false, false, 0, 0), 0, 0) + \";\";"
    "background_save(bg_a, \"ba.png\");"
    "o += \"background_save_page=\" + scr_px(background_add(\"ba.png\", false, false), 0, 1) + \";\";"
    "background_save(bd, \"bd.png\");"
    "o += \"background_save=\" + scr_px(background_add(\"bd.png\", false, false), 0, 1) + \";\";"
    "surface_set_target(global.surf); draw_clear_alpha(c_black, 0); draw_sprite(spr_a, 0, 0, 0); surface_reset_target();"
    "var sf; sf = sprite_create_from_surface(global.surf, 0, 0, 16, 32, false, false, 0, 0);"
    "o += \"from_surface=\" + scr_px(sf, 0, 0) + \";\";"
    "show_debug_message(\"read \" + o);";

SGame PageGame(const SFormat& f) {
  SGame g;
  g.sprites = f.plain ? kPlainSprites : kSprites;
  g.pageImage = f.make(PagePixels(g.sprites));
  g.backgrounds = {{"bg_a", 3}};
  g.scripts.push_back({"scr_px", kPixelScript});
  g.Place(g.AddObject("obj_read", {Event(kCreate, 0, "done = 0;"),
                                    Event(kDraw, 0, "if (done) game_end(); else { done = 1;" + std::string(kReaders) + "}")}),
          0, 0);
  return g;
}

std::map<std::string, std::string> Readings(const SRunResult& r) {
  std::map<std::string, std::string> m;
  size_t at = r.output.find("read ");
  if (at == std::string::npos) return m;
  std::istringstream in(r.output.substr(at + 5, r.output.find('\n', at) - at - 5));
  std::string item;
  while (std::getline(in, item, ';')) {
    size_t eq = item.find('=');
    if (eq != std::string::npos) m[item.substr(0, eq)] = item.substr(eq + 1);
  }
  return m;
}

uint32_t First(const std::string& pair) { return uint32_t(std::stoul(pair.substr(0, pair.find(',')))); }

// The sweep: every format by every reader. Each game prints one line of
// readings; the table below checks them against the original's own draw.
TEST(EndToEndPageFormats, EveryReaderReadsWhatTheOriginalDraws) {
  std::vector<SGameRun> runs;
  for (const SFormat& f : kFormats) {
    SGameRun run{PageGame(f), {}};
    run.options.maxFrames = 20;
    run.options.timeoutSeconds = 120;
    runs.push_back(run);
  }
  std::vector<SRunResult> results = RunGamesAtOnce(runs);
  for (size_t i = 0; i < std::size(kFormats); ++i) {
    const SFormat& f = kFormats[i];
    SCOPED_TRACE(f.name);
    const SRunResult& r = results[i];
    if (r.noDisplay) GTEST_SKIP() << "no OpenGL context here: " << r.Describe();
    EXPECT_TRUE(r.exited) << "the sanitized build stopped the game\n" << r.Describe();
    EXPECT_EQ(r.exitCode, 0) << r.Describe();
    std::map<std::string, std::string> read = Readings(r);
    ASSERT_TRUE(read.count("orig")) << r.Describe();
    const std::vector<SSprite>& sprites = f.plain ? kPlainSprites : kSprites;
    // surface_getpixel_ext answers the engine's colour order: alpha, blue, green, red.
    uint32_t c = sprites[3].colour, abgr = (c & 0xFF00FF00u) | (c >> 16 & 0xFF) | (c & 0xFF) << 16;
    char want[64];
    snprintf(want, sizeof want, "%u,%u", abgr, abgr);
    if (f.exact) {
      EXPECT_EQ(read["orig"], want) << "the original does not draw its stored colour";
    }
    for (const char* reader : {"bg", "sprite_duplicate", "background_duplicate", "merge1", "sprite_save_duplicate",
                               "background_save", "from_surface"})
      EXPECT_EQ(read[reader], read["orig"]) << reader << "\n" << r.Describe();
    // An image that lives only on the page has no bitmap to save: refused (with a line on the log console).
    EXPECT_EQ(read["sprite_save"], "none,none") << r.Describe();
    EXPECT_EQ(read["background_save_page"], "none,none") << r.Describe();
    EXPECT_EQ(read["merge0"], read["blue"]) << r.Describe();
    // The mask's grey becomes the alpha: over transparent black each colour
    // channel is scaled by it.
    uint32_t orig = First(read["orig"]), mask = First(read["mask"]);
    uint32_t grey = ((mask >> 16 & 0xFF) + (mask >> 8 & 0xFF) + (mask & 0xFF)) / 3;
    uint32_t alpha = std::min(grey, orig >> 24);
    uint32_t got = read.count("set_alpha") ? First(read["set_alpha"]) : 0;
    for (int s = 0; s < 24; s += 8) {
      int32_t expect = int32_t((orig >> s & 0xFF) * alpha / 255), have = int32_t(got >> s & 0xFF);
      EXPECT_LE(std::abs(expect - have), 2) << "set_alpha channel at bit " << s << ": " << read["set_alpha"] << " from "
                                            << read["orig"] << " and mask " << read["mask"];
    }
  }
}

// The debugger's texture read: the page's texture slot (the one of the
// page's size) read through the device gives spr_a's texels as the game's
// own draw of spr_a reads them.
struct SFindings {
  std::atomic<int32_t> port{0};
  std::atomic<bool> done{false};
  std::string report;
};

void ReadPageTexels(SFindings* f) {
  HostSocket s = debugclient::Connect(uint16_t(f->port.load()), "e2e-pages", nullptr);
  if (s == HOST_NO_SOCKET) {
    f->report = "no link";
    f->done = true;
    return;
  }
  std::vector<uint8_t> ask = debugclient::Words({16});
  for (uint32_t slot = 0; slot < 16; ++slot) ask.insert(ask.end(), {uint8_t(slot), 0, 0, 0, 1, 0, 0, 0});
  debugclient::SendAll(s, debugclient::Packet(17, ask));
  std::vector<uint8_t> img = debugclient::Reply(s, nullptr);
  std::string found = "no page";
  size_t at = 16;
  for (int k = 0; k < 16 && at + 4 <= img.size(); ++k) {
    if (int32_t(debugclient::WordAt(&img[at])) == -1) {
      at += 4;
      continue;
    }
    if (at + 20 > img.size()) break;
    uint32_t w = debugclient::WordAt(&img[at + 8]), h = debugclient::WordAt(&img[at + 12]);
    uint32_t bytes = debugclient::WordAt(&img[at + 16]);
    if (bytes != w * h * 4 || at + 20 + bytes > img.size()) break;
    if (w == uint32_t(kPageW) && h == uint32_t(kPageH)) {
      const uint8_t* texels = &img[at + 20];
      uint32_t a = debugclient::WordAt(texels + ((96 + 20) * w + 5) * 4),
               b = debugclient::WordAt(texels + ((96 + 31) * w + 15) * 4);
      // As the engine's colour order that surface_getpixel_ext answers.
      for (uint32_t* p : {&a, &b}) *p = (*p & 0xFF00FF00u) | (*p >> 16 & 0xFF) | (*p & 0xFF) << 16;
      found = std::to_string(a) + "," + std::to_string(b);
    }
    at += 20 + bytes;
  }
  HostSocket_Close(s);
  f->report = found;
  f->done = true;
}

TEST(EndToEndPageFormats, TheDebuggersTextureReadGivesWhatTheOriginalDraws) {
  std::vector<std::function<SRunResult()>> runs;
  for (const SFormat& f : kFormats)
    runs.push_back([&f] {
      SGame g;
      g.sprites = f.plain ? kPlainSprites : kSprites;
      g.pageImage = f.make(PagePixels(g.sprites));
      g.scripts.push_back({"scr_px", kPixelScript});
      g.Place(g.AddObject("obj_read", {Event(kCreate, 0, "done = 0;"),
                                        Event(kDraw, 0,
                                              "if (!done) { done = 1; global.surf = surface_create(64, 64);"
                                              " show_debug_message(\"orig \" + scr_px(spr_a, 0, 0)); }")}),
              0, 0);
      SRunOptions o;
      o.timeoutSeconds = 120;
      return RunWithDebugClient<SFindings>(g, o, "e2e-pages", ReadPageTexels, 3);
    });
  std::vector<SRunResult> results = RunGamesAtOnce(runs);
  for (size_t i = 0; i < std::size(kFormats); ++i) {
    SCOPED_TRACE(kFormats[i].name);
    const SRunResult& r = results[i];
    if (r.noDisplay) GTEST_SKIP() << "no OpenGL context here: " << r.Describe();
    EXPECT_TRUE(r.exited) << "the sanitized build stopped the game\n" << r.Describe();
    size_t at = r.output.find("orig ");
    ASSERT_NE(at, std::string::npos) << r.Describe();
    std::string orig = r.output.substr(at + 5, r.output.find('\n', at) - at - 5);
    ASSERT_EQ(r.notes.size(), 1u) << r.Describe();
    EXPECT_EQ(r.notes[0], orig) << r.Describe();
  }
}

}  // namespace
