/*
 * Keeps achievements, stats and leaderboards in step with Steam. Stats calls do nothing until
 * Steam has delivered the user's stats; after that each successful change sets g_changed, and
 * SteamStats_StoreIfChanged sends the changes in one go. Leaderboards are named by the caller but
 * addressed by handle, so g_cache maps names to handles, and requests for a board without a handle
 * wait in g_queue. The find handler's answer fills the cache and flushes the queue, or drops the
 * entries waiting for that name. Downloaded scores are put in an async request's data block, which
 * Leaderboard_DownloadEvent turns into a map.
 */
#include "Files/Steam/Steam_UserStats.h"

#include <cstdio>
#include <cstring>

#include "Files/Code/Code_Builtin.h"
#include "Files/Code/Code_Value.h"
#include "Files/Base/Console.h"
#include "Files/Steam/Steam_Callback.h"
#include "Files/Support/DS_Map.h"
#include "Files/Support/Support_Async.h"

namespace {

constexpr int32_t kNameSize = 128;
constexpr int32_t kMaxEntries = 100;
constexpr int32_t kCacheGrow = 64;

// The data block of a download's request.
#pragma pack(push, 4)
struct LeaderboardScoresBlock {
  // The download handler fills this layout and Leaderboard_DownloadEvent copies it back out.
  // Leaderboard_Download passes its size as the capacity of the request.
  uint64_t handle;
  char name[kNameSize];
  int32_t count;
  SteamLeaderboardEntry entries[kMaxEntries];
};
#pragma pack(pop)

// An entry is added when the search is issued, not when it is answered. While found is 0 the
// handle is not valid, and the entry stops a second search for the same name.
struct LeaderboardCacheEntry {
  uint64_t handle;
  char name[kNameSize];
  uint8_t found;
  uint8_t createIssued;
};

// A call waiting for its board's handle. Uploads use score; downloads use kind, start, end and
// request.
struct LeaderboardQueueEntry : CSteamAllocated {
  char name[kNameSize];
  uint8_t upload;
  int32_t kind;
  int32_t score;
  int32_t start, end;
  HTTP_REQ_CONTEXT* request;
  LeaderboardQueueEntry* next;
};

uint8_t g_received = 0;
uint8_t g_changed = 0;
LeaderboardCacheEntry* g_cache = nullptr;
int32_t g_cacheCount = 0, g_cacheCapacity = 0;
LeaderboardQueueEntry* g_queue = nullptr;

// Names are compared on their first 128 bytes, case-sensitively.
void CopyName(char* dst, const char* src) {
  const char* s = src ? src : "";
  const size_t n = strnlen(s, kNameSize);
  std::memcpy(dst, s, n);
  // Clears the rest of the buffer, so a short name leaves no old bytes behind it. A null name is
  // stored as the empty one.
  std::memset(dst + n, 0, kNameSize - n);
}
bool SameName(const char* a, const char* b) { return std::strncmp(a, b, kNameSize) == 0; }

struct UserStatCallbacks : CSteamAllocated {
  CCallback<UserStatCallbacks, SteamUserStatsStored> stored{this, &UserStatCallbacks::OnStored,
                                                            STEAM_CB_STATS_STORED};
  CCallback<UserStatCallbacks, SteamUserAchievementStored> achievement{
      this, &UserStatCallbacks::OnAchievement, STEAM_CB_ACHIEVEMENT_STORED};
  CCallback<UserStatCallbacks, SteamUserStatsReceived> received{this, &UserStatCallbacks::OnReceived,
                                                                STEAM_CB_STATS_RECEIVED};
  // Stats callbacks carry a game id, and those for another application are ignored.
  static bool ForThisGame(uint64_t gameId) { return gameId == uint64_t(Steam_Library()->GetAppID()); }
  void OnReceived(SteamUserStatsReceived* r) {
    if (!ForThisGame(r->gameId)) return;
    if (r->result == 1) {
      DebugConsole->Output("Received stats and achievements from Steam\n");
      // This opens the stats functions below, which answer 0 until then. After a failed request it
      // stays 0.
      g_received = 1;
    } else {
      DebugConsole->Output("RequestStats - failed: %d\n", r->result);
    }
  }
  void OnStored(SteamUserStatsStored* r) {
    if (!ForThisGame(r->gameId)) return;
    if (r->result == 1) DebugConsole->Output("StoreStats - success\n");
    else if (r->result == 8) DebugConsole->Output("StoreStats - some failed to validate\n");
    else DebugConsole->Output("Error storing stats\n");
  }
  void OnAchievement(SteamUserAchievementStored* r) {
    if (ForThisGame(r->gameId)) DebugConsole->Output("achievement store SUCCESS\n");
  }
};
UserStatCallbacks* g_callbacks = nullptr;

// Handlers waiting for Steam, kept so that shutdown can release them.
struct CHandlerLink : CSteamAllocated {
  CHandlerLink* prevLink = nullptr;
  CHandlerLink* nextLink = nullptr;
  // Virtual because shutdown deletes handlers through this base; the derived part with its call
  // result must be destroyed too.
  virtual ~CHandlerLink();
};
CHandlerLink* g_handlers = nullptr;
// Unlinks the handler, so a plain delete is enough both in a callback and at shutdown. A handler
// with no previous link moves the head only if it is the head, which leaves the list alone for one
// that was not tracked.
CHandlerLink::~CHandlerLink() {
  if (prevLink) prevLink->nextLink = nextLink;
  else if (g_handlers == this) g_handlers = nextLink;
  if (nextLink) nextLink->prevLink = prevLink;
}
template <class T>
T* Track(T* h) {
  h->nextLink = g_handlers;
  if (g_handlers) g_handlers->prevLink = h;
  g_handlers = h;
  return h;
}

void LeaderboardQueue_Flush();
void LeaderboardQueue_Drop(const char* name);
void UploadNow(uint64_t handle, int32_t score, struct CLeaderboardUploadHandler* reuse);

struct CLeaderboardFindHandler final : CHandlerLink {
  char name[kNameSize];
  CCallResult<CLeaderboardFindHandler, SteamLeaderboardFindResult> result{
      this, &CLeaderboardFindHandler::OnResult, STEAM_CB_LEADERBOARD_FIND};
  uint8_t create = 0;
  int32_t sortMethod = 0, displayType = 0;
  // Sends the search from the saved fields, so the retry after an IO error repeats exactly the
  // same call.
  void Issue() {
    ISteamLibrary* lib = Steam_Library();
    result.Set(create ? lib->FindOrCreateLeaderboard(name, sortMethod, displayType) : lib->FindLeaderboard(name));
  }
  void OnResult(SteamLeaderboardFindResult* r, bool ioFailure);
};

struct CLeaderboardUploadHandler final : CHandlerLink {
  CCallResult<CLeaderboardUploadHandler, SteamLeaderboardScoreUploaded> result{
      this, &CLeaderboardUploadHandler::OnResult, STEAM_CB_LEADERBOARD_UPLOADED};
  void OnResult(SteamLeaderboardScoreUploaded* r, bool ioFailure) {
    const char* name = Steam_Library()->GetLeaderboardName(r->leaderboard);
    if (!name) name = "";
    if (!ioFailure && r->success) {
      DebugConsole->Output("uploaded score %d to lb %s\n", r->score, name);
      delete this;
      return;
    }
    if (ioFailure) DebugConsole->Output("IO Error uploading score %d to \"%s\"\n", r->score, name);
    else DebugConsole->Output("Failed to upload score %d to \"%s\"\n", r->score, name);
    DebugConsole->Output("Retrying upload...\n");
    // The handler passes itself on to be armed with the new call, so it stays in the list and must
    // not be deleted here.
    UploadNow(r->leaderboard, r->score, this);
  }
};

struct CLeaderboardDownloadHandler final : CHandlerLink {
  explicit CLeaderboardDownloadHandler(int32_t id) : requestId(id) {}
  int32_t requestId;
  CCallResult<CLeaderboardDownloadHandler, SteamLeaderboardScoresDownloaded> result{
      this, &CLeaderboardDownloadHandler::OnResult, STEAM_CB_LEADERBOARD_DOWNLOADED};
  void OnResult(SteamLeaderboardScoresDownloaded* r, bool ioFailure);
};

void UploadNow(uint64_t handle, int32_t score, CLeaderboardUploadHandler* reuse) {
  SteamAPICall call = Steam_Library()->UploadLeaderboardScore(handle, 1, score, nullptr, 0);
  // A first upload makes and links a new handler. A retry passes its own, which is already linked
  // and must not go through Track again.
  CLeaderboardUploadHandler* h = reuse ? reuse : Track(new CLeaderboardUploadHandler);
  h->result.Set(call);
}

void DownloadNow(uint64_t handle, int32_t kind, int32_t start, int32_t end, int32_t requestId) {
  SteamAPICall call = Steam_Library()->DownloadLeaderboardEntries(handle, kind, start, end);
  Track(new CLeaderboardDownloadHandler(requestId))->result.Set(call);
}

// Returns an index and not a pointer, because CacheAppend may move the array. Even the index holds
// only until an entry is removed, since removal moves the last entry.
int32_t CacheFind(const char* name) {
  for (int32_t i = 0; i < g_cacheCount; ++i)
    if (SameName(g_cache[i].name, name)) return i;
  return -1;
}

int32_t CacheAppend(const char* name, uint8_t createIssued) {
  // Grows in steps of 64: the 65th name raises the capacity from 64 to 128.
  if (g_cacheCount >= g_cacheCapacity) {
    g_cacheCapacity += kCacheGrow;
    g_cache = static_cast<LeaderboardCacheEntry*>(
        MEM_REALLOC(g_cache, sizeof(LeaderboardCacheEntry) * size_t(g_cacheCapacity)));
  }
  LeaderboardCacheEntry& e = g_cache[g_cacheCount];
  std::memset(&e, 0, sizeof e);
  CopyName(e.name, name);
  e.createIssued = createIssued;
  return g_cacheCount++;
}

void IssueFind(const char* name, bool create, int32_t sortMethod, int32_t displayType) {
  CLeaderboardFindHandler* h = Track(new CLeaderboardFindHandler);
  CopyName(h->name, name);
  h->create = create ? 1 : 0;
  h->sortMethod = sortMethod;
  h->displayType = displayType;
  h->Issue();
}

// True with the handle when the board is known. Otherwise false, and the caller has to queue its
// request; the first call for a name also issues the search, while later ones just wait for it.
bool Leaderboard_GetOrFind(const char* name, uint64_t* handle) {
  int32_t i = CacheFind(name);
  if (i >= 0) {
    if (!g_cache[i].found) return false;
    *handle = g_cache[i].handle;
    return true;
  }
  CacheAppend(name, 0);
  IssueFind(name, false, 0, 0);
  return false;
}

bool Leaderboard_GetOrCreate(const char* name, int32_t sortMethod, int32_t displayType, uint64_t* handle) {
  int32_t i = CacheFind(name);
  if (i >= 0) {
    if (g_cache[i].found) {
      *handle = g_cache[i].handle;
      return true;
    }
    // A create is issued once per entry. If the name was so far only searched for, the flag is
    // still 0 and the create goes out beside the search.
    if (g_cache[i].createIssued) return false;
    g_cache[i].createIssued = 1;
  } else {
    CacheAppend(name, 1);
  }
  IssueFind(name, true, sortMethod, displayType);
  return false;
}

void FinishRequest(HTTP_REQ_CONTEXT* request, int32_t status) {
  request->httpStatus = status;
  request->state = eHttpReq_Finished;
}

void CLeaderboardFindHandler::OnResult(SteamLeaderboardFindResult* r, bool ioFailure) {
  // Looked up afresh when the answer comes, because entries may have been moved or removed since
  // the search was issued.
  int32_t i = CacheFind(name);
  if (i < 0) DebugConsole->Output("ERROR: failed to find entry for leaderboard: %s\n", name);
  if (ioFailure) {
    DebugConsole->Output("IO Error finding leaderboard \"%s\" - retrying\n", name);
    // The handler arms itself again and stays alive. The cache entry and the queued requests are
    // left waiting.
    Issue();
    return;
  }
  if (r->found) {
    DebugConsole->Output("found leaderboard: %s\n", name);
    if (i >= 0) {
      g_cache[i].handle = r->leaderboard;
      g_cache[i].found = 1;
    }
    // Has to follow the cache update, because the flush takes its handles from the cache.
    LeaderboardQueue_Flush();
  } else {
    DebugConsole->Output("Failed to find leaderboard \"%s\"\n", name);
    LeaderboardQueue_Drop(name);
    if (i >= 0) {
      // The last entry fills the gap, so removing A from A, B, C leaves C, B. With the entry gone,
      // a later call for this name searches again.
      if (g_cacheCount > 1) g_cache[i] = g_cache[g_cacheCount - 1];
      --g_cacheCount;
    }
  }
  delete this;
}

void LeaderboardQueue_Send(LeaderboardQueueEntry* e, uint64_t handle) {
  const char* boardName = Steam_Library()->GetLeaderboardName(handle);
  if (!boardName) boardName = "";
  if (e->upload) {
    DebugConsole->Output("Sending queued LB post: %s, %d \n", boardName, e->score);
    UploadNow(handle, e->score, nullptr);
  } else {
    DebugConsole->Output("Sending queued LB get: %s, %d, %d, %d, %d \n", boardName, e->request->id, e->kind,
                         e->start, e->end);
    DownloadNow(handle, e->kind, e->start, e->end, e->request->id);
  }
}

// Sends each waiting entry whose board now has a handle, whatever its name, and leaves the others
// in their order. link points at the pointer to the current entry, so removing the head needs no
// special case.
void LeaderboardQueue_Flush() {
  LeaderboardQueueEntry** link = &g_queue;
  while (LeaderboardQueueEntry* e = *link) {
    int32_t i = CacheFind(e->name);
    if (i >= 0 && g_cache[i].found) {
      *link = e->next;
      LeaderboardQueue_Send(e, g_cache[i].handle);
      delete e;
    } else {
      link = &e->next;
    }
  }
}

void LeaderboardQueue_Drop(const char* name) {
  LeaderboardQueueEntry** link = &g_queue;
  while (LeaderboardQueueEntry* e = *link) {
    if (SameName(e->name, name)) {
      *link = e->next;
      // A dropped download is finished with status -1, so its requester gets a failure event and
      // does not wait for good. A dropped upload has no request to answer.
      if (!e->upload && e->request) FinishRequest(e->request, -1);
      delete e;
    } else {
      link = &e->next;
    }
  }
}

LeaderboardQueueEntry* Enqueue(const char* name, bool upload) {
  LeaderboardQueueEntry* e = new LeaderboardQueueEntry;
  std::memset(static_cast<void*>(e), 0, sizeof *e);
  CopyName(e->name, name);
  e->upload = upload ? 1 : 0;
  // New entries go in front, so a flush sends the newest request first.
  e->next = g_queue;
  g_queue = e;
  return e;
}

void CLeaderboardDownloadHandler::OnResult(SteamLeaderboardScoresDownloaded* r, bool ioFailure) {
  // The handler keeps the id and not the pointer, because the request may be gone by the time
  // Steam answers. One that is missing, or whose block is too small, is given up.
  HTTP_REQ_CONTEXT* request = Async_FindById(requestId);
  if (!request || !request->data || request->dataCapacity < int32_t(sizeof(LeaderboardScoresBlock))) {
    DebugConsole->Output("ERROR: failed to identify context for leaderboard download result\n");
    delete this;
    return;
  }
  if (ioFailure) {
    request->httpStatus = -1;
    DebugConsole->Output("Download leaderboard scores: IO Failure\n");
  } else {
    request->httpStatus = 1;
    ISteamLibrary* lib = Steam_Library();
    // Limits the count to the 100 places in the block: 150 becomes 100 and -1 becomes 0.
    int32_t count = r->count < 0 ? 0 : (r->count > kMaxEntries ? kMaxEntries : r->count);
    LeaderboardScoresBlock* block = reinterpret_cast<LeaderboardScoresBlock*>(request->data);
    block->handle = r->leaderboard;
    const char* name = lib->GetLeaderboardName(r->leaderboard);
    std::memset(block->name, 0, kNameSize);
    std::strncpy(block->name, name ? name : "", kNameSize - 1);
    block->count = count;
    DebugConsole->Output("got scores for lb:%s %d entries\n", block->name, count);
    for (int32_t i = 0; i < count; ++i) {
      SteamLeaderboardEntry entry;
      // Zeroed first, so an entry the library does not fill is stored as zeros and not as leftover
      // stack bytes.
      std::memset(&entry, 0, sizeof entry);
      lib->GetDownloadedLeaderboardEntry(r->entries, i, &entry, nullptr, 0);
      std::memcpy(&block->entries[i], &entry, sizeof entry);
    }
  }
  // Set last, after the status and the block are written, for a failed download as well as a good
  // one.
  request->state = eHttpReq_Finished;
  delete this;
}

// Backslash before every double quote and backslash; cut to fit.
void Escape(const char* in, char* out, size_t capacity) {
  size_t n = 0;
  // Room for two characters and the closing zero is needed on each turn, so an escape pair is not
  // split. With a capacity of 256 the result is at most 255 characters long.
  for (; in && *in && n + 2 < capacity; ++in) {
    if (*in == '"' || *in == '\\') out[n++] = '\\';
    out[n++] = *in;
  }
  out[n] = 0;
}

int32_t Leaderboard_DownloadEvent(HTTP_REQ_CONTEXT* request, void*, int32_t* outMap) {
  // A failed download gives a map with the same five keys, with status -1 and no entries, so
  // readers need not test which keys exist.
  if (request->httpStatus < 0 || !request->data) {
    *outMap = DsMap_CreateFromArgs(5, "id", double(request->id), nullptr, "status", -1.0, nullptr, "lb_name", 0.0,
                                   nullptr, "num_entries", 0.0, nullptr, "entries", 0.0, nullptr);
    return 69;
  }
  LeaderboardScoresBlock block;
  // Works on a copy, so ending the name and limiting the count do not touch the request's own
  // data.
  std::memcpy(&block, request->data, sizeof block);
  block.name[kNameSize - 1] = 0;
  int32_t count = block.count < 0 ? 0 : (block.count > kMaxEntries ? kMaxEntries : block.count);
  // An entry takes at most 255 characters of name and 58 of fixed text and numbers, 313 in all, so
  // 384 leaves room. The extra 256 hold the opening and closing text, even with no entries.
  size_t capacity = size_t(count) * 384 + 256;
  char* text = static_cast<char*>(MEM_ALLOC(capacity));
  size_t used = size_t(snprintf(text, capacity, "{\n\"entries\": [\n"));
  ISteamLibrary* lib = Steam_Library();
  for (int32_t i = 0; i < count; ++i) {
    char escaped[256], entry[512];
    Escape(lib->GetFriendPersonaName(block.entries[i].user), escaped, sizeof escaped);
    // Entries are parted by a comma, which the last one goes without, as JSON requires.
    int n = snprintf(entry, sizeof entry, "{ \"name\":\"%s\" , \"score\":%d , \"rank\":%d }%s", escaped,
                     block.entries[i].score, block.entries[i].globalRank, i + 1 < count ? ",\n" : "\n");
    if (n < 0) continue;
    size_t len = size_t(n) < sizeof entry ? size_t(n) : sizeof entry - 1;
    std::memcpy(text + used, entry, len);
    used += len;
  }
  // Three bytes: the two brackets and the closing zero.
  std::memcpy(text + used, "]}", 3);
  *outMap = DsMap_CreateFromArgs(5, "id", double(request->id), nullptr, "status", 0.0, nullptr, "lb_name", 0.0,
                                 block.name, "num_entries", double(count), nullptr, "entries", 0.0, text);
  MEM_FREE(text);
  return 69;
}

bool LoggedOn() { return Steam_Library()->BLoggedOn(); }

}  // namespace

