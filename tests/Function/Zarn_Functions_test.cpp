/*
 * Checks the built-ins that scripts reach through the function table: their order and argument
 * counts, the answers of stubs on this platform, and the ones with real effects on achievements,
 * URLs, cloud saves, virtual keys, the pointer and the application surface. Tests start from an
 * empty table, register the area with InitZarnFunctions, then call routines by name with script
 * values and look at the result, the last error report and the log. Registration also loads the
 * achievement cache, so a test that needs a cache file writes it first. Much of the state is
 * global to the process, and the fixtures put it back after each test.
 */
#include "Files/Function/Zarn_Functions.h"
#include "Files/IAP/IAP_Main.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Value.h"
#include "Files/Function/Function_DS.h"
#include "Files/Function/Zarn_Achievements.h"
#include "Files/Function/Zarn_FunctionsM.h"
#include "Files/Graphics/Graphics_AppSurface.h"
#include "Files/Graphics/Graphics_GUI.h"
#include "Files/Graphics_API/Graphics_Device.h"
#include "Files/Graphics_API/Graphics_Matrix.h"
#include "Files/IO/IO_Main.h"
#include "Files/Function/Zarn_Callbacks.h"
#include "Files/Run/Run_Shell.h"
#include "Files/Runner/Runner_CommandLine.h"
#include "Files/Runner/Runner_Main.h"
#include "Files/Support/DS_Common.h"
#include "Files/Support/DS_Map.h"
#include "Files/Support/Support_Async.h"
#include "Files/Window/Window_Main.h"
#include "support/GameFolders.h"

