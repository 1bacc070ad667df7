/*
 * Keeps a table of grids laid over the room and finds ways through them. Each grid stores its
 * cells column after column, and a cell is free (0), blocked, or, while a search runs, labelled
 * with its step count from the start. FindPath floods labels outward from the start cell, walks
 * them back down from the goal to fill a CPath, and then clears them. The MpGrid_ functions turn
 * an id into a grid and do nothing, or answer -1 or false, when there is none. One queue serves
 * all searches, so only one may run at a time.
 */
#include "Files/Motion/Motion_Grid.h"

#include <algorithm>

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Value.h"
#include "Files/Graphics/Graphics_Draw.h"
#include "Files/Instance/Instance_Class.h"
#include "Files/Path/Path_Class.h"
#include "Files/Support/DS_Grid.h"
#include "Platform/SlotTable.h"

namespace {

// Owns the grids; the index is the id scripts hold, and a destroyed grid leaves a null entry.
CGrid** g_Grids = nullptr;
// The count covers every slot handed out so far, destroyed ones included, so it is a bound for ids
// and not the number of live grids.
int32_t g_GridCount = 0, g_GridCapacity = 0;
SFreeSlots g_FreeGrids;  // destroyed grids' ids, reused lowest first

// The search queue of cell indices, shared by every grid and kept between
// searches so that repeated searches allocate nothing.
struct RingQueue {
  int32_t* buffer = nullptr;
  // Zero or a power of two: the positions wrap by masking with capacity - 1, which works for no
  // other size.
  int32_t capacity = 0;
  // The next slot to fill; `read` is the next to take, and the two are equal when the queue is
  // empty.
  int32_t write = 0;
  int32_t read = 0;
  int32_t count = 0;

  void Reset() { write = read = count = 0; }

  void Grow() {
    // A full ring of 4096 holds 4095 entries, so the 4096th push grows it to 8192.
    int32_t newCapacity = capacity == 0 ? 4096 : capacity * 2;
    int32_t* nb = static_cast<int32_t*>(MEM_ALLOC(sizeof(int32_t) * size_t(newCapacity)));
    int32_t n = 0;
    if (capacity > 0) {
      // Copies from the oldest entry on, which unwraps the ring: with read at 4000 and write at
      // 3999 it takes slots 4000..4095, then 0..3998. The entries then start at 0, so the order of
      // the search is kept.
      for (int32_t i = read; i != write; i = (capacity - 1) & (i + 1)) nb[n++] = buffer[i];
    }
    MEM_FREE(buffer);
    buffer = nb;
    capacity = newCapacity;
    read = 0;
    write = n;
  }

  void Push(int32_t i) {
    // One slot always stays empty; with no buffer yet this also asks to grow.
    if (capacity == 0 || ((capacity - 1) & (write + 1)) == read) Grow();
    buffer[write] = i;
    ++count;
    write = (capacity - 1) & (write + 1);
  }

  // Oldest first, which is what makes the search spread evenly. No cell index is negative, so -1
  // can only mean empty.
  int32_t Pop() {
    if (count == 0) return -1;
    int32_t i = buffer[read];
    --count;
    read = (capacity - 1) & (read + 1);
    return i;
  }
};

RingQueue g_Queue;

// Integer division toward zero of a room offset, kept inside 32 bits.
int32_t CellIndex(int64_t offset, int32_t size) {
  // The size is at least 1, as the constructor sees to it. With cells one unit wide the quotient
  // can pass 32 bits: 2147483647 - (-2147483648) is 4294967295.
  int64_t q = offset / size;
  if (q > INT32_MAX) return INT32_MAX;
  if (q < INT32_MIN) return INT32_MIN;
  return int32_t(q);
}

}  // namespace

