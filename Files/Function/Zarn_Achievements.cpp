/*
 * Keeps a linked queue of achievement entries, hands them one at a time to a sender and copies the
 * queue to a cache file so that unsent entries can be loaded again. AchievementQueue_Tick drives
 * the sending as a small state machine: it passes the head to the sender, waits for
 * AchievementQueue_SetSendResult, then drops the entry or moves it to the tail and pauses. The
 * queue moves only while achievements are marked available. The script built-ins further down do
 * not touch the queue; they check arguments or report an HTTP id, and Cloud_ResultCallback turns a
 * finished request into a map.
 */
#include "Files/Function/Zarn_Achievements.h"

#include <cstdio>
#include <cstring>

#include "Files/Base/Bytes.h"
#include "Files/Base/Thread.h"
#include "Files/Code/Code_Builtin.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Value.h"
#include "Files/Base/Console.h"
#include "Files/IO/LoadSave.h"
#include "Files/Support/DS_Map.h"
#include "Files/Support/Support_Async.h"
#include "Platform/MemoryManager.h"

const char* const ACHIEVEMENT_CACHE_FILE = "playerachievementcache.dat";

namespace {
struct AchievementQueueEntry {
  AchievementQueueEntry* next;
  AchievementQueueEntry* previous;
  int32_t kind;
  uint32_t value;
  char name[1];  // allocated with the entry
};

constexpr int32_t kQueueLimit = 2048;
// Counted in calls of AchievementQueue_Tick that find the service available and the queue not
// empty, not in time.
constexpr int32_t kRetryTicks = 600;

bool g_available = false;
AchievementQueueEntry* g_head = nullptr;
AchievementQueueEntry* g_tail = nullptr;
int32_t g_count = 0;
// 0 is ready to send, 1 waiting for an answer, 2 sent, 3 failed and 4 pausing before the next try.
int32_t g_state = 0;
// The entry being sent. It stays linked in the queue until its answer is handled, so a save made
// meanwhile still writes it.
AchievementQueueEntry* g_current = nullptr;
int32_t g_countdown = 0;
AchievementSender g_sender = nullptr;

// The lock is built on the first call.
CMutex& CacheLock() {
  static CMutex lock("comsachievementcache");
  return lock;
}

// Takes the entry out without freeing it. At either end of the list, where there is no neighbour
// to patch, g_head or g_tail is moved instead.
void Unlink(AchievementQueueEntry* e) {
  (e->previous ? e->previous->next : g_head) = e->next;
  (e->next ? e->next->previous : g_tail) = e->previous;
  e->next = e->previous = nullptr;
  --g_count;
}

// Overwrites both links, so the entry must be new or already unlinked.
void LinkAtTail(AchievementQueueEntry* e) {
  e->next = nullptr;
  e->previous = g_tail;
  (g_tail ? g_tail->next : g_head) = e;
  g_tail = e;
  ++g_count;
}

// Appends without saving; false past the limit.
bool AppendEntry(int32_t kind, const char* name, size_t n, uint32_t value) {
  if (g_count > kQueueLimit) return false;
  // The struct already holds one byte of name, so adding n leaves room for the closing zero.
  auto* e = static_cast<AchievementQueueEntry*>(MEM_ALLOC(sizeof(AchievementQueueEntry) + n));
  e->kind = kind;
  e->value = value;
  if (n) memcpy(e->name, name, n);
  e->name[n] = 0;
  LinkAtTail(e);
  return true;
}


// Exactly two arguments: a name, then a value of the second kind (the
// posting built-ins take a number, the others a text).
bool NameAnd(int32_t argc, const ScriptValue* args, uint32_t secondKind) {
  if (argc != 2) {
    Error_Report("Illegal argument count", false);
    return false;
  }
  // Reached only with exactly two arguments, so both reads are in range.
  if (args[0].Kind() != VALUE_STRING || args[1].Kind() != secondKind) {
    Error_Report("Illegal argument type", false);
    return false;
  }
  return true;
}

}  // namespace

STARTUP_CODE void AchievementQueue_Init() {
  // Called for its side effect: it builds the lock before the first tick needs it.
  CacheLock();
  AchievementQueue_Free();
}

STARTUP_CODE void Achievements_PlatformInit() { Achievements_SetAvailable(false); }
void Achievements_SetAvailable(bool available) { g_available = available; }
bool Achievements_Available() { return g_available; }

void AchievementQueue_Append(int32_t kind, const char* name, uint32_t valueBits) {
  // A null name is queued as an empty one. An entry refused at the limit is dropped, and the file
  // is not rewritten.
  if (!AppendEntry(kind, name ? name : "", name ? strlen(name) : 0, valueBits)) return;
  AchievementCacheSave();
}

int32_t AchievementQueue_Count() { return g_count; }

