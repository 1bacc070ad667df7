// Achievements, the offline queue of achievement and score posts that waits
// for the platform's service (kept in "playerachievementcache.dat" in the save
// area), and cloud saves. This desktop has no achievement service or cloud
// store: posts are dropped, the queue only holds what its file held.
#pragma once
#include <cstdint>

struct ScriptValue;
class CInstance;
struct HTTP_REQ_CONTEXT;

// Registration: makes the lock "comsachievementcache" and empties the queue.
void AchievementQueue_Init();
void Achievements_PlatformInit();
void Achievements_SetAvailable(bool available);
bool Achievements_Available();

// The queue: kind 1 a score (integer value), 2 and 3 an achievement (float
// progress bits). Appends save the file; beyond 2048 queued entries an append
// is dropped.
void AchievementQueue_Append(int32_t kind, const char* name, uint32_t valueBits);
int32_t AchievementQueue_Count();
// The entry at position i from the head (tests and the debugger); false past the end.
bool AchievementQueue_Get(int32_t i, int32_t* kind, const char** name, uint32_t* valueBits);
void AchievementQueue_Free();  // empties it without saving (teardown of tests)
// Sends the head while the service is available; once per frame.
void AchievementQueue_Tick();
// The platform's answer to the send in progress: state 2 (sent) or 3 (failed).
void AchievementQueue_SetSendResult(bool sent);
int32_t AchievementQueue_State();
// What sends an entry; a platform back end installs it (null: nothing sent).
typedef bool (*AchievementSender)(int32_t kind, const char* name, uint32_t valueBits);
void AchievementQueue_SetSender(AchievementSender sender);

// The file: records of kind (u32), name and its zero byte, value (u32), all
// little-endian, head first; no header. A file whose last record runs past its
// end is refused whole, with a message, and the queue stays empty.
extern const char* const ACHIEVEMENT_CACHE_FILE;
void AchievementCacheLoad();
void AchievementCacheSave();

// The result callback of cloud requests: builds the Cloud event's map.
int32_t Cloud_ResultCallback(HTTP_REQ_CONTEXT* request, void* user, int32_t* outMap);

#define ZARN_ACH_BUILTIN(name) \
  void name(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args)
ZARN_ACH_BUILTIN(F_AchievementAvailable);
ZARN_ACH_BUILTIN(F_AchievementLogin);
ZARN_ACH_BUILTIN(F_AchievementLogout);
ZARN_ACH_BUILTIN(F_AchievementPost);
ZARN_ACH_BUILTIN(F_AchievementIncrement);
ZARN_ACH_BUILTIN(F_AchievementPostScore);
ZARN_ACH_BUILTIN(F_AchievementEvent);
ZARN_ACH_BUILTIN(F_AchievementHook);  // display and loading hooks: nothing on this platform
ZARN_ACH_BUILTIN(F_CloudFileSave);
ZARN_ACH_BUILTIN(F_CloudStringSave);
ZARN_ACH_BUILTIN(F_CloudSynchronise);
#undef ZARN_ACH_BUILTIN
