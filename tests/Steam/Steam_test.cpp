/*
 * Calls the Steam built-ins the way a script would and checks their results against FakeSteam, the
 * captured console text and the asynchronous events performed. The fixture installs the fake
 * library and its sources first; a test then calls Start, issues requests and answers them by hand
 * through Fire or Complete. Finished downloads become visible as events only after
 * Run_HandleAsync. Call numbers are shared by all asynchronous requests of a test, so a literal
 * number depends on what was issued before it.
 */
#include <fstream>
#include <sstream>

#include "Files/Function/Function_Steam.h"
#include "Files/IO/LoadSave.h"
#include "Files/Run/Run_Folders.h"
#include "Files/Steam/Steam_Main.h"
#include "support/AsyncTest.h"
#include "support/BuiltinCall.h"
#include "support/TempFolder.h"
#include "Steam/FakeSteam.h"

namespace {

// The hooks installed in SetUp are lambdas without captures, so what they read or write has to
// live at namespace scope. SetUp resets all three values for each test.
std::string g_log;
std::string g_exe;
int32_t g_appId = 480;

class SteamTest : public AsyncFixture<BuiltinTest> {
 protected:
  void SetUp() override {
    AsyncFixture<BuiltinTest>::SetUp();
    g_log.clear();
    // The path points into the temporary folder, so the steam_appid.txt written beside the
    // executable lands there as well.
    g_exe = folder_ / "game.exe";
    g_appId = 480;
    Console_SetCapture([](const char* t) { g_log += t; });
    Steam_ResetState();
    Steam_SetLibrary(&fake_);
    Steam_SetAppIdSource([] { return g_appId; });
    Steam_SetExePathSource([] { return g_exe.c_str(); });
  }
  void TearDown() override {
    // Shutdown comes while the fake is still installed, because unregistering callbacks goes
    // through the library. The pointer is cleared afterwards, as fake_ is destroyed together with
    // the fixture.
    Steam_Shutdown();
    Steam_ResetState();
    Steam_SetLibrary(nullptr);
    Steam_SetAppIdSource(nullptr);
    Steam_SetExePathSource(nullptr);
    Console_SetCapture(nullptr);
    LoadSave_FreeWhitelists();
    Platform_FreeFolders();
    AsyncFixture<BuiltinTest>::TearDown();
  }
  // Registers the built-ins, starting Steam, and delivers the statistics.
  void Start(bool receiveStats = true) {
    InitSteamFunctions();
    ASSERT_TRUE(Steam_IsInitialised());
    if (receiveStats) {
      // The first field must equal the current application id, 480 here, or the statistics are
      // ignored; the 1 after it is Steam's success code. Passing false for receiveStats leaves the
      // statistics not ready.
      SteamUserStatsReceived r = {480, 1, 0};
      fake_.Fire(STEAM_CB_STATS_RECEIVED, &r);
    }
  }
  bool Logged(const std::string& text) const { return g_log.find(text) != std::string::npos; }
  // Names only the newest request. When one built-in issues two, the earlier one is LastCall() -
  // 1.
  SteamAPICall LastCall() const { return fake_.nextCall - 1; }
  // Answers a lookup and gives the fake the board's name under the handle, which later "download"
  // and "upload" lines are built from. A failed ASSERT leaves only this helper, and the test goes
  // on.
  void FindResult(SteamAPICall call, uint64_t handle, bool found, const std::string& name) {
    fake_.boards[handle] = name;
    SteamLeaderboardFindResult r = {handle, uint8_t(found)};
    ASSERT_TRUE(fake_.Complete(call, &r));
  }
  void Downloaded(SteamAPICall call, uint64_t handle, int32_t count, bool io = false) {
    // The 99 is arbitrary: the fake ignores the first argument when entries are read and serves
    // them from its own list.
    SteamLeaderboardScoresDownloaded r = {handle, 99, count};
    ASSERT_TRUE(fake_.Complete(call, &r, io));
  }
  static std::string Entry(const PerformedEvent& e, const std::string& key) {
    for (auto& kv : e.entries)
      if (kv.first == key) return kv.second;
    // A visible marker for an absent key; a test that passes it to std::stod gets an exception
    // instead of a plausible number.
    return "<missing>";
  }

