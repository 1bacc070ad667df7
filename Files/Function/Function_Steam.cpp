/*
 * Turns script calls into calls on the Steam layer. Numeric built-ins are stamped out by one macro
 * that presets -1, checks the arguments, requires a running Steam link and only then evaluates a
 * single expression as the answer; the text built-ins and steam_initialised are written out by
 * hand. Small helpers decide how a number argument becomes an integer and keep null strings away
 * from the layer below. At start-up the Steam link is brought up first, then the whole table is
 * registered in its order.
 */
#include "Files/Function/Function_Steam.h"

#include <cstring>
#include <initializer_list>

#include "Files/Code/Code_Builtin.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Value.h"
#include "Files/Function/Function_Sound.h"
#include "Files/Steam/Steam_Callback.h"
#include "Files/Steam/Steam_Friends.h"
#include "Files/Steam/Steam_Main.h"
#include "Files/Steam/Steam_RemoteStorage.h"
#include "Files/Steam/Steam_UserStats.h"

namespace {

// Short kind words, so that the lists below read like signatures: {S, S, R} means two strings and
// then a real.
constexpr uint32_t R = VALUE_REAL, S = VALUE_STRING;

// Presets the result, checks the arguments and that Steam runs; false leaves the preset.
bool Prelude(ScriptValue* result, int32_t argc, const ScriptValue* args, std::initializer_list<uint32_t> kinds,
             bool textPreset = false) {
  // The preset goes in before any check, so each early return still leaves the script a defined
  // answer.
  if (textPreset) Result_SetString(result, "");
  else Result_SetReal(result, -1);
  // The length of the list is the expected argument count. Arguments are checked before the Steam
  // state, so a script's mistake is reported even while Steam is not running.
  if (!Builtin_CheckArgs(argc, args, int32_t(kinds.size()), kinds.begin())) return false;
  return Steam_IsInitialised();
}

// Past 32 bits a rounded value reads as the lowest integer, as everywhere; a
// truncated one (scores, ranges, dialog numbers) holds at the nearer limit.
// Neither becomes a valid index such as the first overlay dialog.
int32_t Round(const ScriptValue* args, int i) { return Value_RoundInt32(args[i].real); }
// For example, 2.9 becomes 2 here, while Round makes it 3.
int32_t Trunc(const ScriptValue* args, int i) { return Value_TruncClampInt32(args[i].real); }
// A null string argument reads as empty text, so the strlen in WriteSize and the Steam calls get a
// real pointer.
const char* Text(const ScriptValue* args, int i) { return args[i].str ? args[i].str : ""; }

// The expression sits after Prelude, so it may index args and use Steam_Library() without tests of
// its own. A kind list with commas has to be passed in parentheses, because the preprocessor would
// split bare braces into several macro arguments.
#define REAL_OF(name, kinds, expr)                        \
  BUILTIN(name) {                                   \
    if (!Prelude(result, argc, args, kinds)) return;      \
    Result_SetReal(result, (expr));                        \
  }
// An empty list makes Prelude expect no arguments at all.
#define NONE {}
#define STR {S}

// Yes/no answers in this group come out as 1 or 0, which a script can tell apart from the -1 of a
// bad call or a missing Steam link.
REAL_OF(F_SteamActivateOverlay, {R}, Steam_ActivateOverlay(Trunc(args, 0)))
REAL_OF(F_SteamIsOverlayEnabled, NONE,
        Steam_Library()->HasInterface(eSteam_Utils) && Steam_Library()->IsOverlayEnabled() ? 1 : 0)
REAL_OF(F_SteamIsOverlayActivated, NONE, Steam_IsOverlayActivated() ? 1 : 0)

BUILTIN(F_SteamGetPersonaName) {
  // The last argument asks for the text preset, so a failed check answers an empty string instead
  // of -1.
  if (!Prelude(result, argc, args, {}, true)) return;
  ISteamLibrary* lib = Steam_Library();
  // Two fallbacks: without the friends interface the name is "Unknown", and a null name from the
  // library becomes an empty string.
  const char* name = lib->HasInterface(eSteam_Friends) ? lib->GetPersonaName() : "Unknown";
  Result_SetString(result, name ? name : "");
}

// Skips Prelude on purpose of its answer: with Steam off it must give 0, not -1, and it ignores
// its arguments.
BUILTIN(F_SteamInitialised) {
  Result_SetReal(result, Steam_IsInitialised() ? 1 : 0);
}

REAL_OF(F_SteamIsCloudEnabledForApp, NONE, SteamRemote_IsCloudEnabledForApp())
REAL_OF(F_SteamIsCloudEnabledForAccount, NONE, SteamRemote_IsCloudEnabledForAccount())
REAL_OF(F_SteamFilePersisted, STR, SteamRemote_FilePersisted(Text(args, 0)))
REAL_OF(F_SteamGetQuotaTotal, NONE, SteamRemote_QuotaTotal())
REAL_OF(F_SteamGetQuotaFree, NONE, SteamRemote_QuotaFree())

// The size counts bytes from the start of the data; it never reaches past the string.
int32_t WriteSize(const ScriptValue* args) {
  // With "hello" as the data, a size of 3 gives 3, 10 gives 5 and -1 gives 0. A size past 32 bits
  // rounds to the lowest integer and so also gives 0.
  int32_t size = Round(args, 2);
  int32_t have = int32_t(std::strlen(Text(args, 1)));
  if (size < 0) return 0;
  return size > have ? have : size;
}
// The size is limited against the same second argument that is passed as the data, so the two must
// stay in step if the argument order changes.
REAL_OF(F_SteamFileWrite, (std::initializer_list<uint32_t>{S, S, R}),
        SteamRemote_FileWrite(Text(args, 0), Text(args, 1), WriteSize(args)))
REAL_OF(F_SteamFileWriteFile, (std::initializer_list<uint32_t>{S, S}),
        SteamRemote_FileWriteFile(Text(args, 0), Text(args, 1)))

BUILTIN(F_SteamFileRead) {
  if (!Prelude(result, argc, args, STR, true)) return;
  char* text = SteamRemote_FileRead(Text(args, 0));
  // A null text means nothing was read; the empty string preset by Prelude stays as the answer.
  if (!text) return;
  Result_SetString(result, text);
  // The block from SteamRemote_FileRead belongs to this function and may be freed only after the
  // result has been set from it.
  MEM_FREE(text);
}

// Several built-ins below share one routine and differ by a constant: the two resets pass false or
// true, where true includes achievements, and the three score downloads pass 1 for around the
// user, 0 for the plain range and 2 for friends, which has no range and sends 0, 0. The stat
// setters pass the script's real on unrounded and leave any conversion to the stats layer.
REAL_OF(F_SteamFileDelete, STR, SteamRemote_FileDelete(Text(args, 0)))
REAL_OF(F_SteamFileExists, STR, SteamRemote_FileExists(Text(args, 0)))
REAL_OF(F_SteamFileSize, STR, SteamRemote_FileSize(Text(args, 0)))
REAL_OF(F_SteamFileShare, STR, SteamRemote_FileShare(Text(args, 0)))
REAL_OF(F_SteamPublishWorkshopFile, (std::initializer_list<uint32_t>{S, S, S, S}),
        SteamRemote_PublishWorkshopFile(Text(args, 0), Text(args, 1), Text(args, 2), Text(args, 3)))
REAL_OF(F_SteamIsScreenshotRequested, NONE, Steam_TakeScreenshotRequest() ? 1 : 0)
REAL_OF(F_SteamSendScreenshot, (std::initializer_list<uint32_t>{S, R, R}),
        Steam_SendScreenshot(Text(args, 0), Round(args, 1), Round(args, 2)))
REAL_OF(F_SteamIsUserLoggedOn, NONE, Steam_Library()->BLoggedOn() ? 1 : 0)
REAL_OF(F_SteamGetUserSteamId, NONE, double(Steam_Library()->GetSteamID()))
REAL_OF(F_SteamSetAchievement, STR, SteamStats_SetAchievement(Text(args, 0)))
REAL_OF(F_SteamGetAchievement, STR, SteamStats_GetAchievement(Text(args, 0)))
REAL_OF(F_SteamClearAchievement, STR, SteamStats_ClearAchievement(Text(args, 0)))
REAL_OF(F_SteamSetStatInt, (std::initializer_list<uint32_t>{S, R}),
        SteamStats_SetStatInt(Text(args, 0), args[1].real))
REAL_OF(F_SteamSetStatFloat, (std::initializer_list<uint32_t>{S, R}),
        SteamStats_SetStatFloat(Text(args, 0), args[1].real))
REAL_OF(F_SteamSetStatAvgRate, (std::initializer_list<uint32_t>{S, R, R}),
        SteamStats_SetStatAvgRate(Text(args, 0), args[1].real, args[2].real))
REAL_OF(F_SteamGetStatInt, STR, SteamStats_GetStatInt(Text(args, 0)))
REAL_OF(F_SteamGetStatFloat, STR, SteamStats_GetStatFloat(Text(args, 0)))
REAL_OF(F_SteamGetStatAvgRate, STR, SteamStats_GetStatAvgRate(Text(args, 0)))
REAL_OF(F_SteamResetAllStats, NONE, SteamStats_ResetAll(false))
REAL_OF(F_SteamResetAllStatsAchievements, NONE, SteamStats_ResetAll(true))
REAL_OF(F_SteamStatsReady, NONE, SteamStats_Ready())
REAL_OF(F_SteamCreateLeaderboard, (std::initializer_list<uint32_t>{S, R, R}),
        Leaderboard_Create(Text(args, 0), Trunc(args, 1), Trunc(args, 2)))
REAL_OF(F_SteamUploadScore, (std::initializer_list<uint32_t>{S, R}),
        Leaderboard_UploadScore(Text(args, 0), Trunc(args, 1)))
REAL_OF(F_SteamDownloadScoresAroundUser, (std::initializer_list<uint32_t>{S, R, R}),
        Leaderboard_Download(Text(args, 0), 1, Trunc(args, 1), Trunc(args, 2)))
REAL_OF(F_SteamDownloadScores, (std::initializer_list<uint32_t>{S, R, R}),
        Leaderboard_Download(Text(args, 0), 0, Trunc(args, 1), Trunc(args, 2)))
REAL_OF(F_SteamDownloadFriendsScores, STR, Leaderboard_Download(Text(args, 0), 2, 0, 0))

// Registration order is the ids' order: never reorder.
const SBuiltinEntry kSteamEntries[] = {
    {"steam_activate_overlay", F_SteamActivateOverlay, 1},
    {"steam_is_overlay_enabled", F_SteamIsOverlayEnabled, 0},
    {"steam_is_overlay_activated", F_SteamIsOverlayActivated, 0},
    {"steam_get_persona_name", F_SteamGetPersonaName, 0},
    {"steam_initialised", F_SteamInitialised, 0},
    {"steam_is_cloud_enabled_for_app", F_SteamIsCloudEnabledForApp, 0},
    {"steam_is_cloud_enabled_for_account", F_SteamIsCloudEnabledForAccount, 0},
    {"steam_file_persisted", F_SteamFilePersisted, 1},
    {"steam_get_quota_total", F_SteamGetQuotaTotal, 0},
    {"steam_get_quota_free", F_SteamGetQuotaFree, 0},
    {"steam_file_write", F_SteamFileWrite, 3},
    {"steam_file_write_file", F_SteamFileWriteFile, 2},
    {"steam_file_read", F_SteamFileRead, 1},
    {"steam_file_delete", F_SteamFileDelete, 1},
    {"steam_file_exists", F_SteamFileExists, 1},
    {"steam_file_size", F_SteamFileSize, 1},
    {"steam_file_share", F_SteamFileShare, 1},
    {"steam_publish_workshop_file", F_SteamPublishWorkshopFile, 4},
    {"steam_is_screenshot_requested", F_SteamIsScreenshotRequested, 0},
    {"steam_send_screenshot", F_SteamSendScreenshot, 3},
    {"steam_is_user_logged_on", F_SteamIsUserLoggedOn, 0},
    {"steam_get_user_steam_id", F_SteamGetUserSteamId, 0},
    {"steam_set_achievement", F_SteamSetAchievement, 1},
    {"steam_get_achievement", F_SteamGetAchievement, 1},
    {"steam_clear_achievement", F_SteamClearAchievement, 1},
    {"steam_set_stat_int", F_SteamSetStatInt, 2},
    {"steam_set_stat_float", F_SteamSetStatFloat, 2},
    {"steam_set_stat_avg_rate", F_SteamSetStatAvgRate, 3},
    {"steam_get_stat_int", F_SteamGetStatInt, 1},
    {"steam_get_stat_float", F_SteamGetStatFloat, 1},
    {"steam_get_stat_avg_rate", F_SteamGetStatAvgRate, 1},
    {"steam_reset_all_stats", F_SteamResetAllStats, 0},
    {"steam_reset_all_stats_achievements", F_SteamResetAllStatsAchievements, 0},
    {"steam_stats_ready", F_SteamStatsReady, 0},
    {"steam_create_leaderboard", F_SteamCreateLeaderboard, 3},
    {"steam_upload_score", F_SteamUploadScore, 2},
    {"steam_download_scores_around_user", F_SteamDownloadScoresAroundUser, 3},
    {"steam_download_scores", F_SteamDownloadScores, 3},
    {"steam_download_friends_scores", F_SteamDownloadFriendsScores, 1},
};

}  // namespace

// The outcome of Steam_Init is not looked at: the names are registered either way, so scripts
// still resolve them and get the presets when Steam is off. The count in each table row has to
// agree with the kind list of its built-in; steam_file_write, for instance, says 3 and checks S,
// S, R.
STARTUP_CODE void InitSteamFunctions() {
  Steam_Init();
  Builtin_AddAll(kSteamEntries);
}
