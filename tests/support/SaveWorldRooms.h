// The saved-game world's objects and rooms, written by the save tests and the
// saved-game fuzz target alike: objects 0 and 1 (a child of 0); room 0 places
// an instance of each and a tile; room 1 is persistent and empty.
#pragma once
#include <vector>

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

}  // namespace save_world
