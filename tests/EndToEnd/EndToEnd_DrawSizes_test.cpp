// Sizes at the edges of drawing, seen from a running game: the built-in
// font's space, images past the largest texture side, and text and vertex
// buffers far larger than any batch.
#include <gtest/gtest.h>

#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "Files/Graphics_API/Graphics_Image.h"
#include "Platform/MemoryManager.h"
#include "support/Command.h"
#include "support/EndToEnd.h"
#include "support/TempFolder.h"

using namespace EndToEnd;

namespace {

// Lit pixels of one row band as text: "x,y " for each pixel not black.
std::string LitPixels(CFrame& f, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  std::string text;
  for (int32_t y = y0; y < y1; ++y)
    for (int32_t x = x0; x < x1; ++x)
      if ((f.Pixel(x, y) & 0xFFFFFFu) != 0) text += std::to_string(x - x0) + "," + std::to_string(y - y0) + " ";
  return text;
}

// "l l" with the built-in font lights exactly what "l" alone lights up to the
// second "l": the space between draws nothing, whatever its rectangle samples.
TEST(EndToEndDrawSizes, TheBuiltInFontsSpaceDrawsNothing) {
  SGame g;
  int32_t ctl = g.AddObject(
      "obj_text", {Event(kCreate, 0, "w = string_width(\"l \"); show_debug_message(\"advance \" + string(w));"),
                   Event(kDraw, 0,
                         "draw_set_colour(c_white); draw_text(10, 10, \"l l\"); draw_text(10, 40, \"l\");"
                         "draw_text(10, 70, \"   \"); draw_text(10, 100, \"! !\");"
                         "draw_text(10, 130, \"!\");")});
  g.Place(ctl, 0, 0);
  SRunOptions o;
  o.maxFrames = 4;
  o.onFrame = [](CFrame& f) {
    if (f.number == 2) {
      f.Note(LitPixels(f, 0, 0, 60, 30));    // "l l"
      f.Note(LitPixels(f, 0, 30, 60, 60));   // "l"
      f.Note(LitPixels(f, 0, 60, 60, 90));   // three spaces
      f.Note(LitPixels(f, 0, 90, 60, 120));  // "! !"
      f.Note(LitPixels(f, 0, 120, 60, 150)); // "!"
    }
    return true;
  };
  SRunResult r = RunGame(g, o);
  if (r.noDisplay) GTEST_SKIP() << "no OpenGL context here: " << r.Describe();
  ASSERT_TRUE(r.exited) << r.Describe();
  ASSERT_EQ(r.notes.size(), 5u) << r.Describe();
  EXPECT_TRUE(r.Printed("advance 14")) << r.Describe();
  // Everything "l l" lights left of the second "l" (x below 10 + 14) is what "l" lights.
  auto before = [](const std::string& lit, int32_t limit) {
    std::string kept;
    for (size_t at = 0; at < lit.size();) {
      size_t end = lit.find(' ', at);
      std::string word = lit.substr(at, end - at);
      if (std::stoi(word.substr(0, word.find(','))) < limit) kept += word + " ";
      at = end + 1;
    }
    return kept;
  };
  EXPECT_FALSE(r.notes[1].empty()) << "\"l\" drew nothing";
  EXPECT_EQ(before(r.notes[0], 24), r.notes[1]);
  EXPECT_EQ(r.notes[2], "") << "spaces alone light pixels";
  EXPECT_EQ(before(r.notes[3], 24), r.notes[4]);
}

// A PNG whose upper half is one colour and lower half another (0xRRGGBB).
std::string Png(int32_t w, int32_t h, uint32_t upper, uint32_t lower) {
  std::vector<uint8_t> px(size_t(w) * h * 4);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      uint32_t c = y < h / 2 ? upper : lower;
      uint8_t* p = &px[(size_t(y) * w + x) * 4];
      p[0] = uint8_t(c >> 16), p[1] = uint8_t(c >> 8), p[2] = uint8_t(c), p[3] = 255;
    }
  uint32_t bytes = 0;
  uint8_t* png = PNG_EncodeToMemory(px.data(), w, h, &bytes);
  std::string out(reinterpret_cast<const char*>(png), bytes);
  MEM_FREE(png);
  return out;
}

std::string Hex(uint32_t rgb) {
  char word[16];
  snprintf(word, sizeof word, "%06x", rgb);
  return word;
}

// A 5000 x 20 PNG: the top ten rows red, the bottom ten green.
std::string WidePng() { return Png(5000, 20, 0xFF0000, 0x00FF00); }

