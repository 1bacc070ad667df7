// A Steam client library in memory: statistics, achievements, cloud files and
// leaderboards, with callbacks and call results fired when the test says.
#pragma once
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Files/Steam/Steam_Callback.h"

// Implements ISteamLibrary over public flags and maps that a test fills beforehand and inspects
// afterwards. Replies travel by two paths: objects registered under a callback id are run by Fire,
// while an asynchronous request gets a number from Issue and its registered result object is run
// later by Complete. No reply arrives by itself, so the test picks the order, even newest first.
// Requests worth asserting on are appended to calls as short text lines in the order they were
// made.
class FakeSteam final : public ISteamLibrary {
 public:
  bool loadOk = true, initOk = true, loggedOn = true, storeOk = true, friends = true;
  // Entry point names that Resolve reports as not found; while this is empty, each name resolves.
  std::set<std::string> missing;
  uint32_t appId = 480;
  int loads = 0, frees = 0;
  std::map<std::string, int32_t> intStats;
  std::map<std::string, float> floatStats;
  std::map<std::string, bool> achievements;
  std::map<std::string, std::string> files;
  std::vector<std::string> calls;
  // A multimap, because one id may have several objects and one object may be registered under
  // several ids.
  std::multimap<int32_t, CCallbackBase*> callbacks;
  // Calls still waiting for an answer. An entry leaves when it is completed or unregistered, so
  // one registration is answered at most once.
  std::map<SteamAPICall, CCallbackBase*> results;
  // Numbering starts at 1, which lets tests name the first requests by literal number.
  SteamAPICall nextCall = 1;
  std::map<uint64_t, std::string> boards;  // handle -> name
  std::vector<SteamLeaderboardEntry> entries;
  std::map<uint64_t, std::string> personas;

  void Fire(int32_t id, void* param) {
    auto range = callbacks.equal_range(id);
    // The objects are collected before any of them runs, since a handler may register or
    // unregister callbacks and so change the map under the iterator.
    std::vector<CCallbackBase*> list;
    for (auto it = range.first; it != range.second; ++it) list.push_back(it->second);
    for (CCallbackBase* cb : list) cb->Run(param);
  }
  bool Complete(SteamAPICall call, void* param, bool io = false) {
    auto it = results.find(call);
    if (it == results.end()) return false;
    CCallbackBase* cb = it->second;
    // The entry is removed before the handler runs, because the handler may itself unregister this
    // call or register a follow-up one, as a retry does.
    results.erase(it);
    cb->Run(param, io, call);
    return true;
  }
  SteamAPICall Issue(const std::string& what) {
    calls.push_back(what);
    // The number before the increment is returned, so the latest request is nextCall - 1.
    return nextCall++;
  }

