// The grid container (ds_grid_*): width x height script values, cell (x, y)
// at x + y * width. Regions are clipped rectangles, disks the cells whose
// centres lie within a real radius of a real centre; both are visited with
// x in the outer loop and y in the inner one, ascending.
#pragma once
#include <cstdint>

#include "Files/Support/DS_Common.h"

// Cell operations as the built-ins number them.
enum DsCombineOp : int32_t {
  DS_COMBINE_SET = 1,
  DS_COMBINE_ADD = 2,
  DS_COMBINE_MULTIPLY = 3,
};

// The coordinate a NaN reads as: it names no cell, and a region with such a
// corner or target position holds none.
constexpr int32_t DS_GRID_NO_CELL = INT32_MIN;

// Applies one operation to a cell: set copies; add sums two reals, joins two
// strings and otherwise sets; multiply multiplies two reals and otherwise does nothing.
void DsValue_Combine(int32_t op, ScriptValue* cell, const ScriptValue* value);

class CDS_Grid : public CDS_Allocated {
 public:
  CDS_Grid(int32_t width, int32_t height);
  ~CDS_Grid();
  CDS_Grid(const CDS_Grid&) = delete;
  CDS_Grid& operator=(const CDS_Grid&) = delete;

  // True when a grid of that size fits the engine's storage; a zero or
  // negative dimension always fits (it makes a 0 x 0 grid).
  static bool SizeFits(int32_t width, int32_t height);

  // Every old cell freed, then width x height real 0s; false (grid unchanged)
  // when the size does not fit.
  bool SetSize(int32_t width, int32_t height);
  // Keeps the overlapping top-left cells; false (unchanged) when the size does not fit.
  bool Resize(int32_t width, int32_t height);
  void Copy(const CDS_Grid* source);
  void Clear(const ScriptValue* value);
  void Free();

  // Null outside the grid.
  ScriptValue* Cell(int32_t x, int32_t y) const;
  // Out of range: nothing changes and the log line names the grid id; false then.
  bool CombineCell(int32_t id, int32_t op, int32_t x, int32_t y, const ScriptValue* value);
  void CombineRegion(int32_t op, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const ScriptValue* value);
  void CombineDisk(int32_t op, double x, double y, double r, const ScriptValue* value);
  // Source may be this grid; overlapping copies read every source cell before overwriting it.
  void CombineGridRegion(int32_t op, const CDS_Grid* source, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                         int32_t xpos, int32_t ypos);
  // Stores a copy without a message (the debugger, motion grids); cells outside are ignored.
  void SetCell(int32_t x, int32_t y, const ScriptValue* value);

  // Sum and mean count real cells only.
  double RegionSum(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
  double RegionMean(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
  double DiskSum(double x, double y, double r) const;
  double DiskMean(double x, double y, double r) const;
  // The extreme cell of the first visited cell's kind, copied into out; out is
  // left alone (false) when nothing is visited.
  bool RegionMax(int32_t x1, int32_t y1, int32_t x2, int32_t y2, ScriptValue* out) const;
  bool RegionMin(int32_t x1, int32_t y1, int32_t x2, int32_t y2, ScriptValue* out) const;
  bool DiskMax(double x, double y, double r, ScriptValue* out) const;
  bool DiskMin(double x, double y, double r, ScriptValue* out) const;
  // First cell equal to the value (DsValue_Compare); false when none.
  bool RegionFind(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const ScriptValue* value, int32_t* fx,
                  int32_t* fy) const;
  bool DiskFind(double x, double y, double r, const ScriptValue* value, int32_t* fx, int32_t* fy) const;

  // Text form: the hexadecimal record (DS_Text). A read refuses a foreign
  // header or a record its counts do not fit, leaving the container unchanged.
  void WriteText(ScriptValue* out) const;
  bool ReadText(const char* text, bool legacy);

  void Shuffle();
  // sign +1 ascending, -1 descending; a stable order (equal keys keep their
  // rows' order), strings and other non-reals before reals when ascending.
  void SortByColumn(int32_t column, int32_t sign);

  int32_t Width() const { return m_width; }
  int32_t Height() const { return m_height; }

  ScriptValue* m_cells = nullptr;
  int32_t m_width = 0;
  int32_t m_height = 0;

 private:
  struct Span {
    int32_t x0, x1, y0, y1;
  };
  Span ClipRegion(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
  Span ClipDisk(double x, double y, double r) const;
  template <typename Fn>
  void VisitDisk(double x, double y, double r, Fn fn) const;
  template <typename Fn>
  void VisitRegion(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Fn fn) const;
};

extern TDsSlotTable<CDS_Grid> g_DsGrids;
int32_t DsGrid_NewIndex(int32_t width, int32_t height);
CDS_Grid* DsGrid_Get(int32_t id);
CDS_Grid** DsGrid_GetTable(int32_t* count);
