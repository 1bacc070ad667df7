// A family game's checks as a table: each row an LCL call and the text the
// game should print for it. The rows run in order inside one event; a row
// made with Do() only runs (it sets up the rows after it).
#pragma once
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/EndToEnd.h"

namespace FamilyRows {

struct SRow {
  std::string call;
  std::string expect;
  bool statement = false;
};

inline SRow Do(const std::string& statements) { return {statements, "", true}; }

// The LCL that prints each row as "<tag>#<index>=<string(call)>".
inline std::string Text(const std::string& tag, const std::vector<SRow>& rows) {
  std::string lcl;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].statement) lcl += rows[i].call + "\n";
    else
      lcl += "show_debug_message(\"" + tag + "#" + std::to_string(i) + "=\" + string(" + rows[i].call + "));\n";
  }
  return lcl;
}

// What the game printed for row `index`, or "<not printed>".
inline std::string Printed(const EndToEnd::SRunResult& r, const std::string& tag, size_t index) {
  std::string head = tag + "#" + std::to_string(index) + "=";
  std::istringstream in(r.output);
  std::string line;
  while (std::getline(in, line))
    if (line.compare(0, head.size(), head) == 0) return line.substr(head.size());
  return "<not printed>";
}

inline void Expect(const EndToEnd::SRunResult& r, const std::string& tag, const std::vector<SRow>& rows) {
  int32_t wrong = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].statement) continue;
    std::string got = Printed(r, tag, i);
    if (got != rows[i].expect) {
      ++wrong;
      ADD_FAILURE() << tag << " row " << i << ": " << rows[i].call << "\n  expected: " << rows[i].expect
                    << "\n  printed:  " << got;
    }
  }
  if (wrong > 0) ADD_FAILURE() << r.Describe();
}

}  // namespace FamilyRows