// Cell sizes are held at 1 or more because every position is divided by them; negative counts
// become 0.
CGrid::CGrid(int32_t l, int32_t t, int32_t h, int32_t v, int32_t cw, int32_t ch)
    : left(l), top(t), cellWidth(std::max(cw, 1)), cellHeight(std::max(ch, 1)), hcells(std::max(h, 0)),
      vcells(std::max(v, 0)), cells(nullptr), cellCount(0) {
  int64_t n = int64_t(hcells) * vcells;
  // One empty side makes both zero, so a 0 by 5 grid has no cells for any loop to visit and
  // `cells` stays null.
  if (n <= 0) {
    hcells = vcells = 0;
    return;
  }
  // The narrowing relies on MpGrid_Create, which refuses more than GRID_MAX_CELLS before it gets
  // here.
  cellCount = int32_t(n);
  cells = static_cast<int32_t*>(MEM_ALLOC(sizeof(int32_t) * size_t(n)));
  ClearAll();
}

CGrid::~CGrid() { MEM_FREE(cells); }

void CGrid::Draw() {
  const uint32_t blocked = 255, freeCell = 32768;
  for (int32_t h = 0; h < hcells; ++h) {
    for (int32_t v = 0; v < vcells; ++v) {
      uint32_t c = cells[v + h * vcells] == GRID_CELL_BLOCKED ? blocked : freeCell;
      // 64-bit sums: a far grid of large cells must not wrap.
      float x1 = float(int64_t(left) + int64_t(h) * cellWidth), y1 = float(int64_t(top) + int64_t(v) * cellHeight);
      // The far edge is the next cell's near edge, so the drawn cells meet without a gap.
      float x2 = float(int64_t(left) + int64_t(h + 1) * cellWidth);
      float y2 = float(int64_t(top) + int64_t(v + 1) * cellHeight);
      GR_DrawRectangleColour(x1, y1, x2, y2, c, c, c, c, false);
    }
  }
}

void CGrid::ClearAll() {
  for (int32_t i = 0; i < cellCount; ++i) cells[i] = 0;
}

// Cells outside the grid are ignored. The index v + h * vcells is the layout every method here
// shares, FindPath's division included.
void CGrid::ClearCell(int32_t h, int32_t v) {
  if (Inside(h, v)) cells[v + h * vcells] = 0;
}

void CGrid::AddCell(int32_t h, int32_t v) {
  if (Inside(h, v)) cells[v + h * vcells] = GRID_CELL_BLOCKED;
}

int32_t CGrid::GetCell(int32_t h, int32_t v) const { return Inside(h, v) ? cells[v + h * vcells] : -1; }

// The corners may come in any order and both ends count: from x 40 to 10 with left 0 and cells 16
// wide, columns 0 to 2 are set.
void CGrid::SetRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t value) {
  int32_t hfirst = CellIndex(int64_t(std::min(x1, x2)) - left, cellWidth);
  int32_t hlast = CellIndex(int64_t(std::max(x1, x2)) - left, cellWidth);
  int32_t vfirst = CellIndex(int64_t(std::min(y1, y2)) - top, cellHeight);
  int32_t vlast = CellIndex(int64_t(std::max(y1, y2)) - top, cellHeight);
  // Clipped to the grid. A rectangle wholly past the right edge of 10 columns gets, say, hfirst 12
  // and hlast 9, so the loop does not run.
  hlast = std::min(hlast, hcells - 1);
  vlast = std::min(vlast, vcells - 1);
  hfirst = std::max(hfirst, 0);
  vfirst = std::max(vfirst, 0);
  for (int32_t h = hfirst; h <= hlast; ++h)
    for (int32_t v = vfirst; v <= vlast; ++v) cells[v + h * vcells] = value;
}

void CGrid::ClearRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2) { SetRectangle(x1, y1, x2, y2, 0); }

void CGrid::AddRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  SetRectangle(x1, y1, x2, y2, GRID_CELL_BLOCKED);
}

