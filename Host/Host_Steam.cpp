// The dlopen side of the Steam interface. The fourteen entry points are
// resolved by name as the loader asks; interface methods go through the
// library's exported flat functions, each looked up on first use. A method the
// library lacks answers as a refusal.
#include "Host/Host_Steam.h"

#include <dlfcn.h>

#include <cstring>

namespace {

// Bridges the engine's Steam interface to a shared library opened at run time, so the program has
// no link-time dependency on it. Load must come first, then Resolve for each entry point; this
// fills a table of raw pointers that the lifecycle and callback methods call through. Interface
// methods go one step further: an accessor from that table yields the interface object, and an
// exported function found by symbol receives it as its first argument. The handle and the table
// are the only state, and Free clears both, after which calls fall back to doing nothing or
// answering zero.
const char* const kEntryNames[] = {
    "SteamAPI_Init",       "SteamAPI_RunCallbacks",     "SteamAPI_Shutdown",           "SteamClient",
    "SteamFriends",        "SteamRemoteStorage",        "SteamScreenshots",            "SteamUser",
    "SteamUserStats",      "SteamUtils",                "SteamAPI_RegisterCallback",   "SteamAPI_UnregisterCallback",
    "SteamAPI_RegisterCallResult", "SteamAPI_UnregisterCallResult"};
// Derived from the name list, so the pointer table in the class grows with it.
constexpr int kEntryCount = int(sizeof(kEntryNames) / sizeof(kEntryNames[0]));
// Indexes into kEntryNames and m_entries, so the order must match the names one for one: kUser is
// 7 and kEntryNames[7] is "SteamUser". A name inserted in only one of the two lists would make
// later slots be called with the wrong signature.
enum { kInit, kRun, kShutdown, kClient, kFriends, kRemote, kShots, kUser, kStats, kUtils, kReg, kUnreg, kRegCR, kUnregCR };

// One slot per entry point stays null until Resolve fills it, and each wrapper tests its slot
// before calling, so a partly resolved library can still be used. There is no locking around the
// handle or the table.
class CSteamDl final : public ISteamLibrary {
 public:
  bool Load(int32_t* error) override {
    // RTLD_NOW binds the library's undefined functions here, so an unmet dependency fails the load
    // instead of a later call. RTLD_LOCAL keeps its symbols out of global lookup, which is why
    // every lookup below goes through m_handle.
    m_handle = dlopen("libsteam_api.so", RTLD_NOW | RTLD_LOCAL);
    if (error) *error = 0;
    // Pointers taken from an earlier load must not outlive it; the slots stay null until Resolve
    // is called again.
    std::memset(m_entries, 0, sizeof m_entries);
    return m_handle != nullptr;
  }
  // A name from the table is looked up and kept in its slot, even when the lookup gives null, so a
  // failed Resolve also disables that entry. Any other name is only tested for presence and
  // nothing is stored. Names are compared exactly, including case.
  bool Resolve(const char* name, int32_t* error) override {
    if (error) *error = 0;
    if (!m_handle) return false;
    for (int i = 0; i < kEntryCount; ++i)
      if (std::strcmp(kEntryNames[i], name) == 0) {
        m_entries[i] = dlsym(m_handle, name);
        return m_entries[i] != nullptr;
      }
    return dlsym(m_handle, name) != nullptr;
  }
  // Clearing the handle makes a second call harmless, and clearing the slots keeps the wrappers
  // from jumping into code that may have been unmapped. Interface or string pointers obtained from
  // the library earlier should not be used after this.
  void Free() override {
    if (m_handle) dlclose(m_handle);
    m_handle = nullptr;
    std::memset(m_entries, 0, sizeof m_entries);
  }

  // The first Call only fetches the pointer to test it; the second fetches it again and the
  // trailing parentheses invoke it. An unresolved entry therefore reads as a failed start.
  bool Init() override { return Call<bool (*)()>(kInit) ? Call<bool (*)()>(kInit)() : false; }
  void RunCallbacks() override {
    if (auto f = Call<void (*)()>(kRun)) f();
  }
  void Shutdown() override {
    if (auto f = Call<void (*)()>(kShutdown)) f();
  }
  // The library keeps the pointer and calls the object back later, so cb has to stay alive until
  // it is unregistered.
  void RegisterCallback(CCallbackBase* cb, int32_t id) override {
    if (auto f = Call<void (*)(CCallbackBase*, int)>(kReg)) f(cb, id);
  }
  void UnregisterCallback(CCallbackBase* cb) override {
    if (auto f = Call<void (*)(CCallbackBase*)>(kUnreg)) f(cb);
  }
  void RegisterCallResult(CCallbackBase* cb, SteamAPICall call) override {
    if (auto f = Call<void (*)(CCallbackBase*, uint64_t)>(kRegCR)) f(cb, call);
  }
  void UnregisterCallResult(CCallbackBase* cb, SteamAPICall call) override {
    if (auto f = Call<void (*)(CCallbackBase*, uint64_t)>(kUnregCR)) f(cb, call);
  }
  // Asks the accessor anew each time, so the answer can change as the library starts or stops.
  bool HasInterface(ESteamInterface which) override { return Iface(which) != nullptr; }