// An image wider than the largest texture side: a sprite of one frame and a
// background both become opaque blue of 4096 x 20 with one log line each;
// two frames of 2500 fit and keep their rows.
TEST(EndToEndDrawSizes, ImagesPastTheLargestTextureSide) {
  SGame g;
  int32_t ctl = g.AddObject(
      "obj_images",
      {Event(kCreate, 0,
             "s1 = sprite_add(\"wide.png\", 1, false, false, 0, 0);"
             "s2 = sprite_add(\"wide.png\", 2, false, false, 0, 0);"
             "b = background_add(\"wide.png\", false, false);"
             "show_debug_message(\"sizes \" + string(sprite_get_width(s1)) + \"x\" + string(sprite_get_height(s1)) +"
             " \" \" + string(sprite_get_width(s2)) + \" \" + string(background_get_width(b)) + \"x\" +"
             " string(background_get_height(b)));"),
       Event(kDraw, 0,
             "draw_sprite_ext(s1, 0, 0, 0, 0.01, 1, 0, c_white, 1);"
             "draw_sprite_ext(s2, 0, 0, 30, 0.01, 1, 0, c_white, 1);"
             "draw_sprite_ext(s2, 1, 50, 30, 0.01, 1, 0, c_white, 1);"
             "draw_background_ext(b, 0, 60, 0.01, 1, 0, c_white, 1);")});
  g.Place(ctl, 0, 0);
  SRunOptions o;
  o.maxFrames = 4;
  o.gameFiles = {{"wide.png", WidePng()}};
  o.onFrame = [](CFrame& f) {
    if (f.number == 2) {
      std::string text;
      for (auto [x, y] : std::vector<std::pair<int32_t, int32_t>>{
               {20, 3}, {20, 16}, {10, 33}, {10, 46}, {60, 33}, {60, 46}, {20, 63}, {20, 76}}) {
        char word[16];
        snprintf(word, sizeof word, "%06x ", f.Pixel(x, y) & 0xFFFFFFu);
        text += word;
      }
      f.Note(text);
    }
    return true;
  };
  SRunResult r = RunGame(g, o);
  if (r.noDisplay) GTEST_SKIP() << "no OpenGL context here: " << r.Describe();
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_TRUE(r.Printed("sizes 4096x20 2500 4096x20")) << r.Describe();
  const std::string line = "exceeds maximum texture size of 4096";
  size_t sprite = r.output.find("Error creating sprite: image width or height " + line);
  size_t background = r.output.find("Error creating background: image width or height " + line);
  EXPECT_NE(sprite, std::string::npos) << r.Describe();
  EXPECT_EQ(r.output.find("Error creating sprite", sprite + 1), std::string::npos) << "the strip's frames fit";
  EXPECT_NE(background, std::string::npos) << r.Describe();
  ASSERT_EQ(r.notes.size(), 1u) << r.Describe();
  // Blue stand-ins; each frame of the strip red above green.
  EXPECT_EQ(r.notes[0], "0000ff 0000ff ff0000 00ff00 ff0000 00ff00 0000ff 0000ff ");
}

