#include "Files/Sprite/Sprite_Main.h"

#include <cstdio>
#include <cstring>

#include "Files/Sprite/Sprite_Class.h"
#include "Platform/MemoryManager.h"

namespace {
CSprite** g_Sprites = nullptr;
char** g_Names = nullptr;
int32_t g_Count = 0;

void FreeNames() {
  for (int32_t i = 0; i < g_Count && g_Names != nullptr; ++i) MEM_FREE(g_Names[i]);
  MEM_FREE(g_Names);
  g_Names = nullptr;
}
}  // namespace

int32_t Sprite_Count() { return g_Count; }

bool Sprite_Exists(int32_t index) { return index >= 0 && index < g_Count && g_Sprites[index] != nullptr; }

CSprite* Sprite_Get(int32_t index) { return (index >= 0 && index < g_Count) ? g_Sprites[index] : nullptr; }

const char* Sprite_GetName(int32_t index) {
  if (!Sprite_Exists(index) || g_Names[index] == nullptr) return "<undefined>";
  return g_Names[index];
}

int32_t Sprite_Find(const char* name) {
  if (name == nullptr) return -1;
  for (int32_t i = 0; i < g_Count; ++i) {
    if (g_Sprites[i] != nullptr && g_Names[i] != nullptr && strcmp(g_Names[i], name) == 0) return i;
  }
  return -1;
}

int32_t Sprite_CreateEmpty() {
  int32_t i = g_Count++;
  g_Sprites = static_cast<CSprite**>(MEM_REALLOC(g_Sprites, sizeof(CSprite*) * g_Count));
  g_Names = static_cast<char**>(MEM_REALLOC(g_Names, sizeof(char*) * g_Count));
  char buf[32];
  int n = snprintf(buf, sizeof buf, "__newsprite%d", i) + 1;
  g_Names[i] = static_cast<char*>(MEM_ALLOC_RAW(n));
  memcpy(g_Names[i], buf, n);
  g_Sprites[i] = new CSprite();
  g_Sprites[i]->name = g_Names[i];
  g_Sprites[i]->index = i;
  return i;
}

bool Sprite_Delete(int32_t index) {
  if (!Sprite_Exists(index)) return false;
  delete g_Sprites[index];
  g_Sprites[index] = nullptr;
  return true;
}

void Sprite_DeleteAll() {
  for (int32_t i = 0; i < g_Count; ++i) delete g_Sprites[i];
  MEM_FREE(g_Sprites);
  g_Sprites = nullptr;
}

void Sprite_Init() {
  FreeNames();
  Sprite_DeleteAll();
  g_Count = 0;
}

void Sprite_Free() { Sprite_Init(); }
