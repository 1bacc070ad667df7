/*
 * Builds rooms, keeps their instances and tiles while they run, and saves and restores them.
 * LoadFromEntry reads settings and a list of placed things from the asset image; CopyFromTemplate
 * turns another room's settings and entry into live instances and tiles. Live instances sit in an
 * active or a deactivated list and are looked up through one id hash shared by the rooms; flags
 * set on them take effect when PurgeDeleted and UpdateActivation run. Deleted tiles stay in their
 * array as gaps until code that needs positions closes them. Save and Load must agree field by
 * field.
 */
#include "Files/Room/Room_Class.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "Files/Background/Background_Class.h"
#include "Files/Background/Background_Main.h"
#include "Files/Buffer/Buffer_Reader.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Builtin.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Value.h"
#include "Files/Base/Console.h"
#include "Files/Code/Code_Main.h"
#include "Files/Instance/Instance_Class.h"
#include "Files/Object/Event_Class.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Main.h"
#include "Files/Platform/cARRAY_CLASS.h"
#include "Files/Physics/Physics_World.h"
#include "Files/Room/Room_TileIndex.h"
#include "Files/Run/Run_Global.h"
#include "Files/Run/Run_Queue.h"
#include "Files/Runner/Runner_FormCheck.h"
#include "Platform/SlotTable.h"

// The counters hold the last id given out, so the first new instance gets 100001 and the first new
// tile 10000001.
int32_t Room_LastInstanceId = 100000;
int32_t Room_LastTileId = 10000000;
// AddInstanceEntry records its id here; CreateInstance, which makes live instances, leaves it
// alone.
int32_t Room_LastAddedInstanceId = 0;
int32_t Room_LastAddedTileId = 0;

namespace {
// Past the largest 32-bit id the count starts again above the object indices
// (never the negative keyword ids), passing ids of instances that still exist.
int32_t NextInstanceId() {
  // The limit is tested before adding, because INT32_MAX + 1 is undefined for signed integers.
  do Room_LastInstanceId = Room_LastInstanceId == INT32_MAX ? 100001 : Room_LastInstanceId + 1;
  while (CInstance_Hash_Find(Room_LastInstanceId) != nullptr);
  return Room_LastInstanceId;
}

inline int32_t ReadI32(const uint8_t* p) { return static_cast<int32_t>(Form_ReadU32(p)); }
inline float ReadF32(const uint8_t* p) {
  uint32_t v = Form_ReadU32(p);
  float f;
  // The bits are copied rather than read through a cast pointer, which would break the aliasing
  // rules.
  memcpy(&f, &v, 4);
  return f;
}

// A text at a file offset, or null when the offset names none.
const char* TextAt(const uint8_t* image, uint32_t imageLength, uint32_t offset) {
  // Demanding a zero byte inside the image lets callers use strlen on the result without running
  // past its end.
  if (offset == 0 || offset >= imageLength || memchr(image + offset, 0, imageLength - offset) == nullptr)
    return nullptr;
  return reinterpret_cast<const char*>(image + offset);
}

// The records of a list {count, offsets}: false when the list or a record
// does not fit. Each record is handed to `take` as a pointer.
template <typename F>
bool ForEachRecord(const uint8_t* image, uint32_t imageLength, uint32_t list, uint32_t recordSize, F take) {
  if (list == 0) return true;
  // Comparing before subtracting keeps the unsigned difference from wrapping when `list` lies
  // beyond the image.
  if (list > imageLength || imageLength - list < 4) return false;
  uint32_t count = Form_ReadU32(image + list);
  // Each offset takes four bytes, so a list with 20 bytes left can hold at most (20 - 4) / 4 = 4
  // records. This also bounds what callers allocate from `count`.
  if (count > (imageLength - list - 4) / 4) return false;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t at = Form_ReadU32(image + list + 4 + 4 * i);
    // Records before a bad one have already been taken, so callers can be left with part of the
    // list after a false return.
    if (at == 0 || at > imageLength || imageLength - at < recordSize) return false;
    take(i, count, image + at);
  }
  return true;
}

bool Contains(const STile& t, float x, float y) {
  // The left and top edges belong to the tile, the right and bottom do not, so neighbours never
  // share a point. A tile at x 32, width 16 and scale 2 covers 32 up to, but not including, 64.
  return t.x <= x && x < t.x + t.width * t.xscale && t.y <= y && y < t.y + t.height * t.yscale;
}

// Owns the creation codes that LoadFromEntry makes. Rooms share the bare pointers, through
// CopyFromTemplate, and never delete them, so a code outlives its room until Room_FreeCodes.
CCode** g_Codes = nullptr;
int32_t g_CodeCount = 0;

void KeepCode(CCode* code) {
  g_Codes = static_cast<CCode**>(MEM_REALLOC(g_Codes, sizeof(CCode*) * (g_CodeCount + 1)));
  g_Codes[g_CodeCount++] = code;
}

// Removes the id from the hash only when it names this very instance.
void HashForget(CInstance* inst) {
  // Two instances can carry one id, as JoinInstances hashes only the first; removing by id alone
  // would then drop the other one's entry.
  if (CInstance_Hash_Find(inst->id) == inst) CInstance_Hash_Remove(inst->id, HASH_KEEP);
}

// The ids of the instances waiting in the live rooms other than `except`
// (a persistent room left behind keeps its instances), sorted; `n` their count.
int32_t* WaitingIds(const CRoom* except, int32_t* n);
}  // namespace

CRoom::CRoom()
    : caption(nullptr), creationCodeText(nullptr), creationCode(nullptr), active{nullptr, nullptr, 0, false},
      deactivated{nullptr, nullptr, 0, false}, creationOrder(nullptr), creationOrderCount(0), entry(nullptr),
      physicsWorld(nullptr), name(nullptr), ownsEntry(false), entryAllocated(false), tiles(nullptr), tileSlots(0),
      tileGaps(0), tileCapacity(0), tileIndex(nullptr), tileCache(-1) {
  // Set before Clear, because ResetFields carries each view's surface id over and would otherwise
  // keep an uninitialised value.
  for (SView& v : views) v.surfaceId = -1;
  // ResetFields does not touch these two flags, so they get their starting values here and survive
  // a later Clear.
  clearViewBackground = true;
  clearDisplay = true;
  Clear();
}

CRoom::~CRoom() { Free(); }

void CRoom::ResetFields() {
  tileCache = -1;
  speed = 30;
  width = 640;
  height = 480;
  persistent = false;
  colour = 0xC0C0C0;
  showColour = true;
  viewsEnabled = false;
  for (SRoomBackground& b : backgrounds) b = SRoomBackground{false, false, -1, 0, 0, true, true, 0, 0, 1, 1, 0xFFFFFF, 1};
  for (SView& v : views) {
    // The surface id belongs to this room's view and not to its settings, so it is held across the
    // reset, as in CopyFromTemplate.
    int32_t surface = v.surfaceId;
    v = SView{false, 0, 0, 640, 480, 0, 0, 640, 480, 0, 32, 32, -1, -1, -1, surface};
  }
  usesPhysics = false;
  gravityX = 0;
  gravityY = 10;
  pixelsToMetres = 0.1f;
}