namespace {

// One expected table entry. An argc of -1 marks a built-in with a varying number of arguments,
// whose routine checks the count itself.
struct SExpected {
  const char* name;
  int32_t argc;
};

// The position in this list is the position in the function table, counted after the in-app
// purchase entries. Adding or moving a built-in shifts every later index, so the list and the 206
// in the registration test must change together. device_mouse_x_to_gui and its y counterpart are
// listed twice because they are registered twice.
const SExpected kZarnOrder[] = {
    {"Zarn_AddVirtualKey", 5}, {"Zarn_DeleteVirtualKey", 1}, {"Zarn_ShowVirtualKey", 1}, {"Zarn_HideVirtualKey", 1},
    {"virtual_key_add", 5}, {"virtual_key_delete", 1}, {"virtual_key_show", 1}, {"virtual_key_hide", 1},
    {"Zarn_LoginAchievements", 0}, {"Zarn_LogoutAchievements", 0}, {"Zarn_PostAchievement", 2}, {"Zarn_PostScore", 2},
    {"Zarn_AchievementsAvailable", 0}, {"achievement_available", 0}, {"achievement_post_score", 2}, {"achievement_post", 2},
    {"achievement_increment", 2}, {"achievement_event", 1}, {"achievement_login", 0}, {"achievement_logout", 0},
    {"achievement_reset", 0}, {"achievement_show_achievements", 0}, {"achievement_show", 2}, {"achievement_show_leaderboards", 0},
    {"achievement_load_friends", 0}, {"achievement_load_leaderboard", 4}, {"achievement_get_pic", 1}, {"achievement_get_info", 1},
    {"achievement_load_progress", 0}, {"achievement_send_challenge", 5}, {"achievement_get_challenges", 0}, {"achievement_show_challenge_notifications", 3},
    {"cloud_file_save", 2}, {"cloud_string_save", 2}, {"cloud_synchronise", 0}, {"Zarn_OpenURL", 1},
    {"Zarn_OpenURL_ext", 2}, {"Zarn_OpenURL_full", 3}, {"url_open", 1}, {"url_open_ext", 2},
    {"url_open_full", 3}, {"url_get_domain", 1}, {"Zarn_EnableAds", 5}, {"Zarn_DisableAds", 0},
    {"Zarn_LeaveRating", 4}, {"ads_enable", 3}, {"ads_disable", 1}, {"ads_event", 1},
    {"ads_event_preload", 1}, {"ads_get_display_width", 1}, {"ads_get_display_height", 1}, {"ads_move", 3},
    {"ads_interstitial_available", 0}, {"ads_interstitial_display", 0}, {"ads_engagement_available", 1}, {"ads_engagement_launch", 1},
    {"ads_engagement_active", 1}, {"ads_setup", 2}, {"ads_set_reward_callback", 1}, {"playhaven_add_notification_badge", 5},
    {"playhaven_hide_notification_badge", 0}, {"playhaven_update_notification_badge", 0}, {"playhaven_position_notification_badge", 4}, {"pocketchange_display_reward", 0},
    {"pocketchange_display_shop", 0}, {"clickable_add", 6}, {"clickable_add_ext", 8}, {"clickable_change", 4},
    {"clickable_change_ext", 5}, {"clickable_delete", 1}, {"clickable_exists", 1}, {"clickable_set_style", 2},
    {"shop_leave_rating", 4}, {"Zarn_GetTimer", 0}, {"Zarn_GetPlatform", 0}, {"Zarn_GetDevice", 0},
    {"Zarn_GetCPUDetails", 0}, {"Zarn_GetConfig", 0}, {"get_timer", 0}, {"os_get_config", 0},
    {"os_get_info", 0}, {"os_get_language", 0}, {"os_get_region", 0}, {"code_is_compiled", 0},
    {"display_get_dpi_x", 0}, {"display_get_dpi_y", 0}, {"display_set_gui_size", 2}, {"display_get_gui_width", 0},
    {"display_get_gui_height", 0}, {"display_set_gui_maximise", 2}, {"device_mouse_x_to_gui", 1}, {"device_mouse_y_to_gui", 1},
    {"Zarn_SelectPicture", 0}, {"Zarn_GetPictureSprite", 0}, {"device_ios_get_imagename", 0}, {"device_ios_get_image", 0},
    {"Zarn_OF_StartDashboard", 0}, {"Zarn_OF_AddAchievement", 2}, {"Zarn_OF_AddLeaderboard", 3}, {"Zarn_OF_SendChallenge", 3},
    {"Zarn_OF_SendInvite", 1}, {"Zarn_OF_SendSocial", 3}, {"Zarn_OF_SetURL", 1}, {"Zarn_OF_AcceptChallenge", 0},
    {"Zarn_OF_IsOnline", 0}, {"Zarn_OF_SendChallengeResult", 2}, {"openfeint_start", 0}, {"achievement_map_achievement", 2},
    {"achievement_map_leaderboard", 3}, {"openfeint_send_challenge", 3}, {"openfeint_send_invite", 1}, {"openfeint_send_social", 3},
    {"openfeint_set_url", 1}, {"openfeint_accept_challenge", 0}, {"achievement_login_status", 0}, {"openfeint_send_result", 2},
    {"Zarn_MouseCheckButton", 2}, {"Zarn_MouseCheckButtonPressed", 2}, {"Zarn_MouseCheckButtonReleased", 2}, {"Zarn_MouseX", 1},
    {"Zarn_MouseY", 1}, {"Zarn_MouseXRaw", 1}, {"Zarn_MouseYRaw", 1}, {"Zarn_GetTiltX", 0},
    {"Zarn_GetTiltY", 0}, {"Zarn_GetTiltZ", 0}, {"Zarn_IsKeypadOpen", 0}, {"device_mouse_check_button", 2},
    {"device_mouse_check_button_pressed", 2}, {"device_mouse_check_button_released", 2}, {"device_mouse_x", 1}, {"device_mouse_y", 1},
    {"device_mouse_raw_x", 1}, {"device_mouse_raw_y", 1}, {"device_mouse_x_to_gui", 1}, {"device_mouse_y_to_gui", 1},
    {"device_get_tilt_x", 0}, {"device_get_tilt_y", 0}, {"device_get_tilt_z", 0}, {"device_is_keypad_open", 0},
    {"facebook_init", 0}, {"facebook_login", 2}, {"facebook_status", 0}, {"facebook_graph_request", 4},
    {"facebook_dialog", 3}, {"facebook_logout", 0}, {"facebook_user_id", 0}, {"facebook_accesstoken", 0},
    {"facebook_launch_offerwall", 1}, {"facebook_post_message", 7}, {"facebook_send_invite", 5}, {"facebook_check_permission", 1},
    {"facebook_request_read_permissions", 1}, {"facebook_request_publish_permissions", 1}, {"Zarn_OSPauseEvent", 0}, {"os_is_paused", 0},
    {"window_has_focus", 0}, {"base64_encode", 1}, {"base64_decode", 1}, {"md5_string_unicode", 1},
    {"md5_string_utf8", 1}, {"md5_file", 1}, {"sha1_string_unicode", 1}, {"sha1_string_utf8", 1},
    {"sha1_file", 1}, {"os_is_network_connected", 0}, {"os_powersave_enable", 1}, {"os_lock_orientation", 1},
    {"analytics_event", 1}, {"analytics_event_ext", -1}, {"winphone_tile_title", 1}, {"winphone_tile_count", 1},
    {"winphone_tile_back_title", 1}, {"winphone_tile_back_content", 1}, {"winphone_tile_back_content_wide", 1}, {"winphone_tile_front_image", 1},
    {"winphone_tile_front_image_small", 1}, {"winphone_tile_front_image_wide", 1}, {"winphone_tile_back_image", 1}, {"winphone_tile_back_image_wide", 1},
    {"winphone_tile_background_color", 1}, {"winphone_tile_background_colour", 1}, {"winphone_tile_icon_image", 1}, {"winphone_tile_small_icon_image", 1},
    {"winphone_tile_wide_content", 2}, {"winphone_tile_cycle_images", -1}, {"winphone_tile_small_background_image", 1}, {"moltenvaryLogin", 2},
    {"moltenvarySave", 2}, {"moltenvaryLoad", 1}, {"moltenvaryIsLoggedIn", 0}, {"moltenvaryIsLoaded", 0},
    {"immersion_play_effect", 1}, {"immersion_stop", 0}, {"lcl_release_mode", 1}, {"application_surface_draw_enable", 1},
    {"application_get_position", 0}, {"application_surface_enable", 1}, {"application_surface_is_enabled", 0}, {"player_run", 4},
    {"player_restarted", 0}, {"player_launch_args", 0}, {"extension_stubfunc_real", 0}, {"extension_stubfunc_string", 0},
    {"ps4_share_screenshot_enable", 1}, {"ps4_share_video_enable", 1},
};
// These 33 entries are registered by a call of their own, InitWin8Functions, and land after
// whatever the table already holds.
const SExpected kWin8Order[] = {
    {"win8_livetile_tile_notification", 4}, {"win8_livetile_tile_clear", 0}, {"win8_livetile_badge_notification", 1}, {"win8_livetile_badge_clear", 0},
    {"win8_livetile_queue_enable", 1}, {"win8_appbar_enable", 1}, {"win8_appbar_add_element", 6}, {"win8_appbar_remove_element", 1},
    {"win8_share_image", 3}, {"win8_share_screenshot", 2}, {"win8_share_file", 3}, {"win8_share_url", 3},
    {"win8_share_text", 3}, {"win8_settingscharm_add_entry", 2}, {"win8_settingscharm_add_html_entry", 3}, {"win8_settingscharm_add_xaml_entry", 4},
    {"win8_settingscharm_set_xaml_property", 4}, {"win8_settingscharm_get_xaml_property", 3}, {"win8_settingscharm_remove_entry", 1}, {"win8_search_enable", 1},
    {"win8_search_disable", 0}, {"win8_search_add_suggestions", 1}, {"win8_device_touchscreen_available", 0}, {"win8_secondarytile_pin", 8},
    {"win8_secondarytile_delete", 1}, {"win8_secondarytile_badge_notification", 2}, {"win8_livetile_notification_begin", 1}, {"win8_livetile_notification_secondary_begin", 2},
    {"win8_livetile_notification_expiry", 1}, {"win8_livetile_notification_tag", 1}, {"win8_livetile_notification_text_add", 1}, {"win8_livetile_notification_image_add", 1},
    {"win8_livetile_notification_end", 0},
};
// Both names of a pair must lead to the same routine. Their registered argument counts may still
// differ: Zarn_DisableAds is entered with 0 and ads_disable with 1, yet the shared routine wants a
// slot number and reports a call without one.
const char* const kAliases[][2] = {
    {"Zarn_AddVirtualKey", "virtual_key_add"}, {"Zarn_DeleteVirtualKey", "virtual_key_delete"}, {"Zarn_ShowVirtualKey", "virtual_key_show"},
    {"Zarn_HideVirtualKey", "virtual_key_hide"}, {"Zarn_LoginAchievements", "achievement_login"}, {"Zarn_LogoutAchievements", "achievement_logout"},
    {"Zarn_PostAchievement", "achievement_post"}, {"Zarn_PostScore", "achievement_post_score"}, {"Zarn_AchievementsAvailable", "achievement_available"},
    {"Zarn_OpenURL", "url_open"}, {"Zarn_OpenURL_ext", "url_open_ext"}, {"Zarn_OpenURL_full", "url_open_full"},
    {"Zarn_DisableAds", "ads_disable"}, {"Zarn_LeaveRating", "shop_leave_rating"}, {"Zarn_GetTimer", "get_timer"},
    {"Zarn_GetConfig", "os_get_config"}, {"Zarn_SelectPicture", "device_ios_get_imagename"}, {"Zarn_GetPictureSprite", "device_ios_get_image"},
    {"Zarn_OF_StartDashboard", "openfeint_start"}, {"Zarn_OF_AddAchievement", "achievement_map_achievement"}, {"Zarn_OF_AddLeaderboard", "achievement_map_leaderboard"},
    {"Zarn_OF_SendChallenge", "openfeint_send_challenge"}, {"Zarn_OF_SendInvite", "openfeint_send_invite"}, {"Zarn_OF_SendSocial", "openfeint_send_social"},
    {"Zarn_OF_SetURL", "openfeint_set_url"}, {"Zarn_OF_AcceptChallenge", "openfeint_accept_challenge"}, {"Zarn_OF_IsOnline", "achievement_login_status"},
    {"Zarn_OF_SendChallengeResult", "openfeint_send_result"}, {"Zarn_MouseCheckButton", "device_mouse_check_button"}, {"Zarn_MouseCheckButtonPressed", "device_mouse_check_button_pressed"},
    {"Zarn_MouseCheckButtonReleased", "device_mouse_check_button_released"}, {"Zarn_MouseX", "device_mouse_x"}, {"Zarn_MouseY", "device_mouse_y"},
    {"Zarn_MouseXRaw", "device_mouse_raw_x"}, {"Zarn_MouseYRaw", "device_mouse_raw_y"}, {"Zarn_GetTiltX", "device_get_tilt_x"},
    {"Zarn_GetTiltY", "device_get_tilt_y"}, {"Zarn_GetTiltZ", "device_get_tilt_z"}, {"Zarn_IsKeypadOpen", "device_is_keypad_open"},
    {"Zarn_OSPauseEvent", "os_is_paused"},
};

const char* const kIapOrder[] = {"iap_activate",        "iap_status",         "iap_acquire",
                                 "iap_consume",         "iap_is_purchased",   "iap_enumerate_products",
                                 "iap_restore_all",     "iap_product_details", "iap_purchase_details",
                                 "iap_store_status",    "iap_event_queue",    "iap_product_status",
                                 "iap_is_downloaded",   "iap_product_files",  "iap_files_purchased"};
// Derived from the list, so the offsets in the registration test follow when an entry is added.
constexpr int32_t kIapCount = int32_t(sizeof(kIapOrder) / sizeof(kIapOrder[0]));

// A built-in's answer copied out of its script value. Depending on kind, either real or text is
// filled and the other keeps its default; a null string shows up as an empty text.
struct Out {
  uint32_t kind = VALUE_REAL;
  double real = 0;
  std::string text;
};

// The save area and game folder of a game called Tolva; the table starts empty.
class ZarnTest : public GameFoldersTest {
 protected:
  // The map slot table grows once, outside the leak check.
  static void SetUpTestSuite() {
    // The maps must be alive together to push the table to 64 slots, so they are destroyed in a
    // second pass. Destroying each one straight away could let one slot serve them all.
    std::vector<int32_t> ids;
    for (int i = 0; i < 64; ++i) ids.push_back(DsMap_CreateFromArgs(0));
    for (int32_t id : ids) DsMap_DestroyById(id);
  }
  void SetUp() override {
    GameFoldersTest::SetUp();
    // Registration appends to the table, and the order test counts from index 0, so leftovers from
    // an earlier test would shift every entry.
    Function_FreeTable();
    Error_ResetState();
    Error_SetDisplay(false);
  }
  void TearDown() override {
    // The queue, the availability flag and the sender and spawn hooks outlive the fixture object.
    // Left in place, they would carry over into the next test, which could then send or record
    // through this test's functions.
    AchievementQueue_Free();
    Achievements_SetAvailable(false);
    AchievementQueue_SetSender(nullptr);
    Platform_SetSpawn(nullptr);
    IAP_Free();
    Function_FreeTable();
    Error_ResetState();
    GameFoldersTest::TearDown();
  }

