// A room, as a template (from the ROOM chunk or made at run time) or live
// (the current room, built from its template): size, speed, backgrounds,
// views, the depth-ordered instance lists and the tiles.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Platform/MemoryManager.h"

class CCode;
class CInstance;
class CPhysicsWorld;
class IBuffer;
class CBufferReader;

// Instances in ascending list depth, linked through their next/previous fields.
struct SInstanceList {
  CInstance* first;
  CInstance* last;
  int32_t count;
  // Each instance's listRank ascends along the list.
  bool ranked = false;
  // Some instance in the list may be marked deleted (set by
  // CInstance::MarkDeleted only): a purge walks the list only when set.
  bool purgeDue = false;
  // The instance InstanceList_Insert put in last (null once it leaves): many
  // put in at one depth start their walk there.
  CInstance* hint = nullptr;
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

class CTileIndex;

struct STile {
  float x, y;
  int32_t index;  // background
  int32_t left, top, width, height;
  float depth;
  int32_t id;
  float xscale, yscale;
  int32_t blend;
  float alpha;
  bool visible;
  bool deleted;  // a gap left by tile_delete until the array is closed up
};

// A placed instance of a template. `code` is a position in the code list.
struct SRoomInstanceEntry {
  int32_t x, y, object, id, code;
  float xscale, yscale;
  uint32_t colour;  // blend in the low 24 bits, alpha 0..255 in the top byte
  float rotation;
};

struct SRoomTileEntry {
  int32_t x, y, background, left, top, width, height, depth, id;
  float xscale, yscale;
  uint32_t colour;
};

// What a template keeps of its entry: the speed and the placed instances and
// tiles (copies read field by field from the file).
struct SRoomEntry {
  int32_t speed;
  int32_t instanceCount, instanceCapacity;
  SRoomInstanceEntry* instances;
  int32_t tileCount, tileCapacity;
  SRoomTileEntry* tiles;
};

class CRoom {
 public:
  CRoom();
  ~CRoom();

  static void* operator new(size_t n) { return MEM_ALLOC(n); }
  static void operator delete(void* p) { MEM_FREE(p); }

  // Copies the text into the room's caption block; null frees it.
  void SetCaption(const char* text);
  // The creation-code text only (the compiled code stays); null frees it.
  void SetCode(const char* text);
  void SetName(const char* text);

  // Back to the defaults: frees both instance lists (ids leave the id hash),
  // the creation order and the tiles, and forgets the entry.
  void Clear();
  void Free();
  // Fills a template from the ROOM entry at entryOffset; false when the entry
  // or one of its lists does not fit in the image.
  bool LoadFromEntry(const uint8_t* image, uint32_t imageLength, uint32_t entryOffset, int32_t formatVersion);
  // Makes this room a copy of the template; with `create`, the template's
  // placed instances and tiles are made.
  void CopyFromTemplate(const CRoom* source, bool create);
  // Gives a room made at run time its own empty entry (speed 30).
  void CreateEntry();

  int32_t AddInstanceEntry(float x, float y, int32_t object);
  int32_t AddTileEntry(int32_t background, int32_t left, int32_t top, int32_t width, int32_t height, float x, float y,
                       float depth, float xscale, float yscale, uint32_t colour);
  void ClearTileEntries();

  CInstance* CreateInstance(float x, float y, int32_t object);
  void RemoveInstance(CInstance* inst);
  void PurgeDeleted();
  void UpdateActivation();
  void FreeActiveInstances();
  void FreeDeactivatedInstances();

  // The tiles as a game sees them: deepest first, then in the order added.
  // Reading them closes up the gaps deletes left (deletes stay linear).
  STile* Tiles();
  const STile* Tiles() const;
  int32_t TileCount() const { return tileSlots - tileGaps; }
  // Appends the tile with the next id; its position in Tiles().
  int32_t AddTile(const STile& tile);
  // The tile with that id, null when none; valid until tiles are added or deleted.
  STile* FindTile(int32_t id);
  void DeleteTile(STile* tile);
  void HideTileLayer(float depth);
  void ShowTileLayer(float depth);
  void ShiftTileLayer(float depth, float dx, float dy);
  void SetTileLayerDepth(float from, float to);
  void DeleteTileLayer(float depth);
  void DeleteTilesAt(float depth, float x, float y);
  int32_t FindTileAt(float depth, float x, float y) const;  // a position in Tiles(), or -1
  void SortTiles();

  void ScrollBackgrounds();

  // The room's record in a saved game. A room with a physics world cannot be
  // saved: the error is shown with abort, and the record is still written.
  // False when an instance's variable could not be written whole.
  bool Save(IBuffer* buffer);
  // Reads the record into this room (fresh from the constructor). With
  // addToHash the instances also join the id hash and their objects' lists;
  // otherwise they stay out of both until JoinInstances. False with the
  // reader's reason when the record is cut short or damaged; the tile counter
  // is left as it was either way.
  bool Load(CBufferReader& reader, bool addToHash);
  // Active instances that are not deactivated join their objects' lists, and
  // every instance whose id is not yet in the id hash enters it.
  void JoinInstances();

  char* caption;
  int32_t speed;
  int32_t width, height;
  bool persistent;
  uint32_t colour;
  bool showColour;
  SRoomBackground backgrounds[ROOM_BACKGROUND_COUNT];
  bool viewsEnabled;
  bool clearViewBackground;
  bool clearDisplay;
  SView views[ROOM_VIEW_COUNT];
  char* creationCodeText;
  CCode* creationCode;  // shared with the rooms copied from this one
  bool usesPhysics;
  int32_t gravityX, gravityY;
  float pixelsToMetres;
  SInstanceList active;
  SInstanceList deactivated;
  int32_t* creationOrder;
  int32_t creationOrderCount;
  SRoomEntry* entry;
  CPhysicsWorld* physicsWorld;  // null unless the room uses physics
  char* name;
  bool ownsEntry;  // made by room_duplicate: its entry lists are its own copies

  // Not part of the room's record: who frees what.
  bool entryAllocated;  // the entry was made for this room and goes with it

 private:
  void FreeEntry();
  void ResetFields();
  void CloseTileGaps() const;
  void FreeTilesIfEmpty();

  // The tile array holds deleted tiles (gaps) until it is next read by position.
  mutable STile* tiles;
  mutable int32_t tileSlots;  // tiles and gaps
  mutable int32_t tileGaps;
  int32_t tileCapacity;
  mutable CTileIndex* tileIndex;  // made at the first look-up by id
  mutable int32_t tileCache;      // where the last tile found by id sits
};

// Room creation code objects live until the templates are freed: every room
// copied from a template shares its code object.
void Room_FreeCodes();

// The id counters: a new instance or tile takes the counter plus 1.
extern int32_t Room_LastInstanceId;
extern int32_t Room_LastTileId;
// The last ids given to placed instances and tiles added to templates: a
// saved game does not hold the templates, so a load keeps the counters at
// least here.
extern int32_t Room_LastAddedInstanceId;
extern int32_t Room_LastAddedTileId;

// The live rooms, indexed by room index.
void RoomArray_SetLength(int32_t n);
int32_t RoomArray_Length();
CRoom*& RoomArray_At(int32_t i);