// Backgrounds and sprites keep their colours whichever way they are made: an
// image past the largest texture side becomes opaque blue of the cut size
// (with or without its background colour removed) with one log line each, a
// fitting one keeps its colour, and so do files saved and read back.
TEST(EndToEndDrawSizes, ImageColoursSurviveEveryWayIn) {
  const uint32_t kMixed = 0x2080C0;  // red, green and blue all differ
  struct SCase {
    const char* what;
    std::string make;  // LCL leaving the resource in `it`
    bool sprite;
    std::string size;  // width x height
    uint32_t colour;   // 0xRRGGBB drawn
  } cases[] = {
      {"oversized background", "it = background_add(\"wide.png\", false, false);", false, "4096x100", 0x0000FF},
      {"oversized, background colour removed", "it = background_add(\"wide.png\", true, false);", false,
       "4096x100", 0x0000FF},
      {"fitting background", "bg = background_add(\"mixed.png\", false, false); it = bg;", false, "16x16", kMixed},
      {"saved background", "background_save(bg, \"bg.png\"); it = background_add(\"bg.png\", false, false);", false,
       "16x16", kMixed},
      {"fitting sprite", "spr = sprite_add(\"mixed.png\", 1, false, false, 0, 0); it = spr;", true, "16x16", kMixed},
      {"saved sprite frame", "sprite_save(spr, 0, \"spr.png\"); it = sprite_add(\"spr.png\", 1, false, false, 0, 0);",
       true, "16x16", kMixed},
      {"saved sprite strip", "sprite_save_strip(spr, \"strip.png\"); it = sprite_add(\"strip.png\", 1, false, false, 0, 0);",
       true, "16x16", kMixed},
  };
  std::string create, draw;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const SCase& c = cases[i];
    const std::string n = std::to_string(i), x = std::to_string(10 + 30 * i);
    const std::string kind = c.sprite ? "sprite" : "background";
    create += c.make + " r" + n + " = it; show_debug_message(\"size " + n + " \" + string(" + kind + "_get_width(it))"
              " + \"x\" + string(" + kind + "_get_height(it)));";
    draw += c.sprite ? "draw_sprite_stretched(r" + n + ", 0, " + x + ", 10, 20, 20);"
                     : "draw_background_stretched(r" + n + ", " + x + ", 10, 20, 20);";
  }
  SGame g;
  g.Place(g.AddObject("obj_images", {Event(kCreate, 0, create), Event(kDraw, 0, draw)}), 0, 0);
  SRunOptions o;
  o.maxFrames = 4;
  o.gameFiles = {{"wide.png", Png(5000, 100, kMixed, kMixed)}, {"mixed.png", Png(16, 16, kMixed, kMixed)}};
  const size_t count = std::size(cases);
  o.onFrame = [count](CFrame& f) {
    if (f.number == 2)
      for (size_t i = 0; i < count; ++i) f.Note(Hex(f.Pixel(int32_t(20 + 30 * i), 20) & 0xFFFFFFu));
    return true;
  };
  SRunResult r = RunGame(g, o);
  if (r.noDisplay) GTEST_SKIP() << "no OpenGL context here: " << r.Describe();
  ASSERT_TRUE(r.exited) << r.Describe();
  ASSERT_EQ(r.notes.size(), count) << r.Describe();
  for (size_t i = 0; i < count; ++i) {
    SCOPED_TRACE(cases[i].what);
    EXPECT_TRUE(r.Printed("size " + std::to_string(i) + " " + cases[i].size)) << r.Describe();
    EXPECT_EQ(r.notes[i], Hex(cases[i].colour));
  }
  const std::string line = "Error creating background: image width or height exceeds maximum texture size of 4096";
  size_t first = r.output.find(line), second = r.output.find(line, first + 1);
  EXPECT_NE(second, std::string::npos) << "one line for each oversized background\n" << r.Describe();
  EXPECT_EQ(r.output.find(line, second + 1), std::string::npos) << r.Describe();
}

// A line of 29,826,162 characters is drawn and the game goes on drawing: its
// vertices (144 bytes a glyph) need just past 2^32 bytes, which a count in 32
// bits wraps to 32 and one request for the whole line is refused. All but its
// first 1,000 characters have no glyph in the font, so the line costs seconds.
// A vertex buffer larger than any block is refused with its size named instead
// of ending the game for want of memory.
TEST(EndToEndDrawSizes, HugeTextAndVertexBuffersDoNotOverflow) {
  SGame g;
  int32_t ctl = g.AddObject(
      "obj_huge",
      {Event(kCreate, 0, "s = string_repeat(\"l\", 1000) + string_repeat(chr(1), 29825162); frames = 0;"),
       Event(kStep, 0,
             "frames += 1;"
             "if (frames == 3) { vb = vertex_create_buffer_ext(2147483647);"
             " show_debug_message(\"buffer \" + string(vb)); }"),
       Event(kDraw, 0,
             "draw_set_colour(c_white);"
             "if (frames == 1) { draw_text(0, 0, s); show_debug_message(\"drawn\"); }"
             "draw_text(100, 100, \"l\");")});
  g.Place(ctl, 0, 0);
  SRunOptions o;
  o.maxFrames = 5;
  o.timeoutSeconds = 600;  // a guard: the long line costs seconds, many more on a loaded machine
  o.onFrame = [](CFrame& f) {
    if (f.number == 1) f.Note(LitPixels(f, 0, 0, 7, 16) + "| " + LitPixels(f, 100, 100, 107, 116));
    return true;
  };
  SRunResult r = RunGame(g, o);
  if (r.noDisplay) GTEST_SKIP() << "no OpenGL context here: " << r.Describe();
  EXPECT_EQ(r.signal, 0) << r.Describe();
  EXPECT_TRUE(r.Printed("drawn")) << r.Describe();
  ASSERT_EQ(r.notes.size(), 1u) << r.Describe();
  // The long line's first "l" shows like the short one after it.
  size_t bar = r.notes[0].find("| ");
  EXPECT_FALSE(r.notes[0].substr(bar + 2).empty()) << r.notes[0];
  EXPECT_EQ(r.notes[0].substr(0, bar), r.notes[0].substr(bar + 2)) << r.notes[0];
  EXPECT_NE(r.output.find("vertex_create_buffer: could not create vertex buffer of 2147483647 bytes"),
            std::string::npos)
      << r.Describe();
}

