#include "Files/Room/Room_Main.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

#include "Files/Buffer/Buffer_Reader.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Main.h"
#include "Files/Code/Code_Value.h"
#include "Files/Code/Code_ValueSerialise.h"
#include "Files/Base/Console.h"
#include "Files/Function/Function_Buffer.h"
#include "Files/IO/IO_Main.h"
#include "Files/IO/LoadSave.h"
#include "Files/Instance/Instance_Class.h"
#include "Files/Object/Event_Class.h"
#include "Files/Object/Object_Main.h"
#include "Files/Platform/cARRAY_CLASS.h"
#include "Files/Platform/cARRAY_MEMORY.h"
#include "Files/Platform/cARRAY_STRUCTURE.h"
#include "Files/Room/Room_Class.h"
#include "Files/Run/Run_Global.h"
#include "Files/Run/Run_Services.h"
#include "Files/Run/Run_Step.h"
#include "Files/Runner/Runner_Form.h"
#include "Files/Runner/Runner_FormCheck.h"
#include "Files/Variable/Variable_Access.h"

namespace {
cARRAY_CLASS<CRoom> g_Templates;
cARRAY_MEMORY<char*> g_Names;
cARRAY_STRUCTURE<int32_t> g_Order;

// Grows the names to `count` slots (new slots null).
void NamesAtLeast(int32_t count) {
  if (g_Names.Count < count) {
    int32_t old = g_Names.Count;
    g_Names.setLength(count);
    for (int32_t i = old; i < count; ++i) g_Names[i] = nullptr;
  }
}

void InsertName(int32_t at, char* name) {
  int32_t old = g_Names.Count;
  if (at > old) at = old;
  g_Names.setLength(old + 1);
  for (int32_t i = old; i > at; --i) g_Names[i] = g_Names[i - 1];
  g_Names[at] = name;
}

char* NewRoomName(int32_t index) {
  char text[128];
  snprintf(text, sizeof text, "__newroom%d", int(index));
  return String_Dup(text);
}
}  // namespace

STARTUP_CODE void Room_InitTables() {
  g_Templates.setLength(0);
  g_Names.setLength(0);
  g_Order.setLength(0);
}

STARTUP_CODE bool Room_LoadChunk(const uint8_t* payload, uint32_t length, const uint8_t* image, uint32_t imageLength,
                    int32_t formatVersion) {
  if (length < 4) return false;
  uint32_t count = Form_ReadU32(payload);
  if (count > (length - 4) / 4) return false;
  // The order came with the header; only the templates and names start anew.
  g_Templates.setLength(0);
  g_Names.setLength(0);
  if (count == 0) return true;
  g_Templates.setLength(int32_t(count));
  g_Names.setLength(int32_t(count));
  for (uint32_t i = 0; i < count; ++i) {
    g_Templates.Set(int32_t(i), nullptr);
    g_Names[int32_t(i)] = nullptr;
  }
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t at = Form_ReadU32(payload + 4 + 4 * i);
    if (at == 0) continue;
    CRoom* room = new CRoom();
    g_Templates.Set(int32_t(i), room);
    if (!room->LoadFromEntry(image, imageLength, at, formatVersion)) return false;
    g_Names[int32_t(i)] = String_Dup(room->name);
  }
  return true;
}

STARTUP_CODE bool Room_LoadFormChunk(const uint8_t* payload, uint32_t length, uint8_t* base) {
  const SFormState& form = Form_State();
  if (base == nullptr || base != form.base) return false;
  return Room_LoadChunk(payload, length, base, form.length, int32_t(form.version));
}

STARTUP_CODE void Room_LoadOrder(const uint8_t* header, uint32_t version) {
  (void)header;
  (void)version;
  // The reader has checked the header and found the order inside it.
  const SFormState& form = Form_State();
  Room_SetLastInstanceId(int32_t(form.lastInstanceId));
  Room_SetLastTileId(int32_t(form.lastTileId));
  g_Order.setLength(0);
  if (form.roomOrder == nullptr || form.roomOrderCount == 0) return;
  g_Order.setLength(int32_t(form.roomOrderCount));
  for (uint32_t i = 0; i < form.roomOrderCount; ++i) g_Order[int32_t(i)] = int32_t(Form_ReadU32(form.roomOrder + 4 * i));
}

