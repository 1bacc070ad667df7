// A path resource: control points, straight or smooth, open or closed. A
// change marks the followed polyline stale; the next read recomputes it once,
// so a run of changes costs one recompute.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Platform/MemoryManager.h"

// Bounds that keep a path's memory in reach: at most 16,777,216 control
// points (192 MB) and 33,554,432 polyline records (512 MB). A point beyond
// the first is refused (AddPoint answers -1); a smooth path whose curves would
// need more records is followed up to the last record that fits.
constexpr int32_t PATH_MAX_POINTS = 1 << 24;
constexpr int32_t PATH_MAX_POLYLINE = 1 << 25;

struct SPathPoint {
  float x, y, speed;
};

struct SPathPolyPoint {
  float x, y, speed, distance;
};

class CPath {
 public:
  CPath();
  ~CPath();

  static void* operator new(size_t n) { return MEM_ALLOC(n); }
  static void operator delete(void* p) { MEM_FREE(p); }

  // Reads a PATH entry after its name word: kind, closed, precision, count,
  // points. False (and the path left empty) when the entry does not fit in
  // the bytes available.
  bool LoadFromChunk(const uint8_t* entry, uint32_t available);
  void Assign(const CPath* other);
  void Clear();
  static void Free(CPath* path);
  // Index of the new point; -1 when the path is full (PATH_MAX_POINTS).
  int32_t AddPoint(float x, float y, float speed);
  // A point added at the end recomputes only the records it changes.
  void InsertPoint(int32_t index, float x, float y, float speed);
  void ChangePoint(int32_t index, float x, float y, float speed);
  void DeletePoint(int32_t index);
  const SPathPoint* GetPoint(int32_t index) const;
  void GetPosition(float t, float* x, float* y, float* speed) const;
  float GetX(float t) const;
  float GetY(float t) const;
  float GetSpeed(float t) const;
  void GetCentre(float* x, float* y) const;
  void Reverse();
  void Shift(float dx, float dy);
  void Append(const CPath* other);
  void Mirror();
  void Flip();
  void Rotate(float angle);
  void Rescale(float sx, float sy);
  // Draws the path as a line strip with about 4 pixels between vertices; with
  // absolute false it starts at (x, y), else it is offset by (x, y).
  void Draw(float x, float y, bool absolute) const;
  void SetKind(int32_t kind);
  void SetClosed(bool closed);
  void SetPrecision(int32_t precision);

  float GetLength() const {
    Refresh();
    return length;
  }
  int32_t GetCount() const { return pointCount; }
  int32_t GetKind() const { return kind; }
  bool GetClosed() const { return closed != 0; }
  int32_t GetPrecision() const { return precision; }
  int32_t GetPolylineCount() const {
    Refresh();
    return polyCount;
  }
  const SPathPolyPoint* GetPolyline() const {
    Refresh();
    return poly;
  }

 private:
  // Marks the polyline stale; Refresh rebuilds it before the next read.
  void Recompute() { stale = true; }
  void Refresh() const {
    if (stale) Rebuild();
  }
  void Rebuild() const;
  void RecomputeAppended();
  void ComputeStraight() const;
  void ComputeSmooth() const;
  // The curve of smooth control point i with count n (indices taken mod n).
  void SmoothCurve(int32_t i, int32_t n) const;
  void ComputeLength(int32_t from = 0) const;
  void AddPolylinePoint(float x, float y, float speed) const;
  void Subdivide(int32_t depth, const SPathPoint& a, const SPathPoint& b, const SPathPoint& c) const;
  // Room for n points from `points` on.
  void ReservePoints(int32_t n);
  // Moves the points to a new block of `capacity` with `front` free records
  // before them.
  void Respace(int32_t capacity, int32_t front);
  template <typename Fn>
  void TransformAboutCentre(Fn fn);

  // The points are store[head .. head + pointCount); `points` is store + head.
  // Free records kept before them let a point go in or out at the front
  // without moving the rest.
  int32_t storeCapacity;
  SPathPoint* store;
  int32_t head;
  SPathPoint* points;
  int32_t pointCount;
  int32_t kind;
  uint8_t closed;
  int32_t precision;
  // The polyline is derived from the points; it is rebuilt on read.
  mutable bool stale;
  mutable int32_t polyCapacity;
  mutable SPathPolyPoint* poly;
  mutable int32_t polyCount;
  mutable float length;
  // Closed smooth paths: the record where the curve of point count - 1
  // begins, the first one a point added at the end changes.
  mutable int32_t tailCurveStart;
};