// Empties the room but keeps its texts, name, creation code and physics world; Free drops those as
// well. The tile index goes with the array because it refers to its slots.
void CRoom::Clear() {
  ResetFields();
  FreeActiveInstances();
  FreeDeactivatedInstances();
  MEM_FREE(creationOrder);
  creationOrder = nullptr;
  creationOrderCount = 0;
  MEM_FREE(tiles);
  tiles = nullptr;
  tileSlots = tileGaps = tileCapacity = 0;
  delete tileIndex;
  tileIndex = nullptr;
  FreeEntry();
}

// An entry may be borrowed from a template, in which case `entryAllocated` is false and the
// pointer is only forgotten. A template's entry must therefore outlive the rooms that borrow it.
void CRoom::FreeEntry() {
  if (entryAllocated && entry != nullptr) {
    MEM_FREE(entry->instances);
    MEM_FREE(entry->tiles);
    MEM_FREE(entry);
  }
  entry = nullptr;
  entryAllocated = false;
}

void CRoom::Free() {
  delete physicsWorld;
  physicsWorld = nullptr;
  SetCaption(nullptr);
  MEM_FREE(creationCodeText);
  creationCodeText = nullptr;
  // Only forgotten: the code belongs to `g_Codes`.
  creationCode = nullptr;
  Clear();
  MEM_FREE(name);
  name = nullptr;
}

namespace {
// A copy of the text in the room's own block, grown only when too small;
// null frees it.
void KeepText(char*& slot, const char* text) {
  if (text == nullptr) {
    MEM_FREE(slot);
    slot = nullptr;
    return;
  }
  size_t n = strlen(text) + 1;
  // The length includes the closing zero, so "abc" needs four bytes. A shorter text reuses the
  // block it finds.
  if (slot == nullptr || static_cast<size_t>(MemoryManager::GetSize(slot)) < n)
    slot = static_cast<char*>(MEM_REALLOC(slot, n));
  memcpy(slot, text, n);
}
}  // namespace

void CRoom::SetCode(const char* text) { KeepText(creationCodeText, text); }
void CRoom::SetCaption(const char* text) { KeepText(caption, text); }

void CRoom::SetName(const char* text) {
  // The old name goes first, so `text` must not point into it.
  MEM_FREE(name);
  name = String_Dup(text);
}

// Starts from an emptied room, so one object can be loaded again. A false return may leave the
// room partly filled: settings read before the bad list stay, and so do the records taken from it.
STARTUP_CODE bool CRoom::LoadFromEntry(const uint8_t* image, uint32_t imageLength, uint32_t at, int32_t formatVersion) {
  Free();
  // The record has 14 words, or 22 from version 6 on. The last reads, at byte 52 and at byte 84,
  // end exactly at 56 and 88.
  uint32_t words = formatVersion >= 6 ? 22 : 14;
  if (at == 0 || at > imageLength || imageLength - at < words * 4) return false;
  const uint8_t* e = image + at;
  SetName(TextAt(image, imageLength, Form_ReadU32(e)));
  const char* cap = TextAt(image, imageLength, Form_ReadU32(e + 4));
  if (cap != nullptr) SetCaption(cap);
  // Size and speed are read early because the physics world is created with the speed and
  // stretched backgrounds are scaled from the size.
  width = ReadI32(e + 8);
  height = ReadI32(e + 12);
  speed = ReadI32(e + 16);
  persistent = Form_ReadU32(e + 20) != 0;
  colour = Form_ReadU32(e + 24);
  showColour = Form_ReadU32(e + 28) != 0;
  // The same field holds either a code index, where -1 means none, or the offset of a source text.
  if (Event_CodeByIndex()) {
    int32_t index = ReadI32(e + 32);
    creationCodeText = String_Dup("");
    creationCode = index == -1 ? nullptr : CCode::FromIndex(index, false);
  } else {
    const char* text = TextAt(image, imageLength, Form_ReadU32(e + 32));
    creationCodeText = String_Dup(text != nullptr ? text : "");
    // An absent or empty text is no code: nothing to compile, run or describe.
    creationCode = creationCodeText[0] != '\0' ? CCode::FromText(creationCodeText, false) : nullptr;
  }
  if (creationCode != nullptr) KeepCode(creationCode);
  // The third bit is stored inverted: flags of 3 enable views and leave `clearDisplay` true, while
  // 7 makes it false.
  uint32_t flags = Form_ReadU32(e + 36);
  viewsEnabled = (flags & 1) != 0;
  clearViewBackground = (flags & 2) != 0;
  clearDisplay = (flags & 4) == 0;
  if (formatVersion >= 6) {
    usesPhysics = Form_ReadU32(e + 56) != 0;
    gravityX = Value_TruncClampInt32(ReadF32(e + 76));
    gravityY = Value_TruncClampInt32(ReadF32(e + 80));
    pixelsToMetres = ReadF32(e + 84);
    delete physicsWorld;
    physicsWorld = nullptr;
    if (usesPhysics) {
      // Pixels become metres through this value and back through its
      // reciprocal, so only a positive finite one can make a world.
      if (!(std::isfinite(pixelsToMetres) && pixelsToMetres > 0.0f)) {
        DebugConsole->Output("Room %s: pixels to metres %g is not a positive number; no physics world\n",
                             name != nullptr ? name : "", static_cast<double>(pixelsToMetres));
      } else {
        physicsWorld = CPhysicsWorld::Create(pixelsToMetres, speed);
        if (physicsWorld != nullptr)
          physicsWorld->SetGravity(static_cast<float>(gravityX), static_cast<float>(gravityY));
      }
    }
  }

  // The readers below test the entry's arrays for null and rely on zero counts, so this memory has
  // to come back zeroed.
  entry = static_cast<SRoomEntry*>(MEM_ALLOC(sizeof(SRoomEntry)));
  entryAllocated = true;
  entry->speed = speed;
  // Records beyond the room's fixed number of backgrounds are ignored, yet they must still fit in
  // the image for the load to succeed.
  bool ok = ForEachRecord(image, imageLength, Form_ReadU32(e + 40), 40, [&](uint32_t i, uint32_t, const uint8_t* r) {
    if (i >= uint32_t(ROOM_BACKGROUND_COUNT)) return;
    SRoomBackground& b = backgrounds[i];
    b.visible = Form_ReadU32(r) != 0;
    b.foreground = Form_ReadU32(r + 4) != 0;
    b.index = ReadI32(r + 8);
    b.x = float(ReadI32(r + 12));
    b.y = float(ReadI32(r + 16));
    b.htiled = Form_ReadU32(r + 20) != 0;
    b.vtiled = Form_ReadU32(r + 24) != 0;
    b.hspeed = float(ReadI32(r + 28));
    b.vspeed = float(ReadI32(r + 32));
    b.blend = 0xFFFFFF;
    b.alpha = 1;
    // A stretched background covers the room: its scale is the room's size over its own.
    const CBackground* art = Form_ReadU32(r + 36) != 0 ? Background_Get(b.index) : nullptr;
    // A 320-wide image in a 640-wide room gets scale 2. Without a usable image the scale stays at
    // the 1 that ResetFields gave it.
    if (art && art->GetWidth() > 0) b.xscale = float(width) / float(art->GetWidth());
    if (art && art->GetHeight() > 0) b.yscale = float(height) / float(art->GetHeight());
  });
  // Once one list has failed, the `ok &&` keeps the remaining lists from being read.
  ok = ok && ForEachRecord(image, imageLength, Form_ReadU32(e + 44), 56, [&](uint32_t i, uint32_t, const uint8_t* r) {
    if (i >= uint32_t(ROOM_VIEW_COUNT)) return;
    SView& v = views[i];
    v.visible = Form_ReadU32(r) != 0;
    v.xview = float(ReadI32(r + 4));
    v.yview = float(ReadI32(r + 8));
    v.wview = float(ReadI32(r + 12));
    v.hview = float(ReadI32(r + 16));
    v.xport = ReadI32(r + 20);
    v.yport = ReadI32(r + 24);
    v.wport = ReadI32(r + 28);
    v.hport = ReadI32(r + 32);
    v.hborder = ReadI32(r + 36);
    v.vborder = ReadI32(r + 40);
    v.hspeed = ReadI32(r + 44);
    v.vspeed = ReadI32(r + 48);
    v.object = ReadI32(r + 52);
    v.angle = 0;
  });
  ok = ok && ForEachRecord(image, imageLength, Form_ReadU32(e + 48), 36, [&](uint32_t i, uint32_t n, const uint8_t* r) {
    // The first record allocates room for the whole list, so an empty list allocates nothing and
    // the array never moves during the read.
    if (entry->instances == nullptr) {
      entry->instances = static_cast<SRoomInstanceEntry*>(MEM_ALLOC(sizeof(SRoomInstanceEntry) * n));
      entry->instanceCapacity = int32_t(n);
    }
    SRoomInstanceEntry& d = entry->instances[i];
    d.x = ReadI32(r);
    d.y = ReadI32(r + 4);
    d.object = ReadI32(r + 8);
    d.id = ReadI32(r + 12);
    d.code = Code_Add(ReadI32(r + 16), false);
    d.xscale = ReadF32(r + 20);
    d.yscale = ReadF32(r + 24);
    d.colour = Form_ReadU32(r + 28);
    d.rotation = ReadF32(r + 32);
    // Raised record by record, so after a failure the count covers only entries that were filled
    // in.
    entry->instanceCount = int32_t(i + 1);
  });
  ok = ok && ForEachRecord(image, imageLength, Form_ReadU32(e + 52), 48, [&](uint32_t i, uint32_t n, const uint8_t* r) {
    if (entry->tiles == nullptr) {
      entry->tiles = static_cast<SRoomTileEntry*>(MEM_ALLOC(sizeof(SRoomTileEntry) * n));
      entry->tileCapacity = int32_t(n);
    }
    SRoomTileEntry& d = entry->tiles[i];
    d.x = ReadI32(r);
    d.y = ReadI32(r + 4);
    d.background = ReadI32(r + 8);
    d.left = ReadI32(r + 12);
    d.top = ReadI32(r + 16);
    d.width = ReadI32(r + 20);
    d.height = ReadI32(r + 24);
    d.depth = ReadI32(r + 28);
    d.id = ReadI32(r + 32);
    d.xscale = ReadF32(r + 36);
    d.yscale = ReadF32(r + 40);
    d.colour = Form_ReadU32(r + 44);
    entry->tileCount = int32_t(i + 1);
  });
  return ok;
}

