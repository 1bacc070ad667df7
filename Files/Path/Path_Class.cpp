#include "Files/Path/Path_Class.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Files/Graphics/Graphics_Draw.h"

namespace {
const SPathPoint kNoPoint = {0.0f, 0.0f, 1.0f};
// Each level can double the points of a curve; deeper than the setters allow
// (a precision read from a file) would only exhaust memory.
constexpr int32_t kMaxPrecision = 8;

inline int32_t ReadS32(const uint8_t* p) {
  uint32_t v = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
               static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
  return static_cast<int32_t>(v);
}
inline float ReadF32(const uint8_t* p) {
  uint32_t v = static_cast<uint32_t>(ReadS32(p));
  float f;
  memcpy(&f, &v, 4);
  return f;
}
inline SPathPoint Mid(const SPathPoint& a, const SPathPoint& b) {
  return {(a.x + b.x) / 2, (a.y + b.y) / 2, (a.speed + b.speed) / 2};
}
}  // namespace

CPath::CPath()
    : storeCapacity(0), store(nullptr), head(0), points(nullptr), pointCount(0), kind(0), closed(1),
      precision(4), stale(false), polyCapacity(0), poly(nullptr), polyCount(0), length(0), tailCurveStart(0) {}

CPath::~CPath() {
  MEM_FREE(store);
  MEM_FREE(poly);
}

namespace {
// Room for `need` records: at least half as many again as held, so that a
// path built point by point copies its arrays a bounded number of times.
int32_t Grown(int32_t capacity, int32_t need, int32_t most) {
  int64_t n = std::max<int64_t>(int64_t(capacity) + capacity / 2, int64_t(need) + 10);
  return int32_t(std::min<int64_t>(n, most));
}
}  // namespace

void CPath::Respace(int32_t capacity, int32_t front) {
  if (front == head) {  // the points stay where they are in the block
    store = static_cast<SPathPoint*>(MEM_REALLOC(store, sizeof(SPathPoint) * capacity));
    storeCapacity = capacity;
    points = store + head;
    return;
  }
  SPathPoint* block = static_cast<SPathPoint*>(MEM_ALLOC(sizeof(SPathPoint) * capacity));
  if (pointCount > 0) memcpy(block + front, points, sizeof(SPathPoint) * pointCount);
  MEM_FREE(store);
  store = block;
  storeCapacity = capacity;
  head = front;
  points = store + head;
}

void CPath::ReservePoints(int32_t n) {
  if (head + n <= storeCapacity) return;
  Respace(std::max(n, storeCapacity), 0);
}

bool CPath::LoadFromChunk(const uint8_t* entry, uint32_t available) {
  Clear();
  // Words after the name: kind, closed, precision, point count.
  if (available < 20) return false;
  int32_t k = ReadS32(entry + 4);
  int32_t c = ReadS32(entry + 8);
  int32_t prec = ReadS32(entry + 12);
  int32_t n = ReadS32(entry + 16);
  if (n < 0 || n > PATH_MAX_POINTS || static_cast<uint64_t>(n) * 12 > available - 20) return false;
  kind = k;
  closed = c != 0 ? 1 : 0;
  precision = prec;
  ReservePoints(n);
  const uint8_t* p = entry + 20;
  for (int32_t i = 0; i < n; ++i, p += 12) {
    points[i] = {ReadF32(p), ReadF32(p + 4), ReadF32(p + 8)};
  }
  pointCount = n;
  Recompute();
  return true;
}

void CPath::Assign(const CPath* other) {
  if (other == nullptr || other == this) return;
  kind = other->kind;
  closed = other->closed;
  precision = other->precision;
  pointCount = 0;  // nothing of the old points is kept
  ReservePoints(other->pointCount);
  if (other->pointCount > 0) memcpy(points, other->points, sizeof(SPathPoint) * other->pointCount);
  pointCount = other->pointCount;
  Recompute();
}

void CPath::Clear() {
  MEM_FREE(store);
  MEM_FREE(poly);
  store = points = nullptr;
  poly = nullptr;
  storeCapacity = head = polyCapacity = pointCount = polyCount = 0;
  Recompute();
}

void CPath::Free(CPath* path) {
  if (path == nullptr) return;
  path->Clear();
  delete path;
}

int32_t CPath::AddPoint(float x, float y, float speed) {
  int32_t i = pointCount;
  if (i >= PATH_MAX_POINTS) return -1;
  InsertPoint(i, x, y, speed);
  return i;
}

