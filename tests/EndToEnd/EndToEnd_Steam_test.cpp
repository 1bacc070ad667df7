// A game with a Steam application id started through the real start-up, with
// a client library in memory standing in for the Steam client (the child that
// runs the game inherits it).
#include <gtest/gtest.h>

#include <map>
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

// Integer statistics and leaderboard numbers are truncated toward zero, and
// numbers past the 32-bit range hold at its limits rather than turning into 0.
TEST(EndToEndSteam, StatisticsAndScoresAreTruncatedAndHeldAtThe32BitLimits) {
  TempFolder folder;
  g_exe = folder / "runner";
  static FakeSteam fake;
  Steam_ResetState();
  fake.boards[5] = "best";
  Steam_SetLibrary(&fake);
  Steam_SetExePathSource([] { return g_exe.c_str(); });
  SGame g;
  g.header.steamAppId = 480;
  int32_t obj = g.AddObject("obj_stats",
              {Event(kCreate, 0, "steps = 0;"),
               Event(kStep, 0,
                     "steps += 1;"
                     "if (steps == 3) {"
                     "  steam_set_stat_int(\"a\", -7.9); steam_set_stat_int(\"b\", 2.5);"
                     "  steam_set_stat_int(\"c\", 3000000000); steam_set_stat_int(\"d\", -3000000000);"
                     "  show_debug_message(\"stats \" + string(steam_get_stat_int(\"a\")) + \" \""
                     "    + string(steam_get_stat_int(\"b\")) + \" \" + string(steam_get_stat_int(\"c\")) + \" \""
                     "    + string(steam_get_stat_int(\"d\")));"
                     "  steam_upload_score(\"best\", 3000000000);"
                     "  steam_download_scores(\"best\", 1.9, 5000000000);"
                     "}")});
  g.Place(obj, 0, 0);
  SRunOptions o;
  o.pixels = false;
  o.maxFrames = 8;
  o.onFrame = [](CFrame& f) {
    if (f.number == 1) {
      SteamUserStatsReceived r = {480, 1, 0};
      fake.Fire(STEAM_CB_STATS_RECEIVED, &r);
    }
    if (f.number == 4) {
      // The board's lookup answers: the queued upload and download go out.
      for (auto& result : std::map<SteamAPICall, CCallbackBase*>(fake.results)) {
        SteamLeaderboardFindResult found = {5, 1};
        fake.Complete(result.first, &found);
      }
      for (const std::string& call : fake.calls)
        if (call.rfind("upload", 0) == 0 || call.rfind("download", 0) == 0) f.Note(call);
    }
    return true;
  };
  SRunResult r = RunGame(g, o);
  Steam_SetLibrary(nullptr);
  Steam_SetExePathSource(nullptr);
  Steam_ResetState();
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_TRUE(r.Printed("stats -7 2 2147483647 -2147483648")) << r.Describe();
  std::string notes;
  for (const std::string& n : r.notes) notes += n + "\n";
  EXPECT_NE(notes.find("upload best 2147483647"), std::string::npos) << notes;
  EXPECT_NE(notes.find("download best 0 1 2147483647"), std::string::npos) << notes;
}

}  // namespace