// Drops whatever entry the room had and gives it an empty one of its own, with the same default
// speed as ResetFields.
void CRoom::CreateEntry() {
  FreeEntry();
  entry = static_cast<SRoomEntry*>(MEM_ALLOC(sizeof(SRoomEntry)));
  entry->speed = 30;
  entryAllocated = true;
}

// With `create`, the template's placed entries become live instances and tiles; without it, only
// what is live in the template is copied. `t` must not be this room, since Clear runs before it is
// read. A null template leaves a cleared room.
void CRoom::CopyFromTemplate(const CRoom* t, bool create) {
  // A world left from before would outlive the room's new settings.
  delete physicsWorld;
  physicsWorld = nullptr;
  Clear();
  if (t == nullptr) return;
  // The world has to exist before any instance is made below, because each is given its fixture in
  // it.
  if (t->physicsWorld != nullptr) physicsWorld = CPhysicsWorld::Copy(t->physicsWorld);
  SetCaption(t->caption);
  width = t->width;
  height = t->height;
  speed = t->speed;
  persistent = t->persistent;
  colour = t->colour;
  showColour = t->showColour;
  MEM_FREE(creationCodeText);
  // The text is duplicated because each room frees its own, while the compiled code is shared.
  creationCodeText = String_Dup(t->creationCodeText);
  creationCode = t->creationCode;
  usesPhysics = t->usesPhysics;
  gravityX = t->gravityX;
  gravityY = t->gravityY;
  pixelsToMetres = t->pixelsToMetres;
  memcpy(backgrounds, t->backgrounds, sizeof backgrounds);
  viewsEnabled = t->viewsEnabled;
  clearViewBackground = t->clearViewBackground;
  clearDisplay = t->clearDisplay;
  for (int32_t i = 0; i < ROOM_VIEW_COUNT; ++i) {
    int32_t surface = views[i].surfaceId;
    views[i] = t->views[i];
    views[i].surfaceId = surface;
  }
  // A room that owns its entry gets a deep copy it can add to; any other borrows the template's,
  // and AddInstanceEntry and AddTileEntry then refuse with -1.
  if (ownsEntry) {
    entry = static_cast<SRoomEntry*>(MEM_ALLOC(sizeof(SRoomEntry)));
    entryAllocated = true;
    if (t->entry != nullptr) {
      entry->speed = t->entry->speed;
      // Capacity is set to the count and not to the template's capacity, because the arrays below
      // are allocated for exactly that many records.
      entry->instanceCount = entry->instanceCapacity = t->entry->instanceCount;
      entry->tileCount = entry->tileCapacity = t->entry->tileCount;
      if (entry->instanceCount > 0) {
        size_t n = sizeof(SRoomInstanceEntry) * entry->instanceCount;
        entry->instances = static_cast<SRoomInstanceEntry*>(MEM_ALLOC(n));
        memcpy(entry->instances, t->entry->instances, n);
      }
      if (entry->tileCount > 0) {
        size_t n = sizeof(SRoomTileEntry) * entry->tileCount;
        entry->tiles = static_cast<SRoomTileEntry*>(MEM_ALLOC(n));
        memcpy(entry->tiles, t->entry->tiles, n);
      }
    }
  } else {
    entry = t->entry;
    entryAllocated = false;
  }
  if (create && t->entry != nullptr) {
    const SRoomEntry* te = t->entry;
    // Sized for every entry although some are skipped below; `creationOrderCount` tells how many
    // ids were really stored. They stand in entry order, which the active list does not keep.
    if (te->instanceCount > 0)
      creationOrder = static_cast<int32_t*>(MEM_ALLOC(sizeof(int32_t) * size_t(te->instanceCount)));
    // One id names one instance. A persistent object's placed instance whose
    // id an instance waiting elsewhere holds (left in a persistent room,
    // deactivated or no longer persistent) is that instance: not made again.
    // Any other placed id held elsewhere is a copy (room_duplicate and
    // room_assign copy the entries' ids): made with an id of its own.
    int32_t waitingCount = 0;
    int32_t* waiting = te->instanceCount > 0 ? WaitingIds(this, &waitingCount) : nullptr;
    for (int32_t i = 0; i < te->instanceCount; ++i) {
      const SRoomInstanceEntry& r = te->instances[i];
      if (r.object < 0) continue;
      int32_t id = r.id;
      // The hash also holds the instances made earlier in this loop, so a repeated id within the
      // entries is caught too. The sorted list covers waiting instances missing from the hash,
      // which Load leaves out when `addToHash` is false.
      if (CInstance_Hash_Find(id) != nullptr || std::binary_search(waiting, waiting + waitingCount, id)) {
        const CObject* o = Object_Get(r.object);
        if (o != nullptr && (o->flags & OBJECT_FLAG_PERSISTENT) != 0) continue;
        id = NextInstanceId();
      }
      CInstance* inst = new CInstance(float(r.x), float(r.y), id, r.object, true);
      inst->creationCode = Code_GetByIndex(r.code);
      inst->SetImageXScale(r.xscale);
      inst->SetImageYScale(r.yscale);
      inst->SetImageAngle(r.rotation);
      inst->image_blend = r.colour & 0xFFFFFF;
      // The top byte of the colour is the alpha: 0x80FFFFFF gives white at 128 / 255, about 0.5.
      inst->image_alpha = float(r.colour >> 24) / 255.0f;
      inst->CreatePhysicsFixture(physicsWorld);
      InstanceList_Insert(&active, inst);
      CInstance_Hash_Add(inst->id, inst);
      creationOrder[creationOrderCount++] = inst->id;
    }
    MEM_FREE(waiting);
    if (te->tileCount > 0) {
      tiles = static_cast<STile*>(MEM_ALLOC(sizeof(STile) * te->tileCount));
      // These tiles keep the ids of their entries, unlike those made by AddTile, and fill the
      // array with no gaps.
      tileCapacity = tileSlots = te->tileCount;
      for (int32_t i = 0; i < te->tileCount; ++i) {
        const SRoomTileEntry& r = te->tiles[i];
        tiles[i] = STile{float(r.x), float(r.y), r.background, r.left, r.top, r.width, r.height, float(r.depth), r.id,
                         r.xscale, r.yscale, int32_t(r.colour & 0xFFFFFF), float(r.colour >> 24) / 255.0f, true, false};
      }
    }
  } else if (!ownsEntry && t->TileCount() > 0) {
    // A borrowing room that does not create from the entry takes the template's live tiles.
    // Tiles() closes the template's gaps, so TileCount() tiles lie side by side for the copy.
    tiles = static_cast<STile*>(MEM_ALLOC(sizeof(STile) * t->TileCount()));
    memcpy(tiles, t->Tiles(), sizeof(STile) * t->TileCount());
    tileCapacity = tileSlots = t->TileCount();
  }
  for (CInstance* src = t->active.first; src != nullptr; src = src->next) {
    // Made as a blank with id 0 and no object; CopyFrom fills it before it enters the list and the
    // hash, which need its real depth and id.
    CInstance* inst = new CInstance(0, 0, 0, -1, false);
    inst->CopyFrom(src, true);
    InstanceList_Insert(&active, inst);
    CInstance_Hash_Add(inst->id, inst);
  }
  for (CInstance* src = t->deactivated.first; src != nullptr; src = src->next) {
    CInstance* inst = new CInstance(0, 0, 0, -1, false);
    inst->CopyFrom(src, false);
    // Appended, not placed by depth, so the copy keeps the order of the template's deactivated
    // list.
    InstanceList_Append(&deactivated, inst);
    CInstance_Hash_Add(inst->id, inst);
  }
}

