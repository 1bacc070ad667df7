// The room physics tests run in, and the teardown of what they make in it.
#pragma once
#include "Files/Instance/Instance_Class.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Event.h"
#include "Files/Object/Object_Main.h"
#include "Files/Path/Path_Main.h"
#include "Files/Physics/Physics_Fixture.h"
#include "Files/Physics/Physics_Joint.h"
#include "Files/Physics/Physics_World.h"
#include "Files/Room/Room_Class.h"
#include "Files/Run/Run_Global.h"
#include "Files/Run/Run_Queue.h"
#include "Files/Sprite/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Variable/Variable_List.h"
#include "support/ObjectWorld.h"

// Fresh sprite and object tables: one 32x32 sprite when `objects` show it,
// then that many objects (with no sprite when `withSprite` is false).
inline void PhysicsRoom_MakeObjects(int objects, bool withSprite) {
  Sprite_Init();
  int32_t sprite = -1;
  if (withSprite) {
    sprite = Sprite_CreateEmpty();
    CSprite* sp = Sprite_Get(sprite);
    sp->width = sp->height = 32;
    sp->frameCount = 1;
  }
  Object_InitTable();
  for (int i = 0; i < objects; ++i) {
    int32_t o = Object_Add();
    if (withSprite) Object_Get(o)->spriteIndex = sprite;
  }
}

// A room with a physics world (0.1 metres a pixel, 30 steps a second), made current.
inline CRoom* PhysicsRoom_Open() {
  CRoom* room = new CRoom();
  room->speed = 30;
  room->physicsWorld = CPhysicsWorld::Create(0.1f, 30);
  Run_CurrentRoom = room;
  return room;
}

// Frees the room and all a test made in it.
inline void PhysicsRoom_Close(CRoom* room) {
  Run_CurrentRoom = nullptr;
  delete room;
  Instance_FreeAll();
  PhysicsFixture_FreeAll();
  PhysicsJoint_FreeAll();
  ObjectLists_Free();
  Object_FreeAll();
  Sprite_Free();
  Path_FreeAll();
  Run_FreeQueues();
  VariableList_FreePool();
}