  // Method returns void here; its R() fallback is valid for void too, so a missing symbol just
  // skips the call.
  void SetWarningMessageHook(SteamWarningHook hook) override {
    Method<void (*)(void*, SteamWarningHook)>(eSteam_Client, "SteamAPI_ISteamClient_SetWarningMessageHook", hook);
  }
  uint32_t GetAppID() override { return Method<uint32_t (*)(void*)>(eSteam_Utils, "SteamAPI_ISteamUtils_GetAppID"); }
  bool IsOverlayEnabled() override {
    return Method<bool (*)(void*)>(eSteam_Utils, "SteamAPI_ISteamUtils_IsOverlayEnabled");
  }
  bool BLoggedOn() override { return Method<bool (*)(void*)>(eSteam_User, "SteamAPI_ISteamUser_BLoggedOn"); }
  uint64_t GetSteamID() override {
    return Method<uint64_t (*)(void*)>(eSteam_User, "SteamAPI_ISteamUser_GetSteamID");
  }
  // The text belongs to the library and must not be freed. It is null, not an empty string, when
  // the interface or symbol is missing, so callers need a null check.
  const char* GetPersonaName() override {
    return Method<const char* (*)(void*)>(eSteam_Friends, "SteamAPI_ISteamFriends_GetPersonaName");
  }
  const char* GetFriendPersonaName(uint64_t user) override {
    return Method<const char* (*)(void*, uint64_t)>(eSteam_Friends, "SteamAPI_ISteamFriends_GetFriendPersonaName",
                                                     user);
  }
  void ActivateGameOverlay(const char* dialog) override {
    Method<void (*)(void*, const char*)>(eSteam_Friends, "SteamAPI_ISteamFriends_ActivateGameOverlay", dialog);
  }
  void HookScreenshots(bool hook) override {
    Method<void (*)(void*, bool)>(eSteam_Screenshots, "SteamAPI_ISteamScreenshots_HookScreenshots", hook);
  }
  uint32_t AddScreenshotToLibrary(const char* path, const char* thumb, int32_t w, int32_t h) override {
    return Method<uint32_t (*)(void*, const char*, const char*, int, int)>(
        eSteam_Screenshots, "SteamAPI_ISteamScreenshots_AddScreenshotToLibrary", path, thumb, w, h);
  }
  bool RequestCurrentStats() override {
    return Method<bool (*)(void*)>(eSteam_UserStats, "SteamAPI_ISteamUserStats_RequestCurrentStats");
  }
  // When Method refuses, the library is never reached and *v keeps its old value; read it only
  // after a true result. The same holds for the other getters that fill a pointer.
  bool GetStatInt(const char* n, int32_t* v) override {
    return Method<bool (*)(void*, const char*, int32_t*)>(eSteam_UserStats, "SteamAPI_ISteamUserStats_GetStatInt32",
                                                          n, v);
  }
  bool GetStatFloat(const char* n, float* v) override {
    return Method<bool (*)(void*, const char*, float*)>(eSteam_UserStats, "SteamAPI_ISteamUserStats_GetStatFloat",
                                                        n, v);
  }
  bool SetStatInt(const char* n, int32_t v) override {
    return Method<bool (*)(void*, const char*, int32_t)>(eSteam_UserStats, "SteamAPI_ISteamUserStats_SetStatInt32",
                                                         n, v);
  }
  bool SetStatFloat(const char* n, float v) override {
    return Method<bool (*)(void*, const char*, float)>(eSteam_UserStats, "SteamAPI_ISteamUserStats_SetStatFloat",
                                                       n, v);
  }
  bool UpdateAvgRateStat(const char* n, float c, double l) override {
    return Method<bool (*)(void*, const char*, float, double)>(
        eSteam_UserStats, "SteamAPI_ISteamUserStats_UpdateAvgRateStat", n, c, l);
  }
  bool GetAchievement(const char* n, bool* a) override {
    return Method<bool (*)(void*, const char*, bool*)>(eSteam_UserStats, "SteamAPI_ISteamUserStats_GetAchievement",
                                                       n, a);
  }
  bool SetAchievement(const char* n) override {
    return Method<bool (*)(void*, const char*)>(eSteam_UserStats, "SteamAPI_ISteamUserStats_SetAchievement", n);
  }
  bool ClearAchievement(const char* n) override {
    return Method<bool (*)(void*, const char*)>(eSteam_UserStats, "SteamAPI_ISteamUserStats_ClearAchievement", n);
  }
  bool StoreStats() override {
    return Method<bool (*)(void*)>(eSteam_UserStats, "SteamAPI_ISteamUserStats_StoreStats");
  }
  bool ResetAllStats(bool a) override {
    return Method<bool (*)(void*, bool)>(eSteam_UserStats, "SteamAPI_ISteamUserStats_ResetAllStats", a);
  }
  // A refusal gives 0, which is the "no call" value, so it must not be passed on to
  // RegisterCallResult as a pending request.
  SteamAPICall FindLeaderboard(const char* n) override {
    return Method<uint64_t (*)(void*, const char*)>(eSteam_UserStats, "SteamAPI_ISteamUserStats_FindLeaderboard", n);
  }
  SteamAPICall FindOrCreateLeaderboard(const char* n, int32_t s, int32_t d) override {
    return Method<uint64_t (*)(void*, const char*, int, int)>(
        eSteam_UserStats, "SteamAPI_ISteamUserStats_FindOrCreateLeaderboard", n, s, d);
  }
  const char* GetLeaderboardName(uint64_t b) override {
    return Method<const char* (*)(void*, uint64_t)>(eSteam_UserStats, "SteamAPI_ISteamUserStats_GetLeaderboardName",
                                                     b);
  }
  SteamAPICall DownloadLeaderboardEntries(uint64_t b, int32_t k, int32_t s, int32_t e) override {
    return Method<uint64_t (*)(void*, uint64_t, int, int, int)>(
        eSteam_UserStats, "SteamAPI_ISteamUserStats_DownloadLeaderboardEntries", b, k, s, e);
  }
  // The library writes straight into e, so the record's packed layout matters: with 4-byte packing
  // content sits at offset 20 and the record takes 28 bytes, where natural 8-byte alignment would
  // give 24 and 32. The array d must have room for m values.
  bool GetDownloadedLeaderboardEntry(uint64_t h, int32_t i, SteamLeaderboardEntry* e, int32_t* d,
                                     int32_t m) override {
    return Method<bool (*)(void*, uint64_t, int, SteamLeaderboardEntry*, int32_t*, int)>(
        eSteam_UserStats, "SteamAPI_ISteamUserStats_GetDownloadedLeaderboardEntry", h, i, e, d, m);
  }
  // d must hold at least c values; neither is checked before being passed on.
  SteamAPICall UploadLeaderboardScore(uint64_t b, int32_t m, int32_t s, const int32_t* d, int32_t c) override {
    return Method<uint64_t (*)(void*, uint64_t, int, int32_t, const int32_t*, int)>(
        eSteam_UserStats, "SteamAPI_ISteamUserStats_UploadLeaderboardScore", b, m, s, d, c);
  }
  bool FileWrite(const char* n, const void* d, int32_t s) override {
    return Method<bool (*)(void*, const char*, const void*, int32_t)>(
        eSteam_RemoteStorage, "SteamAPI_ISteamRemoteStorage_FileWrite", n, d, s);
  }
  // A refusal reads as 0, the same as a read that delivered no bytes.
  int32_t FileRead(const char* n, void* d, int32_t s) override {
    return Method<int32_t (*)(void*, const char*, void*, int32_t)>(eSteam_RemoteStorage,
                                                                   "SteamAPI_ISteamRemoteStorage_FileRead", n, d, s);
  }
  bool FileForget(const char* n) override {
    return Method<bool (*)(void*, const char*)>(eSteam_RemoteStorage, "SteamAPI_ISteamRemoteStorage_FileForget", n);
  }
  bool FileDelete(const char* n) override {
    return Method<bool (*)(void*, const char*)>(eSteam_RemoteStorage, "SteamAPI_ISteamRemoteStorage_FileDelete", n);
  }
  SteamAPICall FileShare(const char* n) override {
    return Method<uint64_t (*)(void*, const char*)>(eSteam_RemoteStorage, "SteamAPI_ISteamRemoteStorage_FileShare",
                                                     n);
  }
  bool SetSyncPlatforms(const char* n, int32_t p) override {
    return Method<bool (*)(void*, const char*, int32_t)>(eSteam_RemoteStorage,
                                                         "SteamAPI_ISteamRemoteStorage_SetSyncPlatforms", n, p);
  }
  bool FileExists(const char* n) override {
    return Method<bool (*)(void*, const char*)>(eSteam_RemoteStorage, "SteamAPI_ISteamRemoteStorage_FileExists", n);
  }
  bool FilePersisted(const char* n) override {
    return Method<bool (*)(void*, const char*)>(eSteam_RemoteStorage, "SteamAPI_ISteamRemoteStorage_FilePersisted",
                                                n);
  }
  int32_t GetFileSize(const char* n) override {
    return Method<int32_t (*)(void*, const char*)>(eSteam_RemoteStorage,
                                                   "SteamAPI_ISteamRemoteStorage_GetFileSize", n);
  }
  bool GetQuota(int32_t* t, int32_t* a) override {
    return Method<bool (*)(void*, int32_t*, int32_t*)>(eSteam_RemoteStorage, "SteamAPI_ISteamRemoteStorage_GetQuota",
                                                       t, a);
  }
  bool IsCloudEnabledForAccount() override {
    return Method<bool (*)(void*)>(eSteam_RemoteStorage, "SteamAPI_ISteamRemoteStorage_IsCloudEnabledForAccount");
  }
  bool IsCloudEnabledForApp() override {
    return Method<bool (*)(void*)>(eSteam_RemoteStorage, "SteamAPI_ISteamRemoteStorage_IsCloudEnabledForApp");
  }
  // The nullptr fills a pointer parameter between visibility and type that this interface does not
  // offer to callers. It must keep its place, or type would land in the wrong argument.
  SteamAPICall PublishWorkshopFile(const char* f, const char* p, uint32_t app, const char* t, const char* d,
                                   int32_t vis, int32_t type) override {
    return Method<uint64_t (*)(void*, const char*, const char*, uint32_t, const char*, const char*, int, const void*,
                               int)>(eSteam_RemoteStorage, "SteamAPI_ISteamRemoteStorage_PublishWorkshopFile", f, p,
                                     app, t, d, vis, nullptr, type);
  }