// A vertex buffer under the block limit that the heap refuses (the runner's
// address space capped once it is drawing) is named with its size, not with
// the allocator's bare "Out of Memory!": the device's copy made by
// vertex_freeze ends the game with the batcher's message, the script's own
// storage is refused by vertex_create_buffer_ext. The runner executable is
// used so that a sanitized build can be told to answer a refused allocation
// with null, as the heap does.
TEST(EndToEndDrawSizes, AVertexBufferTheHeapRefusesIsNamedWithItsSize) {
  constexpr uint32_t kBytes = 256u << 20, kStride = 8;  // 2D positions
  const std::string bytes = std::to_string(kBytes), vertices = std::to_string(kBytes / kStride);
  struct SCase {
    const char* what;
    std::string code;     // run once the address space is capped
    std::string message;  // printed, naming the size
    std::string before;   // printed before it: the game's own copies were made
    int exitCode;
  } cases[] = {
      {"the device's copy", "b = buffer_create(" + bytes + ", buffer_fixed, 1);"
                            " vb = vertex_create_buffer_from_buffer_ext(b, vf, 0, " + vertices + ");"
                            " show_debug_message(\"made \" + string(vertex_get_number(vb))); vertex_freeze(vb);",
       "Fatal Error: Can not create vertex buffer of size " + bytes + " bytes", "made " + vertices, 255},
      {"the script's storage", "vb = vertex_create_buffer_ext(" + std::to_string(kBytes * 3) + ");",
       // A fatal report: the game ends with 255 once the event has run.
       "vertex_create_buffer: could not create vertex buffer of " + std::to_string(kBytes * 3) + " bytes", "", 255},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.what);
    SGame g;
    int32_t ctl = g.AddObject(
        "obj_big",
        {Event(kCreate, 0,
               "steps = 0; went = -1;"
               "vertex_format_begin(); vertex_format_add_position(); vf = vertex_format_end();"),
         Event(kStep, 0,
               "steps += 1;"
               "if (steps == 5) { f = file_text_open_write(\"ready\"); file_text_write_string(f, \"1\");"
               " file_text_close(f); }"
               "if (went < 0 && steps > 5 && file_exists(\"go\")) { went = steps; " + c.code +
                   " show_debug_message(\"went on\"); }"
                   "if (went >= 0 && steps > went + 30) game_end();")});
    g.Place(ctl, 0, 0);
    TempFolder dir;
    ASSERT_TRUE(AssetWriter::SaveFile(dir / "game.dat", Build(g)));
    // Once the game has drawn a few frames, its address space may grow by 2.5
    // times the buffer: room for the bytes it copies from and its vertices,
    // not for a third copy.
    const std::string d = "'" + dir.Path() + "'";
    std::string script =
        "cd " + d + " || exit 90\n"
        "XDG_DATA_HOME=" + d + "/data XDG_CONFIG_HOME=" + d + "/config"
        " ASAN_OPTIONS=allocator_may_return_null=1:detect_leaks=0 SDL_VIDEODRIVER=offscreen TOLVA_MAX_FRAMES=3000 '" +
        RunnerExecutable() + "' -game " + d + "/game.dat > " + d + "/out.txt 2>&1 &\n"
        "pid=$!; i=0; ready=\n"
        "while [ -z \"$ready\" ] && [ $i -lt 600 ] && kill -0 $pid 2>/dev/null; do\n"
        "  sleep 0.1; i=$((i+1)); ready=$(find " + d + "/data " + d + "/config -name ready 2>/dev/null | head -n 1)\n"
        "done\n"
        "if [ -n \"$ready\" ]; then\n"
        "  vm=$(awk '/^VmSize/ {print $2}' /proc/$pid/status)\n"
        "  prlimit --pid $pid --as=$((vm * 1024 + " + std::to_string(uint64_t(kBytes) * 5 / 2) + ")) || echo 'no limit'\n"
        "  touch \"$(dirname \"$ready\")/go\" " + d + "/go\n"
        "else echo 'never ready'; kill $pid; fi\n"
        "wait $pid; echo \"exit $?\"; cat " + d + "/out.txt\n";
    TempFolder::WriteFile(dir / "run.sh", script);
    int exitCode = -1;
    std::string out = RunCommand("sh " + d + "/run.sh 2>&1", &exitCode);
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
    EXPECT_LT(out.find(c.before), out.find(c.message)) << out;
    EXPECT_EQ(out.find("Out of Memory"), std::string::npos) << out;
    EXPECT_NE(out.find("exit " + std::to_string(c.exitCode) + "\n"), std::string::npos) << out;
  }
}

}  // namespace
