#include "Files/Sprite/Sprite_Class.h"

#include <cmath>

CSprite::CSprite() { Free(); }

CSprite::~CSprite() { Free(); }

void CSprite::Free() {
  bboxMode = 0;
  bboxLeft = bboxTop = bboxRight = bboxBottom = 0;
  frameCount = 0;
  width = height = 1;
  xOrigin = yOrigin = 0;
  boundingRadius = 0;
  precise = true;
  hasMasks = false;
  transparent = true;
  smooth = false;
  preload = true;
  name = nullptr;
  index = 0;
  kind = SPRITE_KIND_BITMAP;
}

void CSprite::ComputeBoundingRadius() {
  const int32_t cx[4] = {0, width, 0, width};
  const int32_t cy[4] = {0, 0, height, height};
  int32_t best = 0;
  for (int i = 0; i < 4; ++i) {
    int64_t dx = static_cast<int64_t>(cx[i]) - xOrigin;
    int64_t dy = static_cast<int64_t>(cy[i]) - yOrigin;
    double d = std::ceil(std::sqrt(static_cast<double>(dx * dx + dy * dy)));
    if (d > best) best = static_cast<int32_t>(d);
  }
  boundingRadius = best;
}

void CSprite::SetBoundingBox(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (bboxMode != 2) return;
  bboxLeft = left;
  bboxTop = top;
  bboxRight = right;
  bboxBottom = bottom;
}