  TempFolder folder_;
  FakeSteam fake_;
};

// With application id 0 the library is not even loaded, and calls give a fixed answer by return
// type: -1 for the numeric ones listed, an empty string for the text ones. steam_initialised is
// the exception and gives 0.
TEST_F(SteamTest, OffWithoutAnApplicationIdEveryBuiltInAnswersItsPreset) {
  g_appId = 0;
  InitSteamFunctions();
  EXPECT_EQ(fake_.loads, 0);
  EXPECT_EQ(g_log, "");
  EXPECT_FALSE(std::ifstream(folder_ / "steam_appid.txt").good());
  struct Case {
    const char* name;
    std::vector<Arg> args;
  };
  const Case cases[] = {
      {"steam_activate_overlay", {1}}, {"steam_is_overlay_enabled", {}}, {"steam_file_write", {"a", "b", 1}},
      {"steam_file_exists", {"a"}},     {"steam_set_achievement", {"A"}}, {"steam_get_stat_int", {"s"}},
      {"steam_upload_score", {"b", 5}}, {"steam_download_scores", {"b", 1, 10}},
      {"steam_get_user_steam_id", {}},  {"steam_publish_workshop_file", {"a", "", "t", "d"}},
  };
  for (const Case& c : cases) {
    std::vector<ScriptValue> args;
    for (const Arg& a : c.args) {
      ScriptValue v = {};
      // Each call works on copies, so the values handed over can be freed on their own without
      // touching those in the table.
      Value_Copy(&v, &a.v);
      args.push_back(v);
    }
    ScriptValue out = {};
    CallRaw(c.name, &out, int32_t(args.size()), args.data());
    EXPECT_EQ(out.Kind(), VALUE_REAL) << c.name;
    EXPECT_EQ(out.real, -1) << c.name;
    for (ScriptValue& v : args) Value_Free(&v);
    Value_Free(&out);
  }
  // The table still owns its original values. They are released here, which needs the cast because
  // the table is const.
  for (const Case& c : cases)
    for (const Arg& a : c.args) Value_Free(const_cast<ScriptValue*>(&a.v));
  EXPECT_EQ(Call("steam_get_persona_name").text, "");
  EXPECT_EQ(Call("steam_get_persona_name").kind, VALUE_STRING);
  EXPECT_EQ(Call("steam_file_read", {"x"}).text, "");
  EXPECT_EQ(Real("steam_initialised"), 0);
  EXPECT_TRUE(fake_.calls.empty());
  // Stepping and shutting down must also stay away from the library while Steam is off; either
  // would add a line to calls.
  Steam_Process();
  Steam_Shutdown();
  EXPECT_TRUE(fake_.calls.empty());
}

// Each row breaks one stage of start-up: loading the library, resolving its functions, then
// initialising the client.
TEST_F(SteamTest, StartUpFailuresLeaveSteamOffAndLogTheReasonOnce) {
  struct Case {
    const char* what;
    bool load, init;
    const char* missing;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"no library", false, true, nullptr,
       {"ERROR: Failed to load steam_api.dll error 0\n", "SteamInit failed: Error loading steam_api.dll\n"}},
      {"missing entry point", true, true, "SteamUtils",
       {"ERROR: Failed to find function SteamUtils error 0\n",
        "SteamInit failed: Failed to find steam api functions\n"}},
      {"no client", true, false, nullptr,
       {"SteamAPI_Init() failed\n",
        "SteamInit failed: Steam must be running to play this game (SteamAPI_Init() failed)\n"}},
  };
  for (const Case& c : cases) {
    // A failed attempt is remembered, so each row needs a fresh state to get past the "already
    // initialised" check.
    Steam_ResetState();
    g_log.clear();
    fake_.loadOk = c.load;
    fake_.initOk = c.init;
    fake_.missing.clear();
    if (c.missing) fake_.missing.insert(c.missing);
    // The counter runs on across the rows, so only its growth during this row is compared.
    int frees = fake_.frees;
    Steam_Init();
    EXPECT_FALSE(Steam_IsInitialised()) << c.what;
    for (const std::string& line : c.lines) EXPECT_TRUE(Logged(line)) << c.what << ": " << g_log;
    // The library is released only if it was loaded: the first row leaves the count as it was, the
    // other two raise it by one.
    EXPECT_EQ(fake_.frees, frees + (c.load ? 1 : 0)) << c.what;
    g_log.clear();
    Steam_Init();
    // The second call logs this line alone even though Steam is not running, which keeps the
    // reason from being logged twice.
    EXPECT_EQ(g_log, "Steam already initialised\n") << c.what;
  }
}

