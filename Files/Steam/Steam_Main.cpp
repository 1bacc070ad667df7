/*
 * Loads the Steam library, checks its entry points and starts the stats, cloud, screenshot and
 * friends parts on top of it. Steam_Init runs Steam_LoadLibrary and then Steam_InitAPI; a step
 * that fails leaves its text in g_reason, which Steam_Init logs before it frees the library.
 * g_initialised opens Steam_Process and Steam_Shutdown, while g_failed blocks a second attempt
 * until Steam_ResetState clears it.
 */
#include "Files/Steam/Steam_Main.h"

#include <cstdio>
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Run/Run_Folders.h"
#include "Files/Runner/Runner_Form.h"
#include "Files/Steam/Steam_Callback.h"
#include "Files/Steam/Steam_Friends.h"
#include "Files/Steam/Steam_RemoteStorage.h"
#include "Files/Steam/Steam_UserStats.h"

namespace {

const char* const kEntryPoints[] = {
    "SteamAPI_Init",      "SteamAPI_RunCallbacks", "SteamAPI_Shutdown",         "SteamClient",
    "SteamFriends",       "SteamRemoteStorage",    "SteamScreenshots",          "SteamUser",
    "SteamUserStats",     "SteamUtils",            "SteamAPI_RegisterCallback", "SteamAPI_UnregisterCallback",
    "SteamAPI_RegisterCallResult", "SteamAPI_UnregisterCallResult"};

ISteamLibrary* g_library = nullptr;
// Set as soon as Load succeeds, even if an entry point then turns out to be missing, so that
// Steam_FreeLibrary knows there is something to free.
bool g_loaded = false;
uint8_t g_initialised = 0;
uint8_t g_failed = 0;
const char* g_reason = nullptr;
int32_t (*g_appIdSource)() = nullptr;
const char* (*g_exePathSource)() = nullptr;

int32_t AppId() { return g_appIdSource ? g_appIdSource() : Form_State().steamAppId; }
const char* ExePath() { return g_exePathSource ? g_exePathSource() : Platform_GetExePath(); }

// steam_appid.txt beside the executable tells the client which game runs.
void WriteAppIdFile(int32_t id) {
  const char* exe = ExePath();
  if (!exe) exe = "";
  const char* slash = std::strrchr(exe, '/');
  // For "/games/demo/run" the last slash is at 11, so "%.*s" copies "/games/demo" and the path
  // becomes "/games/demo/steam_appid.txt".
  int folderLength = slash ? int(slash - exe) : 0;
  char path[1024];
  int n = snprintf(path, sizeof path, "%.*s/steam_appid.txt", folderLength, exe);
  // snprintf returns the uncut length, so 1024 or more means a shortened path; no file is written
  // then.
  if (n < 0 || n >= int(sizeof path)) return;
  DebugConsole->Output("steamfile:%s\n", path);
  FILE* f = fopen(path, "wb");
  if (!f) {
    DebugConsole->Output("Failed to open %s\n", path);
    return;
  }
  char text[16];
  int len = snprintf(text, sizeof text, "%d", id);
  fwrite(text, 1, size_t(len), f);
  fclose(f);
}

}  // namespace

ISteamLibrary* Steam_Library() { return g_library ? g_library : Host_SteamLibrary(); }

void Steam_SetLibrary(ISteamLibrary* library) { g_library = library; }
void Steam_SetAppIdSource(int32_t (*appId)()) { g_appIdSource = appId; }
void Steam_SetExePathSource(const char* (*exePath)()) { g_exePathSource = exePath; }

void Steam_ResetState() {
  g_initialised = 0;
  g_failed = 0;
  g_reason = nullptr;
  g_loaded = false;
}

bool Steam_IsInitialised() { return g_initialised != 0; }

bool Steam_LoadFunctions() {
  // The loop goes on after a miss, so the console lists each missing function and not just the
  // first.
  bool all = true;
  for (const char* name : kEntryPoints) {
    int32_t error = 0;
    if (!Steam_Library()->Resolve(name, &error)) {
      DebugConsole->Output("ERROR: Failed to find function %s error %d\n", name, error);
      all = false;
    }
  }
  return all;
}

bool Steam_LoadLibrary() {
  int32_t error = 0;
  if (!Steam_Library()->Load(&error)) {
    DebugConsole->Output("ERROR: Failed to load steam_api.dll error %d\n", error);
    g_reason = "Error loading steam_api.dll";
    return false;
  }
  g_loaded = true;
  if (!Steam_LoadFunctions()) {
    g_reason = "Failed to find steam api functions";
    return false;
  }
  return true;
}

void Steam_FreeLibrary() {
  if (!g_loaded) return;
  Steam_Library()->Free();
  g_loaded = false;
}

void Steam_WarningHook(int32_t, const char* text) {
  if (text) DebugConsole->Output("%s", text);
}

bool Steam_InitAPI() {
  ISteamLibrary* lib = Steam_Library();
  if (!lib->Init()) {
    DebugConsole->Output("SteamAPI_Init() failed\n");
    g_reason = "Steam must be running to play this game (SteamAPI_Init() failed)";
    return false;
  }
  lib->SetWarningMessageHook(Steam_WarningHook);
  SteamStats_Init();
  SteamRemoteStorage_Init();
  SteamScreenshots_Init();
  SteamFriends_Init();
  // Set last, so Steam_Process does nothing until the four parts are up.
  g_initialised = 1;
  return true;
}

STARTUP_CODE void Steam_Init() {
  if (g_initialised || g_failed) {
    DebugConsole->Output("Steam already initialised\n");
    return;
  }
  int32_t id = AppId();
  // An id of 0 leaves both flags clear, so a later call may try again. A negative id goes on to
  // load the library but writes no id file.
  if (id == 0) return;
  if (id > 0) WriteAppIdFile(id);
  DebugConsole->Output("Steam_Init\n");
  if (Steam_LoadLibrary() && Steam_InitAPI()) return;
  g_failed = 1;
  if (g_reason) DebugConsole->Output("SteamInit failed: %s\n", g_reason);
  Steam_FreeLibrary();
}

void Steam_Process() {
  if (!g_initialised) return;
  // Callbacks run before the store, so stats that arrive in this step already count for
  // SteamStats_StoreIfChanged.
  Steam_Library()->RunCallbacks();
  SteamStats_StoreIfChanged();
}

STARTUP_CODE void Steam_Shutdown() {
  if (!g_initialised) return;
  DebugConsole->Output("Steam_Shutdown\n");
  // The parts go first, because they still hold callbacks and pending calls on the library that is
  // closed after them.
  SteamStats_Shutdown();
  SteamRemoteStorage_Shutdown();
  SteamScreenshots_Shutdown();
  SteamFriends_Shutdown();
  Steam_Library()->Shutdown();
  g_initialised = 0;
  Steam_FreeLibrary();
}