void CPath::InsertPoint(int32_t index, float x, float y, float speed) {
  if (index < 0 || index > pointCount || pointCount >= PATH_MAX_POINTS) return;
  // The shorter side moves: the points before go down one, or those after up.
  bool front = index < pointCount - index;
  bool room = front ? head > 0 : head + pointCount < storeCapacity;
  if (!room) {
    // A block at most half full is re-centred, so that changes alternating
    // between the ends do not move the points each time; a grown block gives
    // all its new room to the end that ran out.
    if (pointCount + 1 <= storeCapacity / 2) {
      Respace(storeCapacity, (storeCapacity - pointCount) / 2);
    } else {
      int32_t capacity = Grown(storeCapacity, pointCount + 1, PATH_MAX_POINTS);
      int32_t backFree = storeCapacity - head - pointCount;
      Respace(capacity, front ? capacity - pointCount - backFree : head);
    }
  }
  if (front && head > 0) {
    memmove(points - 1, points, sizeof(SPathPoint) * index);
    --head;
    --points;
  } else {
    memmove(points + index + 1, points + index, sizeof(SPathPoint) * (pointCount - index));
  }
  points[index] = {x, y, speed};
  ++pointCount;
  if (index == pointCount - 1) {
    RecomputeAppended();
  } else {
    Recompute();
  }
}

void CPath::ChangePoint(int32_t index, float x, float y, float speed) {
  if (index < 0 || index >= pointCount) return;
  points[index] = {x, y, speed};
  Recompute();
}

void CPath::DeletePoint(int32_t index) {
  if (index < 0 || index >= pointCount) return;
  if (index < pointCount - 1 - index) {
    memmove(points + 1, points, sizeof(SPathPoint) * index);
    ++head;
    ++points;
  } else {
    memmove(points + index, points + index + 1, sizeof(SPathPoint) * (pointCount - index - 1));
  }
  --pointCount;
  Recompute();
}

const SPathPoint* CPath::GetPoint(int32_t index) const {
  if (index < 0 || index >= pointCount) return &kNoPoint;
  return &points[index];
}

void CPath::Reverse() {
  if (pointCount < 2) return;
  for (int32_t i = 0, j = pointCount - 1; i < j; ++i, --j) {
    SPathPoint t = points[i];
    points[i] = points[j];
    points[j] = t;
  }
  Recompute();
}

void CPath::SetKind(int32_t k) {
  kind = static_cast<uint32_t>(k) > 1 ? 0 : k;
  Recompute();
}

void CPath::SetClosed(bool c) {
  closed = c ? 1 : 0;
  Recompute();
}

void CPath::SetPrecision(int32_t p) {
  precision = p < 0 ? 0 : (p > 8 ? 8 : p);
  Recompute();
}

void CPath::AddPolylinePoint(float x, float y, float speed) const {
  if (polyCount >= polyCapacity) {
    if (polyCount >= PATH_MAX_POLYLINE) return;
    polyCapacity = Grown(polyCapacity, polyCount + 1, PATH_MAX_POLYLINE);
    poly = static_cast<SPathPolyPoint*>(MEM_REALLOC(poly, sizeof(SPathPolyPoint) * polyCapacity));
  }
  poly[polyCount++] = {x, y, speed, 0.0f};
}

void CPath::Rebuild() const {
  stale = false;
  polyCount = 0;
  if (kind == 1) {
    ComputeSmooth();
  } else {
    ComputeStraight();
  }
  ComputeLength();
}

// The point just added at the end changes only the records from the last
// ones on: the end (and the closing record), and for a closed smooth path the
// curves of the two points before it. The records before them, and their
// running distances, are the ones a whole recompute gives.
void CPath::RecomputeAppended() {
  if (stale) return;  // the whole polyline is rebuilt on the next read
  int32_t n = pointCount;
  if (n < 2 || polyCount >= PATH_MAX_POLYLINE) {
    Recompute();
    return;
  }
  const SPathPoint& last = points[n - 1];
  int32_t keep;
  if (kind != 1) {
    keep = n - 1;  // the points before; a closed path's closing record goes
    polyCount = keep;
    AddPolylinePoint(last.x, last.y, last.speed);
    if (closed == 1) AddPolylinePoint(points[0].x, points[0].y, points[0].speed);
  } else if (closed == 0) {
    keep = polyCount - 1;  // the old end point goes
    polyCount = keep;
    if (n - 2 >= 1) SmoothCurve(n - 2, n);
    AddPolylinePoint(last.x, last.y, last.speed);
  } else {
    if (n < 4) {
      Recompute();
      return;
    }
    // The old count's last two curves wrapped round to point 0.
    keep = tailCurveStart;
    polyCount = keep;
    for (int32_t i = n - 2; i <= n; ++i) SmoothCurve(i, n);
    if (polyCount > 0) {
      SPathPolyPoint first = poly[0];
      AddPolylinePoint(first.x, first.y, first.speed);
    }
  }
  ComputeLength(keep);
}