TEST_F(SteamTest, StartWritesTheApplicationIdBesideTheExecutable) {
  Start(false);
  std::ifstream f(folder_ / "steam_appid.txt", std::ios::binary);
  std::stringstream text;
  text << f.rdbuf();
  // The file holds just the digits, with no line end; binary mode makes sure that one would show
  // up.
  EXPECT_EQ(text.str(), "480");
  EXPECT_TRUE(Logged("Steam_Init\n"));
  EXPECT_EQ(Real("steam_initialised"), 1);
  g_log.clear();
  Steam_Init();
  EXPECT_EQ(g_log, "Steam already initialised\n");
  Steam_Shutdown();
  EXPECT_FALSE(Steam_IsInitialised());
  EXPECT_TRUE(fake_.callbacks.empty()) << "every callback unregistered at shutdown";
}

TEST_F(SteamTest, StatisticsWaitForArrivalAndChangesAreStoredOncePerStep) {
  Start(false);
  fake_.intStats["kills"] = 3;
  fake_.achievements["WIN"] = false;
  EXPECT_EQ(Real("steam_stats_ready"), 0);
  EXPECT_EQ(Real("steam_get_stat_int", {"kills"}), 0);
  EXPECT_EQ(Real("steam_set_achievement", {"WIN"}), 0);
  // Carries application id 7 instead of 480, so it must not make the statistics ready.
  SteamUserStatsReceived other = {7, 1, 0};
  fake_.Fire(STEAM_CB_STATS_RECEIVED, &other);
  EXPECT_EQ(Real("steam_stats_ready"), 0) << "results for another game are ignored";
  SteamUserStatsReceived r = {480, 1, 0};
  fake_.Fire(STEAM_CB_STATS_RECEIVED, &r);
  EXPECT_EQ(Real("steam_stats_ready"), 1);
  EXPECT_EQ(Real("steam_get_stat_int", {"kills"}), 3);
  EXPECT_EQ(Real("steam_set_stat_int", {"kills", 4.5}), 1);
  // 4.5 lies midway between 4 and 5 and goes to the even 4; rounding halves up would store 5.
  EXPECT_EQ(fake_.intStats["kills"], 4) << "rounded half to even";
  EXPECT_EQ(Real("steam_set_achievement", {"WIN"}), 1);
  EXPECT_EQ(Real("steam_get_achievement", {"WIN"}), 1);
  EXPECT_EQ(Real("steam_get_achievement", {"NONE"}), 0);
  // A number where a name is expected gives -1 and an error report, unlike the 0 for an unknown
  // achievement.
  EXPECT_EQ(Real("steam_set_achievement", {5}), -1);
  EXPECT_TRUE(Reported("Illegal argument type"));
  fake_.storeOk = false;
  // Two changes are waiting at this point, a statistic and an achievement, yet one StoreStats per
  // step has to cover both.
  fake_.calls.clear();
  Steam_Process();
  Steam_Process();
  fake_.storeOk = true;
  Steam_Process();
  Steam_Process();
  // Steps one and two try to store and are refused, step three succeeds, and step four has nothing
  // left to store.
  std::vector<std::string> want = {"RunCallbacks", "StoreStats", "RunCallbacks", "StoreStats",
                                   "RunCallbacks", "StoreStats", "RunCallbacks"};
  EXPECT_EQ(fake_.calls, want) << "a refused store is tried again at the next step";
}

TEST_F(SteamTest, DownloadsOfAnUnknownBoardShareOneLookupAndAnswerNewestFirst) {
  Start();
  double first = Real("steam_download_scores", {"Hi", 1, 10});
  double second = Real("steam_download_friends_scores", {"Hi"});
  ASSERT_GE(first, 0);
  // Both requests get their own consecutive id at once, although only a single lookup has gone
  // out.
  ASSERT_EQ(second, first + 1);
  ASSERT_EQ(fake_.calls, std::vector<std::string>{"find Hi"});
  FindResult(1, 55, true, "Hi");
  // The friends request was made second but is sent first, as call 2; the plain one follows as
  // call 3 with its range 1 to 10.
  std::vector<std::string> want = {"find Hi", "download Hi 2 0 0", "download Hi 0 1 10"};
  EXPECT_EQ(fake_.calls, want);
  fake_.personas[1] = "Ann \"The\" \\Ace";
  fake_.entries = {{1, 1, 900, 0, 0}};
  // Answered in the opposite order to the sending, so each result has to find its request by call
  // number.
  Downloaded(3, 55, 1);  // the first request's scores
  Downloaded(2, 55, 0);
  Run_HandleAsync();
  ASSERT_EQ(PerformedEvents().size(), 2u);
  std::map<double, PerformedEvent> byId;
  // Events are looked up by id, so the test does not depend on the order in which they were
  // performed.
  for (auto& e : PerformedEvents()) byId[std::stod(Entry(e, "id"))] = e;
  const PerformedEvent& a = byId[first];
  EXPECT_EQ(a.code, 69);
  EXPECT_EQ(Entry(a, "status"), "0");
  EXPECT_EQ(Entry(a, "lb_name"), "Hi");
  EXPECT_EQ(Entry(a, "num_entries"), "1");
  EXPECT_EQ(Entry(a, "entries"),
            "{\n\"entries\": [\n{ \"name\":\"Ann \\\"The\\\" \\\\Ace\" , \"score\":900 , \"rank\":1 }\n]}");
  EXPECT_EQ(Entry(byId[second], "entries"), "{\n\"entries\": [\n]}");
  // The maps that carry the event data to the script must be gone once the events have been
  // handled.
  EXPECT_EQ(LiveMaps(), 0);
}

