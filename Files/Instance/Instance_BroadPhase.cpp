#include "Files/Instance/Instance_BroadPhase.h"

#include <algorithm>
#include <cstdlib>

#include "Files/Instance/Instance_Class.h"
#include "Files/Room/Room_Class.h"
#include "Files/Run/Run_Global.h"
#include "Files/Sprite/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Platform/MemoryManager.h"

namespace {

// Cells of at least 16 pixels, about the size of the boxes filed, at most 256
// a side: a room of any size costs at most 64K cells.
constexpr int32_t kMinShift = 4;
constexpr int32_t kMaxShift = 20;
// Boxes filed before the cell size follows their mean size.
constexpr int64_t kBoxesToSize = 64;
constexpr int32_t kMaxCellsPerSide = 256;
// A box over more cells than this is asked on every query instead.
constexpr int64_t kMaxCellsPerBox = 64;

struct SRecord {
  CInstance* inst;          // null: a free slot
  int32_t cl, ct, cr, cb;   // the cells holding it; cl < 0: none
  SCollisionBox box;        // the box its cell entries hold
  int32_t looseAt;          // its place in the loose list, -1 none; a free slot: the next free one
};


// An instance filed in a cell, with its box as filed: a query reads the
// boxes of a cell in a row and reaches an instance only when its box meets.
struct SEntry {
  int32_t left, top, right, bottom;
  CInstance* inst;
};

struct SCell {
  SEntry* items;
  int32_t count, capacity;
};

template <typename T>
void Push(T** items, int32_t* count, int32_t* capacity, T value) {
  if (*count == *capacity) {
    *capacity = *capacity < 8 ? 8 : *capacity * 2;
    *items = static_cast<T*>(MEM_REALLOC(*items, sizeof(T) * size_t(*capacity)));
  }
  (*items)[(*count)++] = value;
}

struct SGrid {
  SRecord* records = nullptr;
  int32_t recordCount = 0, recordCapacity = 0;
  int32_t live = 0;  // records in use
  int32_t freeHead = -1;  // the first free slot, -1 none
  int32_t* queue = nullptr;
  int32_t queueCount = 0, queueCapacity = 0;
  int32_t* loose = nullptr;
  int32_t looseCount = 0, looseCapacity = 0;
  SCell* cells = nullptr;
  int32_t cols = 0, rows = 0, shift = kMinShift;
  // The cell size the boxes call for (0: none yet), and their sizes summed.
  int32_t boxShift = 0;
  int64_t boxExtent = 0, boxCount = 0;
  // The room and size the cells were laid out for.
  const CRoom* room = nullptr;
  int32_t roomWidth = -1, roomHeight = -1;
  SBroadCandidate* found = nullptr;
  int32_t foundCount = 0, foundCapacity = 0;
};
SGrid g;

// Queued: the instance's own flag, so that a change to a queued instance
// costs one test.
bool Queued(int32_t slot) {
  const CInstance* inst = g.records[slot].inst;
  return inst != nullptr && inst->broadQueued;
}

int32_t CellX(int64_t v) { return v < 0 ? 0 : int32_t(std::min<int64_t>(v >> g.shift, g.cols - 1)); }
int32_t CellY(int64_t v) { return v < 0 ? 0 : int32_t(std::min<int64_t>(v >> g.shift, g.rows - 1)); }

SCell& Cell(int32_t cx, int32_t cy) { return g.cells[size_t(cy) * size_t(g.cols) + size_t(cx)]; }

void LeaveCells(int32_t slot) {
  SRecord& r = g.records[slot];
  if (r.cl < 0) return;
  for (int32_t cy = r.ct; cy <= r.cb; ++cy) {
    for (int32_t cx = r.cl; cx <= r.cr; ++cx) {
      SCell& c = Cell(cx, cy);
      for (int32_t i = 0; i < c.count; ++i) {
        if (c.items[i].inst != r.inst) continue;
        c.items[i] = c.items[--c.count];
        break;
      }
    }
  }
  r.cl = -1;
}

void LeaveLoose(int32_t slot) {
  int32_t at = g.records[slot].looseAt;
  if (at < 0) return;
  int32_t moved = g.loose[--g.looseCount];
  g.loose[at] = moved;
  g.records[moved].looseAt = at;
  g.records[slot].looseAt = -1;
}

void Queue(int32_t slot) {
  if (g.records[slot].inst->broadQueued) return;
  g.records[slot].inst->broadQueued = true;
  // Slots forgotten while queued stay in the queue: a game that makes and
  // destroys instances without asking any query rebuilds it from the flags.
  if (g.queueCount >= 2 * g.recordCount + 64) {
    g.queueCount = 0;
    for (int32_t s = 0; s < g.recordCount; ++s)
      if (Queued(s) && s != slot) g.queue[g.queueCount++] = s;
  }
  Push(&g.queue, &g.queueCount, &g.queueCapacity, slot);
}

// Files the instance by its box as it is now.
void Place(int32_t slot) {
  CInstance* inst = g.records[slot].inst;
  CSprite* s = Sprite_Get(inst->sprite_index);
  // A skeleton's box follows its animation, which marks nothing.
  bool loose = s != nullptr && s->kind == SPRITE_KIND_SKELETON;
  int32_t cl = 0, ct = 0, cr = 0, cb = 0;
  if (!loose) {
    inst->UpdateBox();
    g.boxExtent += std::min<int64_t>(int64_t(inst->bbox_right) - inst->bbox_left + 1, 1 << kMaxShift);
    ++g.boxCount;
    cl = CellX(inst->bbox_left);
    cr = CellX(inst->bbox_right);
    ct = CellY(inst->bbox_top);
    cb = CellY(inst->bbox_bottom);
    loose = cr < cl || cb < ct || int64_t(cr - cl + 1) * (cb - ct + 1) > kMaxCellsPerBox;
  }
  SRecord& r = g.records[slot];
  if (loose) {
    LeaveCells(slot);
    if (r.looseAt < 0) {
      r.looseAt = g.looseCount;
      Push(&g.loose, &g.looseCount, &g.looseCapacity, slot);
    }
    return;
  }
  LeaveLoose(slot);
  SCollisionBox box{inst->bbox_left, inst->bbox_top, inst->bbox_right, inst->bbox_bottom};
  bool sameCells = r.cl == cl && r.ct == ct && r.cr == cr && r.cb == cb;
  // Most boxes asked to be filed again are back where they were: a place
  // query moves its instance for the test only.
  if (sameCells && r.box.left == box.left && r.box.top == box.top && r.box.right == box.right &&
      r.box.bottom == box.bottom)
    return;
  r.box = box;
  SEntry entry{box.left, box.top, box.right, box.bottom, inst};
  if (sameCells) {
    for (int32_t cy = ct; cy <= cb; ++cy)
      for (int32_t cx = cl; cx <= cr; ++cx) {
        SCell& c = Cell(cx, cy);
        for (int32_t i = 0; i < c.count; ++i)
          if (c.items[i].inst == inst) {
            c.items[i] = entry;
            break;
          }
      }
    return;
  }
  LeaveCells(slot);
  for (int32_t cy = ct; cy <= cb; ++cy)
    for (int32_t cx = cl; cx <= cr; ++cx) {
      SCell& c = Cell(cx, cy);
      Push(&c.items, &c.count, &c.capacity, entry);
    }
  SRecord& placed = g.records[slot];
  placed.cl = cl;
  placed.ct = ct;
  placed.cr = cr;
  placed.cb = cb;
}

void FreeCells() {
  for (int32_t i = 0; i < g.cols * g.rows; ++i) MEM_FREE(g.cells[i].items);
  MEM_FREE(g.cells);
  g.cells = nullptr;
  g.cols = g.rows = 0;
}

// Lays the cells out for the current room and files every instance again.
void LayOut(const CRoom* room) {
  FreeCells();
  int64_t w = room != nullptr ? std::max(room->width, 1) : 1024;
  int64_t h = room != nullptr ? std::max(room->height, 1) : 1024;
  g.shift = std::max(kMinShift, g.boxShift);
  while ((w >> g.shift) + 1 > kMaxCellsPerSide || (h >> g.shift) + 1 > kMaxCellsPerSide) ++g.shift;
  g.cols = int32_t(w >> g.shift) + 1;
  g.rows = int32_t(h >> g.shift) + 1;
  g.cells = static_cast<SCell*>(MEM_ALLOC(sizeof(SCell) * size_t(g.cols) * size_t(g.rows)));
  g.room = room;
  g.roomWidth = room != nullptr ? room->width : -1;
  g.roomHeight = room != nullptr ? room->height : -1;
  g.looseCount = 0;
  g.boxExtent = g.boxCount = 0;
  for (int32_t slot = 0; slot < g.recordCount; ++slot) {
    SRecord& r = g.records[slot];
    if (r.inst == nullptr) continue;  // a free slot keeps its link
    r.cl = -1;
    r.looseAt = -1;
    Queue(slot);
  }
}

// Files every queued instance but the held one, which stays queued where it
// was filed.
void Sync(const CInstance* held) {
  const CRoom* room = Run_CurrentRoom;
  if (g.cells == nullptr || room != g.room ||
      (room != nullptr && (room->width != g.roomWidth || room->height != g.roomHeight)))
    LayOut(room);
  for (int32_t pass = 0;; ++pass) {
    int32_t kept = 0;
    for (int32_t i = 0; i < g.queueCount; ++i) {
      int32_t slot = g.queue[i];
      if (!Queued(slot)) continue;  // forgotten meanwhile, or a slot taken again and filed already
      if (g.records[slot].inst == held) {
        g.queue[kept++] = slot;
        continue;
      }
      g.records[slot].inst->broadQueued = false;
      Place(slot);
    }
    g.queueCount = kept;
    // Cells far from the boxes' size sort them poorly: lay them out again,
    // at most once a query, for the boxes as they are.
    if (pass > 0 || g.boxCount < kBoxesToSize) return;
    int32_t want = kMinShift;
    int64_t mean = g.boxExtent / g.boxCount;
    while (want < kMaxShift && (int64_t(1) << want) < mean) ++want;
    g.boxExtent = g.boxCount = 0;
    if (std::abs(want - std::max(kMinShift, g.boxShift)) < 2) return;
    g.boxShift = want;
    LayOut(room);
  }
}

void AddFound(CInstance* inst) {
  Push(&g.found, &g.foundCount, &g.foundCapacity, SBroadCandidate{0, inst});
}

}  // namespace

