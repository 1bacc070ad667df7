// Motion grids: a rectangle of the room cut into equal cells, each free or
// blocked, searched breadth-first for the shortest cell path between points.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Platform/MemoryManager.h"

class CInstance;
class CPath;

constexpr int32_t GRID_CELL_BLOCKED = -1;
// Larger grids are refused: the cell array must stay well inside what one
// block and the 32-bit cell indices can hold.
constexpr int64_t GRID_MAX_CELLS = 1 << 24;

class CGrid {
 public:
  // Counts below 0 give an empty grid; cell sizes below 1 are taken as 1 so
  // that no mapping divides by zero. The caller checks the cell count first.
  CGrid(int32_t left, int32_t top, int32_t hcells, int32_t vcells, int32_t cellWidth, int32_t cellHeight);
  virtual ~CGrid();

  static void* operator new(size_t n) { return MEM_ALLOC(n); }
  static void operator delete(void* p) { MEM_FREE(p); }

  void ClearAll();
  void ClearCell(int32_t h, int32_t v);
  void AddCell(int32_t h, int32_t v);
  int32_t GetCell(int32_t h, int32_t v) const;
  void ClearRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
  void AddRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
  void AddInstance(CInstance* inst, bool precise);
  bool FindPath(CPath* path, int32_t xs, int32_t ys, int32_t xg, int32_t yg, bool allowDiag);
  // Every cell as a filled rectangle, red when blocked and dark green when
  // free, column after column, in the current drawing alpha.
  void Draw();

  int32_t left, top;
  int32_t cellWidth, cellHeight;
  int32_t hcells, vcells;
  int32_t* cells;  // cell (h, v) at v + h * vcells
  int32_t cellCount;

 private:
  void SetRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t value);
  bool Inside(int32_t h, int32_t v) const { return h >= 0 && h < hcells && v >= 0 && v < vcells; }
  bool CellOf(int32_t x, int32_t y, int32_t* h, int32_t* v) const;
  void ResetLabels();
};

// Grid ids are slot indices; commands on an id that names no grid do nothing.
// Creation answers -1 (with a report) for a grid too large to hold.
int32_t MpGrid_Create(int32_t left, int32_t top, int32_t hcells, int32_t vcells, int32_t cellWidth, int32_t cellHeight);
void MpGrid_Destroy(int32_t id);
CGrid* MpGrid_Get(int32_t id);
void MpGrid_ClearAll(int32_t id);
void MpGrid_ClearCell(int32_t id, int32_t h, int32_t v);
void MpGrid_ClearRectangle(int32_t id, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void MpGrid_AddCell(int32_t id, int32_t h, int32_t v);
void MpGrid_AddRectangle(int32_t id, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void MpGrid_AddInstance(int32_t id, CInstance* inst, bool precise);
int32_t MpGrid_GetCell(int32_t id, int32_t h, int32_t v);  // -1 for a missing grid
bool MpGrid_Path(int32_t id, CPath* path, int32_t xs, int32_t ys, int32_t xg, int32_t yg, bool allowDiag);
void MpGrid_ToDsGrid(int32_t id, int32_t dsGrid);
void MpGrid_Draw(int32_t id);
int32_t MpGrid_Count();
// Game end: every grid and the table.
void MpGrid_FreeAll();
// Process end: the search queue, which every game run shares.
void MpGrid_FreeQueue();