// Changes only the entry: a live instance appears when a room is later filled from it with
// `create`. The id comes from the counter that live instances use, so the two cannot clash.
// Returns -1 if the entry is borrowed.
int32_t CRoom::AddInstanceEntry(float x, float y, int32_t object) {
  if (entry == nullptr) CreateEntry();
  if (!entryAllocated) return -1;
  int32_t id = Room_LastAddedInstanceId = NextInstanceId();
  Table_GrowForOne(&entry->instances, entry->instanceCount, &entry->instanceCapacity);
  // Positions past 32 bits hold at the limits, as an instance's own do.
  entry->instances[entry->instanceCount++] =
      SRoomInstanceEntry{Value_TruncClampInt32(x), Value_TruncClampInt32(y), object, id, 0, 1, 1, 0xFFFFFFFFu, 0};
  return id;
}

// Follows AddInstanceEntry, but tile ids come from a plain counter with no look-up for ids already
// in use.
int32_t CRoom::AddTileEntry(int32_t background, int32_t left, int32_t top, int32_t w, int32_t h, float x, float y,
                            float depth, float xscale, float yscale, uint32_t tileColour) {
  if (entry == nullptr) CreateEntry();
  if (!entryAllocated) return -1;
  int32_t id = Room_LastAddedTileId = ++Room_LastTileId;
  Table_GrowForOne(&entry->tiles, entry->tileCount, &entry->tileCapacity);
  entry->tiles[entry->tileCount++] =
      SRoomTileEntry{Value_TruncClampInt32(x), Value_TruncClampInt32(y), background, left, top, w, h,
                     Value_TruncClampInt32(depth), id, xscale, yscale, tileColour};
  return id;
}

void CRoom::ClearTileEntries() {
  if (entry == nullptr || !entryAllocated) return;
  MEM_FREE(entry->tiles);
  entry->tiles = nullptr;
  // The capacity is zeroed with the array, so the next AddTileEntry allocates afresh instead of
  // writing through null.
  entry->tileCount = entry->tileCapacity = 0;
}