bool AchievementQueue_Get(int32_t i, int32_t* kind, const char** name, uint32_t* valueBits) {
  AchievementQueueEntry* e = g_head;
  for (; e && i > 0; --i) e = e->next;
  // A negative index skips the loop and would otherwise answer with the head. On false the outputs
  // are left untouched; on true the name points into the entry and lasts only as long as it does.
  if (!e || i < 0) return false;
  *kind = e->kind;
  *name = e->name;
  *valueBits = e->value;
  return true;
}

// Empties the queue in memory only. The cache file is not rewritten, so AchievementCacheLoad can
// still bring the entries back.
STARTUP_CODE void AchievementQueue_Free() {
  while (g_head) {
    AchievementQueueEntry* e = g_head;
    Unlink(e);
    MEM_FREE(e);
  }
  // Cleared along with the entries, since it would otherwise point at freed memory.
  g_current = nullptr;
  g_state = 0;
  g_countdown = 0;
}

void AchievementQueue_SetSender(AchievementSender sender) { g_sender = sender; }
int32_t AchievementQueue_State() { return g_state; }

void AchievementQueue_SetSendResult(bool sent) {
  // An answer counts only while one is awaited, so a late or repeated one is ignored. The queue
  // itself changes on the next tick.
  if (g_state == 1) g_state = sent ? 2 : 3;
}

void AchievementQueue_Tick() {
  // An empty queue also stops the countdown, because the states are not looked at.
  if (!g_available || g_count == 0) return;
  CMutex& lock = CacheLock();
  lock.Lock();
  switch (g_state) {
    case 0: {
      AchievementQueueEntry* e = g_head;
      if (e->kind >= 1 && e->kind <= 3) {
        g_current = e;
        // Set before the sender is called, so a sender that answers from inside the call finds
        // state 1 and is heard.
        g_state = 1;
        if (g_sender) g_sender(e->kind, e->name, e->value);
      } else {
        // An entry of another kind cannot be sent, so it is dropped from queue and file; left at
        // the head, it would block those behind it.
        Unlink(e);
        MEM_FREE(e);
        AchievementCacheSave();
        g_countdown = kRetryTicks;
        g_state = 4;
      }
      break;
    }
    case 2:
      if (g_current) {
        Unlink(g_current);
        MEM_FREE(g_current);
        g_current = nullptr;
        AchievementCacheSave();
      }
      g_state = 0;
      break;
    case 3:
      g_countdown = kRetryTicks;
      g_state = 4;
      if (g_current) {
        // The failed entry goes to the back so that others get their turn: A, B, C becomes B, C,
        // A.
        Unlink(g_current);
        LinkAtTail(g_current);
        g_current = nullptr;
        AchievementCacheSave();
      }
      break;
    case 4:
      // After a failure 600 ticks count down to 0, the 601st returns to state 0 and the 602nd
      // sends again.
      if (g_countdown <= 0) g_state = 0;
      else --g_countdown;
      break;
    default:  // 1: waiting for the platform's answer
      break;
  }
  lock.Unlock();
}

// Writes the whole queue anew, one record after another: 4 bytes of kind, the name with its
// closing zero, 4 bytes of value. That is the name's length plus 9, so "win" takes 12 bytes with
// its value at offset 8. AchievementCacheLoad relies on this layout.
void AchievementCacheSave() {
  size_t total = 0;
  for (AchievementQueueEntry* e = g_head; e; e = e->next) total += strlen(e->name) + 9;
  // The size is passed on as a signed 32-bit number, so a larger total is not written and the old
  // file stays.
  if (total > size_t(INT32_MAX)) return;
  uint8_t* block = total ? static_cast<uint8_t*>(MEM_ALLOC(total)) : nullptr;
  size_t at = 0;
  for (AchievementQueueEntry* e = g_head; e; e = e->next) {
    size_t n = strlen(e->name);
    Bytes_WriteU32(block + at, uint32_t(e->kind));
    memcpy(block + at + 4, e->name, n + 1);
    Bytes_WriteU32(block + at + n + 5, e->value);
    at += n + 9;
  }
  // An empty queue is written as zero bytes from a valid address, which clears entries saved
  // earlier.
  static const uint8_t kNothing = 0;
  LoadSave_WriteSaveFile(ACHIEVEMENT_CACHE_FILE, block ? block : &kNothing, int32_t(total));
  MEM_FREE(block);
}