STARTUP_CODE void Room_InstallLoader() {
  Chunk_SetLoader("ROOM", Room_LoadFormChunk);
  Chunk_SetReset(eReset_Room, Room_InitTables);
  Form_Services().RoomLoadOrder = Room_LoadOrder;
}

STARTUP_CODE bool Room_Prepare() {
  if (Event_CodeByIndex()) return true;
  bool ok = true;
  for (int32_t i = 0; i < g_Templates.Count; ++i) {
    CRoom* room = g_Templates.Get(i);
    if (room == nullptr) continue;
    const char* roomName = Room_GetName(i);
    char name[300];
    // Every room's code object is compiled: the room start runs it, and the
    // tree interpreter refuses code that was never compiled.
    if (room->creationCode != nullptr && !room->creationCode->compiled) {
      snprintf(name, sizeof name, "Room.%s", roomName);
      if (!room->creationCode->Compile(name)) {
        char message[1024];
        const char* why = Error_GetText();
        snprintf(message, sizeof message, "COMPILATION ERROR in room script\n%s", why ? why : "");
        Error_Show(message, false);
        return false;
      }
    }
    if (room->entry == nullptr) continue;
    for (int32_t j = 0; j < room->entry->instanceCount; ++j) {
      CCode* code = Code_GetByIndex(room->entry->instances[j].code);
      if (code == nullptr || code->compiled) continue;
      snprintf(name, sizeof name, "Instance.%s.%d", roomName, int(j));
      if (!code->Compile(name)) {
        char message[1024];
        const char* why = Error_GetText();
        snprintf(message, sizeof message, "COMPILATION ERROR in room script\n%s", why ? why : "");
        Error_Show(message, false);
        ok = false;
        break;
      }
    }
  }
  return ok;
}

bool Room_InsertTemplate(int32_t index, CRoom* room) { return g_Templates.Insert(index, room); }

int32_t Room_Count() { return g_Templates.Count; }

bool Room_Exists(int32_t n) { return n >= 0 && n < g_Templates.Count && g_Templates.Get(n) != nullptr; }

CRoom* Room_GetTemplate(int32_t n) { return Room_Exists(n) ? g_Templates.Get(n) : nullptr; }

const char* Room_GetName(int32_t n) {
  if (!Room_Exists(n) || n >= g_Names.Count || g_Names.Get(n) == nullptr) return "<undefined>";
  return g_Names.Get(n);
}

int32_t Room_Find(const char* name) {
  if (name == nullptr) return -1;
  for (int32_t i = 0; i < g_Templates.Count && i < g_Names.Count; ++i) {
    if (g_Templates.Get(i) == nullptr || g_Names.Get(i) == nullptr) continue;
    if (strcmp(g_Names.Get(i), name) == 0) return i;
  }
  return -1;
}

void Room_SetOrder(const int32_t* rooms, int32_t n) {
  g_Order.setLength(0);
  if (rooms == nullptr || n <= 0) return;
  g_Order.setLength(n);
  for (int32_t i = 0; i < n; ++i) g_Order[i] = rooms[i];
}

int32_t Room_First() { return g_Order.Count > 0 ? g_Order[0] : -1; }

int32_t Room_Last() { return g_Order.Count > 0 ? g_Order[g_Order.Count - 1] : -1; }

int32_t Room_Previous(int32_t n) {
  if (g_Order.Count < 2) return -1;
  for (int32_t i = 1; i < g_Order.Count; ++i)
    if (g_Order[i] == n) return g_Order[i - 1];
  return -1;
}

int32_t Room_Next(int32_t n) {
  if (g_Order.Count < 2) return -1;
  for (int32_t i = g_Order.Count - 2; i >= 0; --i)
    if (g_Order[i] == n) return g_Order[i + 1];
  return -1;
}