// Makes a live instance at once and leaves the entry and `creationOrder` untouched, so the
// instance is not part of what a template would recreate.
CInstance* CRoom::CreateInstance(float x, float y, int32_t object) {
  CInstance* inst = new CInstance(x, y, NextInstanceId(), object, true);
  inst->CreatePhysicsFixture(physicsWorld);
  InstanceList_Insert(&active, inst);
  CInstance_Hash_Add(inst->id, inst);
  return inst;
}

void CRoom::RemoveInstance(CInstance* inst) {
  if (inst == nullptr) return;
  // The hash and list steps both read the instance, so deleting it comes last.
  HashForget(inst);
  InstanceList_Remove(inst->deactivated ? &deactivated : &active, inst);
  delete inst;
}

void CRoom::PurgeDeleted() {
  // Most steps destroy nothing: no walk over every instance then.
  if (!active.purgeDue) return;
  // Lowered before the walks, so a request raised while they run is kept for the next call.
  active.purgeDue = false;
  // The queued among the dead leave their queues together: one at a time,
  // each closed up the whole queue, so freeing many that had changed their
  // depths (Create events at a room's start) was quadratic.
  int32_t n = 0, capacity = 0;
  CInstance** queued = nullptr;
  // With both the array and the walk skipped when the queues are empty, the usual purge is a
  // single pass.
  for (CInstance* inst = Run_QueuesEmpty() ? nullptr : active.first; inst != nullptr; inst = inst->next) {
    if (!inst->deleted || inst->queuedIn == 0) continue;
    if (n == capacity) {
      // Capacity doubles from 64, so 100 queued instances take two allocations, 64 and then 128.
      capacity = capacity == 0 ? 64 : capacity * 2;
      queued = static_cast<CInstance**>(MEM_REALLOC(queued, sizeof(CInstance*) * size_t(capacity)));
    }
    queued[n++] = inst;
  }
  // Must come before the deletions, or the queues would be left pointing at freed instances.
  if (n > 0) Run_DequeueMany(queued, n);
  MEM_FREE(queued);
  CInstance* next = nullptr;
  for (CInstance* inst = active.first; inst != nullptr; inst = next) {
    // Read first, because RemoveInstance deletes `inst` and its link with it.
    next = inst->next;
    if (inst->deleted) RemoveInstance(inst);
  }
}

// Makes the lists agree with the `deactivated` flags, which were changed earlier while the
// instances stayed where they were. The first walk brings back those whose flag is now off, the
// second takes out those whose flag is now on.
void CRoom::UpdateActivation() {
  // Those coming back join their objects in the deactivated list's order and
  // the depth-ordered list in one merge (one walk of the list for each made
  // reactivating many at depths that differ take seconds).
  int32_t n = 0, capacity = 0;
  CInstance** back = nullptr;
  CInstance* next = nullptr;
  for (CInstance* inst = deactivated.first; inst != nullptr; inst = next) {
    next = inst->next;
    if (inst->deactivated) continue;
    InstanceList_Remove(&deactivated, inst);
    if (n == capacity) {
      capacity = capacity == 0 ? 64 : capacity * 2;
      back = static_cast<CInstance**>(MEM_REALLOC(back, sizeof(CInstance*) * size_t(capacity)));
    }
    // Held aside until the walk ends, so the active list is changed by one merge; the object's own
    // list is joined right away and so follows this order.
    back[n++] = inst;
    if (inst->object != nullptr) inst->object->AddInstance(inst);
  }
  InstanceList_InsertMany(&active, back, n);
  MEM_FREE(back);
  for (CInstance* inst = active.first; inst != nullptr; inst = next) {
    next = inst->next;
    if (!inst->deactivated) continue;
    InstanceList_Remove(&active, inst);
    // Appending keeps the deactivated list in the order in which instances left the active one;
    // SettledOrder reproduces this for saves.
    InstanceList_Append(&deactivated, inst);
    if (inst->object != nullptr) inst->object->RemoveInstance(inst);
  }
}

void CRoom::FreeActiveInstances() {
  // In the order they joined their objects, each leaves its object's lists
  // from the front: in the list's depth order each leaving walked them, so
  // a room of instances whose depths changed took seconds to end.
  int32_t n = 0;
  CInstance** order = active.count > 0 ? static_cast<CInstance**>(MEM_ALLOC(sizeof(CInstance*) * size_t(active.count)))
                                       : nullptr;
  // The bound on `n` keeps the copy inside the array even if the list holds more instances than
  // its count says; the loop after the sort deletes such leftovers.
  for (CInstance* inst = active.first; inst != nullptr && n < active.count; inst = inst->next) order[n++] = inst;
  // A stable sort leaves instances with equal stamps in list order.
  std::stable_sort(order, order + n, [](const CInstance* a, const CInstance* b) { return a->joinStamp < b->joinStamp; });
  for (int32_t i = 0; i < n; ++i) {
    HashForget(order[i]);
    InstanceList_Remove(&active, order[i]);
    delete order[i];
  }
  MEM_FREE(order);
  // Whatever the count missed goes as before.
  while (active.first != nullptr) {
    CInstance* inst = active.first;
    HashForget(inst);
    InstanceList_Remove(&active, inst);
    delete inst;
  }
  // Also lowers `purgeDue`, since nothing is left to purge.
  active = SInstanceList{nullptr, nullptr, 0, false};
}

// These go straight from the front with no sorting: the ones UpdateActivation moved here have
// already left their objects' lists.
void CRoom::FreeDeactivatedInstances() {
  while (deactivated.first != nullptr) {
    CInstance* inst = deactivated.first;
    HashForget(inst);
    InstanceList_Remove(&deactivated, inst);
    delete inst;
  }
  deactivated = SInstanceList{nullptr, nullptr, 0, false};
}

// --- Tiles

// One pass closes up every gap; the index is built again at its next look-up.
void CRoom::CloseTileGaps() const {
  // Keeps the order of the live tiles: slots A, gap, B, gap, C become A, B, C and the slot count
  // drops from 5 to 3. Tile pointers and indexes taken earlier may no longer name the same tile.
  if (tileGaps == 0) return;
  int32_t w = 0;
  for (int32_t i = 0; i < tileSlots; ++i)
    if (!tiles[i].deleted) tiles[w++] = tiles[i];
  tileSlots = w;
  tileGaps = 0;
  tileCache = -1;
  if (tileIndex) tileIndex->Stale();
}

STile* CRoom::Tiles() {
  CloseTileGaps();
  return tiles;
}

const STile* CRoom::Tiles() const {
  CloseTileGaps();
  return tiles;
}

// The capacity must fall to zero along with the pointer, or the next AddTile would believe it
// still had space.
void CRoom::FreeTilesIfEmpty() {
  if (tileSlots != 0) return;
  MEM_FREE(tiles);
  tiles = nullptr;
  tileCapacity = 0;
}