void CGrid::AddInstance(CInstance* inst, bool precise) {
  if (inst == nullptr) return;
  inst->Compute_BoundingBox();
  // A skeleton instance's box is its posed bounding polygons', not its sprite's.
  inst->UpdateBox();
  int32_t hfirst = std::max(CellIndex(int64_t(inst->bbox_left) - left, cellWidth), 0);
  int32_t hlast = std::min(CellIndex(int64_t(inst->bbox_right) - left, cellWidth), hcells - 1);
  int32_t vfirst = std::max(CellIndex(int64_t(inst->bbox_top) - top, cellHeight), 0);
  int32_t vlast = std::min(CellIndex(int64_t(inst->bbox_bottom) - top, cellHeight), vcells - 1);
  for (int32_t h = hfirst; h <= hlast; ++h) {
    for (int32_t v = vfirst; v <= vlast; ++v) {
      int32_t& cell = cells[v + h * vcells];
      // Without the precise test, every cell the box reaches is blocked.
      if (!precise) {
        cell = GRID_CELL_BLOCKED;
        continue;
      }
      // The collision test is costly and could not change a blocked cell, as adding an instance
      // never frees one.
      if (cell == GRID_CELL_BLOCKED) continue;
      float cx1 = float(int64_t(left) + int64_t(h) * cellWidth);
      float cy1 = float(int64_t(top) + int64_t(v) * cellHeight);
      // The last unit inside the cell, not the next cell's first: a cell 16 wide at 0 tests 0 to
      // 15.
      float cx2 = float(int64_t(left) + int64_t(h + 1) * cellWidth - 1);
      float cy2 = float(int64_t(top) + int64_t(v + 1) * cellHeight - 1);
      if (inst->CollisionRectangle(cx1, cy1, cx2, cy2, true)) cell = GRID_CELL_BLOCKED;
    }
  }
}

bool CGrid::CellOf(int32_t x, int32_t y, int32_t* h, int32_t* v) const {
  int64_t dx = int64_t(x) - left;
  int64_t dy = int64_t(y) - top;
  // The sign is tested before dividing, since -5 / 16 would give cell 0. The far edge is outside:
  // 10 cells of 16 take 0 to 159. An empty grid holds no point, so FindPath never divides by a
  // zero vcells.
  if (dx < 0 || dx >= int64_t(cellWidth) * hcells) return false;
  if (dy < 0 || dy >= int64_t(cellHeight) * vcells) return false;
  *h = int32_t(dx / cellWidth);
  *v = int32_t(dy / cellHeight);
  return true;
}

// Must follow every search that placed a label, because the next one enters only cells that are 0.
// Blocked cells survive as long as GRID_CELL_BLOCKED is not positive.
void CGrid::ResetLabels() {
  for (int32_t i = 0; i < cellCount; ++i)
    if (cells[i] > 0) cells[i] = 0;
}