int32_t Room_Add() {
  int32_t a = g_Names.Count;
  if (a < g_Templates.Count) {
    NamesAtLeast(g_Templates.Count);
    a = g_Names.Count;
  }
  InsertName(a, NewRoomName(a));
  CRoom* room = new CRoom();
  room->CreateEntry();
  room->SetName(g_Names.Get(a));
  if (!Room_InsertTemplate(a, room)) {
    // The templates are shorter than the names: fill the gap first.
    int32_t old = g_Templates.Count;
    g_Templates.setLength(a + 1);
    for (int32_t i = old; i <= a; ++i) g_Templates.Set(i, nullptr);
    g_Templates.Set(a, room);
  }
  return a;
}

int32_t Room_Duplicate(int32_t n) {
  if (!Room_Exists(n)) return -1;
  int32_t a = g_Templates.Count;
  NamesAtLeast(a);
  InsertName(a, NewRoomName(a));
  CRoom* room = new CRoom();
  room->ownsEntry = true;
  Room_InsertTemplate(a, room);
  room->CopyFromTemplate(g_Templates.Get(n), false);
  room->SetName(g_Names.Get(a));
  return a;
}

bool Room_Assign(int32_t dst, int32_t src) {
  if (!Room_Exists(dst) || !Room_Exists(src)) return false;
  CRoom* source = g_Templates.Get(src);
  CRoom* old = g_Templates.Get(dst);
  CRoom* room = new CRoom();
  // Its own copies of the entry lists (the source may be replaced later).
  // The placed instances stay entries: made here they would sit in the id
  // hash as template instances and be made a second time on every visit.
  room->ownsEntry = true;
  room->CopyFromTemplate(source, false);
  room->SetName(old->name);
  g_Templates.Set(dst, room);
  delete old;
  return true;
}

void Room_SetLastInstanceId(int32_t id) { Room_LastInstanceId = Room_LastAddedInstanceId = id; }
void Room_SetLastTileId(int32_t id) { Room_LastTileId = Room_LastAddedTileId = id; }

STARTUP_CODE void Room_Free() {
  Run_SetCurrentRoom(nullptr);
  Room_InitTables();
  Room_FreeCodes();
  Run_StepCounter = 0;
}

// --- Saved games

