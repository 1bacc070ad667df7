// Model files a game loads with d3d_model_load: a command line that stops
// early reads its missing numbers as 0, and a damaged file answers 0 and
// leaves the model as it was. What each model then holds is read back from
// the file d3d_model_save writes.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "support/EndToEnd.h"

using namespace EndToEnd;

namespace {

std::string ReadSaved(const SRunResult& r, const std::string& name) {
  std::ifstream in(r.saveFolder + "/" + name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The line d3d_model_save writes for a command: the kind and ten numbers.
std::string Line(int kind, std::initializer_list<double> numbers) {
  std::string line = std::to_string(kind);
  size_t n = 0;
  char field[32];
  for (double v : numbers) {
    std::snprintf(field, sizeof field, " %10.4f", v);
    line += field;
    ++n;
  }
  for (; n < 10; ++n) line += "     0.0000";
  return line + "\n";
}

TEST(EndToEndModelFile, ShortLinesReadAsZeroAndDamagedFilesKeepTheModel) {
  SGame g;
  int32_t ctl = g.AddObject(
      "obj_ctl",
      {Event(kCreate, 0,
             "m = d3d_model_create(); d3d_model_vertex(m, 5, 6, 7);"
             "show_debug_message(\"short \" + string(d3d_model_load(m, \"short.d3d\")));"
             "d3d_model_save(m, \"after_short.d3d\");"
             "k = d3d_model_create(); d3d_model_vertex(k, 5, 6, 7);"
             "show_debug_message(\"lines missing \" + string(d3d_model_load(k, \"missing_lines.d3d\")));"
             "d3d_model_save(k, \"after_missing_lines.d3d\");"
             "show_debug_message(\"version \" + string(d3d_model_load(k, \"version.d3d\")));"
             "d3d_model_save(k, \"after_version.d3d\");"
             "show_debug_message(\"kind \" + string(d3d_model_load(k, \"kind.d3d\")));"
             "d3d_model_save(k, \"after_kind.d3d\");"
             "show_debug_message(\"saved \" + string(d3d_model_load(k, \"after_short.d3d\")));"
             "d3d_model_save(k, \"after_saved.d3d\");")});
  g.Place(ctl, 0, 0);
  SRunOptions o;
  o.pixels = false;
  o.maxFrames = 2;
  o.gameFiles = {{"short.d3d", "100\n2\n2 1 2 3\n1\n"},
                 {"missing_lines.d3d", "100\n3\n2 1 2 3 0 0 0 0 0 0 0\n"},
                 {"version.d3d", "101\n1\n2 1 2 3 0 0 0 0 0 0 0\n"},
                 {"kind.d3d", "100\n1\n99 1 2 3\n"}};
  SRunResult r = RunGame(g, o);
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  const std::string shortModel = "100\n2\n" + Line(2, {1, 2, 3}) + Line(1, {});
  const std::string kept = "100\n1\n" + Line(2, {5, 6, 7});
  EXPECT_TRUE(r.Printed("short 1")) << r.Describe();
  EXPECT_EQ(ReadSaved(r, "after_short.d3d"), shortModel);
  for (const char* name : {"lines missing", "version", "kind"})
    EXPECT_TRUE(r.Printed(std::string(name) + " 0")) << name << r.Describe();
  EXPECT_EQ(ReadSaved(r, "after_missing_lines.d3d"), kept);
  EXPECT_EQ(ReadSaved(r, "after_version.d3d"), kept);
  EXPECT_EQ(ReadSaved(r, "after_kind.d3d"), kept);
  // A file the save wrote loads whole.
  EXPECT_TRUE(r.Printed("saved 1")) << r.Describe();
  EXPECT_EQ(ReadSaved(r, "after_saved.d3d"), shortModel);
}

}  // namespace
