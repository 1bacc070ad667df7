// One sprite: frames of one size, an origin, a bounding box and the flags it
// was made with. Only what the instances' bounding boxes read is held so far.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Platform/MemoryManager.h"

constexpr int32_t SPRITE_KIND_BITMAP = 0;
constexpr int32_t SPRITE_KIND_VECTOR = 1;
constexpr int32_t SPRITE_KIND_SKELETON = 2;

class CSprite {
 public:
  CSprite();
  virtual ~CSprite();

  static void* operator new(size_t n) { return MEM_ALLOC(n); }
  static void operator delete(void* p) { MEM_FREE(p); }

  // Releases what the sprite owns and restores the defaults.
  void Free();
  // Largest distance from the origin to a frame corner, rounded up.
  void ComputeBoundingRadius();
  void SetBoundingBox(int32_t left, int32_t top, int32_t right, int32_t bottom);

  int32_t bboxMode;  // 0 automatic, 1 full image, 2 manual
  int32_t bboxLeft, bboxTop, bboxRight, bboxBottom;  // inclusive
  int32_t frameCount;
  int32_t width, height;
  int32_t xOrigin, yOrigin;
  int32_t boundingRadius;
  bool precise;
  bool hasMasks;
  bool transparent;
  bool smooth;
  bool preload;
  const char* name;  // owned by the sprite table
  int32_t index;
  int32_t kind;
};