namespace {
constexpr int32_t kSaveTag = 851;
constexpr int32_t kSaveFileBufferSize = 131072;

// The queued saved game: a buffer slot and the serial it had when queued, so a
// buffer deleted (and its slot reused) before the step starts is not read.
int32_t g_QueuedSlot = -1;
uint32_t g_QueuedSerial = 0;
// The buffer game_load made from a file, while it is queued.
int32_t g_TempSlot = -1;

void PutS(IBuffer* b, int32_t v) {
  double d = v;
  b->Write(eBuffer_S32, &d);
}

bool IsLiveRoom(CRoom* room) {
  return room != nullptr && room != reinterpret_cast<CRoom*>(static_cast<uintptr_t>(ROOM_FREED_MARKER));
}

struct SSavedRunGlobals {
  int32_t gameId, roomIndex, pendingRoomCode, transitionKind;
  int32_t score;
  bool showScore, scoreShownSet;
  char* captionScore;
  int32_t lives;
  bool showLives;
  char* captionLives;
  double health;
  bool showHealth;
  char* captionHealth;
  int32_t cursorSprite, stepCounter;
  bool drawEvent;
};

struct SSavedRooms {
  int32_t count;
  int32_t lastInstanceId, lastTileId;
  CRoom** rooms;  // count slots, null where no live room was
};

// Everything a saved game holds, read aside before any of it is applied.
struct SSavedGame {
  SSavedRunGlobals run{};
  SSavedGlobals globals;
  SSavedRooms rooms{};
  SVirtualButton buttons[kIOVirtualButtons];
};

void FreeSavedGame(SSavedGame* g) {
  MEM_FREE(g->run.captionScore);
  MEM_FREE(g->run.captionLives);
  MEM_FREE(g->run.captionHealth);
  g->run.captionScore = g->run.captionLives = g->run.captionHealth = nullptr;
  Variable_FreeSavedGlobals(&g->globals);
  for (int32_t i = 0; i < g->rooms.count; ++i) delete g->rooms.rooms[i];
  MEM_FREE(g->rooms.rooms);
  g->rooms = SSavedRooms{};
}

bool ValidPendingCode(int32_t code) {
  return code == -1 || code == -100 || code == -200 || code == -400 || (code >= 0 && Room_Exists(code));
}

bool ReadRunGlobals(CBufferReader& r, SSavedRunGlobals* g) {
  if (r.S() != kSaveTag) return r.Fail("not a saved game (wrong tag)");
  g->gameId = r.S();
  g->roomIndex = r.S();
  g->pendingRoomCode = r.S();
  g->transitionKind = r.S();
  g->score = r.S();
  g->showScore = r.B();
  g->scoreShownSet = r.B();
  g->captionScore = r.Text();
  g->lives = r.S();
  g->showLives = r.B();
  g->captionLives = r.Text();
  g->health = r.D();
  g->showHealth = r.B();
  g->captionHealth = r.Text();
  g->cursorSprite = r.S();
  g->stepCounter = r.S();
  g->drawEvent = r.B();
  if (r.ok && !ValidPendingCode(g->pendingRoomCode)) return r.Fail("pending room code names no room");
  return r.ok;
}

void ApplyRunGlobals(SSavedRunGlobals* g) {
  Run_GameId = g->gameId;
  Run_CurrentRoomIndex = g->roomIndex;
  Run_PendingRoomCode = g->pendingRoomCode;
  Run_TransitionKind = g->transitionKind;
  Run_Score = g->score;
  Run_ShowScore = g->showScore;
  Run_ScoreShownSet = g->scoreShownSet;
  Run_Lives = g->lives;
  Run_ShowLives = g->showLives;
  Run_Health = g->health;
  Run_ShowHealth = g->showHealth;
  Run_CursorSprite = g->cursorSprite;
  Run_StepCounter = g->stepCounter;
  Run_DrawEventEnabled = g->drawEvent;
  // The texts move over; null reads as the empty caption.
  std::swap(Run_CaptionScore, g->captionScore);
  std::swap(Run_CaptionLives, g->captionLives);
  std::swap(Run_CaptionHealth, g->captionHealth);
}

bool ReadRooms(CBufferReader& r, SSavedRooms* out, int32_t currentIndex) {
  // Every slot takes at least its present flag.
  int32_t n = r.Count(4, "live room count out of range");
  out->lastInstanceId = r.S();
  out->lastTileId = r.S();
  if (!r.ok) return false;
  // Ids made after the load continue above these; past the 32-bit range they
  // would wrap into the negative ids that mean self, other, all and noone.
  if (out->lastInstanceId < 0 || uint32_t(out->lastInstanceId) >= kFormMaxLastId)
    return r.Fail("last instance id out of range");
  if (out->lastTileId < 0 || uint32_t(out->lastTileId) >= kFormMaxLastId) return r.Fail("last tile id out of range");
  out->rooms = n > 0 ? static_cast<CRoom**>(MEM_ALLOC(sizeof(CRoom*) * size_t(n))) : nullptr;
  for (int32_t i = 0; i < n; ++i) out->rooms[i] = nullptr;
  out->count = n;
  for (int32_t i = 0; i < n; ++i) {
    bool present = r.S() != 0;
    if (!r.ok) return false;
    if (!present) continue;
    out->rooms[i] = new CRoom();
    if (!out->rooms[i]->Load(r, false)) return false;
  }
  if (currentIndex < 0 || currentIndex >= n || out->rooms[currentIndex] == nullptr)
    return r.Fail("saved game has no current room");
  return true;
}

void ApplyRooms(SSavedRooms* saved) {
  // The changes queued since the last stage go to the room the load leaves,
  // as at every boundary that leaves a room; the load then replaces it whole.
  UpdateActiveLists();
  if (Run_CurrentRoom != nullptr) {
    Run_CurrentRoom->FreeActiveInstances();
    Run_CurrentRoom->FreeDeactivatedInstances();
  }
  Object_ClearInstanceLists();
  // Every live room frees its own instances (a persistent room's deactivated
  // ones stay in the id hash) and takes them out of the hash; only then is
  // the hash cleared of what no room holds, so nothing is freed twice.
  int32_t old = RoomArray_Length();
  for (int32_t i = 0; i < old; ++i) {
    CRoom*& slot = RoomArray_At(i);
    if (IsLiveRoom(slot)) delete slot;
    slot = nullptr;
  }
  CInstance_Hash_Clear(HASH_DELETE);
  RoomArray_SetLength(saved->count);
  for (int32_t i = 0; i < saved->count; ++i) {
    CRoom*& slot = RoomArray_At(i);
    slot = saved->rooms[i];
    saved->rooms[i] = nullptr;
  }
  // Placed instances and tiles added after the save keep their ids in the
  // templates: the ids made next are above them.
  Room_LastInstanceId = std::max(saved->lastInstanceId, Room_LastAddedInstanceId);
  Room_LastTileId = std::max(saved->lastTileId, Room_LastAddedTileId);
  Run_SetCurrentRoom(RoomArray_At(Run_CurrentRoomIndex));
  Run_CurrentRoom->JoinInstances();
  // Another persistent room's deactivated instances stay in the id hash, as
  // after a room change: activated on return, they are found by id again.
  for (int32_t i = 0; i < saved->count; ++i) {
    CRoom* room = RoomArray_At(i);
    if (room == nullptr || room == Run_CurrentRoom) continue;
    for (CInstance* inst = room->deactivated.first; inst != nullptr; inst = inst->next)
      if (CInstance_Hash_Find(inst->id) == nullptr) CInstance_Hash_Add(inst->id, inst);
  }
}

IBuffer* QueuedBuffer() {
  if (g_QueuedSlot < 0 || Buffer_GetSerial(g_QueuedSlot) != g_QueuedSerial) return nullptr;
  return Buffer_Get(g_QueuedSlot);
}
}  // namespace