void SteamStats_Init() {
  delete g_callbacks;
  // The callbacks are registered before the request at the end, so its answer finds them in place.
  g_callbacks = new UserStatCallbacks;
  g_cacheCapacity = kCacheGrow;
  g_cacheCount = 0;
  if (g_cache) MEM_FREE(g_cache);
  g_cache = static_cast<LeaderboardCacheEntry*>(MEM_ALLOC(sizeof(LeaderboardCacheEntry) * size_t(g_cacheCapacity)));
  g_received = 0;
  g_changed = 0;
  Steam_Library()->RequestCurrentStats();
}

void SteamStats_Shutdown() {
  delete g_callbacks;
  g_callbacks = nullptr;
  if (g_cache) MEM_FREE(g_cache);
  g_cache = nullptr;
  g_cacheCount = g_cacheCapacity = 0;
  while (LeaderboardQueueEntry* e = g_queue) {
    // The head moves on before the delete, since next cannot be read from a freed entry.
    g_queue = e->next;
    delete e;
  }
  // Results still owed by Steam will not come after the library closes.
  while (g_handlers) delete g_handlers;
  g_received = 0;
  g_changed = 0;
}

void SteamStats_StoreIfChanged() {
  if (!g_received || !g_changed) return;
  DebugConsole->Output("StoreStats called\n");
  // If StoreStats refuses, the flag stays 1 and the next game step tries again.
  g_changed = Steam_Library()->StoreStats() ? 0 : 1;
}

