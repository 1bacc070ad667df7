// The Steam client library behind an interface of our own. The library is
// loaded by name at run time; when it is missing Steam stays off. Tests put a
// fake in its place (Steam_SetLibrary). Only what the engine calls is declared.
#pragma once
#include <cstdint>

class CCallbackBase;

typedef uint64_t SteamAPICall;  // 0: no call
typedef void (*SteamWarningHook)(int32_t severity, const char* text);

// The interfaces the library hands out; any of them may be missing.
enum ESteamInterface : int32_t {
  eSteam_Client,
  eSteam_Friends,
  eSteam_RemoteStorage,
  eSteam_Screenshots,
  eSteam_User,
  eSteam_UserStats,
  eSteam_Utils,
};

// Result records as the library delivers them (4-byte packing on this platform);
// only the leading fields that the engine reads are declared.
#pragma pack(push, 4)
struct SteamGameOverlayActivated {
  uint8_t active;
};
struct SteamScreenshotRequested {
  uint8_t unused;
};
struct SteamUserStatsReceived {
  uint64_t gameId;
  int32_t result;
  uint64_t user;
};
struct SteamUserStatsStored {
  uint64_t gameId;
  int32_t result;
};
struct SteamUserAchievementStored {
  uint64_t gameId;
  uint8_t groupAchievement;
};
struct SteamLeaderboardFindResult {
  uint64_t leaderboard;
  uint8_t found;
};
struct SteamLeaderboardScoresDownloaded {
  uint64_t leaderboard;
  uint64_t entries;
  int32_t count;
};
struct SteamLeaderboardScoreUploaded {
  uint8_t success;
  uint64_t leaderboard;
  int32_t score;
  uint8_t changed;
  int32_t newRank;
  int32_t previousRank;
};
struct SteamFileShareResult {
  int32_t result;
  uint64_t handle;
};
struct SteamPublishFileResult {
  int32_t result;
  uint64_t fileId;
  uint8_t needsAgreement;
};
struct SteamLeaderboardEntry {
  uint64_t user;
  int32_t globalRank;
  int32_t score;
  int32_t details;
  uint64_t content;
};
#pragma pack(pop)

// Callback ids of the records above.
enum : int32_t {
  STEAM_CB_OVERLAY_ACTIVATED = 331,
  STEAM_CB_SCREENSHOT_REQUESTED = 2302,
  STEAM_CB_STATS_RECEIVED = 1101,
  STEAM_CB_STATS_STORED = 1102,
  STEAM_CB_ACHIEVEMENT_STORED = 1103,
  STEAM_CB_LEADERBOARD_FIND = 1104,
  STEAM_CB_LEADERBOARD_DOWNLOADED = 1105,
  STEAM_CB_LEADERBOARD_UPLOADED = 1106,
  STEAM_CB_FILE_SHARE = 1307,
  STEAM_CB_PUBLISH_FILE = 1309,
};

class ISteamLibrary {
 public:
  virtual ~ISteamLibrary() {}

  // Loading: the library by name, then each entry point by name. The error
  // numbers are the platform's own (dlerror has none, so 0 when unknown).
  virtual bool Load(int32_t* error) = 0;
  virtual bool Resolve(const char* entryPoint, int32_t* error) = 0;
  virtual void Free() = 0;

  // Entry points.
  virtual bool Init() = 0;
  virtual void RunCallbacks() = 0;
  virtual void Shutdown() = 0;
  virtual void RegisterCallback(CCallbackBase* callback, int32_t id) = 0;
  virtual void UnregisterCallback(CCallbackBase* callback) = 0;
  virtual void RegisterCallResult(CCallbackBase* callback, SteamAPICall call) = 0;
  virtual void UnregisterCallResult(CCallbackBase* callback, SteamAPICall call) = 0;
  virtual bool HasInterface(ESteamInterface which) = 0;

  // Client and utilities.
  virtual void SetWarningMessageHook(SteamWarningHook hook) = 0;
  virtual uint32_t GetAppID() = 0;
  virtual bool IsOverlayEnabled() = 0;
  // User.
  virtual bool BLoggedOn() = 0;
  virtual uint64_t GetSteamID() = 0;
  // Friends.
  virtual const char* GetPersonaName() = 0;
  virtual const char* GetFriendPersonaName(uint64_t user) = 0;
  virtual void ActivateGameOverlay(const char* dialog) = 0;
  // Screenshots.
  virtual void HookScreenshots(bool hook) = 0;
  virtual uint32_t AddScreenshotToLibrary(const char* path, const char* thumbnail, int32_t width, int32_t height) = 0;
  // User statistics.
  virtual bool RequestCurrentStats() = 0;
  virtual bool GetStatInt(const char* name, int32_t* value) = 0;
  virtual bool GetStatFloat(const char* name, float* value) = 0;
  virtual bool SetStatInt(const char* name, int32_t value) = 0;
  virtual bool SetStatFloat(const char* name, float value) = 0;
  virtual bool UpdateAvgRateStat(const char* name, float count, double length) = 0;
  virtual bool GetAchievement(const char* name, bool* achieved) = 0;
  virtual bool SetAchievement(const char* name) = 0;
  virtual bool ClearAchievement(const char* name) = 0;
  virtual bool StoreStats() = 0;
  virtual bool ResetAllStats(bool achievementsToo) = 0;
  virtual SteamAPICall FindLeaderboard(const char* name) = 0;
  virtual SteamAPICall FindOrCreateLeaderboard(const char* name, int32_t sortMethod, int32_t displayType) = 0;
  virtual const char* GetLeaderboardName(uint64_t leaderboard) = 0;
  virtual SteamAPICall DownloadLeaderboardEntries(uint64_t leaderboard, int32_t kind, int32_t start, int32_t end) = 0;
  virtual bool GetDownloadedLeaderboardEntry(uint64_t entries, int32_t index, SteamLeaderboardEntry* entry,
                                             int32_t* details, int32_t detailsMax) = 0;
  virtual SteamAPICall UploadLeaderboardScore(uint64_t leaderboard, int32_t method, int32_t score,
                                              const int32_t* details, int32_t detailCount) = 0;
  // Remote storage.
  virtual bool FileWrite(const char* name, const void* data, int32_t size) = 0;
  virtual int32_t FileRead(const char* name, void* data, int32_t size) = 0;
  virtual bool FileForget(const char* name) = 0;
  virtual bool FileDelete(const char* name) = 0;
  virtual SteamAPICall FileShare(const char* name) = 0;
  virtual bool SetSyncPlatforms(const char* name, int32_t platforms) = 0;
  virtual bool FileExists(const char* name) = 0;
  virtual bool FilePersisted(const char* name) = 0;
  virtual int32_t GetFileSize(const char* name) = 0;
  virtual bool GetQuota(int32_t* total, int32_t* available) = 0;
  virtual bool IsCloudEnabledForAccount() = 0;
  virtual bool IsCloudEnabledForApp() = 0;
  virtual SteamAPICall PublishWorkshopFile(const char* file, const char* preview, uint32_t consumerApp,
                                           const char* title, const char* description, int32_t visibility,
                                           int32_t fileType) = 0;
};

// The library found by name on the system ("libsteam_api.so").
ISteamLibrary* Host_SteamLibrary();