TEST_F(SteamTest, DownloadsAreCutToOneHundredEntriesAndIoFailuresFail) {
  Start();
  // The upload serves only to get the board looked up, so the download below is sent straight away
  // as the latest call.
  Real("steam_upload_score", {"B", 1});  // issues the lookup
  FindResult(1, 9, true, "B");
  double id = Real("steam_download_scores", {"B", 1, 300});
  fake_.entries.assign(250, SteamLeaderboardEntry{2, 3, 4, 0, 0});
  // Both the announced count and the fake's list hold 250 entries; the event must report 100 and
  // its text must list just as many.
  Downloaded(LastCall(), 9, 250);
  double failed = Real("steam_download_scores_around_user", {"B", -5, 5});
  // The last argument marks an I/O failure, so this request still gets its event, but with status
  // -1 and "0" as the board name.
  Downloaded(LastCall(), 9, 0, true);
  Run_HandleAsync();
  ASSERT_EQ(PerformedEvents().size(), 2u);
  for (auto& e : PerformedEvents()) {
    if (std::stod(Entry(e, "id")) == id) {
      EXPECT_EQ(Entry(e, "num_entries"), "100");
      const std::string text = Entry(e, "entries");
      size_t n = 0;
      // Counts entries by their "rank" key; searching on from at + 1 keeps the same match from
      // being found again.
      for (size_t at = text.find("\"rank\""); at != std::string::npos; at = text.find("\"rank\"", at + 1)) ++n;
      EXPECT_EQ(n, 100u);
    } else {
      EXPECT_EQ(std::stod(Entry(e, "id")), failed);
      EXPECT_EQ(Entry(e, "status"), "-1");
      EXPECT_EQ(Entry(e, "lb_name"), "0");
    }
  }
  EXPECT_TRUE(Logged("Download leaderboard scores: IO Failure\n"));
}

TEST_F(SteamTest, ABoardThatIsNotFoundDropsUploadsAndFailsDownloads) {
  Start();
  // Gives 1 although the board is still unknown: the upload is merely queued behind the lookup.
  EXPECT_EQ(Real("steam_upload_score", {"Gone", 10}), 1);
  double id = Real("steam_download_scores", {"Gone", 1, 5});
  FindResult(1, 0, false, "Gone");
  EXPECT_TRUE(Logged("Failed to find leaderboard \"Gone\"\n"));
  EXPECT_EQ(fake_.calls, std::vector<std::string>{"find Gone"}) << "nothing sent";
  Run_HandleAsync();
  // Only the download produces an event. The dropped upload leaves nothing but the log line.
  ASSERT_EQ(PerformedEvents().size(), 1u);
  EXPECT_EQ(std::stod(Entry(PerformedEvents()[0], "id")), id);
  EXPECT_EQ(Entry(PerformedEvents()[0], "status"), "-1");
  // The name is uncached again: the next upload looks it up anew.
  Real("steam_upload_score", {"Gone", 11});
  EXPECT_EQ(fake_.calls.back(), "find Gone");
}