STARTUP_CODE void AchievementCacheLoad() {
  // Entries already queued win: the file is not read, so nothing is added twice.
  if (g_count > 0) return;
  int32_t size = 0;
  uint8_t* data = LoadSave_ReadSaveFile(ACHIEVEMENT_CACHE_FILE, &size);
  if (!data) return;
  // Every record must lie inside the file before any is taken.
  bool whole = size >= 0;
  int32_t records = 0;
  // The position is 64 bits wide so that adding 4 near the largest file size cannot overflow.
  for (int64_t at = 0; whole && at < size; ++records) {
    const void* zero = at + 4 <= size ? memchr(data + at + 4, 0, size_t(size - at - 4)) : nullptr;
    // One past the record: the closing zero and the 4 value bytes after it. For "win" at offset 0
    // the zero is at 7 and the end at 12.
    int64_t end = zero ? static_cast<const uint8_t*>(zero) - data + 5 : 0;
    if (!zero || end > size) whole = false;
    else at = end;
  }
  if (!whole) {
    DebugConsole->Output(
        "%s is damaged (record %d runs past its end at %d bytes); the achievement queue starts empty\n",
        ACHIEVEMENT_CACHE_FILE, int(records), int(size));
  } else {
    for (int32_t at = 0; at < size;) {
      const char* name = reinterpret_cast<const char*>(data + at + 4);
      size_t n = strlen(name);
      AppendEntry(int32_t(Bytes_ReadU32(data + at)), name, n, Bytes_ReadU32(data + at + int32_t(n) + 5));
      at += int32_t(n) + 9;
    }
    // One write gives the file every per-record save would have left.
    AchievementCacheSave();
  }
  MEM_FREE(data);
}

// Builds the result map from a private copy of the reply, and the status decides what the text
// means: negative is an error, 0 is a description followed by a result, and positive is a result
// alone. Fields that do not apply are passed as null.
int32_t Cloud_ResultCallback(HTTP_REQ_CONTEXT* request, void*, int32_t* outMap) {
  int32_t n = request->dataLength;
  if (n < 0 || !request->data) n = 0;
  // The stated length is held to the buffer's capacity so that the copy cannot read past it.
  if (n > request->dataCapacity) n = request->dataCapacity;
  char* copy = static_cast<char*>(MEM_ALLOC(size_t(n) + 2));
  if (n) memcpy(copy, request->data, size_t(n));
  copy[n] = copy[n + 1] = 0;
  const char* error = nullptr;
  const char* resultText = nullptr;
  const char* description = nullptr;
  int32_t status = request->httpStatus;
  if (status < 0) {
    error = copy;
  } else if (status == 0) {
    description = copy;
    // "ok", a zero and "data" split into description "ok" and result "data". When there is no
    // second part, this points at the second added zero and the result is empty.
    resultText = copy + strlen(copy) + 1;  // inside the copy: two zero bytes end it
  } else {
    resultText = copy;
  }
  *outMap = DsMap_CreateFromArgs(5, "id", double(request->id), nullptr, "errorString", 0.0, error, "resultString",
                                 0.0, resultText, "status", double(status), nullptr, "description", 0.0, description);
  MEM_FREE(copy);
  return 67;
}

void F_AchievementAvailable(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue*) {
  Result_SetReal(result, 0.0);
  if (argc != 0) {
    Error_Report("Illegal argument count", false);
    return;
  }
  Result_SetReal(result, g_available ? 1.0 : 0.0);
}

void F_AchievementLogin(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue*) {
  Result_SetReal(result, 0.0);
  if (argc != 0) Error_Report("Illegal argument count", false);
}

void F_AchievementLogout(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue*) {
  Result_SetReal(result, 0.0);
  if (argc != 0) Error_Report("Illegal argument count", false);
}

// The post, increment and score hooks do nothing here: with no service the
// built-ins only check their arguments.
void F_AchievementPost(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  Result_SetReal(result, 0.0);
  NameAnd(argc, args, VALUE_REAL);
}

void F_AchievementIncrement(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  Result_SetReal(result, 0.0);
  NameAnd(argc, args, VALUE_REAL);
}

void F_AchievementPostScore(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  Result_SetReal(result, 0.0);
  NameAnd(argc, args, VALUE_REAL);
}

void F_AchievementEvent(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*) {
  Result_SetReal(result, 0.0);
  OutputConsole->Output("Calling F_Zarn_AchievementEvent\n");
}

void F_AchievementHook(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*) {
  Result_SetReal(result, 0.0);
}

void F_CloudFileSave(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  Result_SetReal(result, 0.0);
  if (!NameAnd(argc, args, VALUE_STRING)) return;
  const char* name = args[0].str ? args[0].str : "";
  char path[1024];
  if (!LoadSave_FindFile(path, sizeof path, name)) {
    DebugConsole->Output("ERROR!!! :: Failed to open file: %s\n", name);
    return;
  }
  int32_t size = 0;
  uint8_t* contents = LoadSave_ReadWholeFile(path, &size);
  if (!contents) {
    DebugConsole->Output("ERROR!!! :: Failed to open file: %s\n", path);
    return;
  }
  // The file is read only to prove that it can be; the id is reported without being advanced here.
  // A bad argument or an unreadable file leaves the result at 0.
  Result_SetReal(result, g_HttpNextId);
  // The cloud file hook: no store on this platform.
  MEM_FREE(contents);
}

void F_CloudStringSave(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  Result_SetReal(result, 0.0);
  if (!NameAnd(argc, args, VALUE_STRING)) return;
  Result_SetReal(result, g_HttpNextId);
}

void F_CloudSynchronise(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*) {
  Result_SetReal(result, g_HttpNextId);
}
