#include "Files/Path/Path_Main.h"

#include <cstdio>
#include <cstring>

#include "Files/Code/Code_Error.h"
#include "Files/Path/Path_Class.h"
#include "Files/Code/Code_Value.h"
#include "Files/Runner/Runner_FormCheck.h"
#include "Platform/MemoryManager.h"

namespace {
CPath** g_Paths = nullptr;
char** g_Names = nullptr;
int32_t g_Count = 0;


void Resize(int32_t n) {
  g_Paths = static_cast<CPath**>(MEM_REALLOC(g_Paths, sizeof(CPath*) * n));
  g_Names = static_cast<char**>(MEM_REALLOC(g_Names, sizeof(char*) * n));
  for (int32_t i = g_Count; i < n; ++i) {
    g_Paths[i] = nullptr;
    g_Names[i] = nullptr;
  }
  g_Count = n;
}

int32_t AppendNamed(CPath* path) {
  int32_t i = g_Count;
  Resize(g_Count + 1);
  char buf[32];
  int n = snprintf(buf, sizeof buf, "__newpath%d", i);
  g_Names[i] = String_DupRange(buf, static_cast<size_t>(n));
  g_Paths[i] = path;
  return i;
}
}  // namespace

int32_t Path_Count() { return g_Count; }

STARTUP_CODE void Path_InitTable() { Path_FreeAll(); }

void Path_Init() { Path_FreeAll(); }

STARTUP_CODE void Path_FreeAll() {
  for (int32_t i = 0; i < g_Count; ++i) {
    CPath::Free(g_Paths[i]);
    MEM_FREE(g_Names[i]);
  }
  MEM_FREE(g_Paths);
  MEM_FREE(g_Names);
  g_Paths = nullptr;
  g_Names = nullptr;
  g_Count = 0;
}

bool Path_LoadChunk(const uint8_t* payload, uint32_t length, const uint8_t* image, uint32_t imageLength) {
  if (length < 4) return false;
  uint32_t count = Form_ReadU32(payload);
  if (count > (length - 4) / 4) return false;
  Resize(static_cast<int32_t>(count));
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
    MEM_FREE(g_Names[i]);
    g_Names[i] = nullptr;
    if (nameOff != 0 && nameOff < imageLength) {
      const void* end = memchr(image + nameOff, 0, imageLength - nameOff);
      if (end != nullptr) {
        g_Names[i] = String_DupRange(reinterpret_cast<const char*>(image + nameOff),
                              static_cast<const uint8_t*>(end) - (image + nameOff));
      }
    }
    CPath::Free(g_Paths[i]);
    g_Paths[i] = path;
  }
  return true;
}

bool Path_Exists(int32_t n) { return n >= 0 && n < g_Count && g_Paths[n] != nullptr; }

CPath* Path_Get(int32_t n) { return Path_Exists(n) ? g_Paths[n] : nullptr; }

const char* Path_GetName(int32_t n) {
  if (!Path_Exists(n)) return "<undefined>";
  // A path re-created by assignment into a deleted slot has no name of its own.
  return g_Names[n] != nullptr ? g_Names[n] : "";
}

int32_t Path_Find(const char* name) {
  if (name == nullptr) return -1;
  for (int32_t i = 0; i < g_Count; ++i) {
    if (g_Paths[i] != nullptr && g_Names[i] != nullptr && strcmp(g_Names[i], name) == 0) return i;
  }
  return -1;
}

int32_t Path_Add() { return AppendNamed(new CPath()); }

bool Path_Delete(int32_t n) {
  if (!Path_Exists(n)) return false;
  CPath::Free(g_Paths[n]);
  g_Paths[n] = nullptr;
  MEM_FREE(g_Names[n]);
  g_Names[n] = nullptr;
  return true;
}

int32_t Path_Duplicate(int32_t n) {
  if (!Path_Exists(n)) return -1;
  CPath* copy = new CPath();
  copy->Assign(g_Paths[n]);
  return AppendNamed(copy);
}

bool Path_Assign(int32_t dst, int32_t src) {
  if (!Path_Exists(src) || dst < 0 || dst >= g_Count) return false;
  if (dst == src) {
    Error_Report("ERROR: Can not assign a path to itself!", false);
    return false;
  }
  if (g_Paths[dst] == nullptr) g_Paths[dst] = new CPath();
  g_Paths[dst]->Assign(g_Paths[src]);
  return true;
}
