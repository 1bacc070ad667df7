/*
 * Keeps two-dimensional grids of script values and does their cell, region, disk, sort and shuffle
 * work. An id leads through the slot table to a grid, whose cells lie row by row in one array,
 * cell (x, y) at x + y * width. Region and disk operations first clip their bounds to the grid,
 * then walk the remaining cells and hand each one to a small callback that combines, sums,
 * compares or searches. Each cell owns its value, so writes release the old value and store a
 * copy, while shuffling and sorting move values without copying them.
 */
#include "Files/Support/DS_Grid.h"

#include <cmath>
#include <cstring>

#include "Files/Base/Common.h"
#include "Files/Base/Console.h"

TDsSlotTable<CDS_Grid> g_DsGrids;

// The slot that Take hands out is still empty, so the grid goes into it at once; until then the id
// reads as invalid.
int32_t DsGrid_NewIndex(int32_t width, int32_t height) {
  int32_t id = g_DsGrids.Take();
  g_DsGrids.slots[id] = new CDS_Grid(width, height);
  return id;
}

CDS_Grid* DsGrid_Get(int32_t id) { return g_DsGrids.Get(id); }

// Slots of destroyed grids are null within the count, so a caller walking the array must skip
// them.
CDS_Grid** DsGrid_GetTable(int32_t* count) {
  *count = g_DsGrids.count;
  return g_DsGrids.slots;
}

// --- Cell operations

void DsValue_Combine(int32_t op, ScriptValue* cell, const ScriptValue* value) {
  uint32_t a = cell->Kind(), b = value->Kind();
  switch (op) {
    case DS_COMBINE_SET:
      DsSlot_Store(cell, value);
      return;
    case DS_COMBINE_ADD:
      if (a == VALUE_REAL && b == VALUE_REAL) {
        cell->real += value->real;
      } else if (a == VALUE_STRING && b == VALUE_STRING) {
        // The joined text is built before the reset, because the reset frees the cell's string,
        // and value may be that same cell when a grid is added to itself.
        char* joined = String_Concat(cell->str ? cell->str : "", value->str ? value->str : "");
        DsSlot_Reset(cell);
        cell->str = joined;
        cell->kind = VALUE_STRING;
      } else {
        // Mixed kinds cannot be added, so the value replaces the cell: adding "a" to 2 leaves "a".
        // Multiplying mixed kinds leaves the cell alone instead.
        DsSlot_Store(cell, value);
      }
      return;
    case DS_COMBINE_MULTIPLY:
      if (a == VALUE_REAL && b == VALUE_REAL) cell->real *= value->real;
      return;
    default:
      return;
  }
}

// --- Size

namespace {

// The narrowing to 32 bits relies on SizeFits having accepted the size beforehand.
int32_t CellCount(int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return 0;
  return int32_t(int64_t(width) * int64_t(height));
}

// A disk's bounding range along one axis, clipped to 0 .. size-1; empty (lo > hi) when outside.
void DiskRange(double centre, double r, int32_t size, int32_t* lo, int32_t* hi) {
  *lo = 0;
  *hi = -1;
  // Rounding outward gives a range that may hold cells outside the disk, which VisitDisk then
  // drops by distance. Centre 2.5 with radius 1 gives 1 to 4, of which only 2 and 3 lie within
  // reach on the centre row.
  double a = std::floor(centre - r), b = std::ceil(centre + r);
  if (!(a <= b) || size <= 0) return;  // NaN or a negative radius
  // Ranges wholly outside leave here, and the clamps below test before they convert, so a huge or
  // infinite double is never cast to int32_t.
  if (b < 0 || a > double(size - 1)) return;
  *lo = a < 0 ? 0 : int32_t(a);
  *hi = b > double(size - 1) ? size - 1 : int32_t(b);
}

// Cells of another kind never win, and neither do equal ones, so the earliest of several equal
// extremes is kept.
bool StrictlyBeyond(const ScriptValue* c, const ScriptValue* best, int32_t sign) {
  if (c->kind != best->kind) return false;
  if (c->kind == VALUE_REAL) return sign > 0 ? c->real > best->real : c->real < best->real;
  if (c->kind == VALUE_STRING) {
    int d = std::strcmp(c->str ? c->str : "", best->str ? best->str : "");
    return sign > 0 ? d > 0 : d < 0;
  }
  return false;
}

}  // namespace

