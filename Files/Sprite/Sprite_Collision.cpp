// Collision masks and the precise tests of CSprite.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Files/Base/ProfileScope.h"
#include "Files/Graphics/Graphics_Bitmap32.h"
#include "Files/Sprite/Sprite_Class.h"

namespace {
// Builds per-frame masks of one byte per pixel and answers precise hit tests for a point,
// rectangle, ellipse, line or second sprite. Masks must exist before a test can tell pixels apart;
// without them the shape tests answer true, and the sprite test treats the whole frame as solid. A
// test cuts its search area to where the turned and scaled frame can lie, then maps each room
// pixel back to a frame pixel and looks it up. Room coordinates, boxes and line ends are
// inclusive. The masks, their count and the sprite's size and origin are the shared state, so a
// change of size or pixels calls for new masks.
constexpr float kPi = 3.1415927410125732f;

// At least one byte is asked for, so a frame of zero area still gets a block of its own.
uint8_t* NewMask(int32_t size) { return static_cast<uint8_t*>(MEM_ALLOC(size > 0 ? size : 1)); }

// The room pixels a frame drawn at (x, y) with this scale and turn can cover,
// with a margin: a box may reach far beyond the frame (a game's entry, or
// sprite_set_bbox), and the precise walks look only where the frame is, so a
// vast box costs no more than its frame.
SCollisionBox FrameExtent(const CSprite* sp, int32_t x, int32_t y, float xs, float ys, float angle) {
  // The angle is in degrees and negated because y grows downward: at 90, a pixel one to the right
  // of the origin lands one above it.
  float a = -angle * kPi / 180.0f;
  double s = std::sin(a), c = std::cos(a);
  // fmin and fmax pass over NaN, so if no corner gives a number these limits stay crossed and the
  // test below notices.
  double lo[2] = {HUGE_VAL, HUGE_VAL}, hi[2] = {-HUGE_VAL, -HUGE_VAL};
  // One source pixel more each way: the scaled walks truncate toward zero, so
  // the column and row just before the frame map onto its first ones.
  for (int32_t cx : {-1, sp->width + 1})
    for (int32_t cy : {-1, sp->height + 1}) {
      // Offsets are taken from the origin, scaled first and turned second; MapSolid undoes the two
      // in the opposite order.
      double u = (double(cx) - sp->xOrigin) * xs, v = (double(cy) - sp->yOrigin) * ys;
      double p[2] = {x + c * u - s * v, y + s * u + c * v};
      for (int k = 0; k < 2; ++k) {
        lo[k] = std::fmin(lo[k], p[k]);
        hi[k] = std::fmax(hi[k], p[k]);
      }
    }
  // Limits the value to the int32_t range first, since converting a double outside it is
  // undefined.
  auto edge = [](double v) { return int32_t(std::fmax(std::fmin(v, 2147483647.0), -2147483648.0)); };
  // NaN (a scale of 0 turned) leaves the walk as it was.
  if (!(lo[0] <= hi[0] && lo[1] <= hi[1])) return {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
  // Two more pixels absorb rounding. With width 16, xOrigin 8, scale 2 and no turn, the corners
  // lie at x - 18 and x + 18, so the walk covers x - 20 to x + 20.
  return {edge(std::floor(lo[0]) - 2), edge(std::floor(lo[1]) - 2), edge(std::ceil(hi[0]) + 2),
          edge(std::ceil(hi[1]) + 2)};
}

// `box` cut to the frame's extent.
SCollisionBox WithinFrame(const CSprite* sp, const SCollisionBox& box, int32_t x, int32_t y, float xs, float ys,
                          float angle) {
  // If the box and the frame do not meet, the result has left > right or top > bottom, and the
  // loops over it run zero times.
  SCollisionBox f = FrameExtent(sp, x, y, xs, ys, angle);
  return {std::max(box.left, f.left), std::max(box.top, f.top), std::min(box.right, f.right),
          std::min(box.bottom, f.bottom)};
}
}  // namespace

// Also clears framesAppendable, so AppendFrame refuses until a full rebuild sets it again. Callers
// that want appending must set the flag after the masks are made, as CreateFromBitmap does.
void CSprite::FreeMasks() {
  for (int32_t i = 0; i < maskCount; ++i) MEM_FREE(masks[i].bytes);
  MEM_FREE(masks);
  masks = nullptr;
  maskCount = 0;
  hasMasks = false;
  framesAppendable = false;
}

// Fills target, whose bytes must already hold width * height entries, row by row. Kind 0 takes the
// shape from the frame's alpha, 1 is the bounding box, 2 an ellipse and 3 a diamond inside it;
// another kind gives an empty mask.
void CSprite::CreateMask(const SSpriteMask* shared, SSpriteMask* target, const CBitmap32* frame, int32_t kindOfMask,
                         uint32_t tolerance) const {
  int32_t size = width * height;
  if (kindOfMask == 0) {
    for (int32_t y = 0; y < height; ++y) {
      for (int32_t x = 0; x < width; ++x) {
        uint32_t px = 0;
        // A missing frame, or one smaller than the sprite, counts as transparent where it has no
        // pixel.
        if (frame != nullptr && x < frame->width && y < frame->height) px = frame->pixels[y * frame->width + x];
        // With tolerance 0, as CreatePreciseMasks passes, a pixel with any alpha above zero is
        // solid.
        target->bytes[y * width + x] = (px & 0xFF000000u) > tolerance ? 1 : 0;
      }
    }
  } else {
    // The loops below visit just the part of the box inside the frame, so the rest has to be
    // cleared here.
    memset(target->bytes, 0, size);
    int32_t l = std::max(bboxLeft, 0), t = std::max(bboxTop, 0);
    int32_t r = std::min(bboxRight, width - 1), b = std::min(bboxBottom, height - 1);
    // Centre and radii come from the uncut box, so a shape that reaches past the frame is cut off,
    // not squeezed. The extra 0.5 keeps the edge pixels in: for columns 0 to 14, cx is 7 and rx
    // 7.5, and column 0 gives -0.93.
    int32_t cx = (bboxLeft + bboxRight) / 2, cy = (bboxTop + bboxBottom) / 2;
    double rx = cx - bboxLeft + 0.5, ry = cy - bboxTop + 0.5;
    for (int32_t j = t; j <= b; ++j) {
      for (int32_t i = l; i <= r; ++i) {
        uint8_t v = 0;
        if (kindOfMask == 1) {
          v = 1;
        } else if ((kindOfMask == 2 || kindOfMask == 3) && rx > 0 && ry > 0) {
          double u = (i - cx) / rx, w = (j - cy) / ry;
          // At u = w = 0.6 the ellipse sum is 0.72, solid, while the diamond sum is 1.2, empty.
          v = kindOfMask == 2 ? (u * u + w * w < 1) : (std::fabs(u) + std::fabs(w) < 1);
        }
        target->bytes[j * width + i] = v;
      }
    }
  }
  // Adds the shared mask's solid pixels to this one, so the result is the union of the two.
  if (shared != nullptr) {
    for (int32_t k = 0; k < size; ++k)
      if (shared->bytes[k]) target->bytes[k] = 1;
  }
}

// Replaces the masks with ones of the chosen shape. Modes 0 and 1 set the box to the full frame, 2
// takes the given box, and another mode keeps the present one. The box must be settled before
// CreateMask runs, which reads it for kinds 1 to 3. Old masks go even when there are no bitmaps to
// build new ones from.
void CSprite::CreateCollisionMasks(bool separate, int32_t boxMode, const SCollisionBox& box, int32_t kindOfMask,
                                   uint32_t tolerance) {
  if (kind != SPRITE_KIND_BITMAP) return;
  FreeMasks();
  if (bitmapCount == 0 || frameCount <= 0) return;
  if (boxMode == 0 || boxMode == 1) {
    bboxLeft = 0;
    bboxTop = 0;
    bboxRight = width - 1;
    bboxBottom = height - 1;
  } else if (boxMode == 2) {
    bboxLeft = box.left;
    bboxTop = box.top;
    bboxRight = box.right;
    bboxBottom = box.bottom;
    // A script's box beyond the frame holds no mask pixel and would only lengthen every precise test.
    ClampBoxToFrame();
  }
  masks = static_cast<SSpriteMask*>(MEM_ALLOC(sizeof(SSpriteMask) * frameCount));
  maskCount = frameCount;
  for (int32_t i = 0; i < frameCount; ++i) {
    masks[i].size = width * height;
    masks[i].bytes = NewMask(masks[i].size);
    const CBitmap32* frame = i < bitmapCount ? bitmaps[i] : nullptr;
    // Frame 0 is built first because, unless separate is set, the later frames merge its mask into
    // theirs.
    CreateMask(separate || i == 0 ? nullptr : &masks[0], &masks[i], frame, kindOfMask, tolerance);
  }
  hasMasks = true;
}

// Rebuilds one alpha mask per frame. When a condition fails the sprite is left without masks, and
// the shape tests then answer true.
void CSprite::CreatePreciseMasks() {
  FreeMasks();
  if (!precise || !transparent || frameCount == 0 || kind != SPRITE_KIND_BITMAP || DrawsFromAssetEntries()) return;
  masks = static_cast<SSpriteMask*>(MEM_ALLOC(sizeof(SSpriteMask) * frameCount));
  maskCount = frameCount;
  for (int32_t i = 0; i < frameCount; ++i) {
    masks[i].size = width * height;
    masks[i].bytes = NewMask(masks[i].size);
    CreateMask(nullptr, &masks[i], i < bitmapCount ? bitmaps[i] : nullptr, 0, 0);
  }
  hasMasks = true;
}

// Wraps any frame number into the masks: with 4 masks, frame 5 gives 1 and frame -1 gives 3.
// maskCount must not be 0, which the callers check first.
int32_t CSprite::MaskIndex(int32_t frame) const {
  int32_t m = frame % maskCount;
  return m < 0 ? m + maskCount : m;
}

// A position outside the frame is empty. The 64-bit arguments keep the caller's sums and the index
// from overflowing; maskIndex itself is not checked.
bool CSprite::Solid(int32_t maskIndex, int64_t col, int64_t row) const {
  if (col < 0 || row < 0 || col >= width || row >= height) return false;
  return masks[maskIndex].bytes[row * width + col] == 1;
}

// Maps room pixel (i, j) back to a frame pixel: turn the offset back, divide by the scale, add the
// origin. The fast path needs scale 1 and no turn, where integer sums are enough.
bool CSprite::MapSolid(int32_t maskIndex, bool fast, float xs, float ys, float angle, int32_t x, int32_t y, int32_t i,
                       int32_t j) const {
  if (fast) return Solid(maskIndex, int64_t(xOrigin) + i - x, int64_t(yOrigin) + j - y);
  float a = -angle * kPi / 180.0f;
  double s = std::sin(a), c = std::cos(a);
  double dx = double(i) - x, dy = double(j) - y;
  // Floor, not truncation, keeps pixels just before the frame outside it. At scale 2, xOrigin 8
  // and no turn, dx 3 gives 9.5, column 9.
  double col = std::floor((dy * s + dx * c) / xs + xOrigin);
  double row = std::floor((dy * c - dx * s) / ys + yOrigin);
  // Tested as doubles before the conversion: a scale of 0 can give infinity or NaN, and the
  // negated form turns NaN away too.
  if (!(col >= 0 && row >= 0 && col < width && row < height)) return false;
  return Solid(maskIndex, int64_t(col), int64_t(row));
}

bool CSprite::CollisionPoint(int32_t frame, const SCollisionBox&, int32_t x, int32_t y, float xs, float ys,
                             float angle, int32_t px, int32_t py) const {
  if (!hasMasks || maskCount <= 0) return true;
  if (frameCount <= 0) return false;
  int32_t m = MaskIndex(frame);
  if (std::fabs(angle) < 0.0001f) {
    double col = std::floor((double(px) - x) / xs + xOrigin);
    double row = std::floor((double(py) - y) / ys + yOrigin);
    if (!(col >= 0 && row >= 0 && col < width && row < height)) return false;
    return Solid(m, int64_t(col), int64_t(row));
  }
  return MapSolid(m, false, xs, ys, angle, x, y, px, py);
}

// Stops at the first solid pixel in the inclusive area; an empty area gives false. With ellipse
// set, pixels outside the ellipse inscribed in that box are skipped.
bool CSprite::AreaHasSolid(int32_t m, int32_t x, int32_t y, float xs, float ys, float angle, int32_t left, int32_t top,
                           int32_t right, int32_t bottom, const SCollisionBox* ellipse) const {
  bool fast = xs == 1.0f && ys == 1.0f && std::fabs(angle) < 0.0001f;
  int32_t cx = 0, cy = 0, rx = 0, ry = 0;
  if (ellipse != nullptr) {
    cx = int32_t((int64_t(ellipse->left) + ellipse->right) / 2);
    cy = int32_t((int64_t(ellipse->top) + ellipse->bottom) / 2);
    rx = int32_t((int64_t(ellipse->right) - ellipse->left) / 2);
    ry = int32_t((int64_t(ellipse->bottom) - ellipse->top) / 2);
  }
  // 64-bit counters let the loop end when right is INT32_MAX, which an int32_t could not step
  // past.
  for (int64_t i = left; i <= right; ++i) {
    for (int64_t j = top; j <= bottom; ++j) {
      if (ellipse != nullptr) {
        double u = double(i - cx) / rx, v = double(j - cy) / ry;
        double d = u * u + v * v;
        // A radius of 0 gives 0/0 on the centre line, so that line is still tested, while pixels
        // beside it give infinity and are skipped.
        if (d > 1) continue;  // NaN is not skipped
      }
      if (MapSolid(m, fast, xs, ys, angle, x, y, int32_t(i), int32_t(j))) return true;
    }
  }
  return false;
}

bool CSprite::CollisionRectangle(int32_t frame, const SCollisionBox& box, int32_t x, int32_t y, float xs, float ys,
                                 float angle, const SCollisionBox& rect) const {
  if (!hasMasks || maskCount <= 0) return true;
  if (frameCount <= 0) return false;
  SCollisionBox b = WithinFrame(this, box, x, y, xs, ys, angle);
  return AreaHasSolid(MaskIndex(frame), x, y, xs, ys, angle, std::max(b.left, rect.left), std::max(b.top, rect.top),
                      std::min(b.right, rect.right), std::min(b.bottom, rect.bottom), nullptr);
}

// The area is cut to the frame but rect is passed whole, so the ellipse keeps its centre and
// radii.
bool CSprite::CollisionEllipse(int32_t frame, const SCollisionBox& box, int32_t x, int32_t y, float xs, float ys,
                               float angle, const SCollisionBox& rect) const {
  if (!hasMasks || maskCount <= 0) return true;
  if (frameCount <= 0) return false;
  SCollisionBox b = WithinFrame(this, box, x, y, xs, ys, angle);
  return AreaHasSolid(MaskIndex(frame), x, y, xs, ys, angle, std::max(b.left, rect.left), std::max(b.top, rect.top),
                      std::min(b.right, rect.right), std::min(b.bottom, rect.bottom), &rect);
}

bool CSprite::CollisionLine(int32_t frame, const SCollisionBox& wholeBox, int32_t x, int32_t y, float xs, float ys,
                            float angle, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
  if (!hasMasks || maskCount <= 0) return true;
  if (frameCount <= 0) return false;
  SCollisionBox box = WithinFrame(this, wholeBox, x, y, xs, ys, angle);
  if (x1 == x2 || y1 == y2) {
    SCollisionBox r = {x1, std::min(y1, y2), x2, std::max(y1, y2)};
    if (r.left > r.right) std::swap(r.left, r.right);
    return CollisionRectangle(frame, box, x, y, xs, ys, angle, r);
  }
  int32_t m = MaskIndex(frame);
  // Steps along the longer axis, so the line has no gaps: from (0, 0) to (2, 4), k is 0.5 and rows
  // 0 to 4 test x at 0, 0.5, 1, 1.5 and 2.
  if (std::abs(int64_t(x2) - x1) < std::abs(int64_t(y2) - y1)) {
    int32_t t = std::min(y1, y2), u = std::max(y1, y2);
    double xa = y1 < y2 ? x1 : x2, xb = y1 < y2 ? x2 : x1;
    double k = (xb - xa) / (double(u) - t);
    for (int64_t j = std::max(t, box.top); j <= std::min(box.bottom, u); ++j) {
      double lx = double(j - t) * k + xa;
      double col, row;
      float a = -angle * kPi / 180.0f;
      double s = std::sin(a), c = std::cos(a), dx = lx - x, dy = double(j) - y;
      col = std::floor((dy * s + dx * c) / xs + xOrigin);
      row = std::floor((dy * c - dx * s) / ys + yOrigin);
      if (col >= 0 && row >= 0 && col < width && row < height && Solid(m, int64_t(col), int64_t(row))) return true;
    }
    return false;
  }
  // Both ends are swapped together so the loop can run upward; x1 and x2 differ here, so the slope
  // never divides by 0.
  if (x1 > x2) {
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  double k = (double(y2) - y1) / (double(x2) - x1);
  for (int64_t i = std::max(x1, box.left); i <= std::min(box.right, x2); ++i) {
    double ly = double(i - x1) * k + y1;
    float a = -angle * kPi / 180.0f;
    double s = std::sin(a), c = std::cos(a), dx = double(i) - x, dy = ly - y;
    double col = std::floor((dy * s + dx * c) / xs + xOrigin);
    double row = std::floor((dy * c - dx * s) / ys + yOrigin);
    if (col >= 0 && row >= 0 && col < width && row < height && Solid(m, int64_t(col), int64_t(row))) return true;
  }
  return false;
}

namespace {
struct SMapping {
  int mode;  // 0 integer, 1 scaled, 2 rotated
  double rxs, rys, s, c;
};
SMapping MakeMapping(float xs, float ys, float angle, bool allUnit, bool noAngles) {
  SMapping m{};
  // One mode serves both sprites, so scaling or turning either one takes both off the integer
  // path.
  m.mode = allUnit && noAngles ? 0 : noAngles ? 1 : 2;
  m.rxs = 1.0 / xs;
  m.rys = 1.0 / ys;
  float a = -angle * kPi / 180.0f;
  m.s = std::sin(a);
  m.c = std::cos(a);
  return m;
}
}  // namespace

// Walks the room pixels both frames may cover and returns true at the first one solid in both.
bool CSprite::CollisionSprite(int32_t frame, const SCollisionBox& box, int32_t x, int32_t y, float xs, float ys,
                              float angle, const CSprite* other, int32_t otherFrame, const SCollisionBox& otherBox,
                              int32_t ox, int32_t oy, float oxs, float oys, float oangle) const {
  ProfilerScope scope(PROF_PreciseCollision);
  if (other == nullptr || frameCount <= 0 || other->frameCount <= 0) return false;
  int32_t fa = maskCount > 0 ? MaskIndex(frame) : 0;
  int32_t fb = other->maskCount > 0 ? other->MaskIndex(otherFrame) : 0;
  bool useA = hasMasks && maskCount > 0, useB = other->hasMasks && other->maskCount > 0;
  bool allUnit = xs == 1.0f && ys == 1.0f && oxs == 1.0f && oys == 1.0f;
  bool noAngles = angle == 0.0f && oangle == 0.0f;
  SMapping ma = MakeMapping(xs, ys, angle, allUnit, noAngles);
  SMapping mb = MakeMapping(oxs, oys, oangle, allUnit, noAngles);
  auto map = [](const SMapping& m, const CSprite* sp, int32_t px, int32_t py, int64_t i, int64_t j, int64_t* col,
                int64_t* row) {
    if (m.mode == 0) {
      *col = sp->xOrigin + i - px;
      *row = sp->yOrigin + j - py;
      return;
    }
    double dx = double(i - px), dy = double(j - py);
    double c, r;
    if (m.mode == 1) {
      c = dx * m.rxs + sp->xOrigin;
      r = dy * m.rys + sp->yOrigin;
    } else {
      c = (dy * m.s + dx * m.c) * m.rxs + sp->xOrigin;
      r = (dy * m.c - dx * m.s) * m.rys + sp->yOrigin;
    }
    // Truncation toward zero; values far outside the frame stay outside.
    c = std::trunc(std::max(std::min(c, 1e9), -1e9));
    // Here -0.5 becomes 0, the first row, where the floor in MapSolid would give -1, outside the
    // frame.
    r = std::trunc(std::max(std::min(r, 1e9), -1e9));
    *col = int64_t(c);
    *row = int64_t(r);
  };
  // Only pixels inside both frames can collide.
  SCollisionBox a = WithinFrame(this, box, x, y, xs, ys, angle);
  SCollisionBox b = WithinFrame(other, otherBox, ox, oy, oxs, oys, oangle);
  int32_t left = std::max(a.left, b.left), right = std::min(a.right, b.right);
  int32_t top = std::max(a.top, b.top), bottom = std::min(a.bottom, b.bottom);
  for (int64_t i = left; i <= right; ++i) {
    for (int64_t j = top; j <= bottom; ++j) {
      int64_t c1, r1, c2, r2;
      map(ma, this, x, y, i, j, &c1, &r1);
      // The bounds must be checked before the mask is indexed, and also limit a sprite without
      // masks to its frame.
      if (c1 < 0 || r1 < 0 || c1 >= width || r1 >= height) continue;
      if (useA && masks[fa].bytes[r1 * width + c1] == 0) continue;
      // The second sprite is mapped only once the first has a solid pixel here, which saves work
      // on empty ones.
      map(mb, other, ox, oy, i, j, &c2, &r2);
      if (c2 < 0 || r2 < 0 || c2 >= other->width || r2 >= other->height) continue;
      if (useB && other->masks[fb].bytes[r2 * other->width + c2] == 0) continue;
      return true;
    }
  }
  return false;
}