  // Looks the name up and runs the routine as a script call would. The arguments are freed here
  // after the call, so callers pass fresh values from R and S each time. An unknown name fails the
  // test but does not crash it.
  static Out Call(const char* name, std::initializer_list<ScriptValue> list = {}) {
    std::vector<ScriptValue> args(list);
    int32_t id = -1;
    EXPECT_TRUE(Function_Find(name, &id)) << name;
    ScriptValue result = {};
    // A routine that leaves its result alone therefore answers real 0, which is what many
    // expectations for stubs and refused calls rest on.
    Value_SetReal(&result, 0);
    if (id >= 0 && Function_GetRoutine(id))
      Function_GetRoutine(id)(&result, nullptr, nullptr, int32_t(args.size()), args.data());
    for (ScriptValue& v : args) Value_Free(&v);
    Out o;
    o.kind = result.Kind();
    // The text is copied before the result is freed, since its characters belong to the script
    // value.
    if (o.kind == VALUE_STRING) o.text = result.str ? result.str : "";
    else if (o.kind == VALUE_REAL) o.real = result.real;
    Value_Free(&result);
    return o;
  }
  static ScriptValue R(double d) {
    ScriptValue v = {};
    Value_SetReal(&v, d);
    return v;
  }
  static ScriptValue S(const char* t) {
    ScriptValue v = {};
    Value_SetString(&v, t);
    return v;
  }
  // Turns a missing message into an empty string, so tests can search it without a null check.
  static std::string Report() {
    const char* m = Error_GetLastMessage();
    return m ? m : "";
  }
  void ClearReport() { Error_ResetState(); }