// The product is taken in 64 bits because two valid int32_t sides can overflow 32. A side of zero
// or less fits, as it means an empty grid.
bool CDS_Grid::SizeFits(int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return true;
  return int64_t(width) * int64_t(height) <= int64_t(DS_MAX_SLOTS);
}

CDS_Grid::CDS_Grid(int32_t width, int32_t height) { SetSize(width, height); }

CDS_Grid::~CDS_Grid() { Free(); }

// Values must be released before the array that holds them. Zeroing the size keeps Cell and the
// clipping from reaching the freed storage.
void CDS_Grid::Free() {
  int32_t n = CellCount(m_width, m_height);
  for (int32_t i = 0; i < n; ++i) DsSlot_Reset(&m_cells[i]);
  MEM_FREE(m_cells);
  m_cells = nullptr;
  m_width = m_height = 0;
}

// Discards the old contents, unlike Resize. A size that does not fit is refused before anything is
// freed; an empty size leaves both sides 0. Free runs first, so the members must already describe
// a valid or empty grid when the constructor calls this.
bool CDS_Grid::SetSize(int32_t width, int32_t height) {
  if (!SizeFits(width, height)) return false;
  Free();
  int32_t n = CellCount(width, height);
  if (n == 0) return true;
  m_cells = static_cast<ScriptValue*>(MEM_ALLOC(size_t(n) * sizeof(ScriptValue)));  // zero bytes: real 0
  m_width = width;
  m_height = height;
  return true;
}

// Keeps the cells that lie in both the old and the new size; added cells read as real 0. A refused
// size leaves the grid as it was.
bool CDS_Grid::Resize(int32_t width, int32_t height) {
  if (!SizeFits(width, height)) return false;
  int32_t n = CellCount(width, height), old = CellCount(m_width, m_height);
  // With the same width, or one row kept, every kept cell keeps its index (a
  // prefix of the storage): the storage stays and grows with room to spare,
  // so a grid grown or shrunk a row (or a column of one row) at a time pays
  // for the cells that change only. A grid shrunk below a quarter of its
  // storage is copied into storage of its size.
  int32_t rows = height < m_height ? height : m_height, columns = width < m_width ? width : m_width;
  // Room is what the allocation can hold, which may exceed the cells in use after earlier growth
  // or shrinking.
  int32_t room = old > 0 ? int32_t(uint32_t(MemoryManager::GetSize(m_cells)) / sizeof(ScriptValue)) : 0;
  if (n > 0 && old > 0 && (width == m_width || rows == 1) && n >= room / 4) {
    // Going from 4x1 to 3x5 keeps 3 cells: the fourth is released here, since its index now
    // belongs to the second row.
    int32_t keep = width == m_width ? rows * width : columns;
    for (int32_t i = keep; i < old; ++i) DsSlot_Reset(&m_cells[i]);
    if (n > room) {
      // Growing by half spreads the cost over many small resizes: with room for 100 cells, asking
      // for 101 reserves 150.
      int64_t grown = int64_t(room) + room / 2;
      if (grown < n) grown = n;
      if (grown > DS_MAX_SLOTS) grown = DS_MAX_SLOTS;
      if (!DsStorage_Grow(&m_cells, int32_t(grown))) return false;
    }
    // Cells from old onward may be spare storage, so they are cleared here; those between keep and
    // old were already zeroed by the reset.
    if (n > old) std::memset(static_cast<void*>(&m_cells[old]), 0, sizeof(ScriptValue) * size_t(n - old));
    m_width = width;
    m_height = height;
    return true;
  }
  ScriptValue* cells =
      n ? static_cast<ScriptValue*>(MEM_ALLOC(size_t(n) * sizeof(ScriptValue))) : nullptr;
  // Old and new rows have different strides here, so each kept cell is copied to its new index.
  // The copies are made before Free releases the originals.
  if (n) {
    int32_t w = width < m_width ? width : m_width;
    int32_t h = height < m_height ? height : m_height;
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) Value_Copy(&cells[x + y * width], &m_cells[x + y * m_width]);
  }
  Free();
  m_cells = cells;
  m_width = n ? width : 0;
  m_height = n ? height : 0;
  return true;
}

