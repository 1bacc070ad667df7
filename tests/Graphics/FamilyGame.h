// A family game's checks as a table: each row an LCL call (after optional
// set-up statements) and the text the game should print for it; pixel rows
// name a window point and the colour the last frame shows there.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/EndToEnd.h"

namespace FamilyGame {

struct SRow {
  std::string setup;  // statements run first
  std::string call;   // the expression whose value is printed
  std::string want;   // string(value) as the game prints it
};

struct SPixel {
  int32_t x, y;
  uint32_t want;  // 0xRRGGBB
  const char* what;
};

// The rows as LCL: set-up, then "<tag><i> <value>" printed.
inline std::string Lcl(const std::vector<SRow>& rows, const std::string& tag = "row") {
  std::string text;
  for (size_t i = 0; i < rows.size(); ++i)
    text += rows[i].setup + "\nshow_debug_message(\"" + tag + std::to_string(i) + " \" + string(" + rows[i].call + "));\n";
  return text;
}

inline void Expect(const EndToEnd::SRunResult& r, const std::vector<SRow>& rows, const std::string& tag = "row") {
  ASSERT_NE(r.output.find(tag + "0 "), std::string::npos) << "the rows did not run\n" << r.Describe();
  for (size_t i = 0; i < rows.size(); ++i) {
    std::string head = tag + std::to_string(i) + " ";
    size_t at = r.output.rfind("\n" + head);
    std::string got = "(not printed)";
    if (at != std::string::npos) {
      size_t start = at + 1 + head.size(), end = r.output.find('\n', start);
      got = r.output.substr(start, end == std::string::npos ? std::string::npos : end - start);
    } else if (r.output.compare(0, head.size(), head) == 0) {
      got = r.output.substr(head.size(), r.output.find('\n') - head.size());
    }
    EXPECT_EQ(got, rows[i].want) << rows[i].setup << " " << rows[i].call;
  }
}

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

}  // namespace FamilyGame