void Game_SaveRunGlobals(IBuffer* b) {
  PutS(b, kSaveTag);
  PutS(b, Run_GameId);
  PutS(b, Run_CurrentRoomIndex);
  PutS(b, Run_PendingRoomCode);
  PutS(b, Run_TransitionKind);
  PutS(b, Run_Score);
  PutS(b, Run_ShowScore);
  PutS(b, Run_ScoreShownSet);
  b->WriteString(Run_CaptionScore);
  PutS(b, Run_Lives);
  PutS(b, Run_ShowLives);
  b->WriteString(Run_CaptionLives);
  b->Write(eBuffer_F64, &Run_Health);
  PutS(b, Run_ShowHealth);
  b->WriteString(Run_CaptionHealth);
  PutS(b, Run_CursorSprite);
  PutS(b, Run_StepCounter);
  PutS(b, Run_DrawEventEnabled);
}

bool Game_SaveRooms(IBuffer* b) {
  int32_t n = RoomArray_Length();
  PutS(b, n);
  PutS(b, Room_LastInstanceId);
  PutS(b, Room_LastTileId);
  bool ok = true;
  for (int32_t i = 0; i < n; ++i) {
    CRoom* room = RoomArray_At(i);
    bool live = IsLiveRoom(room);
    PutS(b, live ? 1 : 0);
    if (live) ok = room->Save(b) && ok;
  }
  return ok;
}

namespace {
// False, with a message naming the save, when a value could not be written
// whole: what was written is then not a faithful save.
bool SaveGame(IBuffer* b, const char* what) {
  Game_SaveRunGlobals(b);
  bool ok = Variable_SaveGlobals(b);
  ok = Game_SaveRooms(b) && ok;
  IO_SaveState(b);
  if (!ok) OutputConsole->Output("WARNING: Game save failed, %s not written: %s\n", what, Value_SerialiseError());
  return ok;
}
}  // namespace

bool Game_SaveBuffer(int32_t index) {
  IBuffer* b = Buffer_Get(index);
  if (b == nullptr) return false;
  int32_t position = b->position, alignBase = b->alignBase, size = b->size, used = b->usedSize;
  // A refused save leaves the buffer as it was: the bytes it may write over
  // (a wrap buffer's all of them) are kept aside, and its size.
  int32_t from = b->kind == eBuffer_Wrap ? 0 : (position < 0 ? 0 : (position < size ? position : size));
  uint8_t* kept = nullptr;
  int32_t keptSize = 0;
  b->GetBlock(&kept, &keptSize, from, size - from);
  char what[32];
  snprintf(what, sizeof what, "buffer %d", index);
  bool ok = SaveGame(b, what);
  if (!ok) {
    if (b->size != size) b->Resize(size);
    if (keptSize > 0) memcpy(b->data + from, kept, size_t(keptSize));
    b->usedSize = used;
    b->position = position;
    b->alignBase = alignBase;
  }
  MEM_FREE(kept);
  return ok;
}

