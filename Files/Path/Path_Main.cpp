#include "Files/Path/Path_Main.h"

#include <cstdio>
#include <cstring>

#include "Files/Code/Code_Error.h"
#include "Files/Path/Path_Class.h"
#include "Files/Code/Code_Value.h"
#include "Files/Runner/Runner_FormCheck.h"
#include "Platform/MemoryManager.h"
#include "Platform/PagedSlots.h"

namespace {
// One record per live path. Deleted indices are never handed out again; the
// table's pages go once all their indices are deleted, so a game making and
// deleting paths holds what its live paths need.
struct SPathSlot {
  CPath* path;
  char* name;  // null: a path made by assignment into a deleted index
};

CPagedSlots<SPathSlot> g_Slots;

void FreeSlot(int32_t i) {
  SPathSlot* slot = g_Slots.Get(i);
  if (slot == nullptr) return;
  g_Slots.Set(i, nullptr);
  CPath::Free(slot->path);
  MEM_FREE(slot->name);
  MEM_FREE(slot);
}

SPathSlot* NewSlot(int32_t i, CPath* path) {
  SPathSlot* slot = static_cast<SPathSlot*>(MEM_ALLOC(sizeof(SPathSlot)));
  slot->path = path;
  slot->name = nullptr;
  g_Slots.Set(i, slot);
  return slot;
}

int32_t AppendNamed(CPath* path) {
  int32_t i = g_Slots.Append();
  char buf[32];
  int n = snprintf(buf, sizeof buf, "__newpath%d", i);
  NewSlot(i, path)->name = String_DupRange(buf, static_cast<size_t>(n));
  return i;
}
}  // namespace

int32_t Path_Count() { return g_Slots.Count(); }

STARTUP_CODE void Path_InitTable() { Path_FreeAll(); }

void Path_Init() { Path_FreeAll(); }

STARTUP_CODE void Path_FreeAll() {
  for (int32_t i = 0; i < g_Slots.Count(); ++i) FreeSlot(i);
  g_Slots.Clear();
}

bool Path_LoadChunk(const uint8_t* payload, uint32_t length, const uint8_t* image, uint32_t imageLength) {
  if (length < 4) return false;
  uint32_t count = Form_ReadU32(payload);
  if (count > (length - 4) / 4) return false;
  g_Slots.Resize(static_cast<int32_t>(count));
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t off = Form_ReadU32(payload + 4 + 4 * i);
    if (off == 0) continue;
    if (off >= imageLength || imageLength - off < 4) return false;
    const uint8_t* entry = image + off;
    CPath* path = new CPath();
    if (!path->LoadFromChunk(entry, imageLength - off)) {
      CPath::Free(path);
      return false;
    }
    uint32_t nameOff = Form_ReadU32(entry);
    FreeSlot(static_cast<int32_t>(i));
    SPathSlot* slot = NewSlot(static_cast<int32_t>(i), path);
    if (nameOff != 0 && nameOff < imageLength) {
      const void* end = memchr(image + nameOff, 0, imageLength - nameOff);
      if (end != nullptr) {
        slot->name = String_DupRange(reinterpret_cast<const char*>(image + nameOff),
                                     static_cast<const uint8_t*>(end) - (image + nameOff));
      }
    }
  }
  return true;
}

bool Path_Exists(int32_t n) { return g_Slots.Get(n) != nullptr; }

CPath* Path_Get(int32_t n) {
  SPathSlot* slot = g_Slots.Get(n);
  return slot ? slot->path : nullptr;
}

const char* Path_GetName(int32_t n) {
  if (!Path_Exists(n)) return "<undefined>";
  // A path re-created by assignment into a deleted slot has no name of its own.
  const char* name = g_Slots.Get(n)->name;
  return name != nullptr ? name : "";
}

int32_t Path_Find(const char* name) {
  if (name == nullptr) return -1;
  for (int32_t i = 0; i < g_Slots.Count(); ++i) {
    const SPathSlot* slot = g_Slots.Get(i);
    if (slot != nullptr && slot->name != nullptr && strcmp(slot->name, name) == 0) return i;
  }
  return -1;
}

int32_t Path_Add() { return AppendNamed(new CPath()); }

bool Path_Delete(int32_t n) {
  if (!Path_Exists(n)) return false;
  FreeSlot(n);
  return true;
}

int32_t Path_Duplicate(int32_t n) {
  if (!Path_Exists(n)) return -1;
  CPath* copy = new CPath();
  copy->Assign(Path_Get(n));
  return AppendNamed(copy);
}

bool Path_Assign(int32_t dst, int32_t src) {
  if (!Path_Exists(src) || dst < 0 || dst >= g_Slots.Count()) return false;
  if (dst == src) {
    Error_Report("ERROR: Can not assign a path to itself!", false);
    return false;
  }
  if (!Path_Exists(dst)) NewSlot(dst, new CPath());
  Path_Get(dst)->Assign(Path_Get(src));
  return true;
}
