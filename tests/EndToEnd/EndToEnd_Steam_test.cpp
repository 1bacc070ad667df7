// A game with a Steam application id started through the real start-up, with
// a client library in memory standing in for the Steam client (the child that
// runs the game inherits it).
#include <gtest/gtest.h>

#include <string>

#include "Files/Steam/Steam_Main.h"
#include "Steam/FakeSteam.h"
#include "support/EndToEnd.h"
#include "support/TempFolder.h"

using namespace EndToEnd;

namespace {

std::string g_exe;

// Dialog numbers past 32 bits name no dialog: the overlay stays shut and the
// call answers 0 (they used to read as 0, the friends list, which opened).
TEST(EndToEndSteam, OverlayDialogPast32BitsOpensNothing) {
  TempFolder folder;
  g_exe = folder / "runner";
  FakeSteam steam;
  Steam_ResetState();
  Steam_SetLibrary(&steam);
  Steam_SetExePathSource([] { return g_exe.c_str(); });
  SGame g;
  g.header.steamAppId = 480;
  g.Place(g.AddObject("obj_ctl",
                      {Event(kCreate, 0,
                             "show_debug_message(\"steam \" + string(steam_initialised()));"
                             "show_debug_message(\"players \" + string(steam_activate_overlay(2.9)));"
                             "show_debug_message(\"past \" + string(steam_activate_overlay(4294967298)));"
                             "show_debug_message(\"below \" + string(steam_activate_overlay(-4294967296)));")}),
          0, 0);
  SRunOptions o;
  o.pixels = false;
  o.maxFrames = 2;
  SRunResult r = RunGame(g, o);
  Steam_SetLibrary(nullptr);
  Steam_SetExePathSource(nullptr);
  Steam_ResetState();
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  ASSERT_TRUE(r.Printed("steam 1")) << r.Describe();
  EXPECT_TRUE(r.Printed("players 1")) << r.Describe();
  EXPECT_TRUE(r.Printed("past 0")) << r.Describe();
  EXPECT_TRUE(r.Printed("below 0")) << r.Describe();
}

}  // namespace