namespace {
// Marks the stats for storing only when the library accepted the change, and turns its answer into
// 1 or 0.
double Changed(bool ok) {
  if (!ok) return 0;
  g_changed = 1;
  return 1;
}
}  // namespace

double SteamStats_SetAchievement(const char* name) {
  return g_received ? Changed(Steam_Library()->SetAchievement(name)) : 0;
}
double SteamStats_GetAchievement(const char* name) {
  if (!g_received) return 0;
  bool achieved = false;
  // Both must hold: the call succeeded and the achievement is unlocked. An unknown name therefore
  // reads as 0, the same as a locked one.
  return Steam_Library()->GetAchievement(name, &achieved) && achieved ? 1 : 0;
}
double SteamStats_ClearAchievement(const char* name) {
  return g_received ? Changed(Steam_Library()->ClearAchievement(name)) : 0;
}
double SteamStats_SetStatInt(const char* name, double value) {
  return g_received ? Changed(Steam_Library()->SetStatInt(name, Value_TruncClampInt32(value))) : 0;
}
double SteamStats_SetStatFloat(const char* name, double value) {
  return g_received ? Changed(Steam_Library()->SetStatFloat(name, float(value))) : 0;
}
double SteamStats_SetStatAvgRate(const char* name, double count, double elapsed) {
  return g_received ? Changed(Steam_Library()->UpdateAvgRateStat(name, float(count), elapsed)) : 0;
}
double SteamStats_GetStatInt(const char* name) {
  int32_t v = 0;
  // && binds tighter than ?:, so the value is returned only if the stats have arrived and the read
  // succeeded; otherwise the answer is 0.
  return g_received && Steam_Library()->GetStatInt(name, &v) ? v : 0;
}
double SteamStats_GetStatFloat(const char* name) {
  float v = 0;
  return g_received && Steam_Library()->GetStatFloat(name, &v) ? v : 0;
}
double SteamStats_GetStatAvgRate(const char* name) { return SteamStats_GetStatFloat(name); }
double SteamStats_ResetAll(bool achievementsToo) {
  if (!g_received) return 0;
  ISteamLibrary* lib = Steam_Library();
  if (!lib->HasInterface(eSteam_UserStats)) return 0;
  lib->ResetAllStats(achievementsToo);
  // Marked as changed without a test, because the answer of ResetAllStats is not used.
  return Changed(true);
}
double SteamStats_Ready() { return g_received ? 1 : 0; }