TEST_F(SteamTest, LookupsAndUploadsAreRetriedAndNotLoggedOnIsRefused) {
  Start();
  Real("steam_create_leaderboard", {"C", 1, 0});
  SteamLeaderboardFindResult io = {0, 0};
  ASSERT_TRUE(fake_.Complete(1, &io, true));
  EXPECT_EQ(fake_.calls.back(), "create C") << "retried the same way";
  // Call 1 is used up by the failure, so an answer to call 2 is accepted only if the lookup was
  // really issued again.
  FindResult(2, 4, true, "C");
  Real("steam_upload_score", {"C", 70});
  EXPECT_EQ(fake_.calls.back(), "upload C 70");
  // A zero in the first field means the upload was refused. It was call 3, and the retry becomes
  // call 4, which LastCall() names further down.
  SteamLeaderboardScoreUploaded refused = {0, 4, 70, 0, 0, 0};
  ASSERT_TRUE(fake_.Complete(LastCall(), &refused));
  EXPECT_TRUE(Logged("Failed to upload score 70 to \"C\"\nRetrying upload...\n"));
  SteamLeaderboardScoreUploaded ok = {1, 4, 70, 1, 1, 2};
  ASSERT_TRUE(fake_.Complete(LastCall(), &ok));
  EXPECT_TRUE(Logged("uploaded score 70 to lb C\n"));
  fake_.loggedOn = false;
  EXPECT_EQ(Real("steam_create_leaderboard", {"D", 1, 0}), 0);
  EXPECT_EQ(Real("steam_upload_score", {"D", 1}), 0);
  // A download normally returns a request id of 0 or more, so its refusal is -1, while the other
  // two give 0.
  EXPECT_EQ(Real("steam_download_scores", {"D", 1, 2}), -1);
  EXPECT_TRUE(Logged("Download scores failed: must be logged on\n"));
  // A lookup still waiting is released at shutdown.
  fake_.loggedOn = true;
  Real("steam_upload_score", {"E", 1});
}

TEST_F(SteamTest, CloudFilesWriteReadAndDelete) {
  Start();
  // The length argument cuts the text: 5 of its 11 characters are stored.
  EXPECT_EQ(Real("steam_file_write", {"save", "hello world", 5}), 1);
  EXPECT_EQ(fake_.files["save"], "hello");
  EXPECT_EQ(Real("steam_file_write", {"long", "abc", 1000}), 1);
  EXPECT_EQ(fake_.files["long"], "abc") << "never reads past the string";
  EXPECT_EQ(Call("steam_file_read", {"save"}).text, "hello");
  EXPECT_EQ(Real("steam_file_exists", {"save"}), 1);
  EXPECT_EQ(Real("steam_file_size", {"save"}), 5);
  // An existing empty file and a missing one both read as an empty string; the log line is checked
  // for the missing one.
  fake_.files["empty"] = "";
  Result empty = Call("steam_file_read", {"empty"});
  EXPECT_EQ(empty.kind, VALUE_STRING);
  EXPECT_EQ(empty.text, "");
  EXPECT_EQ(Call("steam_file_read", {"none"}).text, "");
  EXPECT_TRUE(Logged("File read failed: file does not exist\n"));
  EXPECT_EQ(Real("steam_file_delete", {"save"}), 1);
  EXPECT_EQ(Real("steam_file_exists", {"save"}), 0);
  EXPECT_EQ(Real("steam_get_quota_total"), 1000);
  EXPECT_EQ(Real("steam_get_quota_free"), 600);
  EXPECT_EQ(Real("steam_is_cloud_enabled_for_app"), 0);
  EXPECT_EQ(Real("steam_is_cloud_enabled_for_account"), 1);
  // A file that is not in the cloud is refused before any request is issued, so LastCall() below
  // belongs to "long".
  EXPECT_EQ(Real("steam_file_share", {"none"}), 0);
  EXPECT_EQ(Real("steam_file_share", {"long"}), 1);
  SteamFileShareResult ok = {1, 3};
  ASSERT_TRUE(fake_.Complete(LastCall(), &ok));
  EXPECT_TRUE(Logged("File share success\n"));
}

