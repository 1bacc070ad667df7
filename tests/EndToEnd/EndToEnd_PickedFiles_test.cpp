// A file the user picks in a file dialog outside the game's folders is read
// and written where it is; a name that differs from it only in case is
// another file on this disk and stays refused.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "support/EndToEnd.h"
#include "support/TempFolder.h"

using namespace EndToEnd;

namespace {

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

}  // namespace

TEST(EndToEndPickedFiles, OnlyThePickedSpellingOfAFileIsReadOrWritten) {
  TempFolder bin, outside;
  const std::string picked = outside / "picked.bin";
  // Another file whose name differs only in case, never picked.
  TempFolder::WriteFile(outside / "PICKED.bin", "secret");
  // The dialogs answer through zenity: this one picks the same file every time.
  TempFolder::WriteFile(bin / "zenity", "#!/bin/sh\necho '" + picked + "'\n");
  chmod((bin / "zenity").c_str(), 0755);
  const char* path = std::getenv("PATH");

  SGame g;
  g.header.gameName = "PickedFiles";
  g.Place(g.AddObject(
              "obj_pick",
              {Event(kCreate, 0,
                     "b = buffer_create(2, buffer_fixed, 1); buffer_poke(b, 0, buffer_u16, 17231);"
                     "p = get_save_filename(\"*.bin\", \"picked.bin\");"
                     "buffer_save(b, p);"
                     "buffer_save(b, filename_path(p) + \"/Picked.bin\");"
                     "q = get_open_filename(\"*.bin\", \"picked.bin\");"
                     "c = buffer_load(q);"
                     "show_debug_message(\"picked \" + string(buffer_get_size(c)));"
                     "d = buffer_load(filename_path(q) + \"/PICKED.bin\");"
                     "show_debug_message(\"other \" + string(d));"
                     "game_end();")}),
          0, 0);
  SRunOptions o;
  o.pixels = false;
  o.args = {"-noerrors"};  // the refused load reports "Cannot load buffer file"
  o.environment = {{"PATH", bin.Path() + ":" + (path ? path : "/usr/bin:/bin")}, {"DISPLAY", ":97"}};
  SRunResult r = RunGame(g, o);
  ASSERT_TRUE(r.exited) << r.Describe();
  // The picked file itself is written and read back.
  EXPECT_EQ(TempFolder::ReadFile(picked), "OC") << r.Describe();
  EXPECT_TRUE(r.Printed("picked 2")) << r.Describe();
  // Its case variants are refused: nothing written, the other file not read.
  EXPECT_FALSE(Exists(outside / "Picked.bin")) << r.Describe();
  EXPECT_TRUE(r.Printed("other -1")) << r.Describe();
  EXPECT_EQ(TempFolder::ReadFile(outside / "PICKED.bin"), "secret");
}
