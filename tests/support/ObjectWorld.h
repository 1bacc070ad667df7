// The teardown of what object-world tests make: instances, objects, sprites,
// paths, queued events and pooled variable lists, in the order they depend.
#pragma once
#include "Files/Instance/Instance_Class.h"
#include "Files/Object/Object_Main.h"
#include "Files/Path/Path_Main.h"
#include "Files/Room/Room_Class.h"
#include "Files/Run/Run_Global.h"
#include "Files/Run/Run_Queue.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Variable/Variable_List.h"

// A new instance in the room's active list and the id hash.
inline CInstance* PlaceInstance(CRoom* room, int32_t id, int32_t object, float x, float y) {
  CInstance* inst = new CInstance(x, y, id, object, true);
  InstanceList_Insert(&room->active, inst);
  CInstance_Hash_Add(id, inst);
  return inst;
}

inline void FreeObjectWorld() {
  Instance_FreeAll();
  Object_FreeAll();
  Sprite_Free();
  Path_FreeAll();
  Run_FreeQueues();
  VariableList_FreePool();
}

// The same after the current room, which deletes the instances it lists.
inline void FreeRoomAndObjectWorld(CRoom* room) {
  Run_SetCurrentRoom(nullptr);
  Run_ClearQueues();
  delete room;
  FreeObjectWorld();
}
