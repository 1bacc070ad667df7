/*
 * Holds the game's paths in one slot table and offers them by index or name. Loading sizes the
 * table from the chunk and fills slots by position, so indices match the chunk's order, and
 * offsets of 0 leave empty slots. The table owns every path put into it and releases it through
 * CPath::Free.
 */
#include "Files/Path/Path_Main.h"

#include <cstring>

#include "Files/Code/Code_Error.h"
#include "Files/Path/Path_Class.h"
#include "Files/Runner/Runner_FormCheck.h"
#include "Platform/MemoryManager.h"
#include "Platform/NamedSlots.h"

namespace {
struct SFreePath {
  void operator()(CPath* path) const { CPath::Free(path); }
};

// Paths and their names. A path made by assignment into a deleted index has no name.
CNamedSlots<CPath, SFreePath> g_Slots;
}  // namespace

int32_t Path_Count() { return g_Slots.Count(); }

STARTUP_CODE void Path_InitTable() { Path_FreeAll(); }

void Path_Init() { Path_FreeAll(); }

STARTUP_CODE void Path_FreeAll() { g_Slots.FreeAll(); }

bool Path_LoadChunk(const uint8_t* payload, uint32_t length, const uint8_t* image, uint32_t imageLength) {
  // The count is checked by division, so a huge value cannot wrap: a length of 12 leaves room for
  // at most 2 offsets.
  if (length < 4) return false;
  uint32_t count = Form_ReadU32(payload);
  if (count > (length - 4) / 4) return false;
  g_Slots.Resize(static_cast<int32_t>(count));
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t off = Form_ReadU32(payload + 4 + 4 * i);
    if (off == 0) continue;
    // Subtracting only after off < imageLength keeps the unsigned arithmetic from wrapping; 4
    // bytes are needed for the name word.
    if (off >= imageLength || imageLength - off < 4) return false;
    const uint8_t* entry = image + off;
    CPath* path = new CPath();
    // Until Put, the path belongs to this function, so a failed load must free it here. Paths from
    // earlier entries stay in the table.
    if (!path->LoadFromChunk(entry, imageLength - off)) {
      CPath::Free(path);
      return false;
    }
    uint32_t nameOff = Form_ReadU32(entry);
    // A name that does not end inside the image leaves the path unnamed.
    const char* name = nullptr;
    if (nameOff != 0 && nameOff < imageLength && memchr(image + nameOff, 0, imageLength - nameOff) != nullptr)
      name = reinterpret_cast<const char*>(image + nameOff);
    g_Slots.Put(static_cast<int32_t>(i), path, name);
  }
  return true;
}

bool Path_Exists(int32_t n) { return g_Slots.Exists(n); }

CPath* Path_Get(int32_t n) { return g_Slots.Get(n); }

const char* Path_GetName(int32_t n) {
  if (!Path_Exists(n)) return "<undefined>";
  // A path re-created by assignment into a deleted slot has no name of its own.
  const char* name = g_Slots.Name(n);
  return name != nullptr ? name : "";
}

int32_t Path_Find(const char* name) { return g_Slots.Find(name); }

int32_t Path_Add() { return g_Slots.Append(new CPath(), "__newpath"); }

bool Path_Delete(int32_t n) {
  if (!Path_Exists(n)) return false;
  g_Slots.Free(n);
  return true;
}

int32_t Path_Duplicate(int32_t n) {
  if (!Path_Exists(n)) return -1;
  CPath* copy = new CPath();
  copy->Assign(Path_Get(n));
  return g_Slots.Append(copy, "__newpath");
}

bool Path_Assign(int32_t dst, int32_t src) {
  if (!Path_Exists(src) || dst < 0 || dst >= g_Slots.Count()) return false;
  if (dst == src) {
    Error_Report("ERROR: Can not assign a path to itself!", false);
    return false;
  }
  // An empty slot inside the table gets a fresh unnamed path, while an index outside it was
  // refused above.
  if (!Path_Exists(dst)) g_Slots.Put(dst, new CPath());
  Path_Get(dst)->Assign(Path_Get(src));
  return true;
}
