/*
 * Registers script constants, variables and built-ins for platform services, and holds the
 * routines behind many of them. The Init functions hand tables of name, routine and argument count
 * to the registry, and script calls then arrive through those routines. A typical routine sets a
 * fallback result first, then checks its arguments with Count, AllReal and Slot, which report an
 * error but leave it to the caller to stop. Services with no back end end there with a fixed
 * answer, while language, DPI, URL, orientation and relaunch calls go on to the platform or the
 * runner. InitZarnFunctions also starts the achievement and callback queues, in an order that
 * matters.
 */
#include "Files/Function/Zarn_Functions.h"

#include <cmath>
#include <cstring>

#include "Files/Code/Code_Builtin.h"
#include "Files/Code/Code_Constant.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Value.h"
#include "Files/Base/Console.h"
#include "Files/Function/Function_Digest.h"
#include "Files/Function/Function_IAP.h"
#include "Files/Function/Zarn_Achievements.h"
#include "Files/Function/Zarn_Callbacks.h"
#include "Files/Function/Zarn_FunctionsM.h"
#include "Files/Function/Zarn_Input.h"
#include "Files/Graphics_API/Graphics_Device.h"
#include "Files/IO/LoadSave.h"
#include "Files/Run/Run_Global.h"
#include "Files/Run/Run_Shell.h"
#include "Files/Run/Run_Timing.h"
#include "Files/Runner/Runner_CommandLine.h"
#include "Files/Runner/Runner_Form.h"
#include "Files/Runner/Runner_Load.h"
#include "Files/Runner/Runner_Main.h"
#include "Files/Variable/Variable_Main.h"
#include "Files/Variable/Variable_Routines.h"
#include "Platform/MemoryManager.h"

// Scripts see this number through iap_data; it starts at -1, before any map has been assigned.
int32_t Zarn_IapDataMap = -1;

namespace {
// The out value may hold a string or an array from an earlier read.

struct SPlatformConstant {
  const char* name;
  // A double because ConstantAddReal registers reals, so the whole numbers in the table need no
  // conversion later.
  double value;
};

// Values are unique only within a group, and not always there: os_win32 and os_windows are both 0,
// and device_tablet shares 2 with device_ios_ipad. A value alone therefore does not lead back to
// one name.
const SPlatformConstant kPlatformConstants[] = {
    {"os_unknown", -1}, {"os_win32", 0}, {"os_windows", 0}, {"os_macosx", 1}, {"os_psp", 2}, {"os_ios", 3},
    {"os_android", 4}, {"os_symbian", 5}, {"os_linux", 6}, {"os_winphone", 7}, {"os_tizen", 8},
    {"os_win8native", 9}, {"os_llvm_win32", 65536}, {"os_llvm_macosx", 65537}, {"os_llvm_psp", 65538},
    {"os_llvm_ios", 65539}, {"os_llvm_android", 65540}, {"os_llvm_symbian", 65541},
    {"os_llvm_linux", 65542}, {"os_llvm_winphone", 65543},
    {"device_ios_unknown", -1}, {"device_ios_iphone", 0}, {"device_ios_iphone_retina", 1},
    {"device_ios_ipad", 2}, {"device_ios_ipad_retina", 3}, {"device_ios_iphone5", 4},
    {"device_emulator", 256}, {"device_tablet", 2},
    {"browser_not_a_browser", -1}, {"browser_unknown", 0}, {"browser_ie", 1}, {"browser_firefox", 2},
    {"browser_chrome", 3}, {"browser_safari", 4}, {"browser_safari_mobile", 5}, {"browser_opera", 6},
    {"browser_android_default", 7}, {"browser_windows_store", 8}, {"browser_tizen", 9},
    {"browser_ie_mobile", 10},
    {"of_challenge_win", 0}, {"of_challenge_lose", 1}, {"of_challenge_tie", 2},
    {"leaderboard_type_number", 0}, {"leaderboard_type_time_mins_secs", 1},
    {"achievement_our_info", 1002}, {"achievement_friends_info", 1003},
    {"achievement_leaderboard_info", 1004}, {"achievement_achievement_info", 1005},
    {"achievement_pic_loaded", 1006}, {"achievement_challenge_completed", 1007},
    {"achievement_challenge_completed_by_remote", 1008}, {"achievement_challenge_received", 1009},
    {"achievement_challenge_list_received", 1010}, {"achievement_challenge_launched", 1011},
    {"achievement_filter_all_players", 0}, {"achievement_filter_friends_only", 1},
    {"achievement_filter_favorites_only", 2}, {"achievement_type_achievement_challenge", 0},
    {"achievement_type_achievement_score", 1},
    {"asset_unknown", -1}, {"asset_object", 0}, {"asset_sprite", 1}, {"asset_sound", 2}, {"asset_room", 3},
    {"asset_background", 4}, {"asset_path", 5}, {"asset_script", 6}, {"asset_font", 7},
    {"asset_timeline", 8},
    {"ds_type_map", 1}, {"ds_type_list", 2}, {"ds_type_stack", 3}, {"ds_type_queue", 4},
    {"ds_type_grid", 5}, {"ds_type_priority", 6},
    {"fb_login_default", 0}, {"fb_login_fallback_to_webview", 1}, {"fb_login_no_fallback_to_webview", 2},
    {"fb_login_forcing_webview", 3}, {"fb_login_use_system_account", 4}, {"fb_login_forcing_safari", 5},
};


// The fixed -1 for device and browser equals device_ios_unknown and browser_not_a_browser in the
// table above, so scripts that compare with those constants get a match. The browser size is
// answered with the screen size.
VARIABLE_GETTER(GV_OsType, Platform_GetOSType())
VARIABLE_GETTER(GV_OsDevice, -1)
VARIABLE_GETTER(GV_OsVersion, Platform_GetOSVersion())
VARIABLE_GETTER(GV_OsBrowser, -1)
VARIABLE_GETTER(GV_IapData, Zarn_IapDataMap)
VARIABLE_GETTER(GV_BrowserWidth, g_Graphics.screenWidth)
VARIABLE_GETTER(GV_BrowserHeight, g_Graphics.screenHeight)
}  // namespace

