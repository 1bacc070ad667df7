// The game's collision-pair list: one entry per unordered pair of objects of
// which one has a Collision event with the other (through parents). The
// event tables fill it at game start; the physics categories read it.
#pragma once
#include <cstdint>

struct SCollisionPair {
  int32_t first;
  int32_t second;
};

void ObjectLists_ClearCollisionPairs();
void ObjectLists_AddCollisionPair(int32_t first, int32_t second);
int32_t ObjectLists_CollisionPairCount();
const SCollisionPair* ObjectLists_CollisionPairs();
