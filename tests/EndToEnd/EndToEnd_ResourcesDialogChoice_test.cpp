// A game run chooses its dialogs from its own display and PATH, whatever an
// earlier run or test in the same process chose: the test process picks the
// headless provider and looks for zenity first, then runs a game that has a
// display and a zenity of its own.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "Host/Host_Dialog.h"
#include "Host/Host_Zenity.h"
#include "support/EndToEnd.h"
#include "support/TempFolder.h"

using namespace EndToEnd;

namespace {

TEST(EndToEndResourcesDialogChoice, AGameRunChoosesItsDialogsFromItsOwnDisplayAndPath) {
  // Chosen here, with no display (the tests clear it) and the test's PATH.
  Host_GetDialogProvider();
  Zenity_Program();
  TempFolder bin;
  TempFolder::WriteFile(bin / "zenity", "#!/bin/sh\necho '/tmp/chosen.bin'\n");
  chmod((bin / "zenity").c_str(), 0755);
  const char* path = std::getenv("PATH");
  SGame g;
  g.Place(g.AddObject("obj_pick", {Event(kCreate, 0,
                                         "show_debug_message(\"picked \" + get_save_filename(\"*.bin\", \"a.bin\"));"
                                         "game_end();")}),
          0, 0);
  SRunOptions o;
  o.pixels = false;
  o.environment = {{"PATH", bin.Path() + ":" + (path ? path : "/usr/bin:/bin")}, {"DISPLAY", ":97"}};
  SRunResult r = RunGame(g, o);
  HostDialog_NewRun();  // the next use in this process chooses afresh, as the first did
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_TRUE(r.Printed("picked /tmp/chosen.bin")) << r.Describe();
}

}  // namespace