// Copying a grid onto itself must stop here, because SetSize would free the source cells before
// they were read.
void CDS_Grid::Copy(const CDS_Grid* source) {
  if (source == this) return;
  SetSize(source->m_width, source->m_height);
  int32_t n = CellCount(m_width, m_height);
  for (int32_t i = 0; i < n; ++i) Value_Copy(&m_cells[i], &source->m_cells[i]);
}

void CDS_Grid::Clear(const ScriptValue* value) {
  int32_t n = CellCount(m_width, m_height);
  for (int32_t i = 0; i < n; ++i) DsSlot_Store(&m_cells[i], value);
}

ScriptValue* CDS_Grid::Cell(int32_t x, int32_t y) const {
  if (x < 0 || y < 0 || x >= m_width || y >= m_height) return nullptr;
  return &m_cells[x + y * m_width];
}

void CDS_Grid::SetCell(int32_t x, int32_t y, const ScriptValue* value) {
  if (ScriptValue* c = Cell(x, y)) DsSlot_Store(c, value);
}

// The id serves only the console message. An out-of-range cell is reported and skipped, whereas
// SetCell ignores it silently.
bool CDS_Grid::CombineCell(int32_t id, int32_t op, int32_t x, int32_t y, const ScriptValue* value) {
  ScriptValue* c = Cell(x, y);
  if (!c) {
    OutputConsole->Output("Grid %d, index out of bounds writing [%d,%d] - size is [%d,%d]\n", id, x, y, m_width,
                          m_height);
    return false;
  }
  DsValue_Combine(op, c, value);
  return true;
}

// --- Regions and disks

CDS_Grid::Span CDS_Grid::ClipRegion(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
  Span s = {0, -1, 0, -1};
  if (x1 == DS_GRID_NO_CELL || y1 == DS_GRID_NO_CELL || x2 == DS_GRID_NO_CELL || y2 == DS_GRID_NO_CELL) return s;
  s.x0 = x1 < x2 ? x1 : x2;
  s.x1 = x1 < x2 ? x2 : x1;
  s.y0 = y1 < y2 ? y1 : y2;
  s.y1 = y1 < y2 ? y2 : y1;
  if (s.x0 < 0) s.x0 = 0;
  if (s.y0 < 0) s.y0 = 0;
  if (s.x1 > m_width - 1) s.x1 = m_width - 1;
  if (s.y1 > m_height - 1) s.y1 = m_height - 1;
  return s;
}

CDS_Grid::Span CDS_Grid::ClipDisk(double x, double y, double r) const {
  Span s;
  DiskRange(x, r, m_width, &s.x0, &s.x1);
  DiskRange(y, r, m_height, &s.y0, &s.y1);
  return s;
}

// Walks column by column, y running fastest, and stops as soon as fn returns false. That order
// decides which match a search finds first and which cell sets the kind for an extreme.
template <typename Fn>
void CDS_Grid::VisitRegion(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Fn fn) const {
  Span s = ClipRegion(x1, y1, x2, y2);
  for (int32_t i = s.x0; i <= s.x1; ++i)
    for (int32_t j = s.y0; j <= s.y1; ++j)
      if (!fn(i, j, &m_cells[i + j * m_width])) return;
}

// Cells are points at whole coordinates and the rim counts as inside: radius 1 around a whole
// position visits that cell and its four direct neighbours, not the diagonals.
template <typename Fn>
void CDS_Grid::VisitDisk(double x, double y, double r, Fn fn) const {
  Span s = ClipDisk(x, y, r);
  double r2 = r * r;
  for (int32_t i = s.x0; i <= s.x1; ++i)
    for (int32_t j = s.y0; j <= s.y1; ++j) {
      double dx = double(i) - x, dy = double(j) - y;
      if (dx * dx + dy * dy <= r2 && !fn(i, j, &m_cells[i + j * m_width])) return;
    }
}