bool CGrid::FindPath(CPath* path, int32_t xs, int32_t ys, int32_t xg, int32_t yg, bool allowDiag) {
  if (path == nullptr) return false;
  // A search that reached its goal leaves entries behind in the shared queue.
  g_Queue.Reset();
  int32_t hs, vs, hg, vg;
  // Both ends are checked before any label is placed, so these returns have nothing to clear, and
  // the path is untouched.
  if (!CellOf(xs, ys, &hs, &vs) || cells[vs + hs * vcells] == GRID_CELL_BLOCKED) return false;
  if (!CellOf(xg, yg, &hg, &vg) || cells[vg + hg * vcells] == GRID_CELL_BLOCKED) return false;

  const int32_t goal = vg + hg * vcells;
  const int32_t start = vs + hs * vcells;
  // Labels start at 1, since 0 means not reached yet; a cell's label is its steps from the start
  // plus one.
  cells[start] = 1;
  g_Queue.Push(start);
  bool found = false;
  while (g_Queue.count > 0) {
    int32_t c = g_Queue.Pop();
    // Cells leave the queue in order of their labels, so the goal is reached by the fewest steps
    // the rules below allow.
    if (c == goal) {
      found = true;
      break;
    }
    // Undoes v + h * vcells: with 10 cells to a column, 37 is column 3, row 7.
    int32_t h = c / vcells, v = c % vcells;
    int32_t w = cells[c] + 1;
    auto open = [&](int32_t hh, int32_t vv) { return Inside(hh, vv) && cells[vv + hh * vcells] == 0; };
    // Every neighbour's state is taken before any of them is labelled.
    bool l = open(h - 1, v), r = open(h + 1, v), u = open(h, v - 1), d = open(h, v + 1);
    bool dl = open(h - 1, v + 1), ul = open(h - 1, v - 1), dr = open(h + 1, v + 1), ur = open(h + 1, v - 1);
    // Labelled when queued rather than when taken out, so no cell enters the queue twice.
    auto label = [&](int32_t hh, int32_t vv) {
      cells[vv + hh * vcells] = w;
      g_Queue.Push(vv + hh * vcells);
    };
    if (l) label(h - 1, v);
    if (r) label(h + 1, v);
    if (u) label(h, v - 1);
    if (d) label(h, v + 1);
    if (allowDiag) {
      // A diagonal step costs the same as a straight one, but needs both cells beside it open too,
      // so the way never squeezes past a blocked corner.
      if (dl && d && l) label(h - 1, v + 1);
      if (ul && u && l) label(h - 1, v - 1);
      if (dr && d && r) label(h + 1, v + 1);
      if (ur && u && r) label(h + 1, v - 1);
    }
  }
  if (!found) {
    ResetLabels();
    return false;
  }

  // Only a successful search replaces the path's contents. The points are added from goal to start
  // and turned round at the end.
  path->Clear();
  path->SetKind(0);
  path->SetClosed(false);
  // The exact goal, not its cell's centre. With start and goal in one cell the loop below is
  // skipped and the path is just these two points.
  path->AddPoint(float(xg), float(yg), 100);
  int32_t h = hg, v = vg;
  while (!(h == hs && v == vs)) {
    // Each step goes to a cell labelled one less, from the goal's label down to 1 at the start.
    // Straight steps are tried before diagonal ones.
    int32_t want = cells[v + h * vcells] - 1;
    auto is = [&](int32_t hh, int32_t vv) { return Inside(hh, vv) && cells[vv + hh * vcells] == want; };
    // A diagonal step back is taken only where neither cell beside it is
    // blocked, so the walk never cuts a corner the search would not.
    auto diag = [&](int32_t dh, int32_t dv) {
      return is(h + dh, v + dv) && cells[v + (h + dh) * vcells] != GRID_CELL_BLOCKED &&
             cells[(v + dv) + h * vcells] != GRID_CELL_BLOCKED;
    };
    if (is(h - 1, v)) --h;
    else if (is(h + 1, v)) ++h;
    else if (is(h, v - 1)) --v;
    else if (is(h, v + 1)) ++v;
    else if (allowDiag && diag(-1, 1)) { --h; ++v; }
    else if (allowDiag && diag(1, 1)) { ++h; ++v; }
    else if (allowDiag && diag(-1, -1)) { --h; --v; }
    else if (allowDiag && diag(1, -1)) { ++h; --v; }
    else break;  // cannot happen with consistent labels; never loop
    // The start cell's centre is left out, because the exact start point is added after the loop.
    if (h == hs && v == vs) break;
    // The cell's centre: with left 0 and cells 32 wide, column 2 gives 64 + 16 = 80.
    path->AddPoint(float(int64_t(left) + int64_t(h) * cellWidth + cellWidth / 2),
                   float(int64_t(top) + int64_t(v) * cellHeight + cellHeight / 2), 100);
  }
  path->AddPoint(float(xs), float(ys), 100);
  path->Reverse();
  ResetLabels();
  return true;
}

// --- The slot table

int32_t MpGrid_Create(int32_t left, int32_t top, int32_t hcells, int32_t vcells, int32_t cellWidth,
                      int32_t cellHeight) {
  // Multiplied in 64 bits so that large counts cannot wrap past the limit. Zero or negative counts
  // pass and make an empty grid.
  if (hcells > 0 && vcells > 0 && int64_t(hcells) * vcells > GRID_MAX_CELLS) {
    Error_Report("mp_grid_create: grid too large", false);
    return -1;
  }
  int32_t id = Table_TakeSlot(&g_Grids, &g_GridCount, &g_GridCapacity, &g_FreeGrids);
  g_Grids[id] = new CGrid(left, top, hcells, vcells, cellWidth, cellHeight);
  return id;
}

