// A family of built-ins checked as a table in one running game: each row is
// LCL text and the text the game must print for it. The rows run in order in
// one event and print each row's value after a marker ("row#7="); the test
// then names every row that printed something else, all at once.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/EndToEnd.h"

namespace FamilyRows {

struct SRow {
  std::string lcl;       // an expression; string() of its value is printed
  std::string expected;  // the whole printed text
  bool print = true;     // false: statements run in their turn, nothing printed
};

// Statements that set up the rows after them (variables, containers ...).
inline SRow Do(std::string lcl) { return {std::move(lcl), "", false}; }

// The LCL that runs the rows and prints each as "<tag>#<index>=<string(value)>".
inline std::string Text(const std::string& tag, const std::vector<SRow>& rows) {
  std::string lcl;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (!rows[i].print)
      lcl += rows[i].lcl + ";\n";
    else
      lcl += "show_debug_message(\"" + tag + "#" + std::to_string(i) + "=\" + string(" + rows[i].lcl + "));\n";
  }
  return lcl;
}

// The game: one object whose Create event runs the rows. Variables the rows
// share are instance variables or locals declared in `prelude`. Two scripts
// help the rows: fmt16(x) gives a real with 16 decimals (to see single
// precision), reported(text) is 1 when the last error report holds the text.
// `ending` runs after the last row (a call that ends the game, say).
inline EndToEnd::SGame Game(const std::vector<SRow>& rows, const std::string& prelude = "",
                            const std::string& ending = "") {
  EndToEnd::SGame g;
  g.scripts.push_back({"fmt16", "return string_format(argument0, 1, 16);"});
  g.scripts.push_back({"reported", "return string_pos(argument0, error_last) > 0;"});
  int32_t obj = g.AddObject("obj_rows", {EndToEnd::Event(EndToEnd::kCreate, 0,
                                                         prelude + "\n" + Text("row", rows) + ending)});
  g.Place(obj, 0, 0);
  return g;
}

// Runs the game headless (nothing is drawn) with errors reported, not shown.
inline EndToEnd::SRunResult Run(const EndToEnd::SGame& game, EndToEnd::SRunOptions o = {}) {
  o.pixels = false;
  o.maxFrames = 2;
  o.args.push_back("-noerrors");
  return EndToEnd::RunGame(game, o);
}

// Every row that printed other text or nothing, one line each; empty when all hold.
inline std::string Mismatches(const std::vector<SRow>& rows, const EndToEnd::SRunResult& r,
                              const std::string& tag = "row") {
  std::map<size_t, std::string> printed;
  std::istringstream in(r.output);
  std::string line;
  std::string head = tag + "#";
  while (std::getline(in, line)) {
    size_t eq = line.find('=');
    if (line.compare(0, head.size(), head) != 0 || eq == std::string::npos) continue;
    printed.emplace(std::strtoul(line.c_str() + head.size(), nullptr, 10), line.substr(eq + 1));
  }
  if (printed.empty()) return "the game printed no row tagged " + tag + "\n";
  std::string out;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (!rows[i].print) continue;
    auto it = printed.find(i);
    if (it == printed.end())
      out += rows[i].lcl + "  printed nothing, expected \"" + rows[i].expected + "\"\n";
    else if (it->second != rows[i].expected)
      out += rows[i].lcl + "  printed \"" + it->second + "\", expected \"" + rows[i].expected + "\"\n";
  }
  return out;
}

inline void Expect(const EndToEnd::SRunResult& r, const std::string& tag, const std::vector<SRow>& rows) {
  std::string wrong = Mismatches(rows, r, tag);
  EXPECT_TRUE(wrong.empty()) << tag << ":\n" << wrong << r.Describe();
}

// A window point and the colour (0xRRGGBB) the last frame should show there.
struct SPixel {
  int32_t x, y;
  uint32_t want;  // 0xRRGGBB
  const char* what;
};

// Notes the pixels at frame `frame` as "rrggbb" words, in order.
inline std::function<bool(EndToEnd::CFrame&)> NotePixels(const std::vector<SPixel>& pixels, int32_t frame) {
  return [pixels, frame](EndToEnd::CFrame& f) {
    if (f.number != frame) return true;
    std::string text;
    for (const SPixel& p : pixels) {
      char word[16];
      snprintf(word, sizeof word, "%06x ", f.Pixel(p.x, p.y) & 0xFFFFFFu);
      text += word;
    }
    f.Note(text);
    return true;
  };
}

// Each pixel within 3 per channel of what its row wants.
inline void ExpectPixels(const EndToEnd::SRunResult& r, const std::vector<SPixel>& pixels) {
  ASSERT_FALSE(r.notes.empty()) << r.Describe();
  const char* at = r.notes[0].c_str();
  for (const SPixel& p : pixels) {
    char* end = nullptr;
    uint32_t got = uint32_t(strtoul(at, &end, 16));
    at = end;
    bool near = true;
    for (int shift = 0; shift < 24; shift += 8)
      near = near && std::abs(int(got >> shift & 0xFF) - int(p.want >> shift & 0xFF)) <= 3;
    char text[64];
    snprintf(text, sizeof text, "%06x at (%d, %d), want %06x", got, p.x, p.y, p.want);
    EXPECT_TRUE(near) << p.what << ": " << text;
  }
}

// How many pixels of the presented frame in the rectangle (edges included) are not black.
inline int32_t LitPixels(EndToEnd::CFrame& f, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  int32_t lit = 0;
  for (int32_t y = y1; y <= y2; ++y)
    for (int32_t x = x1; x <= x2; ++x)
      if ((f.Pixel(x, y) & 0xFFFFFFu) != 0) ++lit;
  return lit;
}

// Pixels of the presented frame as "aarrggbb" words, for a CFrame::Note.
inline std::string Pixels(EndToEnd::CFrame& f, const std::vector<std::pair<int, int>>& at) {
  std::string text;
  for (const auto& p : at) {
    char one[16];
    std::snprintf(one, sizeof one, "%08x ", f.Pixel(p.first, p.second));
    text += one;
  }
  return text;
}

}  // namespace FamilyRows