TEST_F(SteamTest, WorkshopPublishSharesFirstAndOneFailedShareAbandonsIt) {
  Start();
  fake_.files["level"] = "x";
  fake_.files["shot"] = "y";
  // Without a preview a single share is enough, and its success triggers the publish. Until that
  // publish is answered, another one is refused.
  EXPECT_EQ(Real("steam_publish_workshop_file", {"level", "", "Title", "Desc"}), 1);
  EXPECT_EQ(fake_.calls.back(), "share level");
  EXPECT_EQ(Real("steam_publish_workshop_file", {"level", "", "T", "D"}), 0);
  EXPECT_TRUE(Logged("Workshop publish already in progress...\n"));
  SteamFileShareResult ok = {1, 1}, bad = {2, 0};
  ASSERT_TRUE(fake_.Complete(LastCall(), &ok));
  EXPECT_EQ(fake_.calls.back(), "publish level||Title");
  SteamPublishFileResult published = {1, 77, 0};
  ASSERT_TRUE(fake_.Complete(LastCall(), &published));
  EXPECT_TRUE(Logged("workshop publish success\n"));

  EXPECT_EQ(Real("steam_publish_workshop_file", {"level", "shot", "T2", "D2"}), 1);
  // Two shares went out, "level" and then "shot", so the level's call is the number before this
  // one.
  SteamAPICall previewShare = LastCall();
  // The level's success alone must not publish, because the preview is still outstanding; the
  // preview's failure then abandons the whole publish.
  ASSERT_TRUE(fake_.Complete(previewShare - 1, &ok));
  ASSERT_TRUE(fake_.Complete(previewShare, &bad));
  EXPECT_TRUE(Logged("File share failed with error: 2\n"));
  EXPECT_EQ(fake_.calls.back(), "share shot") << "no publish after a failed share";
  EXPECT_EQ(Real("steam_publish_workshop_file", {"missing", "", "T", "D"}), 0);
  EXPECT_TRUE(Logged("Write file \"missing\" to remote storage first\n"));
  // Accepted only because the failed share also cleared the in-progress state.
  EXPECT_EQ(Real("steam_publish_workshop_file", {"level", "", "T3", "D3"}), 1) << "a new publish is accepted";
}

TEST_F(SteamTest, OverlayScreenshotsAndUser) {
  Start();
  // The index is cut to a whole number, so 2.9 selects entry 2, "Players"; 6 and -1 are out of
  // range and give 0.
  EXPECT_EQ(Real("steam_activate_overlay", {2.9}), 1);
  EXPECT_EQ(fake_.calls.back(), "overlay Players");
  EXPECT_EQ(Real("steam_activate_overlay", {6}), 0);
  EXPECT_EQ(Real("steam_activate_overlay", {-1}), 0);
  EXPECT_EQ(Real("steam_is_overlay_activated"), 0);
  SteamGameOverlayActivated on = {1};
  fake_.Fire(STEAM_CB_OVERLAY_ACTIVATED, &on);
  EXPECT_EQ(Real("steam_is_overlay_activated"), 1);
  EXPECT_TRUE(Logged("Steam overlay now active\n"));
  SteamScreenshotRequested req = {0};
  fake_.Fire(STEAM_CB_SCREENSHOT_REQUESTED, &req);
  EXPECT_EQ(Real("steam_is_screenshot_requested"), 1);
  // Asking clears the request, so a second query gives 0 until another callback arrives.
  EXPECT_EQ(Real("steam_is_screenshot_requested"), 0);
  EXPECT_EQ(Real("steam_send_screenshot", {"nofile.png", 10, 10}), -1);
  EXPECT_TRUE(Logged("steam_send_screenshot: failed to find file nofile.png\n"));
  EXPECT_EQ(Call("steam_get_persona_name").text, "Player");
  fake_.friends = false;
  // Steam is running but lacks the friends interface, which gives "Unknown"; with Steam off the
  // answer is an empty string.
  EXPECT_EQ(Call("steam_get_persona_name").text, "Unknown");
  // The id exceeds 2^53, so a script real cannot hold it exactly. Doubles of this size are 16
  // apart, and the value ending in 930 becomes one ending in 936; the expectation is rounded the
  // same way.
  EXPECT_EQ(Real("steam_get_user_steam_id"), double(76561197960287930ull));
  EXPECT_EQ(Real("steam_is_user_logged_on"), 1);
}

TEST_F(SteamTest, BuiltInsKeepTheirRegistrationOrder) {
  // The built-ins are registered even when Steam stays off, so their positions do not depend on
  // it.
  g_appId = 0;
  InitSteamFunctions();
  int32_t first = -1, last = -1;
  ASSERT_TRUE(Function_Find("steam_activate_overlay", &first));
  ASSERT_TRUE(Function_Find("steam_download_friends_scores", &last));
  // The first and last are 38 apart, which makes 39 built-ins in a row. Adding, removing or moving
  // one between them shifts the numbers checked here.
  EXPECT_EQ(last - first, 38);
  int32_t id = -1;
  ASSERT_TRUE(Function_Find("steam_set_achievement", &id));
  EXPECT_EQ(id - first, 22);
  EXPECT_EQ(Function_GetArgCount(id), 1);
}

}  // namespace
