// A family of built-ins checked as a table inside one running game: each row
// is LCL text whose last expression gives the value the row expects; the game
// prints "<tag> <row> <value>" for each, in order, and the test compares them.
// A row may start with statements ("sprite_set_offset(s, 3, 4); sprite_get_xoffset(s)"):
// everything up to the last ';' or '}' runs first.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "support/EndToEnd.h"

namespace family_rows {

struct SRow {
  std::string call;    // LCL statements, then the expression whose value is checked
  std::string expect;  // as string() of the value prints it
};

inline std::string Script(const std::vector<SRow>& rows, const std::string& tag = "row") {
  std::string lcl;
  for (size_t i = 0; i < rows.size(); ++i) {
    const std::string& c = rows[i].call;
    size_t cut = c.find_last_of(";}");
    std::string before = cut == std::string::npos ? "" : c.substr(0, cut + 1);
    std::string value = cut == std::string::npos ? c : c.substr(cut + 1);
    lcl += before + "\nshow_debug_message(\"" + tag + " " + std::to_string(i) + " \" + string(" + value + "));\n";
  }
  return lcl;
}

// The value the game printed for row `i`, or "(not printed)".
inline std::string Printed(const EndToEnd::SRunResult& r, const std::string& tag, size_t i) {
  std::string head = tag + " " + std::to_string(i) + " ";
  std::istringstream in(r.output);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(head, 0) == 0) return line.substr(head.size());
  return "(not printed)";
}

inline void Check(const EndToEnd::SRunResult& r, const std::vector<SRow>& rows, const std::string& tag = "row") {
  for (size_t i = 0; i < rows.size(); ++i)
    EXPECT_EQ(Printed(r, tag, i), rows[i].expect) << tag << " " << i << ": " << rows[i].call;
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

}  // namespace family_rows