void CDS_Grid::CombineRegion(int32_t op, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const ScriptValue* value) {
  VisitRegion(x1, y1, x2, y2, [&](int32_t, int32_t, ScriptValue* c) {
    DsValue_Combine(op, c, value);
    return true;
  });
}

void CDS_Grid::CombineDisk(int32_t op, double x, double y, double r, const ScriptValue* value) {
  VisitDisk(x, y, r, [&](int32_t, int32_t, ScriptValue* c) {
    DsValue_Combine(op, c, value);
    return true;
  });
}

// Combines a source region into this grid with its top left corner at (xpos, ypos). Source and
// target may be the same grid, and parts falling outside the target are dropped.
void CDS_Grid::CombineGridRegion(int32_t op, const CDS_Grid* source, int32_t x1, int32_t y1, int32_t x2,
                                 int32_t y2, int32_t xpos, int32_t ypos) {
  if (xpos == DS_GRID_NO_CELL || ypos == DS_GRID_NO_CELL) return;
  Span s = source->ClipRegion(x1, y1, x2, y2);
  // 64-bit, so that a far negative target cannot overflow the shifts.
  int64_t sx0 = s.x0, sy0 = s.y0, sx1 = s.x1, sy1 = s.y1, px = xpos, py = ypos;
  // A negative target skips the source columns that would land off the grid: with xpos -2 and a
  // region from column 0, source column 2 goes to column 0.
  if (px < 0) {
    sx0 -= px;
    px = 0;
  }
  if (py < 0) {
    sy0 -= py;
    py = 0;
  }
  if (sx0 > sx1 || sy0 > sy1) return;
  // Walk away from the overlap so a grid copied onto itself reads each cell before it is overwritten.
  bool xDown = sx0 < px, yDown = sy0 < py;
  int64_t cols = sx1 - sx0 + 1, rows = sy1 - sy0 + 1;
  for (int64_t a = 0; a < cols; ++a) {
    // When the target lies to the right, the last column goes first; a leftward move starts at the
    // first. With no sideways shift, the row direction below does the same job.
    int64_t i = xDown ? sx1 - a : sx0 + a;
    int64_t dx = px + i - sx0;
    if (dx < 0 || dx >= m_width || i < 0 || i >= source->m_width) continue;
    for (int64_t b = 0; b < rows; ++b) {
      int64_t j = yDown ? sy1 - b : sy0 + b;
      int64_t dy = py + j - sy0;
      if (dy < 0 || dy >= m_height || j < 0 || j >= source->m_height) continue;
      DsValue_Combine(op, &m_cells[dx + dy * m_width], &source->m_cells[i + j * source->m_width]);
    }
  }
}

// --- Statistics and searches

double CDS_Grid::RegionSum(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
  double sum = 0;
  VisitRegion(x1, y1, x2, y2, [&](int32_t, int32_t, const ScriptValue* c) {
    if (c->kind == VALUE_REAL) sum += c->real;
    return true;
  });
  return sum;
}

// Only reals count towards the divisor: 2, "a" and 4 give 3. Without any real the mean is 0.
double CDS_Grid::RegionMean(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
  double sum = 0;
  int64_t n = 0;
  VisitRegion(x1, y1, x2, y2, [&](int32_t, int32_t, const ScriptValue* c) {
    if (c->kind == VALUE_REAL) {
      sum += c->real;
      ++n;
    }
    return true;
  });
  return n ? sum / double(n) : 0;
}

double CDS_Grid::DiskSum(double x, double y, double r) const {
  double sum = 0;
  VisitDisk(x, y, r, [&](int32_t, int32_t, const ScriptValue* c) {
    if (c->kind == VALUE_REAL) sum += c->real;
    return true;
  });
  return sum;
}