  std::string CachePath() const { return save_ + "/" + ACHIEVEMENT_CACHE_FILE; }
  // The folders must exist before the stream can create the file. A mkdir that fails because the
  // folder is already there is ignored, so this can run repeatedly in one test.
  void WriteCache(const std::string& bytes) {
    mkdir((root_ / "data").c_str(), 0755);
    mkdir(save_.c_str(), 0755);
    // The temporary stream closes at the end of the statement, so the bytes are on file before a
    // loader reads them. Opening it also truncates whatever was there.
    std::ofstream(CachePath(), std::ios::binary) << bytes;
  }
  // A missing file and an empty one both give an empty string; a test that must tell them apart
  // has to open the file itself.
  std::string ReadCache() const {
    std::ifstream in(CachePath(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
};

// Builds one cache record: four bytes of kind, the name with its terminator, and four bytes of
// value, low byte first. Record(1, "best", 500) is 4 + 5 + 4 = 13 bytes, and its value is stored
// as F4 01 00 00. The bytes are written by shifting, so the result does not depend on the
// machine's byte order.
std::string Record(uint32_t kind, const char* name, uint32_t value) {
  std::string r;
  for (int i = 0; i < 4; ++i) r += char(kind >> (8 * i));
  r += name;
  r += '\0';
  for (int i = 0; i < 4; ++i) r += char(value >> (8 * i));
  return r;
}

// The float's bit pattern as an integer, the form in which a record carries it: 100.0f becomes
// 0x42C80000. Converting by value would give 100 instead.
uint32_t Bits(float f) {
  uint32_t b;
  memcpy(&b, &f, 4);
  return b;
}

TEST_F(ZarnTest, RegistersEveryBuiltinInItsFixedOrder) {
  InitZarnFunctions();
  // The in-app purchase built-ins come first, then the area's 206 (with the digests at their place).
  ASSERT_EQ(g_BuiltinFunctionCount, kIapCount + 206);
  for (int32_t i = 0; i < kIapCount; ++i) EXPECT_STREQ(Function_GetName(i), kIapOrder[i]);
  for (int32_t i = 0; i < 206; ++i) {
    EXPECT_STREQ(Function_GetName(kIapCount + i), kZarnOrder[i].name) << i;
    EXPECT_EQ(Function_GetArgCount(kIapCount + i), kZarnOrder[i].argc) << kZarnOrder[i].name;
  }
  // Everything but the store (not built here) has a routine.
  for (int32_t i = 8; i < g_BuiltinFunctionCount; ++i) EXPECT_NE(Function_GetRoutine(i), nullptr) << Function_GetName(i);
  // Names are compared through their routines, not their indices, because each alias has a table
  // entry of its own.
  for (const auto& a : kAliases) {
    int32_t alias = -1, plain = -1;
    ASSERT_TRUE(Function_Find(a[0], &alias) && Function_Find(a[1], &plain)) << a[0];
    EXPECT_EQ(Function_GetRoutine(alias), Function_GetRoutine(plain)) << a[0];
  }
  // The first of the two entries of a name is the one found: it takes the
  // device argument the routine needs.
  int32_t id = -1;
  ASSERT_TRUE(Function_Find("device_mouse_x_to_gui", &id));
  EXPECT_EQ(Function_GetArgCount(id), 1);

  // The Windows 8 entries are appended, so their indices are counted from the table's size before
  // the call. The push entries below are handled the same way.
  int32_t before = g_BuiltinFunctionCount;
  InitWin8Functions();
  ASSERT_EQ(g_BuiltinFunctionCount - before, 33);
  for (int32_t i = 0; i < 33; ++i) {
    EXPECT_STREQ(Function_GetName(before + i), kWin8Order[i].name);
    EXPECT_EQ(Function_GetArgCount(before + i), kWin8Order[i].argc);
  }
  before = g_BuiltinFunctionCount;
  InitPushFunctions();
  EXPECT_EQ(g_BuiltinFunctionCount - before, 4);
  EXPECT_STREQ(Function_GetName(before), "push_local_notification");
  EXPECT_NE(Log().find("InitPushFunctions..."), std::string::npos);
  // The routine exists and accepts the call, but does nothing beyond logging that the platform
  // lacks the feature.
  Call("win8_share_url", {S("a"), S("b"), S("c")});
  EXPECT_NE(Log().find("Windows8 functionality not supported\n"), std::string::npos);
}

TEST_F(ZarnTest, StubsCheckTheirArgumentsAndAnswerThePlatformsValues) {
  InitZarnFunctions();
  // One call and what it should leave behind. The expected kind follows from text: null asks for a
  // real number, anything else for a string, even an empty one.
  struct Case {
    const char* name;
    std::vector<ScriptValue> args;
    const char* report;  // "" for none
    double real;
    const char* text;    // null: the answer is a real
  };
  // Slot numbers are truncated before the range check: 4.7 becomes slot 4 and passes, while 5 and
  // -1 are refused. A refused call still answers in the built-in's own kind, as os_get_config does
  // with an empty string. Some wrong calls are only logged and not reported, such as
  // winphone_tile_title with a number.
  std::vector<Case> cases = {
      {"Zarn_DisableAds", {}, "Illegal argument count", 0, nullptr},
      {"ads_disable", {R(5)}, "Illegal advertising slot number", 0, nullptr},
      {"ads_disable", {R(4.7)}, "", 0, nullptr},
      {"ads_move", {R(1), R(2), R(-1)}, "Illegal advertising slot number", 0, nullptr},
      {"shop_leave_rating", {S("a"), S("b"), S("c"), S("d")}, "", 0, nullptr},
      {"shop_leave_rating", {S("a"), S("b"), R(1), S("d")}, "Illegal argument type", 0, nullptr},
      {"achievement_map_leaderboard", {S("a"), S("b")}, "", 0, nullptr},
      {"achievement_map_leaderboard", {S("a"), S("b"), S("c"), S("d")}, "Illegal argument count", 0, nullptr},
      {"facebook_status", {}, "", 0, "IDLE"},
      {"facebook_request_read_permissions", {S("x")}, "", -1, nullptr},
      {"os_get_info", {}, "", -1, nullptr},
      {"code_is_compiled", {}, "", 1, nullptr},
      {"Zarn_GetDevice", {}, "", -1, nullptr},
      {"openfeint_accept_challenge", {}, "", 0, ""},
      {"url_get_domain", {}, "", 0, "localhost"},
      {"display_get_dpi_x", {}, "", 96, nullptr},
      {"get_timer", {R(1)}, "Illegal argument count", 0, nullptr},
      {"os_get_config", {R(1)}, "Illegal argument count", 0, ""},
      {"ps4_share_video_enable", {R(1)}, "", -1, nullptr},
      {"extension_stubfunc_string", {}, "", 0, ""},
      {"analytics_event_ext", {S("start"), R(3), S("level")}, "malformed analytics parameter must be string, number pair", 0, ""},
      {"analytics_event_ext", {S("start"), S("level"), R(3)}, "", 0, ""},
      {"winphone_tile_cycle_images", {S("1"), S("2"), S("3"), S("4"), S("5"), S("6"), S("7"), S("8"), S("9"), S("10")},
       "Illegal argument count", 0, nullptr},
      {"winphone_tile_title", {R(5)}, "", 0, nullptr},
      // Only both arguments of the wrong kind make a type error; one is logged.
      {"winphone_tile_wide_content", {R(5), R(1)}, "", 0, nullptr},
      {"winphone_tile_wide_content", {S("c"), S("1")}, "", 0, nullptr},
      {"winphone_tile_wide_content", {R(5), S("1")}, "Illegal argument type", 0, nullptr},
      {"winphone_tile_wide_content", {S("c")}, "Illegal argument count", 0, nullptr},
  };
  for (Case& c : cases) {
    ClearReport();
    int32_t id = -1;
    ASSERT_TRUE(Function_Find(c.name, &id)) << c.name;
    ScriptValue result = {};
    // Starting from real 0 means a string built-in must set its kind itself, on its error path
    // too.
    Value_SetReal(&result, 0);
    Function_GetRoutine(id)(&result, nullptr, nullptr, int32_t(c.args.size()), c.args.data());
    for (ScriptValue& v : c.args) Value_Free(&v);
    EXPECT_NE(Report().find(c.report), std::string::npos) << c.name << ": " << Report();
    // Searching for an empty string succeeds in any report, so the check above proves nothing for
    // cases that expect silence. They need this exact comparison.
    if (!c.report[0]) {
      EXPECT_EQ(Report(), "") << c.name;
    }
    // The kind is asserted before the matching field is read, so a wrong kind ends the test
    // instead of being read as the other type.
    if (c.text) {
      ASSERT_EQ(result.Kind(), VALUE_STRING) << c.name;
      EXPECT_STREQ(result.str ? result.str : "", c.text) << c.name;
    } else {
      ASSERT_EQ(result.Kind(), VALUE_REAL) << c.name;
      EXPECT_EQ(result.real, c.real) << c.name;
    }
    Value_Free(&result);
  }
  // This line comes from the winphone_tile_title row, whose wrong argument leaves no error report.
  EXPECT_NE(Log().find("incorrect arguments to winphone_tile_title( title )\n"), std::string::npos);
}

TEST_F(ZarnTest, LanguageAndRegionComeFromTheUsersLocale) {
  // The encoding after the dot and the modifier after the @ are ignored. Some languages are
  // answered under another code, such as nb as no and iw as he, and unknown ones give "--". A
  // region counts only if it has two letters, so en_USA keeps its language but has an empty
  // region.
  struct Case {
    const char* locale;
    const char* language;
    const char* region;
  } cases[] = {
      {"de_DE.UTF-8", "de", "DE"}, {"da_DK", "da", "DK"}, {"cs_CZ.UTF-8@euro", "cs", "CZ"},
      {"nb_NO.UTF-8", "no", "NO"}, {"C", "--", ""}, {"", "--", ""}, {"xx_YY", "--", "YY"},
      {"en_USA", "en", ""}, {"km_KH.UTF-8", "kh", "KH"}, {"hsb_DE", "dsb", "DE"}, {"dsb_DE", "dsb", "DE"},
      {"bs_BA", "hr", "BA"}, {"se_NO", "smn", "NO"}, {"ckb_IQ", "ku", "IQ"}, {"iw_IL", "he", "IL"},
      {"ca_ES@valencia", "ca", "ES"}, {"fa_IR", "--", "IR"},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(Platform_LanguageFromLocale(c.locale), c.language) << c.locale;
    // The region is a block the caller must free; the language is not freed here.
    char* region = Platform_RegionFromLocale(c.locale);
    EXPECT_STREQ(region, c.region) << c.locale;
    MEM_FREE(region);
  }
  // The built-ins read LC_ALL first.
  const char* old = getenv("LC_ALL");
  // Copied because setenv may invalidate the pointer that getenv returned.
  std::string saved = old ? old : "";
  setenv("LC_ALL", "fr_BE.UTF-8", 1);
  InitZarnFunctions();
  EXPECT_EQ(Call("os_get_language").text, "fr");
  EXPECT_EQ(Call("os_get_region").text, "BE");
  // The environment belongs to the whole process. A variable that was unset must be removed again,
  // since an empty value is not the same as none.
  if (old) setenv("LC_ALL", saved.c_str(), 1);
  else unsetenv("LC_ALL");
}

// The list is reached through a function because the spawn hook is a plain function pointer and
// cannot carry a reference to the test. It survives from test to test, so users clear it first.
std::vector<std::string>& Spawned() {
  static std::vector<std::string> calls;
  return calls;
}
// Stands in for starting a process: it records the program and its arguments joined by bars and
// claims success. The program appears twice in a line, once as the path and once as argv[0]. The
// argument list must end with a null pointer.
bool RecordSpawn(const char* program, char* const argv[]) {
  std::string line = program;
  for (int i = 0; argv[i]; ++i) line += std::string("|") + argv[i];
  Spawned().push_back(line);
  return true;
}

TEST_F(ZarnTest, UrlOpenHandsOnlyWebAddressesToTheOpener) {
  InitZarnFunctions();
  Platform_SetSpawn(RecordSpawn);
  struct Case {
    const char* url;
    bool opened;
  } cases[] = {
      {"https://example.com/a b?c=\"d\";rm -rf", true}, {"mailto:someone@example.com", true},
      {"FILE:/etc/passwd", false}, {"file:///etc/passwd", false}, {"File:relative", false},
      {"example.com", false}, {"-h", false}, {"/etc/passwd", false}, {"", false}, {"1http://x", false},
  };
  for (const Case& c : cases) {
    Spawned().clear();
    Out o = Call("url_open", {S(c.url)});
    // The script gets 0 whether or not the address was opened, so only the recorded calls tell the
    // two apart.
    EXPECT_EQ(o.real, 0) << c.url;
    ASSERT_EQ(Spawned().size(), c.opened ? 1u : 0u) << c.url;
    if (c.opened) {
      EXPECT_EQ(Spawned()[0], std::string("xdg-open|xdg-open|") + c.url);
    }
  }
  Spawned().clear();
  Call("url_open_full", {S("http://a.example"), S("_blank"), S("opts")});
  ASSERT_EQ(Spawned().size(), 1u);
  // The target and options are accepted but not passed on to the opener.
  EXPECT_EQ(Spawned()[0], "xdg-open|xdg-open|http://a.example");
  Call("url_open", {R(3)});
  EXPECT_NE(Report().find("Illegal argument type"), std::string::npos) << Report();
  ClearReport();
  Call("url_open", {});
  EXPECT_NE(Report().find("Illegal argument count"), std::string::npos) << Report();
  // Still the one call from url_open_full: neither the wrong type nor the missing argument reached
  // the spawn hook.
  EXPECT_EQ(Spawned().size(), 1u);
}

TEST_F(ZarnTest, AchievementCacheRoundTripsByteForByte) {
  // Two records of different kinds, 13 and 14 bytes long. The second holds the bits of a float, so
  // it shows that values pass through as raw bytes.
  std::string file = Record(1, "best", 500) + Record(2, "first", Bits(100.0f));
  WriteCache(file);
  // Registration loads the cache, which is why the file is written before it.
  InitZarnFunctions();
  ASSERT_EQ(AchievementQueue_Count(), 2);
  int32_t kind;
  const char* name;
  uint32_t value;
  ASSERT_TRUE(AchievementQueue_Get(0, &kind, &name, &value));
  EXPECT_EQ(kind, 1);
  EXPECT_STREQ(name, "best");
  EXPECT_EQ(value, 500u);
  ASSERT_TRUE(AchievementQueue_Get(1, &kind, &name, &value));
  EXPECT_EQ(kind, 2);
  EXPECT_STREQ(name, "first");
  EXPECT_EQ(value, Bits(100.0f));
  AchievementCacheSave();
  // Saving an untouched queue must reproduce the file exactly, including the order of the records.
  EXPECT_EQ(ReadCache(), file);
  // No service here: posts are checked and dropped.
  EXPECT_EQ(Call("achievement_available").real, 0);
  Call("achievement_post", {R(1), R(2)});
  EXPECT_NE(Report().find("Illegal argument type"), std::string::npos) << Report();
  ClearReport();
  Call("achievement_post", {S("a")});
  EXPECT_NE(Report().find("Illegal argument count"), std::string::npos) << Report();
  ClearReport();
  Call("achievement_post", {S("a"), R(50)});
  EXPECT_EQ(Report(), "");
  // The valid post was accepted without a report but not queued, so the count is still the two
  // entries from the file.
  EXPECT_EQ(AchievementQueue_Count(), 2);
  Call("achievement_event", {S("a")});
  EXPECT_NE(Log().find("Calling F_Zarn_AchievementEvent\n"), std::string::npos);
}

TEST_F(ZarnTest, NoCacheFileEndsAsAnEmptyOne) {
  InitZarnFunctions();
  EXPECT_EQ(AchievementQueue_Count(), 0);
  AchievementCacheSave();
  // ReadCache cannot tell a missing file from an empty one, so the file is opened first to prove
  // that saving created it.
  std::ifstream in(CachePath(), std::ios::binary);
  ASSERT_TRUE(in.good());
  EXPECT_EQ(ReadCache(), "");
}

TEST_F(ZarnTest, DamagedCacheFileIsRefusedWhole) {
  // The records take 13 and 10 bytes, 23 together. The loop below cuts at every length from 1 to
  // 22 except 13, where the first record ends cleanly.
  std::string good = Record(1, "best", 500) + Record(3, "x", 7);
  std::vector<std::string> damaged;
  // Every cut inside a record (cuts at a record's end leave a shorter good file).
  for (size_t n = 1; n < good.size(); ++n)
    if (n != 13) damaged.push_back(good.substr(0, n));
  // Four bytes of kind and twelve of name with no terminator before the end of the data. The
  // length is given explicitly because the literal contains NUL bytes.
  damaged.push_back(std::string("\x01\x00\x00\x00noterminator", 16));
  // One stray byte after two good records is enough to refuse the file.
  damaged.push_back(good + "\x02");
  for (const std::string& bytes : damaged) {
    // Both the queue and the log are cleared for each round. Otherwise an entry or a message left
    // from the round before could decide the result.
    AchievementQueue_Free();
    Log().clear();
    WriteCache(bytes);
    AchievementCacheLoad();
    // Zero even when the first record is intact and only the second is cut: no part of a damaged
    // file is kept.
    EXPECT_EQ(AchievementQueue_Count(), 0) << bytes.size();
    EXPECT_NE(Log().find("playerachievementcache.dat is damaged"), std::string::npos) << bytes.size();
  }
  AchievementQueue_Free();
  // The counterpart to the cuts above: the first 13 bytes alone are a complete file with one
  // entry.
  WriteCache(good.substr(0, 13));
  AchievementCacheLoad();
  EXPECT_EQ(AchievementQueue_Count(), 1);
}

int g_sends = 0;
// Accepts each send and counts it. The true only says that the request went out; its outcome is
// delivered separately through AchievementQueue_SetSendResult.
bool CountSend(int32_t, const char*, uint32_t) {
  ++g_sends;
  return true;
}

TEST_F(ZarnTest, QueueDropsUnknownKindsAndPausesBeforeTheNextSend) {
  // The unknown kind comes first, so the queue has to get past it before it can send the valid
  // entry.
  WriteCache(Record(7, "odd", 0) + Record(1, "best", 5));
  InitZarnFunctions();
  ASSERT_EQ(AchievementQueue_Count(), 2);
  AchievementQueue_SetSender(CountSend);
  g_sends = 0;
  AchievementQueue_Tick();  // unavailable: nothing moves
  EXPECT_EQ(AchievementQueue_Count(), 2);
  Achievements_SetAvailable(true);
  AchievementQueue_Tick();  // drops kind 7
  EXPECT_EQ(AchievementQueue_Count(), 1);
  // Dropping an entry rewrites the cache at once, without a call to AchievementCacheSave.
  EXPECT_EQ(ReadCache(), Record(1, "best", 5));
  int ticks = 0;
  // The tick limit keeps a queue that never sends from hanging the test.
  while (g_sends == 0 && ticks < 1000) {
    AchievementQueue_Tick();
    ++ticks;
  }
  // The exact length of the pause between the drop and the first send. A change to the queue's
  // states or its waiting time shows up here and in the loop below.
  EXPECT_EQ(ticks, 602);
  // A failure moves the entry to the tail and pauses again; success removes it.
  AchievementQueue_SetSendResult(false);
  AchievementQueue_Tick();
  // One tick after the failed result the entry is still queued and the state is the waiting one.
  EXPECT_EQ(AchievementQueue_State(), 4);
  EXPECT_EQ(AchievementQueue_Count(), 1);
  for (int i = 0; i < 602; ++i) AchievementQueue_Tick();
  // The retry takes the same 602 ticks as the first send, so the pause starts over in full after a
  // failure.
  EXPECT_EQ(g_sends, 2);
  AchievementQueue_SetSendResult(true);
  AchievementQueue_Tick();
  EXPECT_EQ(AchievementQueue_Count(), 0);
  // Success removes the entry from the cache file as well as from memory, so it cannot be sent
  // again after a restart.
  EXPECT_EQ(ReadCache(), "");
}

TEST_F(ZarnTest, CloudSavesAnswerTheNextRequestIdAndMissingFilesAreLogged) {
  InitZarnFunctions();
  double id = Call("cloud_string_save", {S("text"), S("desc")}).real;
  // The answer is the id the next request would get, and it is not used up: the second call below
  // gets the same one.
  EXPECT_EQ(id, g_HttpNextId);
  EXPECT_EQ(Call("cloud_string_save", {S("text"), S("desc")}).real, id);
  // A file that cannot be opened answers 0 and leaves a log line, not an error report.
  EXPECT_EQ(Call("cloud_file_save", {S("nowhere.txt"), S("d")}).real, 0);
  EXPECT_NE(Log().find("ERROR!!! :: Failed to open file: nowhere.txt\n"), std::string::npos);
  std::ofstream(game_ + "/here.txt") << "abc";
  // The name is relative and is found in the game folder, where the line above has just created
  // it.
  EXPECT_EQ(Call("cloud_file_save", {S("here.txt"), S("d")}).real, id);
  Call("cloud_file_save", {S("a"), R(1)});
  EXPECT_NE(Report().find("Illegal argument type"), std::string::npos) << Report();
}

TEST_F(ZarnTest, CloudResultsBecomeTheCloudEventsMap) {
  // How the request's status decides the meaning of its data. With 0 it is a description, a NUL
  // and a result, where the result may be missing; a positive status makes it the result, a
  // negative one the error text. A null expectation means that the map holds real 0 under that
  // key.
  struct Case {
    int32_t status;
    std::string data;
    const char* error;
    const char* resultText;
    const char* description;
  } cases[] = {
      {0, std::string("saved game\0ok", 13), nullptr, "ok", "saved game"},
      {0, "only a description", nullptr, "", "only a description"},
      {1, "result", nullptr, "result", nullptr},
      {-1, "no network", "no network", nullptr, nullptr},
      {2, "", nullptr, "", nullptr},
  };
  for (const Case& c : cases) {
    HTTP_REQ_CONTEXT* r = new HTTP_REQ_CONTEXT(nullptr, int32_t(c.data.size()), nullptr, nullptr, nullptr);
    if (!c.data.empty()) memcpy(r->data, c.data.data(), c.data.size());
    // The block was allocated for the real size only, so trusting this count would read 100 bytes
    // past its end.
    r->dataLength = int32_t(c.data.size()) + 100;  // a count past the block is held to it
    r->httpStatus = c.status;
    int32_t map = -1;
    EXPECT_EQ(Cloud_ResultCallback(r, nullptr, &map), 67);
    CDS_Map* m = DsMap_Get(map);
    ASSERT_NE(m, nullptr);
    // Reads a key as text but keeps the kind visible: numbers come back as "<real 0.000000>" and
    // an absent key as "<missing>". A real 0 can therefore not pass for an empty string.
    auto text = [&](const char* key) -> std::string {
      ScriptValue k;
      Value_SetString(&k, key);
      DsMapEntry* e = m->Find(&k);
      // The key was needed only for the lookup. The entry found belongs to the map and stays
      // valid.
      Value_Free(&k);
      if (!e) return "<missing>";
      return e->value.Kind() == VALUE_STRING ? std::string(e->value.str) : "<real " + std::to_string(e->value.real) + ">";
    };
    EXPECT_EQ(text("id"), "<real " + std::to_string(double(r->id)) + ">");
    EXPECT_EQ(text("status"), "<real " + std::to_string(double(c.status)) + ">");
    EXPECT_EQ(text("errorString"), c.error ? c.error : "<real 0.000000>");
    EXPECT_EQ(text("resultString"), c.resultText ? c.resultText : "<real 0.000000>");
    EXPECT_EQ(text("description"), c.description ? c.description : "<real 0.000000>");
    // The callback hands over the map, so the test destroys it. The request must be unlinked while
    // it still exists, hence before the delete.
    DsMap_Destroy(map);
    Async_Unlink(r);
    delete r;
  }
}

TEST_F(ZarnTest, PlayerBuiltinsRequestARelaunchAndReadTheLaunchWord) {
  InitZarnFunctions();
  Call("player_run", {S("next.dat"), S("slot")});
  EXPECT_NE(Report().find("Incorrect arguments to player_run()"), std::string::npos);
  // A call with too few arguments must be reported without leaving a relaunch behind.
  EXPECT_FALSE(Runner_RelaunchRequested());
  Call("player_run", {S("next.dat"), S("slot"), R(0), R(0)});
  EXPECT_TRUE(Runner_RelaunchRequested());
  // The relaunch request is global, so it is overwritten with null names before the test goes on.
  Runner_RequestRelaunch(nullptr, nullptr, nullptr);

  // The launch word is a heap string in the global start-up state. It is freed and set to null
  // before the next call, which would otherwise read freed memory.
  g_Startup.launchUrl = String_Dup("level2");
  EXPECT_EQ(Call("player_launch_args").text, "level2");
  MEM_FREE(g_Startup.launchUrl);
  g_Startup.launchUrl = nullptr;
  EXPECT_EQ(Call("player_launch_args").text, "");
  EXPECT_EQ(Call("player_restarted").real, Platform_FirstRun() ? 0 : 1);
}

TEST_F(ZarnTest, LosingActivationToAnotherApplicationPausesOneFrame) {
  InitZarnFunctions();
  // The pause state is global, so it is cleared before the test and again at its end.
  OS_ResetPause();
  Window_Proc(WM_ACTIVATE, 0, 1234);  // activation went to a window of ours
  // A pause event only becomes visible to scripts at the next tick, so each check follows one.
  PlatformServices_Tick();
  EXPECT_EQ(Call("os_is_paused").real, 0);
  // A zero window handle means that activation went to another application, and this is the case
  // that pauses.
  Window_Proc(WM_ACTIVATE, 0, 0);
  PlatformServices_Tick();
  EXPECT_EQ(Call("os_is_paused").real, 1);
  EXPECT_EQ(Call("Zarn_OSPauseEvent").real, 1);
  PlatformServices_Tick();
  // The second tick ends the pause although no message said that the window is active again.
  EXPECT_EQ(Call("os_is_paused").real, 0);
  EXPECT_EQ(Call("window_has_focus").real, 1);
  OS_ResetPause();
}

// Input state, GUI and surface settings are process globals: put them back.
class ZarnInputTest : public ZarnTest {
 protected:
  void SetUp() override {
    ZarnTest::SetUp();
    IO_Init();
    // The state is copied whole before anything changes it. Registration comes last, after the
    // base set-up has emptied the table and the settings are at their defaults.
    saved_ = g_Graphics;
    savedView_ = g_View;
    GUI_ResetSettings();
    AppSurface_ResetSettings();
    InitZarnFunctions();
  }
  void TearDown() override {
    g_Graphics = saved_;
    g_View = savedView_;
    GUI_ResetSettings();
    AppSurface_ResetSettings();
    IO_SetLiveMousePosition(0, 0);
    // The live position only reaches the current step through IO_StartStep, so the zero set above
    // needs this call before input is shut down.
    IO_StartStep();
    IO_End();
    ZarnTest::TearDown();
  }
  SGraphicsDeviceState saved_;
  SViewState savedView_;
};

TEST_F(ZarnInputTest, VirtualKeysFillTheTableAndCheckTheirHandles) {
  // The arguments are left, top, width, height and key, while the table stores edges: right is 10
  // + 30 = 40 and bottom is 20 + 40 = 60. The returned handle counts from 1, so handle 1 is table
  // index 0.
  EXPECT_EQ(Call("virtual_key_add", {R(10), R(20), R(30), R(40), R(65)}).real, 1);
  const SVirtualButton* b = IO_GetVirtualButton(0);
  EXPECT_EQ(b->right, 40);
  EXPECT_EQ(b->bottom, 60);
  EXPECT_EQ(b->key, 65);
  EXPECT_EQ(b->flags, 1);
  for (int i = 2; i <= 128; ++i) EXPECT_EQ(Call("virtual_key_add", {R(0), R(0), R(1), R(1), R(66)}).real, i);
  // The table has 128 slots. Once they are taken, adding answers 0, which is not a valid handle.
  EXPECT_EQ(Call("virtual_key_add", {R(0), R(0), R(1), R(1), R(66)}).real, 0);
  Call("virtual_key_show", {R(1)});
  // Showing sets the second bit and leaves the first, which marks the slot as taken. Hiding clears
  // the second bit again, and deleting brings the flags to 0.
  EXPECT_EQ(b->flags, 3);
  Call("virtual_key_hide", {R(1)});
  EXPECT_EQ(b->flags, 1);
  struct Bad {
    std::vector<ScriptValue> args;
    const char* report;
  };
  // Valid handles run from 1 to 128, so 0 and 129 are the nearest bad ones on either side.
  std::vector<Bad> bad;
  bad.push_back({{R(0)}, "Illegal virtual key handle"});
  bad.push_back({{R(129)}, "Illegal virtual key handle"});
  bad.push_back({{R(-5)}, "Illegal virtual key handle"});
  bad.push_back({{S("1")}, "Illegal argument"});
  bad.push_back({{}, "Illegal argument count"});
  int32_t id = -1;
  ASSERT_TRUE(Function_Find("virtual_key_show", &id));
  for (Bad& c : bad) {
    ClearReport();
    ScriptValue result = {};
    Function_GetRoutine(id)(&result, nullptr, nullptr, int32_t(c.args.size()), c.args.data());
    for (ScriptValue& v : c.args) Value_Free(&v);
    EXPECT_NE(Report().find(c.report), std::string::npos) << c.report;
  }
  ClearReport();
  Call("virtual_key_delete", {R(2)});
  // Deleting a slot that is already free is accepted without a report.
  Call("virtual_key_delete", {R(2)});
  EXPECT_EQ(Report(), "");
  EXPECT_EQ(IO_GetVirtualButton(1)->flags, 0);
  // The freed slot is used again, so its old handle 2 now names a different key. A button without
  // any size is accepted too.
  EXPECT_EQ(Call("virtual_key_add", {R(5), R(5), R(5), R(5), R(67)}).real, 2);
  Call("virtual_key_add", {R(5), R(5), S("x"), R(5), R(67)});
  EXPECT_NE(Report().find("Illegal argument type"), std::string::npos) << Report();
}

TEST_F(ZarnInputTest, PointerPositionsAndTheGUILayer) {
  IO_SetLiveMousePosition(101, 50);
  // Moves the live position into the current step; the pointer built-ins read that copy, so the
  // order of these two lines matters.
  IO_StartStep();
  g_Graphics.screenWidth = 1280;
  g_Graphics.screenHeight = 720;
  // The frame's back buffer, which the GUI transform maps through.
  g_View.drawWidth = 1280;
  g_View.drawHeight = 720;
  EXPECT_EQ(Call("device_mouse_raw_x", {R(0)}).real, 101);
  // The device number is truncated, so 0.9 still means device 0, the mouse.
  EXPECT_EQ(Call("device_mouse_raw_y", {R(0.9)}).real, 50);
  EXPECT_EQ(Call("device_mouse_raw_x", {R(10)}).real, 0);
  EXPECT_EQ(Call("device_mouse_raw_x", {R(9.7)}).real, 0);  // device 9: no touch here
  EXPECT_EQ(Call("device_mouse_x", {R(0)}).real, 101);     // no view ports: room = window
  EXPECT_EQ(Call("display_get_gui_width").real, 1280);
  Call("display_set_gui_size", {R(640), R(360)});
  EXPECT_EQ(Call("display_get_gui_width").real, 640);
  // The GUI layer is half the screen size: 101 * 640 / 1280 is 50.5, cut to 50, and 50 * 360 / 720
  // is 25.
  EXPECT_EQ(Call("device_mouse_x_to_gui", {R(0)}).real, 50);
  EXPECT_EQ(Call("device_mouse_y_to_gui", {R(0)}).real, 25);
  EXPECT_EQ(g_GUILayer.xOffset, GUI_NO_OFFSET);
  Call("device_mouse_x_to_gui", {});
  EXPECT_NE(Report().find("Too few arguments to device_mouse_x_to_gui()"), std::string::npos);
  Call("display_set_gui_maximise", {R(2), R(3)});
  // Maximising drops the 640 by 360 size set above, so the width follows the screen again and the
  // two arguments become scales.
  EXPECT_EQ(Call("display_get_gui_width").real, 1280);
  EXPECT_EQ(g_GUILayer.xScale, 2.0f);
  EXPECT_EQ(g_GUILayer.yScale, 3.0f);
  EXPECT_TRUE(g_GUILayer.maximise);

  // The letterbox keeps the surface's aspect ratio when asked to.
  g_AppSurface.width = 640;
  g_AppSurface.height = 480;
  g_Graphics.keepAspect = true;
  Window_SetAppSurfaceInUse(true);
  ScriptValue pos = {};
  Value_SetReal(&pos, 0);
  int32_t id = -1;
  ASSERT_TRUE(Function_Find("application_get_position", &id));
  // Called directly because Call keeps only numbers and strings, and the array would be lost.
  Function_GetRoutine(id)(&pos, nullptr, nullptr, 0, nullptr);
  ASSERT_EQ(pos.Kind(), VALUE_ARRAY);
  ASSERT_EQ(pos.arr->rows[0].length, 4);
  const double want[4] = {160, 0, 1120, 720};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(pos.arr->rows[0].elements[i].real, want[i]);
  Value_Free(&pos);
}

TEST_F(ZarnInputTest, SurfaceSwitchesAndReleaseMode) {
  g_AppSurface.width = 320;
  g_AppSurface.height = 200;
  // The switch is not a plain test for non-zero: 0.4 counts as off and 0.6 as on.
  Call("application_surface_enable", {R(0.4)});
  EXPECT_EQ(Call("application_surface_is_enabled").real, 0);
  // Switching the surface off stores the width it had at that moment.
  EXPECT_EQ(g_AppSurface.rememberedWidth, 320);
  Call("application_surface_enable", {R(0.6)});
  EXPECT_EQ(Call("application_surface_is_enabled").real, 1);
  Call("application_surface_draw_enable", {R(0)});
  EXPECT_FALSE(g_AppSurface.drawEnabled);

  // The grid built-ins are entered without routines, so any routine found later was put there by
  // lcl_release_mode.
  Function_Add("ds_grid_set", nullptr, 4);
  Function_Add("ds_grid_get", nullptr, 3);
  int32_t get = -1;
  ASSERT_TRUE(Function_Find("ds_grid_get", &get));
  Call("lcl_release_mode", {R(1)});
  BuiltinRoutine unchecked = Function_GetRoutine(get);
  Call("lcl_release_mode", {R(0)});
  BuiltinRoutine checked = Function_GetRoutine(get);
  // Each mode installs its own routine under the same table entry, so a pointer fetched before a
  // switch belongs to the old mode.
  EXPECT_NE(unchecked, checked);
  EXPECT_NE(checked, nullptr);
  Call("lcl_release_mode", {S("x")});
  // An argument of the wrong type is reported with the same message as a missing one, and the
  // routine installed before stays in place.
  EXPECT_NE(Report().find("Too few arguments to lcl_release_mode()"), std::string::npos);
  EXPECT_EQ(Function_GetRoutine(get), checked);
}

}  // namespace