bool Game_Save(const char* name) {
  if (name == nullptr) return false;
  char path[4096];
  LoadSave_SaveFileName(path, sizeof path, name);
  if (path[0] == '\0') {
    OutputConsole->Output("WARNING: Game save failed, %s cannot be written\n", name);
    return false;
  }
  int32_t slot = Buffer_Create(kSaveFileBufferSize, eBuffer_Grow, 1);
  IBuffer* b = Buffer_Get(slot);
  // Written through the save area, which makes its folders first and logs
  // the one line of a failed write (the old save stays whole).
  bool ok = SaveGame(b, path) && LoadSave_WriteWholeFile(path, b->data, b->position);
  Buffer_Delete(slot);
  return ok;
}

bool Game_Load(const char* name) {
  if (name == nullptr) return false;
  int32_t n = 0;
  uint8_t* bytes = LoadSave_ReadFile(name, &n);
  if (bytes == nullptr) {
    char path[4096];
    LoadSave_SaveFileName(path, sizeof path, name);
    OutputConsole->Output("WARNING: Game load failed, %s not found\n", path[0] ? path : name);
    return false;
  }
  int32_t slot = Buffer_Create(n, eBuffer_Grow, 1);
  IBuffer* b = Buffer_Get(slot);
  if (n > 0) memcpy(b->data, bytes, size_t(n));
  MEM_FREE(bytes);
  if (!Game_LoadBuffer(slot)) {
    Buffer_Delete(slot);
    return false;
  }
  g_TempSlot = slot;
  return true;
}

bool Game_LoadBuffer(int32_t index) {
  if (g_TempSlot >= 0) {
    OutputConsole->Output("WARNING: Load game being ignored due to load game already queued\n");
    return false;
  }
  if (Buffer_Get(index) == nullptr) {
    OutputConsole->Output("WARNING: No buffer available for %d\n", index);
    return false;
  }
  g_QueuedSlot = index;
  g_QueuedSerial = Buffer_GetSerial(index);
  return true;
}

void Game_ClearQueue() {
  if (g_TempSlot >= 0 && Buffer_GetSerial(g_TempSlot) == g_QueuedSerial) Buffer_Delete(g_TempSlot);
  g_TempSlot = -1;
  g_QueuedSlot = -1;
  g_QueuedSerial = 0;
}

bool Game_LoadQueued() {
  if (g_QueuedSlot < 0) return true;
  IBuffer* b = QueuedBuffer();
  bool ok = false;
  if (b == nullptr) {
    OutputConsole->Output("WARNING: Load game failed, its buffer was deleted\n");
  } else {
    CBufferReader r(b);
    SSavedGame* saved = new (MEM_ALLOC(sizeof(SSavedGame))) SSavedGame();
    ok = ReadRunGlobals(r, &saved->run) && Variable_ReadGlobals(r, &saved->globals) &&
         ReadRooms(r, &saved->rooms, saved->run.roomIndex) && IO_ReadState(r, saved->buttons);
    if (ok) {
      IO_Clear();
      ApplyRunGlobals(&saved->run);
      Variable_ApplyGlobals(&saved->globals);
      ApplyRooms(&saved->rooms);
      IO_ApplyState(saved->buttons);
      // The loaded room may want another window size.
      if (Run_Services().RoomSetWindowSize) Run_Services().RoomSetWindowSize();
    } else {
      OutputConsole->Output("ERROR: Load game failed, the saved game is damaged: %s\n", r.error);
    }
    FreeSavedGame(saved);
    saved->~SSavedGame();
    MEM_FREE(saved);
  }
  Game_ClearQueue();
  return ok;
}