// Ignores the id in `tile` and assigns the next one, so Load has to put the saved id back itself.
int32_t CRoom::AddTile(const STile& tile) {
  // Adds and deletes with no read between must not grow the array without end.
  if (tileGaps > tileSlots / 2) CloseTileGaps();
  // The array may move here, so `tile` must not refer to an element of it.
  Table_GrowForOne(&tiles, tileSlots, &tileCapacity);
  tiles[tileSlots] = tile;
  tiles[tileSlots].id = ++Room_LastTileId;
  tiles[tileSlots].deleted = false;
  // Lets a FindTile for the new id right after the add succeed without the index.
  tileCache = tileSlots;
  ++tileSlots;
  if (tileIndex) tileIndex->Added(tiles, tileSlots);
  // This is the position among live tiles, not the slot. With 6 slots of which 2 are gaps it is 3
  // while the tile sits in slot 5; it becomes valid as an index once Tiles() has closed the gaps.
  return TileCount() - 1;
}

// Tries the last slot used, then the index, which is created at the first miss. Sorting and layer
// deletes do not reset the cached slot, so its range, id and deleted mark are checked each time.
// The pointer lasts only until tiles are added or moved.
STile* CRoom::FindTile(int32_t id) {
  if (tileCache >= 0 && tileCache < tileSlots && tiles[tileCache].id == id && !tiles[tileCache].deleted)
    return &tiles[tileCache];
  if (TileCount() == 0) return nullptr;
  if (!tileIndex) tileIndex = new CTileIndex();
  int32_t i = tileIndex->Find(tiles, tileSlots, id);
  if (i < 0) return nullptr;
  tileCache = i;
  return &tiles[i];
}

// The tile stays as a gap: moving the rest down at each delete made a run of
// deletes quadratic.
void CRoom::DeleteTile(STile* tile) {
  // The slot comes from pointer subtraction, so `tile` must be null or point into this room's
  // array. A second delete of one tile stops at the deleted mark.
  int32_t index = tile == nullptr ? -1 : int32_t(tile - tiles);
  if (index < 0 || index >= tileSlots || tiles[index].deleted) return;
  if (tileIndex) tileIndex->Removed(index, tiles[index].id);
  tiles[index].deleted = true;
  ++tileGaps;
  // When the last live tile goes, the whole array is released at once instead of being compacted.
  if (tileGaps == tileSlots) {
    tileSlots = tileGaps = 0;
    FreeTilesIfEmpty();
    if (tileIndex) tileIndex->Stale();
  }
}

// A layer is simply the tiles whose depth equals the given float exactly; the other layer methods
// match in the same way.
void CRoom::HideTileLayer(float depth) {
  CloseTileGaps();
  for (int32_t i = 0; i < tileSlots; ++i)
    if (tiles[i].depth == depth) tiles[i].visible = false;
}

void CRoom::ShowTileLayer(float depth) {
  CloseTileGaps();
  for (int32_t i = 0; i < tileSlots; ++i)
    if (tiles[i].depth == depth) tiles[i].visible = true;
}

void CRoom::ShiftTileLayer(float depth, float dx, float dy) {
  CloseTileGaps();
  for (int32_t i = 0; i < tileSlots; ++i) {
    if (tiles[i].depth != depth) continue;
    tiles[i].x += dx;
    tiles[i].y += dy;
  }
}

// If tiles at `to` already exist, the two layers become one and can no longer be told apart by
// depth. The array is not reordered here; that is left to SortTiles.
void CRoom::SetTileLayerDepth(float from, float to) {
  CloseTileGaps();
  for (int32_t i = 0; i < tileSlots; ++i)
    if (tiles[i].depth == from) tiles[i].depth = to;
}

void CRoom::DeleteTileLayer(float depth) {
  CloseTileGaps();
  int32_t w = 0;
  // Packs the survivors in place; `w` never passes `i`, so no tile is overwritten before it is
  // read.
  for (int32_t i = 0; i < tileSlots; ++i)
    if (tiles[i].depth != depth) tiles[w++] = tiles[i];
  // The index maps ids to slots, so it is out of date as soon as one tile has been dropped and
  // later ones moved.
  if (tileIndex && w != tileSlots) tileIndex->Stale();
  tileSlots = w;
  FreeTilesIfEmpty();
}

// Removes every tile of the layer that covers the point, whereas FindTileAt picks just one of
// them.
void CRoom::DeleteTilesAt(float depth, float x, float y) {
  CloseTileGaps();
  int32_t w = 0;
  for (int32_t i = 0; i < tileSlots; ++i)
    if (!(tiles[i].depth == depth && Contains(tiles[i], x, y))) tiles[w++] = tiles[i];
  if (tileIndex && w != tileSlots) tileIndex->Stale();
  tileSlots = w;
  FreeTilesIfEmpty();
}

// Among the tiles covering the point, picks the one whose centre is nearest. With 32-wide tiles at
// x 0 and 16 in one row, x 20 lies 4 from the first centre and 12 from the second, so the first
// wins. Returns -1 when none covers it.
int32_t CRoom::FindTileAt(float depth, float x, float y) const {
  CloseTileGaps();
  int32_t best = -1;
  double bestDistance = 0;
  for (int32_t i = 0; i < tileSlots; ++i) {
    const STile& t = tiles[i];
    if (t.depth != depth || !Contains(t, x, y)) continue;
    double cx = t.x + t.width * t.xscale / 2.0 - x;
    double cy = t.y + t.height * t.yscale / 2.0 - y;
    double d = cx * cx + cy * cy;
    // Squared distances are enough to compare, and the strict test lets the earlier tile win a
    // tie.
    if (best < 0 || d < bestDistance) {
      best = i;
      bestDistance = d;
    }
  }
  return best;
}

// Orders tiles from the greatest depth to the least: 10, 0, 5 becomes 10, 5, 0. A first pass looks
// for any pair out of order, so a sorted array costs one walk and keeps its index.
void CRoom::SortTiles() {
  CloseTileGaps();
  bool sorted = true;
  for (int32_t i = 0; i + 1 < tileSlots; ++i)
    if (tiles[i].depth < tiles[i + 1].depth) sorted = false;
  if (sorted) return;
  if (tileIndex) tileIndex->Stale();
  for (int32_t i = 1; i < tileSlots; ++i) {
    STile t = tiles[i];
    int32_t j = i;
    // The strict comparison stops at equal depths, so tiles of one depth keep their order.
    while (j > 0 && tiles[j - 1].depth < t.depth) {
      tiles[j] = tiles[j - 1];
      --j;
    }
    tiles[j] = t;
  }
}

// Each call moves every background by one step of its speed, hidden ones included; positions are
// not wrapped at the image size.
void CRoom::ScrollBackgrounds() {
  for (SRoomBackground& b : backgrounds) {
    b.x += b.hspeed;
    b.y += b.vspeed;
  }
}

// --- Saved games