// Names are added in table order, and a new constant needs only a new row.
STARTUP_CODE void InitZarnConstants() {
  for (const SPlatformConstant& c : kPlatformConstants) ConstantAddReal(c.name, c.value);
}

// iap_data is bound through its fixed id BV_iap_data, while the others are added by name. Each
// passes a getter and a null last argument.
STARTUP_CODE void InitZarnVariables() {
  Variable_BuiltIn_Bind(BV_iap_data, GV_IapData, nullptr);
  Variable_BuiltIn_Add("os_type", GV_OsType, nullptr);
  Variable_BuiltIn_Add("os_device", GV_OsDevice, nullptr);
  Variable_BuiltIn_Add("os_version", GV_OsVersion, nullptr);
  Variable_BuiltIn_Add("os_browser", GV_OsBrowser, nullptr);
  Variable_BuiltIn_Add("browser_width", GV_BrowserWidth, nullptr);
  Variable_BuiltIn_Add("browser_height", GV_BrowserHeight, nullptr);
}

// ---- Built-ins. Most services have no back end on this desktop: their
// built-ins check what they are given and answer the platform's fixed value.
namespace {
// Gives the routines below the signature the registry expects. The two instances stay unnamed
// because none of these routines uses them; result, argc and args are named, which is why unused
// ones are cast to void.
#define ZB(name) void name(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)

// A null text becomes the empty string, so callers can pass on a platform or startup string
// without testing it.
void SetText(ScriptValue* out, const char* text) {
  Result_SetString(out, text ? text : "");
}

// The kind has to be tested before v.real or v.str is read. Only the plain real kind passes, so a
// value of another numeric kind is refused.
bool IsReal(const ScriptValue& v) { return v.Kind() == VALUE_REAL; }
bool IsText(const ScriptValue& v) { return v.Kind() == VALUE_STRING; }

// Demands exactly n arguments. It reports a mismatch but cannot end the built-in, so a caller that
// goes on to read args must test the answer.
bool Count(int32_t argc, int32_t n) {
  if (argc == n) return true;
  Error_Report("Illegal argument count", false);
  return false;
}

// Stops at the first argument that is not a real, so one call gives at most one error. With no
// arguments it succeeds; callers that need a certain number run Count first.
bool AllReal(int32_t argc, const ScriptValue* args) {
  for (int32_t i = 0; i < argc; ++i)
    if (!IsReal(args[i])) {
      Error_Report("Illegal argument type", false);
      return false;
    }
  return true;
}

// The value must already be known to be a real. The fraction is cut off before the range test, so
// 4.9 passes as slot 4 and -0.5 as slot 0, while 5 and -1 are refused. NaN fails both comparisons
// and is refused too.
bool Slot(const ScriptValue& v) {
  double d = std::trunc(v.real);
  if (d >= 0 && d <= 4) return true;
  Error_Report("Illegal advertising slot number", false);
  return false;
}

// Shared by names whose arguments do not matter: nothing is checked, so it can be registered with
// different argument counts, from 0 for ads_interstitial_available to 8 for clickable_add_ext.
ZB(S_Zero) {
  (void)argc, (void)args;
  Result_SetReal(result, 0);
}
ZB(S_MinusOne) {
  (void)argc, (void)args;
  Result_SetReal(result, -1);
}
ZB(S_Empty) {
  (void)argc, (void)args;
  SetText(result, "");
}
// The result is set before the check, so the script gets a defined value even when an error is
// reported. The routines that follow keep to the same order.
ZB(S_NoArgsZero) {
  (void)args;
  Result_SetReal(result, 0);
  if (argc != 0) Error_Report("Illegal argument count", false);
}
// The -1 is given only to a call without arguments; a call with some reports an error and keeps
// the fallback 0.
ZB(S_NoArgsMinusOne) {
  (void)args;
  Result_SetReal(result, 0);
  if (argc == 0) Result_SetReal(result, -1);
  else Error_Report("Illegal argument count", false);
}
ZB(S_NoArgsOne) {
  (void)args;
  Result_SetReal(result, 0);
  if (argc == 0) Result_SetReal(result, 1);
  else Error_Report("Illegal argument count", false);
}
// The type of the answer depends on the check: the empty string for a correct call, the real 0 for
// a wrong one.
ZB(S_NoArgsEmpty) {
  (void)args;
  Result_SetReal(result, 0);
  if (argc == 0) SetText(result, "");
  else Error_Report("Illegal argument count", false);
}
// Count is called only for its error report. Its answer is dropped because the result is 0 either
// way, and the same holds for the variants up to S_Seven.
ZB(S_One) { Count(argc, 1), (void)args, Result_SetReal(result, 0); }
ZB(S_Two) { Count(argc, 2), (void)args, Result_SetReal(result, 0); }
ZB(S_Three) { Count(argc, 3), (void)args, Result_SetReal(result, 0); }
ZB(S_Four) { Count(argc, 4), (void)args, Result_SetReal(result, 0); }
ZB(S_Five) { Count(argc, 5), (void)args, Result_SetReal(result, 0); }
ZB(S_Seven) { Count(argc, 7), (void)args, Result_SetReal(result, 0); }
// Differs from S_One in that a correct call gives -1, so here the answer of Count decides the
// result.
ZB(S_OneMinusOne) {
  (void)args;
  Result_SetReal(result, 0);
  if (Count(argc, 1)) Result_SetReal(result, -1);
}

// AllReal runs only once the count is known to be 5, and it is called for its error report alone,
// since the result stays 0 in each case.
ZB(F_ZarnEnableAds) {
  Result_SetReal(result, 0);
  if (Count(argc, 5)) AllReal(argc, args);
}
ZB(F_AdsEnable) {
  Result_SetReal(result, 0);
  if (Count(argc, 3)) AllReal(argc, args);
}
// The order of the checks matters: the count makes args[0] exist, the type makes its real
// readable, and only then may Slot look at it. The short circuit also keeps a bad call to one
// error.
ZB(F_AdsDisable) {
  Result_SetReal(result, 0);
  if (Count(argc, 1) && AllReal(argc, args)) Slot(args[0]);
}
// The slot is the third argument; the first two only have to be reals.
ZB(F_AdsMove) {
  Result_SetReal(result, 0);
  if (Count(argc, 3) && AllReal(argc, args)) Slot(args[2]);
}
// Serves both the width and the height query, as the answer is 0 for either.
ZB(F_AdsDisplaySize) {
  Result_SetReal(result, 0);
  if (Count(argc, 1) && AllReal(argc, args)) Slot(args[0]);
}
// All four arguments must be strings; the first one that is not ends the check, so a single error
// is reported.
ZB(F_ShopLeaveRating) {
  Result_SetReal(result, 0);
  if (!Count(argc, 4)) return;
  for (int32_t i = 0; i < 4; ++i)
    if (!IsText(args[i])) {
      Error_Report("Illegal argument type", false);
      return;
    }
}
// A correct call replaces the fallback 0 with an empty string, so the result is text only when no
// argument was given.
ZB(F_OpenfeintAcceptChallenge) {
  (void)args;
  Result_SetReal(result, 0);
  if (Count(argc, 0)) SetText(result, "");
}
// Two or three arguments are accepted, which Count cannot express because it wants one exact
// number.
ZB(F_AchievementMapLeaderboard) {
  (void)args;
  Result_SetReal(result, 0);
  if (argc != 2 && argc != 3) Error_Report("Illegal argument count", false);
}
ZB(F_FacebookStatus) {
  (void)argc, (void)args;
  SetText(result, "IDLE");
}
// Only a lower limit is checked, so further arguments are ignored.
ZB(F_ImmersionPlayEffect) {
  (void)args;
  Result_SetReal(result, 0);
  if (argc < 1) Error_Show("Too few arguments to immersion_play()", false);
}
// Raises no error: a single string gives the empty string, anything else leaves the result at 0.
ZB(F_AnalyticsEvent) {
  Result_SetReal(result, 0);
  if (argc == 1 && IsText(args[0])) SetText(result, "");
}
ZB(F_AnalyticsEventExt) {
  SetText(result, "");
  if (argc < 1 || !IsText(args[0])) return;
  // After the event name the arguments come in pairs of name and number. For "level", "time", 12
  // the loop runs once, with i at 1, and checks args[1] and args[2]. The test on i + 1 keeps
  // args[i + 1] inside the array.
  for (int32_t i = 1; i + 1 < argc; i += 2)
    if (!IsText(args[i]) || !IsReal(args[i + 1])) {
      Error_Show("malformed analytics parameter must be string, number pair", false);
      return;
    }
  // The analytics hook: nothing is sent from this platform.
}
// One routine stands behind the whole table in InitWin8Functions. It reads no arguments, so the
// differing counts there do not concern it.
ZB(F_Win8Stub) {
  (void)argc, (void)args;
  Result_SetReal(result, 0);
  DebugConsole->Output("Windows8 functionality not supported\n");
}
// Writes to the log and gives 0, unlike the other push built-ins, which quietly give -1 through
// S_MinusOne.
ZB(F_PushLocalNotification) {
  (void)argc, (void)args;
  Result_SetReal(result, 0);
  DebugConsole->Output("Push notification functionality not supported on this platform\n");
}

// Windows Phone tiles: each checks its arguments and logs.
enum ETileArgs { eTileText, eTileReal, eTileWide, eTileCycle };
// Does the work of the tile built-ins: form chooses which arguments are acceptable, and usage is
// the call pattern printed when they are not. The result is 0 whatever happens.
void Tile(ScriptValue* result, int32_t argc, const ScriptValue* args, ETileArgs form, const char* usage) {
  Result_SetReal(result, 0);
  // Has no starting value, so each branch of the switch must assign it. A new form without its own
  // case would fall under the rule for eTileCycle.
  bool good;
  switch (form) {
    case eTileText: good = argc == 1 && IsText(args[0]); break;
    case eTileReal: good = argc == 1 && IsReal(args[0]); break;
    case eTileWide: good = argc == 2 && IsText(args[0]) && IsReal(args[1]); break;
    // Handles eTileCycle, which takes one to nine file names. The lower limit is tested first
    // because args[0] may only be read when there is at least one argument.
    default: good = argc >= 1 && argc <= 9 && IsText(args[0]); break;
  }
  if (good) {
    DebugConsole->Output("Windows Phone functionality not supported on this platform\n");
    return;
  }
  // For the text and real forms this log line is the whole reaction; only the wide and cycle forms
  // can go on to raise an error below.
  DebugConsole->Output("incorrect arguments to %s\n", usage);
  // A wrong type is reported only when both arguments are wrong.
  if (form == eTileWide && argc != 2) Error_Report("Illegal argument count", false);
  if (form == eTileWide && argc == 2 && !IsText(args[0]) && !IsReal(args[1]))
    Error_Report("Illegal argument type", false);
  if (form == eTileCycle) Error_Report("Illegal argument count", false);
}
// Turns one line into a complete built-in with the usual signature that passes its form and usage
// text to Tile. A further tile call needs a line here and an entry in kThird.
#define TILE(fn, form, usage) \
  ZB(fn) { Tile(result, argc, args, form, usage); }
TILE(F_TileTitle, eTileText, "winphone_tile_title( title )")
TILE(F_TileCount, eTileReal, "winphone_tile_count( count )")
TILE(F_TileBackTitle, eTileText, "winphone_tile_back_title( title )")
TILE(F_TileBackContent, eTileText, "winphone_tile_back_content( content )")
TILE(F_TileBackContentWide, eTileText, "winphone_tile_back_content_wide( content )")
TILE(F_TileFrontImage, eTileText, "winphone_tile_front_image( filename )")
TILE(F_TileFrontImageSmall, eTileText, "winphone_tile_front_image_small( filename )")
TILE(F_TileFrontImageWide, eTileText, "winphone_tile_front_image_wide( filename )")
TILE(F_TileBackImage, eTileText, "winphone_tile_back_image( filename )")
TILE(F_TileBackImageWide, eTileText, "winphone_tile_back_image_wide( filename )")
TILE(F_TileBackgroundColour, eTileReal, "winphone_tile_background_color( color )")
TILE(F_TileIconImage, eTileText, "winphone_tile_icon_image( filename )")
TILE(F_TileSmallIconImage, eTileText, "winphone_tile_small_icon_image( filename )")
TILE(F_TileWideContent, eTileWide, "winphone_tile_wide_content( content, index )")
TILE(F_TileCycleImages, eTileCycle, "winphone_tile_cycle_images( filename1, filename2, ... up to filename9 )")
TILE(F_TileSmallBackgroundImage, eTileText, "winphone_tile_small_background_image( filename )")
#undef TILE

// ---- Device and OS queries, web pages, the player.
ZB(F_OsGetLanguage) {
  (void)argc, (void)args;
  // Not freed after use, unlike the region code in the next routine.
  SetText(result, Platform_GetLanguageCode());
}
ZB(F_OsGetRegion) {
  (void)argc, (void)args;
  char* region = Platform_GetRegionCode();
  SetText(result, region);
  // The region string belongs to this routine, so it must be freed here, and only after SetText
  // has finished reading it.
  MEM_FREE(region);
}
ZB(F_DisplayGetDpiX) {
  (void)argc, (void)args;
  Result_SetReal(result, Platform_GetDpiX());
}
ZB(F_DisplayGetDpiY) {
  (void)argc, (void)args;
  Result_SetReal(result, Platform_GetDpiY());
}
ZB(F_OsIsNetworkConnected) {
  (void)argc, (void)args;
  Result_SetReal(result, Platform_IsNetworkConnected() ? 1 : 0);
}
ZB(F_GetTimer) {
  (void)args;
  Result_SetReal(result, 0);
  // The time passes through a signed 64-bit integer on its way to a real. A double holds whole
  // numbers exactly up to 2 to the power 53, far more than a 32-bit count could.
  if (Count(argc, 0)) Result_SetReal(result, double(int64_t(Timing_Time())));
}
ZB(F_OsGetConfig) {
  (void)args;
  // The empty string is the fallback, so a call with arguments reports an error and still gives
  // text.
  SetText(result, "");
  if (Count(argc, 0)) SetText(result, Form_State().configName);
}
ZB(F_OsLockOrientation) {
  Result_SetReal(result, 0);
  // The value is clamped before the cast because converting a double outside the int32_t range is
  // undefined in C++. 3000000000 becomes 2147483647, and NaN ends there too, since fmin returns
  // its other operand. A missing argument or one that is not a real counts as 0.
  int32_t flag =
      argc > 0 && IsReal(args[0]) ? int32_t(std::fmax(-2147483648.0, std::fmin(args[0].real, 2147483647.0))) : 0;
  // Zero or less lifts the lock by handing back the orientations held in g_Orientation. The cast
  // cuts fractions, so 0.5 also lands here.
  if (flag <= 0) {
    Platform_LockOrientation(g_Orientation.landscape, g_Orientation.portrait, g_Orientation.landscapeFlipped,
                             g_Orientation.portraitFlipped);
  } else {
    // Locks to the present orientation by allowing just that one. The numbers follow the argument
    // order used above: 0 landscape, 1 portrait, 2 landscape flipped, 3 portrait flipped. An
    // answer of 2 thus passes false, false, true, false.
    int32_t o = Platform_GetOrientation();
    Platform_LockOrientation(o == 0, o == 1, o == 2, o == 3);
  }
}
ZB(F_OsPowersaveEnable) {
  (void)argc, (void)args;
  Result_SetReal(result, 0);  // the power-saving hook does nothing here
}
ZB(F_UrlOpen) {
  Result_SetReal(result, 0);
  // After this cut Count can fail only for a call with no arguments at all.
  if (argc > 1) argc = 1;  // the _ext and _full forms open their first argument
  if (!Count(argc, 1)) return;
  if (!IsText(args[0])) {
    Error_Report("Illegal argument type", false);
    return;
  }
  // A string value may hold a null pointer, which is replaced by the empty string before the
  // platform sees it. The script receives the platform's own answer.
  Result_SetReal(result, Platform_OpenURL(args[0].str ? args[0].str : ""));
}
// The argument is ignored and the answer is the same for each call.
ZB(F_UrlGetDomain) {
  (void)argc, (void)args;
  SetText(result, "localhost");
}
ZB(F_PlayerLaunchArgs) {
  (void)argc, (void)args;
  // The launch URL may be null, which SetText turns into an empty string.
  SetText(result, g_Startup.launchUrl);
}
ZB(F_PlayerRestarted) {
  (void)argc, (void)args;
  // The sense is reversed: the platform says whether this is the first run, the script asks
  // whether it is a restart.
  Result_SetReal(result, Platform_FirstRun() ? 0 : 1);
}
ZB(F_PlayerRun) {
  (void)result;
  // Four arguments are required, but only the first two, game and folder, have their type checked,
  // as the other two are not read. The result is not written on any path.
  if (argc != 4 || !IsText(args[0]) || !IsText(args[1])) {
    Error_Show("Incorrect arguments to player_run()", false);
    return;
  }
  // Both strings may be null pointers even though their kind is string, so they are made empty
  // before the path functions and the log use them.
  const char* game = args[0].str ? args[0].str : "";
  const char* folder = args[1].str ? args[1].str : "";
  char gamePath[LOADSAVE_PATH_SIZE], savePath[LOADSAVE_PATH_SIZE];
  // Refused before it is mapped: a mapping that cannot hold it leaves no name,
  // and a relaunch with none would start this game again from scratch.
  if (!Runner_RelaunchNameFits(game, sizeof gamePath)) return;
  // An existing file found under the name is preferred; only when the search fails is the name
  // mapped to a path in the save area.
  if (!LoadSave_FindFile(gamePath, sizeof gamePath, game)) LoadSave_SaveFileName(gamePath, sizeof gamePath, game);
  // An empty path means that the name could not be mapped. It has to stop here, before the
  // relaunch request is made. The log prints at most 200 characters of the name, as its length is
  // up to the script.
  if (gamePath[0] == 0) {
    OutputConsole->Output("player_run: refused \"%.200s\": no game file can be named so\n", game);
    return;
  }
  LoadSave_SaveFileName(savePath, sizeof savePath, folder);
  // The relaunch gets three paths: the new game, the game running now, and the save folder. The
  // running game's path may be null and is then passed as an empty string.
  Runner_RequestRelaunch(gamePath, Run_GameFilePath ? Run_GameFilePath : "", savePath);
}
#undef ZB
}  // namespace

