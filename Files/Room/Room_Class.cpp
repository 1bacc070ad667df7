#include "Files/Room/Room_Class.h"

#include <cstring>

#include "Files/Platform/cARRAY_CLASS.h"
#include "Files/Physics/Physics_World.h"
#include "Files/Run/Run_Global.h"

CRoom::CRoom()
    : caption(nullptr), speed(30), width(640), height(480), persistent(false), active{nullptr, nullptr, 0},
      deactivated{nullptr, nullptr, 0}, physicsWorld(nullptr) {
  colour = 0;
  showColour = false;
  viewsEnabled = false;
  // The room's entry fills these; until then: no background, no view target.
  for (SRoomBackground& b : backgrounds) b = SRoomBackground{false, false, -1, 0, 0, false, false, 0, 0, 1, 1, 0xFFFFFF, 1};
  for (SView& v : views) v = SView{false, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1, -1};
}

CRoom::~CRoom() {
  delete physicsWorld;
  physicsWorld = nullptr;
  SetCaption(nullptr);
}

void CRoom::SetCaption(const char* text) {
  if (text == nullptr) {
    MEM_FREE(caption);
    caption = nullptr;
    return;
  }
  size_t n = strlen(text) + 1;
  if (caption == nullptr || static_cast<size_t>(MemoryManager::GetSize(caption)) < n) {
    caption = static_cast<char*>(MEM_REALLOC(caption, n));
  }
  memcpy(caption, text, n);
}

namespace {
cARRAY_CLASS<CRoom> g_Rooms;
}

void RoomArray_SetLength(int32_t n) {
  if (n == 0) {
    // Slots already released elsewhere carry the freed-memory marker: skip them.
    CRoom* freed = reinterpret_cast<CRoom*>(static_cast<uintptr_t>(ROOM_FREED_MARKER));
    for (int32_t i = 0; i < g_Rooms.Count; ++i) {
      if (g_Rooms[i] == freed) g_Rooms[i] = nullptr;
    }
  }
  int32_t old = g_Rooms.Count;
  g_Rooms.setLength(n);
  for (int32_t i = old; i < n; ++i) g_Rooms[i] = nullptr;
}

int32_t RoomArray_Length() { return g_Rooms.Count; }

CRoom*& RoomArray_At(int32_t i) { return g_Rooms[i]; }