  bool Load(int32_t* e) override { *e = 0; ++loads; return loadOk; }
  bool Resolve(const char* n, int32_t* e) override { *e = 0; return !missing.count(n); }
  void Free() override { ++frees; }
  bool Init() override { return initOk; }
  void RunCallbacks() override { calls.push_back("RunCallbacks"); }
  void Shutdown() override { calls.push_back("Shutdown"); }
  void RegisterCallback(CCallbackBase* cb, int32_t id) override { callbacks.emplace(id, cb); }
  void UnregisterCallback(CCallbackBase* cb) override {
    // Walks the whole map because the object may sit under several ids; erase returns the next
    // valid iterator.
    for (auto it = callbacks.begin(); it != callbacks.end();) it = it->second == cb ? callbacks.erase(it) : ++it;
  }
  void RegisterCallResult(CCallbackBase* cb, SteamAPICall c) override { results[c] = cb; }
  void UnregisterCallResult(CCallbackBase*, SteamAPICall c) override { results.erase(c); }
  bool HasInterface(ESteamInterface w) override { return w != eSteam_Friends || friends; }
  void SetWarningMessageHook(SteamWarningHook) override {}
  uint32_t GetAppID() override { return appId; }
  bool IsOverlayEnabled() override { return true; }
  bool BLoggedOn() override { return loggedOn; }
  uint64_t GetSteamID() override { return 76561197960287930ull; }
  const char* GetPersonaName() override { return "Player"; }
  const char* GetFriendPersonaName(uint64_t u) override { return personas[u].c_str(); }
  void ActivateGameOverlay(const char* d) override { calls.push_back(std::string("overlay ") + d); }
  void HookScreenshots(bool) override {}
  uint32_t AddScreenshotToLibrary(const char* p, const char*, int32_t, int32_t) override {
    calls.push_back(std::string("screenshot ") + p);
    return 7;
  }
  bool RequestCurrentStats() override { return true; }
  bool GetStatInt(const char* n, int32_t* v) override {
    // Checked with count first, since operator[] would insert a zero and make an unknown name look
    // known from then on.
    if (!intStats.count(n)) return false;
    *v = intStats[n];
    return true;
  }
  bool GetStatFloat(const char* n, float* v) override {
    if (!floatStats.count(n)) return false;
    *v = floatStats[n];
    return true;
  }
  bool SetStatInt(const char* n, int32_t v) override { intStats[n] = v; return true; }
  bool SetStatFloat(const char* n, float v) override { floatStats[n] = v; return true; }
  bool UpdateAvgRateStat(const char* n, float c, double l) override { floatStats[n] = float(c / l); return true; }
  bool GetAchievement(const char* n, bool* a) override {
    if (!achievements.count(n)) return false;
    *a = achievements[n];
    return true;
  }
  bool SetAchievement(const char* n) override {
    // Achievements must be seeded by the test; setting an unknown one fails, whereas SetStatInt
    // creates its entry.
    if (!achievements.count(n)) return false;
    achievements[n] = true;
    return true;
  }
  bool ClearAchievement(const char* n) override {
    if (!achievements.count(n)) return false;
    achievements[n] = false;
    return true;
  }
  // The attempt is recorded even when storeOk makes it fail, so tests can count retries.
  bool StoreStats() override { calls.push_back("StoreStats"); return storeOk; }
  bool ResetAllStats(bool) override { return true; }
  SteamAPICall FindLeaderboard(const char* n) override { return Issue(std::string("find ") + n); }
  SteamAPICall FindOrCreateLeaderboard(const char* n, int32_t, int32_t) override {
    return Issue(std::string("create ") + n);
  }
  const char* GetLeaderboardName(uint64_t b) override { return boards[b].c_str(); }
  SteamAPICall DownloadLeaderboardEntries(uint64_t b, int32_t k, int32_t s, int32_t e) override {
    return Issue("download " + boards[b] + " " + std::to_string(k) + " " + std::to_string(s) + " " +
                 std::to_string(e));
  }
  bool GetDownloadedLeaderboardEntry(uint64_t, int32_t i, SteamLeaderboardEntry* e, int32_t*, int32_t) override {
    // Bounded by entries alone; the count announced in the download result is separate, so a test
    // has to keep the two in step.
    if (i < 0 || size_t(i) >= entries.size()) return false;
    *e = entries[size_t(i)];
    return true;
  }
  SteamAPICall UploadLeaderboardScore(uint64_t b, int32_t, int32_t s, const int32_t*, int32_t) override {
    return Issue("upload " + boards[b] + " " + std::to_string(s));
  }
  bool FileWrite(const char* n, const void* d, int32_t s) override {
    files[n] = std::string(static_cast<const char*>(d), size_t(s));
    return true;
  }
  int32_t FileRead(const char* n, void* d, int32_t s) override {
    std::string& f = files[n];
    // Copies the smaller of the two sizes and adds no terminator: a 5-byte file read with room for
    // 10 yields 5.
    int32_t k = std::min<int32_t>(s, int32_t(f.size()));
    memcpy(d, f.data(), size_t(k));
    return k;
  }
  bool FileForget(const char*) override { return true; }
  bool FileDelete(const char* n) override { return files.erase(n) > 0; }
  SteamAPICall FileShare(const char* n) override { return Issue(std::string("share ") + n); }
  bool SetSyncPlatforms(const char*, int32_t) override { return true; }
  bool FileExists(const char* n) override { return files.count(n) > 0; }
  bool FilePersisted(const char* n) override { return files.count(n) > 0; }
  // A file that does not exist and an empty one both give 0; FileExists tells them apart.
  int32_t GetFileSize(const char* n) override { return files.count(n) ? int32_t(files[n].size()) : 0; }
  bool GetQuota(int32_t* t, int32_t* a) override {
    *t = 1000;
    *a = 600;
    return true;
  }
  bool IsCloudEnabledForAccount() override { return true; }
  bool IsCloudEnabledForApp() override { return false; }
  SteamAPICall PublishWorkshopFile(const char* f, const char* p, uint32_t, const char* t, const char*, int32_t,
                                   int32_t) override {
    // An empty second name leaves two bars side by side, as in "publish level||Title".
    return Issue(std::string("publish ") + f + "|" + p + "|" + t);
  }
};
