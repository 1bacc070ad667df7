/*
 * Keeps one global, growing array of object index pairs until it is cleared; callers add pairs,
 * then read the count and the pointer together.
 */
#include "Files/Object/Object_CollisionPairs.h"

#include "Platform/MemoryManager.h"

namespace {
SCollisionPair* g_Pairs = nullptr;
int32_t g_Count = 0;
int32_t g_Capacity = 0;
}  // namespace

void ObjectLists_ClearCollisionPairs() {
  MEM_FREE(g_Pairs);
  g_Pairs = nullptr;
  g_Count = g_Capacity = 0;
}

void ObjectLists_AddCollisionPair(int32_t first, int32_t second) {
  if (g_Count == g_Capacity) {
    int32_t cap = g_Capacity == 0 ? 16 : g_Capacity * 2;
    g_Pairs = static_cast<SCollisionPair*>(MEM_REALLOC(g_Pairs, sizeof(SCollisionPair) * cap));
    g_Capacity = cap;
  }
  g_Pairs[g_Count++] = SCollisionPair{first, second};
}

int32_t ObjectLists_CollisionPairCount() { return g_Count; }

// An add may move the array, so fetch the pointer again after one.
const SCollisionPair* ObjectLists_CollisionPairs() { return g_Pairs; }