double CDS_Grid::DiskMean(double x, double y, double r) const {
  double sum = 0;
  int64_t n = 0;
  VisitDisk(x, y, r, [&](int32_t, int32_t, const ScriptValue* c) {
    if (c->kind == VALUE_REAL) {
      sum += c->real;
      ++n;
    }
    return true;
  });
  return n ? sum / double(n) : 0;
}

namespace {

// The running extreme of one visit; the first cell fixes the kind that competes.
struct Extreme {
  const ScriptValue* best = nullptr;
  int32_t sign;
  explicit Extreme(int32_t s) : sign(s) {}
  bool operator()(int32_t, int32_t, const ScriptValue* c) {
    if (!best || StrictlyBeyond(c, best, sign)) best = c;
    return true;
  }
  bool Give(ScriptValue* out) const {
    // No cell was visited, so out keeps its former value; otherwise that value is freed, and out
    // must therefore hold a valid one on entry.
    if (!best) return false;
    Value_Free(out);
    Value_Copy(out, best);
    return true;
  }
};

}  // namespace

bool CDS_Grid::RegionMax(int32_t x1, int32_t y1, int32_t x2, int32_t y2, ScriptValue* out) const {
  Extreme e(+1);
  VisitRegion(x1, y1, x2, y2, [&](int32_t i, int32_t j, const ScriptValue* c) { return e(i, j, c); });
  return e.Give(out);
}

bool CDS_Grid::RegionMin(int32_t x1, int32_t y1, int32_t x2, int32_t y2, ScriptValue* out) const {
  Extreme e(-1);
  VisitRegion(x1, y1, x2, y2, [&](int32_t i, int32_t j, const ScriptValue* c) { return e(i, j, c); });
  return e.Give(out);
}

bool CDS_Grid::DiskMax(double x, double y, double r, ScriptValue* out) const {
  Extreme e(+1);
  VisitDisk(x, y, r, [&](int32_t i, int32_t j, const ScriptValue* c) { return e(i, j, c); });
  return e.Give(out);
}

bool CDS_Grid::DiskMin(double x, double y, double r, ScriptValue* out) const {
  Extreme e(-1);
  VisitDisk(x, y, r, [&](int32_t i, int32_t j, const ScriptValue* c) { return e(i, j, c); });
  return e.Give(out);
}

// Equality is that of DsValue_Compare, so reals match within the ds precision. When nothing
// matches, fx and fy stay unwritten.
bool CDS_Grid::RegionFind(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const ScriptValue* value, int32_t* fx,
                          int32_t* fy) const {
  bool found = false;
  VisitRegion(x1, y1, x2, y2, [&](int32_t i, int32_t j, const ScriptValue* c) {
    if (DsValue_Compare(c, value) != 0) return true;
    *fx = i;
    *fy = j;
    found = true;
    return false;
  });
  return found;
}

bool CDS_Grid::DiskFind(double x, double y, double r, const ScriptValue* value, int32_t* fx, int32_t* fy) const {
  bool found = false;
  VisitDisk(x, y, r, [&](int32_t i, int32_t j, const ScriptValue* c) {
    if (DsValue_Compare(c, value) != 0) return true;
    *fx = i;
    *fy = j;
    found = true;
    return false;
  });
  return found;
}

// --- Shuffle and sort

void CDS_Grid::Shuffle() {
  // Eight random swaps per cell, counted in 64 bits. An empty grid has no rounds, so Random_Int is
  // not asked for a position in a side of 0.
  int64_t rounds = int64_t(m_width) * int64_t(m_height) * 8;
  for (int64_t k = 0; k < rounds; ++k) {
    int32_t x1 = int32_t(Random_Int(m_width));
    int32_t x2 = int32_t(Random_Int(m_width));
    int32_t y1 = int32_t(Random_Int(m_height));
    int32_t y2 = int32_t(Random_Int(m_height));
    if (x1 == x2 && y1 == y2) continue;
    // The values change places without being copied or freed, so each string still has exactly one
    // owning cell.
    ScriptValue t = m_cells[x1 + y1 * m_width];
    m_cells[x1 + y1 * m_width] = m_cells[x2 + y2 * m_width];
    m_cells[x2 + y2 * m_width] = t;
  }
}