 private:
  // Casts a slot to the signature the caller names. Nothing verifies that F fits the entry, and
  // the result is null for an unresolved one, so callers test it before use.
  template <typename F>
  F Call(int which) const {
    return reinterpret_cast<F>(m_entries[which]);
  }
  void* Iface(ESteamInterface which) {
    // Indexed by ESteamInterface, so it must follow that enum's order: eSteam_User is 4,
    // kAccessor[4] is kUser, and slot 7 holds the SteamUser accessor. The value is not
    // range-checked.
    static const int kAccessor[] = {kClient, kFriends, kRemote, kShots, kUser, kStats, kUtils};
    auto f = Call<void* (*)()>(kAccessor[which]);
    // Null can mean either that the accessor was not resolved or that the library returned no
    // interface; Method treats both alike.
    return f ? f() : nullptr;
  }
  // Calls the flat function on the interface; a missing interface or symbol answers zero.
  template <typename F, typename... A>
  auto Method(ESteamInterface which, const char* symbol, A... args) -> decltype(F()(nullptr, args...)) {
    using R = decltype(F()(nullptr, args...));
    void* self = Iface(which);
    // The lookup runs on every call and is not cached, so no function pointer is left over after
    // Free. A null self skips it.
    void* sym = self && m_handle ? dlsym(m_handle, symbol) : nullptr;
    if (!sym) return R();
    // F must spell out the exported C signature exactly, with the interface pointer first; the
    // cast hides any mismatch from the compiler. The arguments convert to F's parameter types
    // here.
    return reinterpret_cast<F>(sym)(self, args...);
  }

  void* m_handle = nullptr;
  void* m_entries[kEntryCount] = {};
};

}  // namespace

// The static object is built on the first call and shared by all callers, who must not delete it.
// Getting it does not load anything; Load does that.
ISteamLibrary* Host_SteamLibrary() {
  static CSteamDl library;
  return &library;
}