// Null for an id out of range and for a destroyed grid alike; the functions below rely on that.
CGrid* MpGrid_Get(int32_t id) { return id >= 0 && id < g_GridCount ? g_Grids[id] : nullptr; }

void MpGrid_Destroy(int32_t id) {
  CGrid* g = MpGrid_Get(id);
  // Destroying an id twice stops here, so it cannot enter the free list twice and be given to two
  // grids.
  if (g == nullptr) return;
  delete g;
  g_Grids[id] = nullptr;
  g_FreeGrids.Push(id);
}

void MpGrid_Draw(int32_t id) {
  if (CGrid* g = MpGrid_Get(id)) g->Draw();
}
void MpGrid_ClearAll(int32_t id) {
  if (CGrid* g = MpGrid_Get(id)) g->ClearAll();
}
void MpGrid_ClearCell(int32_t id, int32_t h, int32_t v) {
  if (CGrid* g = MpGrid_Get(id)) g->ClearCell(h, v);
}
void MpGrid_ClearRectangle(int32_t id, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  if (CGrid* g = MpGrid_Get(id)) g->ClearRectangle(x1, y1, x2, y2);
}
void MpGrid_AddCell(int32_t id, int32_t h, int32_t v) {
  if (CGrid* g = MpGrid_Get(id)) g->AddCell(h, v);
}
void MpGrid_AddRectangle(int32_t id, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  if (CGrid* g = MpGrid_Get(id)) g->AddRectangle(x1, y1, x2, y2);
}
void MpGrid_AddInstance(int32_t id, CInstance* inst, bool precise) {
  if (CGrid* g = MpGrid_Get(id)) g->AddInstance(inst, precise);
}
int32_t MpGrid_GetCell(int32_t id, int32_t h, int32_t v) {
  CGrid* g = MpGrid_Get(id);
  return g != nullptr ? g->GetCell(h, v) : -1;
}
bool MpGrid_Path(int32_t id, CPath* path, int32_t xs, int32_t ys, int32_t xg, int32_t yg, bool allowDiag) {
  CGrid* g = MpGrid_Get(id);
  return g != nullptr && g->FindPath(path, xs, ys, xg, yg, allowDiag);
}

void MpGrid_ToDsGrid(int32_t id, int32_t dsGrid) {
  CGrid* g = MpGrid_Get(id);
  int32_t dsCount = 0;
  CDS_Grid** table = DsGrid_GetTable(&dsCount);
  CDS_Grid* dst = dsGrid >= 0 && dsGrid < dsCount && table != nullptr ? table[dsGrid] : nullptr;
  if (g == nullptr || dst == nullptr) {
    Error_Report("Invalid source or destination grid", false);
    return;
  }
  // The sizes must match exactly; nothing is clipped or copied in part.
  if (dst->Width() != g->hcells || dst->Height() != g->vcells) {
    Error_Report("Error, grid sizes do not match (mp_grid_to_ds_grid) ", false);
    return;
  }
  ScriptValue v = {};
  for (int32_t row = 0; row < g->vcells; ++row) {
    for (int32_t h = 0; h < g->hcells; ++h) {
      // The raw cell value is copied: 0 for free, GRID_CELL_BLOCKED for blocked.
      Value_SetReal(&v, double(g->cells[row + h * g->vcells]));
      dst->SetCell(h, row, &v);
    }
  }
}

int32_t MpGrid_Count() { return g_GridCount; }

STARTUP_CODE void MpGrid_FreeAll() {
  for (int32_t i = 0; i < g_GridCount; ++i) delete g_Grids[i];
  MEM_FREE(g_Grids);
  g_Grids = nullptr;
  g_GridCount = g_GridCapacity = 0;
  // The free ids point into the table just released, so they must go with it.
  g_FreeGrids.Clear();
}

void MpGrid_FreeQueue() {
  MEM_FREE(g_Queue.buffer);
  // A fresh queue has capacity 0, so the next search's first push allocates again.
  g_Queue = RingQueue();
}