namespace {

// A total order on sort keys: other kinds, then strings (no text first, then
// bytewise), then reals (NaN last). Ascending it agrees with the comparison
// the grid sort has always used wherever that comparison is consistent.
int KeyRank(const ScriptValue* v) {
  if (v->kind == VALUE_REAL) return 2;
  if (v->kind == VALUE_STRING) return 1;
  return 0;
}

// Reals are compared as full doubles, without the ds precision. Near-equality is not transitive,
// and a merge sort needs an order that is.
int CompareKeys(const ScriptValue* a, const ScriptValue* b) {
  int ra = KeyRank(a), rb = KeyRank(b);
  if (ra != rb) return ra < rb ? -1 : 1;
  if (ra == 2) {
    bool na = std::isnan(a->real), nb = std::isnan(b->real);
    if (na || nb) return na == nb ? 0 : (na ? 1 : -1);
    return a->real < b->real ? -1 : (a->real > b->real ? 1 : 0);
  }
  if (ra == 1) {
    if (!a->str || !b->str) return (a->str == nullptr) == (b->str == nullptr) ? 0 : (a->str ? 1 : -1);
    int d = std::strcmp(a->str, b->str);
    return d < 0 ? -1 : (d > 0 ? 1 : 0);
  }
  return 0;
}

}  // namespace

// Sorts whole rows by their value in one column, ascending for sign 1 and descending for -1. Row
// numbers are sorted first and the rows moved once at the end: keys 3, 1, 2 give the order 1, 2,
// 0, so old row 1 becomes row 0.
void CDS_Grid::SortByColumn(int32_t column, int32_t sign) {
  if (column < 0 || column >= m_width || m_height < 2) return;
  int32_t h = m_height;
  int32_t* order = static_cast<int32_t*>(MEM_ALLOC(sizeof(int32_t) * size_t(h)));
  int32_t* scratch = static_cast<int32_t*>(MEM_ALLOC(sizeof(int32_t) * size_t(h)));
  for (int32_t i = 0; i < h; ++i) order[i] = i;
  auto before = [&](int32_t ra, int32_t rb) {
    // Strictly before: equal keys keep their order, which makes the merge stable.
    return sign * CompareKeys(&m_cells[column + ra * m_width], &m_cells[column + rb * m_width]) < 0;
  };
  // Bottom-up merge sort.
  for (int32_t width = 1; width < h; width *= 2) {
    // Merges neighbouring sorted runs of width rows. Clamping mid and hi to h lets a last run
    // without a partner pass through unchanged.
    for (int32_t lo = 0; lo < h; lo += 2 * width) {
      int32_t mid = lo + width < h ? lo + width : h;
      int32_t hi = lo + 2 * width < h ? lo + 2 * width : h;
      int32_t a = lo, b = mid, k = lo;
      while (a < mid && b < hi) scratch[k++] = before(order[b], order[a]) ? order[b++] : order[a++];
      while (a < mid) scratch[k++] = order[a++];
      while (b < hi) scratch[k++] = order[b++];
    }
    // The merged result is in scratch, so the arrays trade roles and order holds the newest
    // sequence after every pass.
    int32_t* t = order;
    order = scratch;
    scratch = t;
  }
  // Move whole rows into their new places.
  ScriptValue* cells = static_cast<ScriptValue*>(MEM_ALLOC(size_t(m_width) * size_t(h) * sizeof(ScriptValue)));
  for (int32_t y = 0; y < h; ++y)
    std::memcpy(static_cast<void*>(&cells[y * m_width]), &m_cells[order[y] * m_width],
                size_t(m_width) * sizeof(ScriptValue));
  // The old array is freed without resetting its cells, because the bytes copied above now own the
  // strings.
  MEM_FREE(m_cells);
  m_cells = cells;
  MEM_FREE(order);
  MEM_FREE(scratch);
}