void CPath::ComputeStraight() const {
  if (pointCount == 0) return;
  for (int32_t i = 0; i < pointCount; ++i) AddPolylinePoint(points[i].x, points[i].y, points[i].speed);
  if (closed == 1) AddPolylinePoint(points[0].x, points[0].y, points[0].speed);
}

void CPath::Subdivide(int32_t depth, const SPathPoint& a, const SPathPoint& b, const SPathPoint& c) const {
  if (depth <= 0) return;
  SPathPoint m = {(a.x + 2 * b.x + c.x) / 4, (a.y + 2 * b.y + c.y) / 4, (a.speed + 2 * b.speed + c.speed) / 4};
  double ax = static_cast<double>(b.x) - a.x, ay = static_cast<double>(b.y) - a.y;
  if (ax * ax + ay * ay > 16.0) Subdivide(depth - 1, a, Mid(a, b), m);
  AddPolylinePoint(m.x, m.y, m.speed);
  double cx = static_cast<double>(b.x) - c.x, cy = static_cast<double>(b.y) - c.y;
  if (cx * cx + cy * cy > 16.0) Subdivide(depth - 1, m, Mid(b, c), c);
}

void CPath::SmoothCurve(int32_t i, int32_t n) const {
  if (i == n - 1) tailCurveStart = polyCount;
  // A full polyline takes no more records: no need to walk the curve.
  if (polyCount >= PATH_MAX_POLYLINE) return;
  const SPathPoint& p0 = points[(i - 1) % n];
  const SPathPoint& p1 = points[i % n];
  const SPathPoint& p2 = points[(i + 1) % n];
  Subdivide(precision > kMaxPrecision ? kMaxPrecision : precision, Mid(p0, p1), p1, Mid(p1, p2));
}

void CPath::ComputeSmooth() const {
  int32_t n = pointCount;
  if (n == 0) return;
  bool isClosed = closed != 0;
  if (!isClosed) AddPolylinePoint(points[0].x, points[0].y, points[0].speed);
  int32_t last = isClosed ? n : n - 2;
  for (int32_t i = 1; i <= last; ++i) SmoothCurve(i, n);
  if (!isClosed) {
    AddPolylinePoint(points[n - 1].x, points[n - 1].y, points[n - 1].speed);
  } else if (polyCount > 0) {
    SPathPolyPoint first = poly[0];
    AddPolylinePoint(first.x, first.y, first.speed);
  }
}

void CPath::ComputeLength(int32_t from) const {
  length = 0;
  if (polyCount < 1) return;
  if (from < 1 || from > polyCount) {
    poly[0].distance = 0;
    from = 1;
  } else {
    length = poly[from - 1].distance;  // the running sum where it stopped
  }
  for (int32_t i = from; i < polyCount; ++i) {
    double dx = static_cast<double>(poly[i].x) - poly[i - 1].x;
    double dy = static_cast<double>(poly[i].y) - poly[i - 1].y;
    float d = std::sqrt(static_cast<float>(dx * dx + dy * dy));
    length = static_cast<float>(static_cast<double>(length) + d);
    poly[i].distance = length;
  }
}

void CPath::GetPosition(float t, float* x, float* y, float* speed) const {
  Refresh();
  *x = 0;
  *y = 0;
  *speed = 100;
  if (polyCount == 0) return;
  const SPathPolyPoint* r;
  if (polyCount == 1 || length == 0 || t <= 0) {
    r = &poly[0];
  } else if (t >= 1) {
    r = &poly[polyCount - 1];
  } else {
    float d = static_cast<float>(static_cast<double>(length) * t);
    int32_t i = 0;
    while (i < polyCount - 2 && !(d < poly[i + 1].distance)) ++i;
    const SPathPolyPoint& a = poly[i];
    const SPathPolyPoint& b = poly[i + 1];
    *x = a.x;
    *y = a.y;
    *speed = a.speed;
    float rr = d - a.distance;
    float s = b.distance - a.distance;
    if (s != 0) {
      *x = static_cast<float>(a.x + static_cast<double>(b.x - a.x) * rr / s);
      *y = static_cast<float>(a.y + static_cast<double>(b.y - a.y) * rr / s);
      *speed = static_cast<float>(a.speed + static_cast<double>(b.speed - a.speed) * rr / s);
    }
    return;
  }
  *x = r->x;
  *y = r->y;
  *speed = r->speed;
}

