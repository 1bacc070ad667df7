#include "Files/Function/Zarn_Functions.h"

#include <sys/utsname.h>

#include <cstdio>

#include "Files/Code/Code_Constant.h"
#include "Files/Variable/Variable_Main.h"

int32_t Zarn_IapDataMap = -1;

namespace {
// The out value may hold a string or an array from an earlier read.
void SetReal(ScriptValue* out, double d) {
  Value_Free(out);
  Value_SetReal(out, d);
}

struct SPlatformConstant {
  const char* name;
  double value;
};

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

// The platform we run on.
constexpr double kOsLinux = 6;

}  // namespace

int32_t Platform_GetOSType() { return int32_t(kOsLinux); }

namespace {

bool GV_OsType(CInstance*, int32_t, ScriptValue* out) {
  SetReal(out, kOsLinux);
  return true;
}

bool GV_OsDevice(CInstance*, int32_t, ScriptValue* out) {
  SetReal(out, -1);
  return true;
}

// The kernel release as major * 65536 + minor; -1 when it cannot be read.
bool GV_OsVersion(CInstance*, int32_t, ScriptValue* out) {
  double version = -1;
  struct utsname info;
  int major = 0, minor = 0;
  if (uname(&info) == 0 && std::sscanf(info.release, "%d.%d", &major, &minor) == 2)
    version = double(major) * 65536.0 + double(minor);
  SetReal(out, version);
  return true;
}

bool GV_OsBrowser(CInstance*, int32_t, ScriptValue* out) {
  SetReal(out, -1);
  return true;
}
}  // namespace

void InitZarnConstants() {
  for (const SPlatformConstant& c : kPlatformConstants) ConstantAddReal(c.name, c.value);
}

void InitZarnVariables() {
  Variable_BuiltIn_Add("os_type", GV_OsType, nullptr);
  Variable_BuiltIn_Add("os_device", GV_OsDevice, nullptr);
  Variable_BuiltIn_Add("os_version", GV_OsVersion, nullptr);
  Variable_BuiltIn_Add("os_browser", GV_OsBrowser, nullptr);
  Variable_BuiltIn_Add("browser_width", Variable_UnavailableGetter, nullptr);
  Variable_BuiltIn_Add("browser_height", Variable_UnavailableGetter, nullptr);
}