// Each entry is a name, its routine and its argument count. The three queries and cancel calls
// answer -1, while sending a notification writes to the log.
STARTUP_CODE void InitPushFunctions() {
  DebugConsole->Output("InitPushFunctions...");
  static const SBuiltinEntry kEntries[] = {
      {"push_local_notification", F_PushLocalNotification, 4},
      {"push_get_first_local_notification", S_MinusOne, 1},
      {"push_get_next_local_notification", S_MinusOne, 1},
      {"push_cancel_local_notification", S_MinusOne, 1},
  };
  Builtin_AddAll(kEntries);
}

STARTUP_CODE void InitWin8Functions() {
  // Keeps only name and count, because the routine is the same for each row and is supplied in the
  // loop below.
  static const struct {
    const char* name;
    int32_t argc;
  } kWin8[] = {
      {"win8_livetile_tile_notification", 4}, {"win8_livetile_tile_clear", 0},
      {"win8_livetile_badge_notification", 1}, {"win8_livetile_badge_clear", 0},
      {"win8_livetile_queue_enable", 1}, {"win8_appbar_enable", 1}, {"win8_appbar_add_element", 6},
      {"win8_appbar_remove_element", 1}, {"win8_share_image", 3}, {"win8_share_screenshot", 2},
      {"win8_share_file", 3}, {"win8_share_url", 3}, {"win8_share_text", 3},
      {"win8_settingscharm_add_entry", 2}, {"win8_settingscharm_add_html_entry", 3},
      {"win8_settingscharm_add_xaml_entry", 4}, {"win8_settingscharm_set_xaml_property", 4},
      {"win8_settingscharm_get_xaml_property", 3}, {"win8_settingscharm_remove_entry", 1},
      {"win8_search_enable", 1}, {"win8_search_disable", 0}, {"win8_search_add_suggestions", 1},
      {"win8_device_touchscreen_available", 0}, {"win8_secondarytile_pin", 8},
      {"win8_secondarytile_delete", 1}, {"win8_secondarytile_badge_notification", 2},
      {"win8_livetile_notification_begin", 1}, {"win8_livetile_notification_secondary_begin", 2},
      {"win8_livetile_notification_expiry", 1}, {"win8_livetile_notification_tag", 1},
      {"win8_livetile_notification_text_add", 1}, {"win8_livetile_notification_image_add", 1},
      {"win8_livetile_notification_end", 0},
  };
  for (const auto& f : kWin8) Function_Add(f.name, F_Win8Stub, f.argc);
}

