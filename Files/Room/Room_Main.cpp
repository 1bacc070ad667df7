#include "Files/Room/Room_Main.h"

#include <cstdio>
#include <cstring>

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Main.h"
#include "Files/Object/Event_Class.h"
#include "Files/Platform/cARRAY_CLASS.h"
#include "Files/Platform/cARRAY_MEMORY.h"
#include "Files/Platform/cARRAY_STRUCTURE.h"
#include "Files/Room/Room_Class.h"
#include "Files/Run/Run_Global.h"
#include "Files/Runner/Runner_Form.h"

namespace {
cARRAY_CLASS<CRoom> g_Templates;
cARRAY_MEMORY<char*> g_Names;
cARRAY_STRUCTURE<int32_t> g_Order;

inline uint32_t ReadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

char* CopyText(const char* text) {
  if (text == nullptr) return nullptr;
  size_t n = strlen(text) + 1;
  char* p = static_cast<char*>(MEM_ALLOC_RAW(n));
  memcpy(p, text, n);
  return p;
}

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
  return CopyText(text);
}
}  // namespace

void Room_InitTables() {
  g_Templates.setLength(0);
  g_Names.setLength(0);
  g_Order.setLength(0);
}

bool Room_LoadChunk(const uint8_t* payload, uint32_t length, const uint8_t* image, uint32_t imageLength,
                    int32_t formatVersion) {
  if (length < 4) return false;
  uint32_t count = ReadU32(payload);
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
    uint32_t at = ReadU32(payload + 4 + 4 * i);
    if (at == 0) continue;
    CRoom* room = new CRoom();
    g_Templates.Set(int32_t(i), room);
    if (!room->LoadFromEntry(image, imageLength, at, formatVersion)) return false;
    g_Names[int32_t(i)] = CopyText(room->name);
  }
  return true;
}

bool Room_LoadFormChunk(const uint8_t* payload, uint32_t length, uint8_t* base) {
  const SFormState& form = Form_State();
  if (base == nullptr || base != form.base) return false;
  return Room_LoadChunk(payload, length, base, form.length, int32_t(form.version));
}

void Room_LoadOrder(const uint8_t* header, uint32_t version) {
  (void)header;
  (void)version;
  // The reader has checked the header and found the order inside it.
  const SFormState& form = Form_State();
  Room_SetLastInstanceId(int32_t(form.lastInstanceId));
  Room_SetLastTileId(int32_t(form.lastTileId));
  g_Order.setLength(0);
  if (form.roomOrder == nullptr || form.roomOrderCount == 0) return;
  g_Order.setLength(int32_t(form.roomOrderCount));
  for (uint32_t i = 0; i < form.roomOrderCount; ++i) g_Order[int32_t(i)] = int32_t(ReadU32(form.roomOrder + 4 * i));
}

void Room_InstallLoader() {
  Chunk_SetLoader("ROOM", Room_LoadFormChunk);
  Chunk_SetReset(eReset_Room, Room_InitTables);
  Form_Services().RoomLoadOrder = Room_LoadOrder;
}

bool Room_Prepare() {
  if (Event_CodeByIndex()) return true;
  bool ok = true;
  for (int32_t i = 0; i < g_Templates.Count; ++i) {
    CRoom* room = g_Templates.Get(i);
    if (room == nullptr) continue;
    const char* roomName = Room_GetName(i);
    char name[300];
    if (room->creationCode != nullptr && room->creationCodeText != nullptr && room->creationCodeText[0] != 0 &&
        !room->creationCode->compiled) {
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

void Room_SetLastInstanceId(int32_t id) { Room_LastInstanceId = id; }
void Room_SetLastTileId(int32_t id) { Room_LastTileId = id; }

void Room_Free() {
  Run_SetCurrentRoom(nullptr);
  Room_InitTables();
  Room_FreeCodes();
  Run_StepCounter = 0;
}
