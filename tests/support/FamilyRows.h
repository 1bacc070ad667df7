// A family of built-ins checked as a table in one running game: each row is
// LCL text and the text the game must print for it. The game's Create event
// runs the rows in order and prints each row's value after a marker ("@7=");
// the test then names every row that printed something else, all at once.
#pragma once
#include <cstdlib>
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

// The game: one object whose Create event runs the rows. Variables the rows
// share are instance variables or locals declared in `prelude`. Two scripts
// help the rows: fmt16(x) gives a real with 16 decimals (to see single
// precision), reported(text) is 1 when the last error report holds the text.
// `ending` runs after the last row (a call that ends the game, say).
inline EndToEnd::SGame Game(const std::vector<SRow>& rows, const std::string& prelude = "",
                            const std::string& ending = "") {
  std::string code = prelude + "\n";
  for (size_t i = 0; i < rows.size(); ++i) {
    if (!rows[i].print) {
      code += rows[i].lcl + ";\n";
      continue;
    }
    code += "show_debug_message(\"@" + std::to_string(i) + "=\" + string(" + rows[i].lcl + "));\n";
  }
  code += ending;
  EndToEnd::SGame g;
  g.scripts.push_back({"fmt16", "return string_format(argument0, 1, 16);"});
  g.scripts.push_back({"reported", "return string_pos(argument0, error_last) > 0;"});
  int32_t obj = g.AddObject("obj_rows", {EndToEnd::Event(EndToEnd::kCreate, 0, code)});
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
inline std::string Mismatches(const std::vector<SRow>& rows, const EndToEnd::SRunResult& r) {
  std::map<size_t, std::string> printed;
  std::istringstream in(r.output);
  std::string line;
  while (std::getline(in, line)) {
    size_t eq = line.find('=');
    if (line.size() < 3 || line[0] != '@' || eq == std::string::npos) continue;
    printed.emplace(std::strtoul(line.c_str() + 1, nullptr, 10), line.substr(eq + 1));
  }
  if (printed.empty()) return "the game printed no row\n";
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

}  // namespace FamilyRows