double Leaderboard_Create(const char* name, int32_t sortMethod, int32_t displayType) {
  if (!LoggedOn()) {
    DebugConsole->Output("Create leaderboard failed: must be logged on\n");
    return 0;
  }
  uint64_t handle = 0;
  // The handle is not needed here. The call is made to put the board in the cache and issue the
  // create, and the 1 returned says nothing yet about its success.
  Leaderboard_GetOrCreate(name, sortMethod, displayType, &handle);
  return 1;
}

double Leaderboard_UploadScore(const char* name, int32_t score) {
  if (!LoggedOn()) {
    DebugConsole->Output("Upload score failed: must be logged on\n");
    return 0;
  }
  uint64_t handle = 0;
  // Sent at once if the handle is known, otherwise queued until the search is answered. Both give
  // 1, so a score dropped later shows up only in the console.
  if (Leaderboard_GetOrFind(name, &handle)) UploadNow(handle, score, nullptr);
  else Enqueue(name, true)->score = score;
  return 1;
}

double Leaderboard_Download(const char* name, int32_t kind, int32_t start, int32_t end) {
  if (!LoggedOn()) {
    DebugConsole->Output("Download scores failed: must be logged on\n");
    return -1;
  }
  HTTP_REQ_CONTEXT* request =
      new HTTP_REQ_CONTEXT(nullptr, int32_t(sizeof(LeaderboardScoresBlock)), Leaderboard_DownloadEvent, nullptr,
                           nullptr);
  // The id is what the caller gets back, and the event map carries it under "id" so that the
  // answer can be matched to the call.
  int32_t id = request->id;
  uint64_t handle = 0;
  if (Leaderboard_GetOrFind(name, &handle)) {
    DownloadNow(handle, kind, start, end, id);
  } else {
    LeaderboardQueueEntry* e = Enqueue(name, false);
    e->kind = kind;
    e->start = start;
    e->end = end;
    // The queued entry holds the request itself, so that LeaderboardQueue_Drop can finish it if
    // the board is not found.
    e->request = request;
  }
  return id;
}
