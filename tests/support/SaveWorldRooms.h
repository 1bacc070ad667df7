// The saved-game world's objects and rooms, written and opened by the save
// tests and the saved-game fuzz target alike: objects 0 and 1 (a child of 0);
// room 0 places an instance of each and a tile; room 1 is persistent and empty.
#pragma once
#include <vector>

#include "Files/Instance/Instance_Class.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Global.h"
#include "Tools/AssetWriter/AssetWriter.h"

namespace save_world {

inline void WriteObjectsAndRooms(AssetWriter::CWriter& w) {
  using namespace AssetWriter;
  std::vector<SObjectEntry> o(2);
  o[0].depth = 5;
  o[1].depth = 3;
  o[1].parent = 0;
  WriteOBJT(w, o, 14);
  std::vector<AssetWriter::SRoomEntry> r(2);
  r[0].caption = "Level";
  SRoomInstanceRecord i0, i1;
  i0.id = 100001;
  i0.x = 10;
  i1.id = 100002;
  i1.object = 1;
  i1.x = 20;
  r[0].instances = {i0, i1};
  SRoomTileRecord t0;
  t0.depth = 10;
  t0.id = 10000001;
  r[0].tiles = {t0};
  r[1].persistent = true;
  WriteROOM(w, r);
}

// Room 0 becomes the current room (returned); room 1 is a persistent room left earlier,
// whose one instance is out of the id hash.
inline CRoom* OpenRooms() {
  RoomArray_SetLength(2);
  CRoom* room = new CRoom();
  room->CopyFromTemplate(Room_GetTemplate(0), true);
  RoomArray_At(0) = room;
  Run_SetCurrentRoom(room);
  Run_CurrentRoomIndex = 0;
  CRoom* kept = new CRoom();
  kept->CopyFromTemplate(Room_GetTemplate(1), false);
  kept->SetCaption("Kept");
  InstanceList_Insert(&kept->active, new CInstance(7, 8, 100005, 0, false));
  RoomArray_At(1) = kept;
  return room;
}

}  // namespace save_world