float CPath::GetX(float t) const {
  float x, y, s;
  GetPosition(t, &x, &y, &s);
  return x;
}

float CPath::GetY(float t) const {
  float x, y, s;
  GetPosition(t, &x, &y, &s);
  return y;
}

float CPath::GetSpeed(float t) const {
  float x, y, s;
  GetPosition(t, &x, &y, &s);
  return s;
}

void CPath::GetCentre(float* x, float* y) const {
  *x = 0;
  *y = 0;
  if (pointCount == 0) return;
  float minX = 100000000.0f, minY = 100000000.0f, maxX = -100000000.0f, maxY = -100000000.0f;
  for (int32_t i = 0; i < pointCount; ++i) {
    minX = std::min(minX, points[i].x);
    maxX = std::max(maxX, points[i].x);
    minY = std::min(minY, points[i].y);
    maxY = std::max(maxY, points[i].y);
  }
  *x = static_cast<float>((static_cast<double>(maxX) + minX) * 0.5);
  *y = static_cast<float>((static_cast<double>(maxY) + minY) * 0.5);
}

void CPath::Shift(float dx, float dy) {
  for (int32_t i = 0; i < pointCount; ++i) {
    points[i].x += dx;
    points[i].y += dy;
  }
  Recompute();
}

void CPath::Append(const CPath* other) {
  if (other == nullptr || other->pointCount == 0) return;
  int32_t n = other->pointCount;  // read first: the other path may be this one
  if (n > PATH_MAX_POINTS - pointCount) n = PATH_MAX_POINTS - pointCount;
  if (n == 0) return;
  ReservePoints(pointCount + n);
  memmove(points + pointCount, other->points, sizeof(SPathPoint) * n);
  pointCount += n;
  Recompute();
}

template <typename Fn>
void CPath::TransformAboutCentre(Fn fn) {
  float cx, cy;
  GetCentre(&cx, &cy);
  Shift(-cx, -cy);
  for (int32_t i = 0; i < pointCount; ++i) fn(points[i]);
  Shift(cx, cy);
}

void CPath::Mirror() {
  TransformAboutCentre([](SPathPoint& p) { p.x = -p.x; });
}

void CPath::Flip() {
  TransformAboutCentre([](SPathPoint& p) { p.y = -p.y; });
}

void CPath::Rotate(float angle) {
  float a = static_cast<float>(angle * 3.1415927 / 180.0);
  float c = std::cos(a), s = std::sin(a);
  TransformAboutCentre([c, s](SPathPoint& p) {
    float x = p.x, y = p.y;
    p.x = static_cast<float>(static_cast<double>(c) * x + static_cast<double>(s) * y);
    p.y = static_cast<float>(static_cast<double>(c) * y - static_cast<double>(s) * x);
  });
}

void CPath::Rescale(float sx, float sy) {
  TransformAboutCentre([sx, sy](SPathPoint& p) {
    p.x = static_cast<float>(static_cast<double>(p.x) * sx);
    p.y = static_cast<float>(static_cast<double>(p.y) * sy);
  });
}

void CPath::Draw(float x, float y, bool absolute) const {
  Refresh();
  float px, py, ps;
  GetPosition(0, &px, &py, &ps);
  if (!absolute) {
    x = x - px;
    y = y - py;
  }
  double steps = std::nearbyint(static_cast<double>(length) * 0.25);
  // The primitive list bounds what can be drawn; a non-finite or huge length
  // must not turn into an endless loop.
  if (!(steps >= 1) || steps > 1000000) return;
  int32_t n = static_cast<int32_t>(steps);
  // The primitive list holds 1001 vertices: the rest of a longer path is never drawn.
  int32_t last = n > 1000 ? 1000 : n;
  GR_PrimitiveBegin(3, -1);
  for (int32_t i = 0; i <= last; ++i) {
    GetPosition(static_cast<float>(static_cast<double>(i) / n), &px, &py, &ps);
    GR_PrimitiveVertex(px + x, py + y);
  }
  GR_PrimitiveEnd();
}
