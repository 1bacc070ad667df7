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

constexpr int32_t ROOM_BACKGROUND_COUNT = 8;
constexpr int32_t ROOM_VIEW_COUNT = 8;

struct SRoomBackground {
  bool visible, foreground;
  int32_t index;
  float x, y;
  bool htiled, vtiled;
  float hspeed, vspeed;
  float xscale, yscale;
  int32_t blend;
  float alpha;
};

struct SView {
  bool visible;
  float xview, yview, wview, hview;
  int32_t xport, yport, wport, hport;
  float angle;
  int32_t hborder, vborder, hspeed, vspeed;
  int32_t object;
  int32_t surfaceId;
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
  uint32_t colour;
  bool showColour;
  SRoomBackground backgrounds[ROOM_BACKGROUND_COUNT];
  bool viewsEnabled;
  SView views[ROOM_VIEW_COUNT];
  SInstanceList active;
  SInstanceList deactivated;
  CPhysicsWorld* physicsWorld;  // null unless the room uses physics
};

// The live rooms, indexed by room index.
void RoomArray_SetLength(int32_t n);
int32_t RoomArray_Length();
CRoom*& RoomArray_At(int32_t i);