namespace {
// The buffer takes its values as doubles, and a double holds every 32-bit integer and float
// exactly, so nothing is lost on the way.
void PutI(IBuffer* b, int32_t v) {
  double d = v;
  b->Write(eBuffer_S32, &d);
}
void PutU(IBuffer* b, uint32_t v) {
  double d = v;
  b->Write(eBuffer_U32, &d);
}
void PutF(IBuffer* b, float v) {
  double d = v;
  b->Write(eBuffer_F32, &d);
}
// x, y as floats; background, left, top, width, height; depth; id; scales;
// blend; alpha; visible.
constexpr int32_t kSavedTileBytes = 14 * 4;

// The active list then the deactivated list as the changes still queued in
// this step will leave them (a save made in the step of an activation loads
// as one made a step later): object changes re-sorted, then depth changes,
// then those activated merged in by depth and those deactivated appended.
// The placing by depth is the loader's (each after those of equal depth).
void SettledOrder(CRoom* room, CInstance*** out, int32_t counts[2]) {
  // Each instance is taken at most once: those in neither queue first, then those only in the
  // object queue, then those in the depth queue. The result is one array with the active run first
  // and the deactivated run behind it; the caller frees it.
  int32_t capacity = room->active.count + room->deactivated.count, n = 0;
  CInstance** order = capacity > 0 ? static_cast<CInstance**>(MEM_ALLOC(sizeof(CInstance*) * size_t(capacity))) : nullptr;
  // The queues can hold instances of other rooms, so ownership is tested by list; both lists
  // count, since one being reactivated still sits in the deactivated list.
  auto mine = [room](const CInstance* inst) { return inst->list == &room->active || inst->list == &room->deactivated; };
  auto queued = [](const CInstance* inst, const InstanceQueue& q) { return (inst->queuedIn & q.bit) != 0; };
  auto take = [&](CInstance* inst) {
    if (n < capacity) order[n++] = inst;
  };
  for (CInstance* inst = room->active.first; inst != nullptr; inst = inst->next)
    if (!inst->deleted && !inst->deactivated && !queued(inst, Run_ObjectChangeQueue) &&
        !queued(inst, Run_DepthChangeQueue))
      take(inst);
  for (int32_t i = 0; i < Run_ObjectChangeQueue.count; ++i) {
    CInstance* inst = Run_ObjectChangeQueue.items[i];
    if (mine(inst) && !inst->deleted && !inst->deactivated && !queued(inst, Run_DepthChangeQueue)) take(inst);
  }
  for (int32_t i = 0; i < Run_DepthChangeQueue.count; ++i) {
    CInstance* inst = Run_DepthChangeQueue.items[i];
    if (mine(inst) && !inst->deleted && !inst->deactivated) take(inst);
  }
  for (CInstance* inst = room->deactivated.first; inst != nullptr; inst = inst->next)
    if (!inst->deleted && !inst->deactivated && !queued(inst, Run_ObjectChangeQueue) &&
        !queued(inst, Run_DepthChangeQueue))
      take(inst);
  counts[0] = n;
  // Those already deactivated come before those still in the active list, just as UpdateActivation
  // will append them.
  for (SInstanceList* list : {&room->deactivated, &room->active})
    for (CInstance* inst = list->first; inst != nullptr; inst = inst->next)
      if (!inst->deleted && inst->deactivated) take(inst);
  counts[1] = n - counts[0];
  *out = order;
}
}  // namespace

// The order and types written here are the format that Load reads back, so a change to one needs
// the same change in the other.
bool CRoom::Save(IBuffer* b) {
  if (physicsWorld != nullptr) Error_Show("ERROR: game_save unavailable for rooms using physics", true);
  b->WriteString(caption);
  PutI(b, width);
  PutI(b, height);
  PutI(b, speed);
  PutI(b, persistent);
  PutU(b, colour);
  PutI(b, showColour);
  b->WriteString(creationCodeText);
  for (const SRoomBackground& g : backgrounds) {
    PutI(b, g.visible);
    PutI(b, g.foreground);
    PutI(b, g.index);
    PutF(b, g.x);
    PutF(b, g.y);
    PutI(b, g.htiled);
    PutI(b, g.vtiled);
    for (float v : {g.hspeed, g.vspeed, g.xscale, g.yscale}) PutF(b, v);
    PutI(b, g.blend);
    PutF(b, g.alpha);
  }
  PutI(b, viewsEnabled);
  for (const SView& v : views) {
    PutI(b, v.visible);
    // View positions and sizes are floats in memory but whole numbers in the file, so 10.7 comes
    // back as 10.
    for (float f : {v.xview, v.yview, v.wview, v.hview}) PutI(b, Value_TruncClampInt32(f));
    for (int32_t i : {v.xport, v.yport, v.wport, v.hport}) PutI(b, i);
    PutF(b, v.angle);
    for (int32_t i : {v.hborder, v.vborder, v.hspeed, v.vspeed, v.object, v.surfaceId}) PutI(b, i);
  }
  // With the gaps closed, the slot count is also the number of tiles written.
  CloseTileGaps();
  PutI(b, tileSlots);
  for (int32_t i = 0; i < tileSlots; ++i) {
    const STile& t = tiles[i];
    PutF(b, t.x);
    PutF(b, t.y);
    for (int32_t v : {t.index, t.left, t.top, t.width, t.height}) PutI(b, v);
    PutF(b, t.depth);
    PutI(b, t.id);
    PutF(b, t.xscale);
    PutF(b, t.yscale);
    PutI(b, t.blend);
    PutF(b, t.alpha);
    PutI(b, t.visible);
  }
  bool ok = true;
  CInstance** order = nullptr;
  int32_t counts[2] = {0, 0};
  SettledOrder(this, &order, counts);
  for (int32_t k = 0, at = 0; k < 2; at += counts[k], ++k) {
    PutI(b, counts[k]);
    // Serialise stands before `&& ok`, so it runs even after a failure and the number of instances
    // attempted still matches the count already written.
    for (int32_t i = 0; i < counts[k]; ++i) ok = order[at + i]->Serialise(b) && ok;
  }
  MEM_FREE(order);
  return ok;
}

