// The small game world that the saved-game target loads into and the seed
// writer saves: two objects (the second a child of the first), a current
// room with two placed instances, a tile and a deactivated instance, a
// persistent room left earlier, instance and global variables of every kind
// and a virtual button. Built from an asset file as a game's is.
#pragma once
#include <cstdint>
#include <vector>

#include "Files/Code/Code_Compiled.h"
#include "Files/Code/Code_Main.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Function/Function_Buffer.h"
#include "Files/IO/IO_Main.h"
#include "Files/Instance/Instance_Class.h"
#include "Files/Object/Object_Event.h"
#include "Files/Object/Object_Main.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Global.h"
#include "Files/Run/Run_Queue.h"
#include "Files/TimeLine/TimeLine_Main.h"
#include "Files/Variable/Variable_Access.h"
#include "Files/Variable/Variable_List.h"
#include "Tools/AssetWriter/AssetWriter.h"
#include "tests/support/SaveWorldRooms.h"

// The asset-file side and the teardown, shared with the unit tests' world
// (tests/support/WorldTest.cpp).
namespace world_test {
void ResetForm();
bool LoadImage(const std::vector<uint8_t>& bytes, uint8_t** image);
void FreeForm(uint8_t* image);
void FreeWorld(uint8_t* image);
}  // namespace world_test

namespace save_world {

inline uint8_t*& Image() {
  static uint8_t* image = nullptr;
  return image;
}

inline std::vector<uint8_t> AssetFile() {
  using namespace AssetWriter;
  CWriter w;
  SGen8 h;
  h.version = 14;
  h.roomOrder = {0, 1};
  WriteGEN8(w, h);
  WriteObjectsAndRooms(w);
  return w.Finish();
}

inline void Set(CVariableList* list, const char* name, int32_t index, const char* text, double real) {
  ScriptValue v = {};
  if (text) Value_SetString(&v, text);
  else Value_SetReal(&v, real);
  list->Set(Code_Variable_FindOrAdd(name), index, &v);
  Value_Free(&v);
}

// False when the asset file did not load.
inline bool Build() {
  static GameDescriptor descriptor{};
  CInstance_Hash_Init();
  Code_SetGameDescriptor(&descriptor);
  world_test::ResetForm();
  Run_PendingRoomCode = -1;
  Run_CurrentRoom = nullptr;
  if (!world_test::LoadImage(AssetFile(), &Image())) return false;
  Room_SetLastInstanceId(100010);
  Run_Global_Init();
  Variable_InitGlobals();
  IO_Init();
  CRoom* room = OpenRooms();
  CInstance* a = CInstance_Hash_Find(100001);
  CInstance* b = CInstance_Hash_Find(100002);
  if (!a || !b) return false;
  Set(a->variables, "hp", ARRAY_NO_INDEX, nullptr, 42.5);
  Set(a->variables, "name", ARRAY_NO_INDEX, "ann", 0);
  Set(a->variables, "grid", 1 * 32000 + 2, nullptr, 7);
  Set(a->variables, "grid", 0, "cell", 0);
  Set(b->variables, "name", ARRAY_NO_INDEX, "bob", 0);
  CInstance* c = room->CreateInstance(30, 40, 0);
  c->deactivated = true;
  room->UpdateActivation();
  Set(Variable_Globals(), "best", ARRAY_NO_INDEX, nullptr, 99);
  Variable_DefineGlobal(Code_Variable_FindOrAdd("best"));
  Run_Score = 1234;
  Run_Lives = 3;
  Run_Health = 55.25;
  Run_SetText(&Run_CaptionScore, "Score: ");
  SVirtualButton* vb = IO_AllocVirtualButton();
  vb->x = 11;
  vb->right = 21;
  vb->key = 37;
  return true;
}

inline void Free() {
  Game_ClearQueue();
  Run_SetCurrentRoom(nullptr);
  RoomArray_SetLength(0);
  Buffer_FreeAll();
  IO_End();
  Variable_Free();
  Code_Variable_FreeAll();
  VariableList_FreePool();
  Run_Global_Free();
  world_test::FreeWorld(Image());
  Image() = nullptr;
}

}  // namespace save_world
