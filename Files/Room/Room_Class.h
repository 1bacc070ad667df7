// A room, live or as a template. Only what instances and the run globals use
// is held so far.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Platform/MemoryManager.h"

class CInstance;
class CPhysicsWorld;

// Instances in ascending list depth, linked through their next/previous fields.
struct SInstanceList {
  CInstance* first;
  CInstance* last;
  int32_t count;
};

class CRoom {
 public:
  CRoom();
  ~CRoom();

  static void* operator new(size_t n) { return MEM_ALLOC(n); }
  static void operator delete(void* p) { MEM_FREE(p); }

  // Copies the text into the room's caption block; null frees it.
  void SetCaption(const char* text);

  char* caption;
  int32_t speed;
  int32_t width, height;
  bool persistent;
  SInstanceList active;
  SInstanceList deactivated;
  CPhysicsWorld* physicsWorld;  // null unless the room uses physics
};

// The live rooms, indexed by room index.
void RoomArray_SetLength(int32_t n);
int32_t RoomArray_Length();
CRoom*& RoomArray_At(int32_t i);