// Tiles and instances are added to what the room already holds, so it should be empty beforehand.
// On failure, what was read stays in the room's lists and is freed with them.
bool CRoom::Load(CBufferReader& r, bool addToHash) {
  char* text = r.Text();
  SetCaption(text);
  MEM_FREE(text);
  width = r.S();
  height = r.S();
  speed = r.S();
  persistent = r.B();
  colour = r.U();
  showColour = r.B();
  MEM_FREE(creationCodeText);
  // Takes over the block returned by the reader, unlike the caption, which SetCaption copies. The
  // compiled creation code is left as it was.
  creationCodeText = r.Text();
  for (SRoomBackground& g : backgrounds) {
    g.visible = r.B();
    g.foreground = r.B();
    g.index = r.S();
    g.x = r.F();
    g.y = r.F();
    g.htiled = r.B();
    g.vtiled = r.B();
    for (float* v : {&g.hspeed, &g.vspeed, &g.xscale, &g.yscale}) *v = r.F();
    g.blend = r.S();
    g.alpha = r.F();
  }
  viewsEnabled = r.B();
  for (SView& v : views) {
    v.visible = r.B();
    for (float* f : {&v.xview, &v.yview, &v.wview, &v.hview}) *f = float(r.S());
    for (int32_t* i : {&v.xport, &v.yport, &v.wport, &v.hport}) *i = r.S();
    v.angle = r.F();
    for (int32_t* i : {&v.hborder, &v.vborder, &v.hspeed, &v.vspeed, &v.object, &v.surfaceId}) *i = r.S();
  }
  // The count is checked against 56 bytes for each tile, the 14 four-byte values that Save writes.
  int32_t n = r.Count(kSavedTileBytes, "tile count out of range");
  // AddTile advances the global counter for each tile, so it is put back every time: loading uses
  // up no ids.
  int32_t lastTile = Room_LastTileId;
  for (int32_t i = 0; i < n && r.ok; ++i) {
    STile t{};
    t.x = r.F();
    t.y = r.F();
    for (int32_t* v : {&t.index, &t.left, &t.top, &t.width, &t.height}) *v = r.S();
    t.depth = r.F();
    int32_t tileId = r.S();
    t.xscale = r.F();
    t.yscale = r.F();
    t.blend = r.S();
    t.alpha = r.F();
    t.visible = r.B();
    // Stops before a tile whose data was cut short can enter the room.
    if (!r.ok) break;
    int32_t at = AddTile(t);
    Tiles()[at].id = tileId;
    Room_LastTileId = lastTile;
  }
  // The index may have seen the temporary ids that AddTile assigned, so it has to be rebuilt from
  // the saved ones.
  if (tileIndex) tileIndex->Stale();
  // Each instance goes to the list its flag names, in the order the queued
  // changes of the saving step would have left it: a file written while an
  // activation still waited (by this engine before it settled the lists)
  // loads as one written a step later. A destroyed one is not brought back.
  CInstance** late = nullptr;
  int32_t lateCount = 0, lateCapacity = 0;
  for (SInstanceList* list : {&active, &deactivated}) {
    n = r.Count(INSTANCE_SAVED_MIN_BYTES, "instance count out of range");
    for (int32_t i = 0; i < n && r.ok; ++i) {
      CInstance* inst = new CInstance(0, 0, 0, -1, false);
      bool ok = inst->Deserialise(r, false);
      if (inst->deleted) {
        delete inst;
      } else if (!inst->deactivated) {
        InstanceList_Insert(&active, inst);
      } else if (list == &deactivated) {
        InstanceList_Append(&deactivated, inst);
      } else {
        // A deactivated instance met in the active run waits here until the saved deactivated run
        // has been read, so that it lands behind it.
        Table_GrowForOne(&late, lateCount, &lateCapacity);
        late[lateCount++] = inst;
      }
      if (!ok) break;
    }
  }
  for (int32_t i = 0; i < lateCount; ++i) InstanceList_Append(&deactivated, late[i]);
  MEM_FREE(late);
  // A room that failed to load never reaches the hash or the objects' lists.
  if (r.ok && addToHash) JoinInstances();
  return r.ok;
}

// Makes loaded instances visible to the rest of the engine: active ones join their objects, and
// both lists enter the hash. An id that is already taken stays with its first holder.
void CRoom::JoinInstances() {
  for (CInstance* inst = active.first; inst != nullptr; inst = inst->next) {
    if (!inst->deactivated && inst->object != nullptr) inst->object->AddInstance(inst);
  }
  for (SInstanceList* list : {&active, &deactivated}) {
    for (CInstance* inst = list->first; inst != nullptr; inst = inst->next)
      if (CInstance_Hash_Find(inst->id) == nullptr) CInstance_Hash_Add(inst->id, inst);
  }
}

// Rooms still hold pointers to these codes, so none may run its creation code after this.
// Resetting the table lets KeepCode start again from null.
STARTUP_CODE void Room_FreeCodes() {
  for (int32_t i = 0; i < g_CodeCount; ++i) delete g_Codes[i];
  MEM_FREE(g_Codes);
  g_Codes = nullptr;
  g_CodeCount = 0;
}

namespace {
cARRAY_CLASS<CRoom> g_Rooms;
}

// Zero deletes every room and the array. A smaller positive length only lowers the count and
// deletes nothing.
void RoomArray_SetLength(int32_t n) {
  if (n == 0) {
    // Slots already released elsewhere carry the freed-memory marker: skip them.
    CRoom* freed = reinterpret_cast<CRoom*>(static_cast<uintptr_t>(ROOM_FREED_MARKER));
    for (int32_t i = 0; i < g_Rooms.Count; ++i) {
      // Setting the slot to null makes the delete in setLength harmless; the marker itself is no
      // real object.
      if (g_Rooms[i] == freed) g_Rooms[i] = nullptr;
    }
  }
  int32_t old = g_Rooms.Count;
  g_Rooms.setLength(n);
  // The grown part of the storage is not cleared by setLength, and later code tells an unused slot
  // by its null.
  for (int32_t i = old; i < n; ++i) g_Rooms[i] = nullptr;
}

int32_t RoomArray_Length() { return g_Rooms.Count; }

namespace {
// Counts first and fills second, so the array is allocated once. It is sorted for the binary
// search in CopyFromTemplate, which also frees it; with nobody waiting the result is null and `n`
// is 0.
int32_t* WaitingIds(const CRoom* except, int32_t* n) {
  int32_t count = 0;
  const CRoom* freed = reinterpret_cast<CRoom*>(static_cast<uintptr_t>(ROOM_FREED_MARKER));
  auto live = [freed](const CRoom* room) { return room != nullptr && room != freed; };
  for (int32_t i = 0; i < g_Rooms.Count; ++i) {
    const CRoom* room = g_Rooms[i];
    if (live(room) && room != except) count += room->active.count + room->deactivated.count;
  }
  *n = 0;
  if (count == 0) return nullptr;
  int32_t* ids = static_cast<int32_t*>(MEM_ALLOC(sizeof(int32_t) * size_t(count)));
  for (int32_t i = 0; i < g_Rooms.Count; ++i) {
    const CRoom* room = g_Rooms[i];
    if (!live(room) || room == except) continue;
    for (const SInstanceList* list : {&room->active, &room->deactivated})
      for (const CInstance* inst = list->first; inst != nullptr && *n < count; inst = inst->next) ids[(*n)++] = inst->id;
  }
  std::sort(ids, ids + *n);
  return ids;
}
}  // namespace

// Returns the slot itself so callers can store a room in it. The index is not checked, and the
// reference is good only until the array's length changes.
CRoom*& RoomArray_At(int32_t i) { return g_Rooms[i]; }