void BroadPhase_Touch(CInstance* inst) {
  int32_t slot = inst->broadSlot;
  if (slot < 0 || slot >= g.recordCount || g.records[slot].inst != inst) {
    if (g.freeHead >= 0) {
      slot = g.freeHead;
      g.freeHead = g.records[slot].looseAt;
    } else {
      Push(&g.records, &g.recordCount, &g.recordCapacity, SRecord{});
      slot = g.recordCount - 1;
    }
    g.records[slot] = SRecord{inst, -1, 0, 0, 0, {}, -1};
    inst->broadQueued = false;
    inst->broadSlot = slot;
    ++g.live;
  }
  Queue(slot);
}

void BroadPhase_Forget(CInstance* inst) {
  int32_t slot = inst->broadSlot;
  inst->broadSlot = -1;
  if (slot < 0 || slot >= g.recordCount || g.records[slot].inst != inst) return;
  LeaveCells(slot);
  LeaveLoose(slot);
  g.records[slot].inst = nullptr;
  inst->broadQueued = false;
  g.records[slot].looseAt = g.freeHead;
  g.freeHead = slot;
  // With the last instance the grid goes too, as instances' own blocks do.
  if (--g.live == 0) BroadPhase_Free();
}

namespace {

// Calls fn, until it answers true, for every instance whose box meets the
// rectangle, each once, then for the loose ones; false when the rectangle
// covers so much of the grid that walking the list is the cheaper way.
template <typename Fn>
bool Visit(int64_t left, int64_t top, int64_t right, int64_t bottom, const CInstance* held, Fn fn) {
  Sync(held);
  int32_t cl = CellX(left), cr = CellX(right), ct = CellY(top), cb = CellY(bottom);
  int64_t cells = int64_t(cr - cl + 1) * (cb - ct + 1);
  if (cells > 4 && cells * 2 > int64_t(g.cols) * g.rows) return false;
  // The cells' lists lie apart: ask for all of them at once rather than one
  // after the other.
  for (int32_t cy = ct; cy <= cb; ++cy)
    for (int32_t cx = cl; cx <= cr; ++cx) __builtin_prefetch(Cell(cx, cy).items);
  for (int32_t cy = ct; cy <= cb; ++cy) {
    for (int32_t cx = cl; cx <= cr; ++cx) {
      const SCell& c = Cell(cx, cy);
      for (int32_t i = 0; i < c.count; ++i) {
        const SEntry& e = c.items[i];
        if (e.left > right || e.right < left || e.top > bottom || e.bottom < top) continue;
        // An instance in several of these cells is taken in the first of them
        // that its box covers.
        if (std::max(CellX(e.left), cl) != cx || std::max(CellY(e.top), ct) != cy) continue;
        if (e.inst != held && fn(e.inst)) return true;
      }
    }
  }
  for (int32_t i = 0; i < g.looseCount; ++i) {
    CInstance* inst = g.records[g.loose[i]].inst;
    if (inst != held && fn(inst)) return true;
  }
  return true;
}

}  // namespace

bool BroadPhase_Candidates(int64_t left, int64_t top, int64_t right, int64_t bottom, const CInstance* held,
                           SBroadCandidate** out, int32_t* count) {
  g.foundCount = 0;
  if (!Visit(left, top, right, bottom, held, [](CInstance* inst) {
        AddFound(inst);
        return false;
      }))
    return false;
  *out = g.found;
  *count = g.foundCount;
  return true;
}

bool BroadPhase_Any(int64_t left, int64_t top, int64_t right, int64_t bottom, const CInstance* held,
                    bool (*test)(CInstance*, void*), void* context, CInstance** hit) {
  *hit = nullptr;
  return Visit(left, top, right, bottom, held, [&](CInstance* inst) {
    if (!test(inst, context)) return false;
    *hit = inst;
    return true;
  });
}

void BroadPhase_Free() {
  FreeCells();
  for (int32_t slot = 0; slot < g.recordCount; ++slot)
    if (CInstance* inst = g.records[slot].inst) {
      inst->broadSlot = -1;
      inst->broadQueued = false;
    }
  MEM_FREE(g.records);
  MEM_FREE(g.queue);
  MEM_FREE(g.loose);
  MEM_FREE(g.found);
  g = SGrid();
}