STARTUP_CODE void InitZarnFunctions() {
  // Has to come before AchievementCacheLoad: it makes the queue's lock and empties the queue, so
  // running it later would throw away the entries just read from the file.
  AchievementQueue_Init();
  ScriptCallback_Init();
  AchievementCacheLoad();
  InitIAPFunctions();
  Achievements_PlatformInit();
  // From here on PlatformServices_Tick sends queued entries and PlatformServices_Shutdown saves
  // them. The hooks are installed once the queue has been set up and loaded, so neither can meet
  // it half prepared.
  PlatformServices_SetAchievementHooks(AchievementQueue_Tick, AchievementCacheSave);

  // Several names often share a routine, so a change to it reaches them all: F_UrlOpen serves six
  // names with counts of 1, 2 and 3. The count in a row must agree with what the routine checks,
  // as get_timer does with 0 and Count(argc, 0).
  static const SBuiltinEntry kFirst[] = {
      {"Zarn_AddVirtualKey", F_VirtualKeyAdd, 5}, {"Zarn_DeleteVirtualKey", F_VirtualKeyDelete, 1},
      {"Zarn_ShowVirtualKey", F_VirtualKeyShow, 1}, {"Zarn_HideVirtualKey", F_VirtualKeyHide, 1},
      {"virtual_key_add", F_VirtualKeyAdd, 5}, {"virtual_key_delete", F_VirtualKeyDelete, 1},
      {"virtual_key_show", F_VirtualKeyShow, 1}, {"virtual_key_hide", F_VirtualKeyHide, 1},
      {"Zarn_LoginAchievements", F_AchievementLogin, 0}, {"Zarn_LogoutAchievements", F_AchievementLogout, 0},
      {"Zarn_PostAchievement", F_AchievementPost, 2}, {"Zarn_PostScore", F_AchievementPostScore, 2},
      {"Zarn_AchievementsAvailable", F_AchievementAvailable, 0}, {"achievement_available", F_AchievementAvailable, 0},
      {"achievement_post_score", F_AchievementPostScore, 2}, {"achievement_post", F_AchievementPost, 2},
      {"achievement_increment", F_AchievementIncrement, 2}, {"achievement_event", F_AchievementEvent, 1},
      {"achievement_login", F_AchievementLogin, 0}, {"achievement_logout", F_AchievementLogout, 0},
      {"achievement_reset", F_AchievementHook, 0}, {"achievement_show_achievements", F_AchievementHook, 0},
      {"achievement_show", F_AchievementHook, 2}, {"achievement_show_leaderboards", F_AchievementHook, 0},
      {"achievement_load_friends", F_AchievementHook, 0}, {"achievement_load_leaderboard", F_AchievementHook, 4},
      {"achievement_get_pic", F_AchievementHook, 1}, {"achievement_get_info", F_AchievementHook, 1},
      {"achievement_load_progress", F_AchievementHook, 0}, {"achievement_send_challenge", F_AchievementHook, 5},
      {"achievement_get_challenges", F_AchievementHook, 0},
      {"achievement_show_challenge_notifications", F_AchievementHook, 3},
      {"cloud_file_save", F_CloudFileSave, 2}, {"cloud_string_save", F_CloudStringSave, 2},
      {"cloud_synchronise", F_CloudSynchronise, 0},
      {"Zarn_OpenURL", F_UrlOpen, 1}, {"Zarn_OpenURL_ext", F_UrlOpen, 2}, {"Zarn_OpenURL_full", F_UrlOpen, 3},
      {"url_open", F_UrlOpen, 1}, {"url_open_ext", F_UrlOpen, 2}, {"url_open_full", F_UrlOpen, 3},
      {"url_get_domain", F_UrlGetDomain, 1},
      {"Zarn_EnableAds", F_ZarnEnableAds, 5}, {"Zarn_DisableAds", F_AdsDisable, 0},
      {"Zarn_LeaveRating", F_ShopLeaveRating, 4}, {"ads_enable", F_AdsEnable, 3}, {"ads_disable", F_AdsDisable, 1},
      {"ads_event", S_One, 1}, {"ads_event_preload", S_One, 1}, {"ads_get_display_width", F_AdsDisplaySize, 1},
      {"ads_get_display_height", F_AdsDisplaySize, 1}, {"ads_move", F_AdsMove, 3},
      {"ads_interstitial_available", S_Zero, 0}, {"ads_interstitial_display", S_Zero, 0},
      {"ads_engagement_available", S_Zero, 1}, {"ads_engagement_launch", S_Zero, 1},
      {"ads_engagement_active", S_Zero, 1}, {"ads_setup", S_Zero, 2}, {"ads_set_reward_callback", S_Zero, 1},
      {"playhaven_add_notification_badge", S_Zero, 5}, {"playhaven_hide_notification_badge", S_Zero, 0},
      {"playhaven_update_notification_badge", S_Zero, 0}, {"playhaven_position_notification_badge", S_Zero, 4},
      {"pocketchange_display_reward", S_Zero, 0}, {"pocketchange_display_shop", S_Zero, 0},
      {"clickable_add", S_Zero, 6}, {"clickable_add_ext", S_Zero, 8}, {"clickable_change", S_Zero, 4},
      {"clickable_change_ext", S_Zero, 5}, {"clickable_delete", S_Zero, 1}, {"clickable_exists", S_Zero, 1},
      {"clickable_set_style", S_Zero, 2}, {"shop_leave_rating", F_ShopLeaveRating, 4},
      {"Zarn_GetTimer", F_GetTimer, 0}, {"Zarn_GetPlatform", S_NoArgsZero, 0},
      {"Zarn_GetDevice", S_NoArgsMinusOne, 0}, {"Zarn_GetCPUDetails", S_NoArgsZero, 0},
      {"Zarn_GetConfig", F_OsGetConfig, 0}, {"get_timer", F_GetTimer, 0}, {"os_get_config", F_OsGetConfig, 0},
      {"os_get_info", S_MinusOne, 0}, {"os_get_language", F_OsGetLanguage, 0},
      {"os_get_region", F_OsGetRegion, 0}, {"code_is_compiled", S_NoArgsOne, 0},
      {"display_get_dpi_x", F_DisplayGetDpiX, 0}, {"display_get_dpi_y", F_DisplayGetDpiY, 0},
      {"display_set_gui_size", F_DisplaySetGUISize, 2}, {"display_get_gui_width", F_DisplayGetGUIWidth, 0},
      {"display_get_gui_height", F_DisplayGetGUIHeight, 0},
      {"display_set_gui_maximise", F_DisplaySetGUIMaximise, 2},
      // Found first by name: the count is the one the routines accept, so
      // that a script can call them at all.
      {"device_mouse_x_to_gui", F_DeviceMouseXToGUI, 1}, {"device_mouse_y_to_gui", F_DeviceMouseYToGUI, 1},
      {"Zarn_SelectPicture", S_NoArgsMinusOne, 0}, {"Zarn_GetPictureSprite", S_NoArgsMinusOne, 0},
      {"device_ios_get_imagename", S_NoArgsMinusOne, 0}, {"device_ios_get_image", S_NoArgsMinusOne, 0},
  };
  // device_mouse_x_to_gui and device_mouse_y_to_gui appear here as well as in kFirst. The earlier
  // entries are the ones found by name, so a change to a count or routine has to be made there to
  // take effect.
  static const SBuiltinEntry kSecond[] = {
      {"Zarn_OF_StartDashboard", S_NoArgsZero, 0}, {"Zarn_OF_AddAchievement", S_Two, 2},
      {"Zarn_OF_AddLeaderboard", F_AchievementMapLeaderboard, 3}, {"Zarn_OF_SendChallenge", S_Three, 3},
      {"Zarn_OF_SendInvite", S_One, 1}, {"Zarn_OF_SendSocial", S_Three, 3}, {"Zarn_OF_SetURL", S_One, 1},
      {"Zarn_OF_AcceptChallenge", F_OpenfeintAcceptChallenge, 0}, {"Zarn_OF_IsOnline", S_NoArgsZero, 0},
      {"Zarn_OF_SendChallengeResult", S_Two, 2}, {"openfeint_start", S_NoArgsZero, 0},
      {"achievement_map_achievement", S_Two, 2}, {"achievement_map_leaderboard", F_AchievementMapLeaderboard, 3},
      {"openfeint_send_challenge", S_Three, 3}, {"openfeint_send_invite", S_One, 1},
      {"openfeint_send_social", S_Three, 3}, {"openfeint_set_url", S_One, 1},
      {"openfeint_accept_challenge", F_OpenfeintAcceptChallenge, 0}, {"achievement_login_status", S_NoArgsZero, 0},
      {"openfeint_send_result", S_Two, 2},
      {"Zarn_MouseCheckButton", F_DeviceMouseCheckButton, 2},
      {"Zarn_MouseCheckButtonPressed", F_DeviceMouseCheckButtonPressed, 2},
      {"Zarn_MouseCheckButtonReleased", F_DeviceMouseCheckButtonReleased, 2}, {"Zarn_MouseX", F_DeviceMouseX, 1},
      {"Zarn_MouseY", F_DeviceMouseY, 1}, {"Zarn_MouseXRaw", F_DeviceMouseRawX, 1},
      {"Zarn_MouseYRaw", F_DeviceMouseRawY, 1}, {"Zarn_GetTiltX", S_NoArgsZero, 0},
      {"Zarn_GetTiltY", S_NoArgsZero, 0}, {"Zarn_GetTiltZ", S_NoArgsZero, 0}, {"Zarn_IsKeypadOpen", S_Zero, 0},
      {"device_mouse_check_button", F_DeviceMouseCheckButton, 2},
      {"device_mouse_check_button_pressed", F_DeviceMouseCheckButtonPressed, 2},
      {"device_mouse_check_button_released", F_DeviceMouseCheckButtonReleased, 2},
      {"device_mouse_x", F_DeviceMouseX, 1}, {"device_mouse_y", F_DeviceMouseY, 1},
      {"device_mouse_raw_x", F_DeviceMouseRawX, 1}, {"device_mouse_raw_y", F_DeviceMouseRawY, 1},
      {"device_mouse_x_to_gui", F_DeviceMouseXToGUI, 1}, {"device_mouse_y_to_gui", F_DeviceMouseYToGUI, 1},
      {"device_get_tilt_x", S_NoArgsZero, 0}, {"device_get_tilt_y", S_NoArgsZero, 0},
      {"device_get_tilt_z", S_NoArgsZero, 0}, {"device_is_keypad_open", S_Zero, 0},
      {"facebook_init", S_Zero, 0}, {"facebook_login", S_Two, 2}, {"facebook_status", F_FacebookStatus, 0},
      {"facebook_graph_request", S_Four, 4}, {"facebook_dialog", S_Three, 3},
      {"facebook_logout", S_NoArgsZero, 0}, {"facebook_user_id", S_NoArgsEmpty, 0},
      {"facebook_accesstoken", S_NoArgsEmpty, 0}, {"facebook_launch_offerwall", S_Zero, 1},
      {"facebook_post_message", S_Seven, 7}, {"facebook_send_invite", S_Five, 5},
      {"facebook_check_permission", S_One, 1}, {"facebook_request_read_permissions", S_OneMinusOne, 1},
      {"facebook_request_publish_permissions", S_OneMinusOne, 1},
      {"Zarn_OSPauseEvent", F_OsIsPaused, 0}, {"os_is_paused", F_OsIsPaused, 0},
      {"window_has_focus", F_WindowHasFocus, 0},
  };
  // A count of -1 marks a built-in that takes a varying number of arguments and must check it
  // itself: F_AnalyticsEventExt wants at least one, and the cycle form of Tile takes one to nine.
  // The background tile is listed under both spellings, color and colour, with one routine.
  static const SBuiltinEntry kThird[] = {
      {"os_is_network_connected", F_OsIsNetworkConnected, 0}, {"os_powersave_enable", F_OsPowersaveEnable, 1},
      {"os_lock_orientation", F_OsLockOrientation, 1}, {"analytics_event", F_AnalyticsEvent, 1},
      {"analytics_event_ext", F_AnalyticsEventExt, -1},
      {"winphone_tile_title", F_TileTitle, 1}, {"winphone_tile_count", F_TileCount, 1},
      {"winphone_tile_back_title", F_TileBackTitle, 1}, {"winphone_tile_back_content", F_TileBackContent, 1},
      {"winphone_tile_back_content_wide", F_TileBackContentWide, 1},
      {"winphone_tile_front_image", F_TileFrontImage, 1},
      {"winphone_tile_front_image_small", F_TileFrontImageSmall, 1},
      {"winphone_tile_front_image_wide", F_TileFrontImageWide, 1},
      {"winphone_tile_back_image", F_TileBackImage, 1}, {"winphone_tile_back_image_wide", F_TileBackImageWide, 1},
      {"winphone_tile_background_color", F_TileBackgroundColour, 1},
      {"winphone_tile_background_colour", F_TileBackgroundColour, 1},
      {"winphone_tile_icon_image", F_TileIconImage, 1},
      {"winphone_tile_small_icon_image", F_TileSmallIconImage, 1},
      {"winphone_tile_wide_content", F_TileWideContent, 2}, {"winphone_tile_cycle_images", F_TileCycleImages, -1},
      {"winphone_tile_small_background_image", F_TileSmallBackgroundImage, 1},
      {"moltenvaryLogin", S_Empty, 2}, {"moltenvarySave", S_Empty, 2}, {"moltenvaryLoad", S_Empty, 1},
      {"moltenvaryIsLoggedIn", S_Empty, 0}, {"moltenvaryIsLoaded", S_Empty, 0},
      {"immersion_play_effect", F_ImmersionPlayEffect, 1}, {"immersion_stop", S_Zero, 0},
      {"lcl_release_mode", F_LclReleaseMode, 1},
      {"application_surface_draw_enable", F_ApplicationSurfaceDrawEnable, 1},
      {"application_get_position", F_ApplicationGetPosition, 0},
      {"application_surface_enable", F_ApplicationSurfaceEnable, 1},
      {"application_surface_is_enabled", F_ApplicationSurfaceIsEnabled, 0},
      {"player_run", F_PlayerRun, 4}, {"player_restarted", F_PlayerRestarted, 0},
      {"player_launch_args", F_PlayerLaunchArgs, 0}, {"extension_stubfunc_real", S_Zero, 0},
      {"extension_stubfunc_string", S_Empty, 0}, {"ps4_share_screenshot_enable", S_MinusOne, 1},
      {"ps4_share_video_enable", S_MinusOne, 1},
  };
  // The order of these calls is part of the behaviour, since the first entry of a name is the one
  // found. The digest built-ins go in between the second and third tables, so a name they shared
  // with kThird would resolve to theirs.
  Builtin_AddAll(kFirst);
  Builtin_AddAll(kSecond);
  InitDigestFunctions();
  Builtin_AddAll(kThird);
}
