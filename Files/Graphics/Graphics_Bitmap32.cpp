#include "Graphics/Graphics_Bitmap32.h"

#include <cstring>

#include "Files/Platform/TBitmap.h"
#include "Graphics/Graphics_Colour.h"
#include "Platform/MemoryManager.h"

void* CBitmap32::operator new(size_t size) { return MemoryManager::Alloc(uint32_t(size), __FILE__, __LINE__, true); }
void CBitmap32::operator delete(void* p) { MemoryManager::Free(p); }

void CBitmap32::Allocate(int32_t w, int32_t h) {
  MEM_FREE(pixels);
  valid = true;
  width = w;
  height = h;
  byteSize = w * h * 4;
  pixels = static_cast<uint32_t*>(MEM_ALLOC(uint32_t(byteSize)));
}

CBitmap32::~CBitmap32() {
  MEM_FREE(pixels);
  pixels = nullptr;
  valid = false;
}

CBitmap32::CBitmap32(IBitmap* source, bool removeBackground, bool smooth) {
  if (!source || source->GetFormat() != 7) return;
  int32_t w = source->GetWidth(), h = source->GetHeight();
  if (w < 0 || h < 0 || int64_t(w) * h > 0x10000000) return;
  Allocate(w, h);
  int32_t pitch = 0;
  auto* base = static_cast<uint8_t*>(source->Lock(0, nullptr, &pitch));
  if (base)
    for (int32_t y = 0; y < h; ++y) memcpy(pixels + int64_t(y) * w, base + int64_t(y) * pitch, size_t(w) * 4);
  source->Unlock(base);
  if (removeBackground) {
    RemoveBackground();
    if (smooth) SoftenEdges();
  }
}

CBitmap32* CBitmap32::ConvertFromTBitmap(TBitmap* source, bool removeBackground, bool smooth) {
  auto* b = new CBitmap32();
  if (!source || (source->GetFormat() != 6 && source->GetFormat() != 7)) return b;
  int32_t w = source->GetWidth(), h = source->GetHeight();
  if (w < 0 || h < 0 || int64_t(w) * h > 0x10000000) return b;
  int32_t step = source->GetFormat() == 6 ? 3 : 4;
  b->Allocate(w, h);
  int32_t pitch = 0;
  auto* base = static_cast<uint8_t*>(source->Lock(0, nullptr, &pitch));
  for (int32_t y = 0; y < h && base; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const uint8_t* p = base + int64_t(y) * pitch + int64_t(x) * step;
      b->pixels[int64_t(y) * w + x] = 0xFF000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }
  source->Unlock(base);
  if (removeBackground) {
    b->RemoveBackground();
    if (smooth) b->SoftenEdges();
  }
  return b;
}

CBitmap32* CBitmap32::FromTBitmap(TBitmap* source, bool removeBackground, bool smooth) {
  auto* b = new CBitmap32();
  if (source && (source->GetFormat() == 6 || source->GetFormat() == 7)) {
    CBitmap32* t = ConvertFromTBitmap(source, removeBackground, smooth);
    b->Assign(t);
    delete t;
  }
  return b;
}

CBitmap32* CBitmap32::FromTBitmapConverted(TBitmap* source, bool removeBackground, bool smooth, int32_t keepAlpha) {
  CBitmap32* t = keepAlpha == 1 ? new CBitmap32(source, removeBackground, smooth)
                                : FromTBitmap(source, removeBackground, smooth);
  auto* b = new CBitmap32();
  b->Assign(t);
  delete t;
  return b;
}

CBitmap32* CBitmap32::CreateFilled(int32_t w, int32_t h, uint32_t colour) {
  if (w < 1) w = 1;
  if (h < 1) h = 1;
  auto* b = new CBitmap32();
  b->Allocate(w, h);
  uint32_t c = Colour_BGRToARGB(colour, 0xFF);
  for (int32_t i = 0; i < w * h; ++i) b->pixels[i] = c;
  return b;
}

CBitmap32* CBitmap32::CopyFrom(const CBitmap32* other) {
  auto* b = new CBitmap32();
  if (other && other->valid) {
    b->Allocate(other->width, other->height);
    memcpy(b->pixels, other->pixels, size_t(b->byteSize));
  }
  return b;
}

CBitmap32* CBitmap32::CopyRect(const CBitmap32* other, int32_t x, int32_t y, int32_t w, int32_t h) {
  auto* b = new CBitmap32();
  if (!other || !other->valid || x < 0 || y < 0 || w < 0 || h < 0 || int64_t(x) + w > other->width ||
      int64_t(y) + h > other->height)
    return b;
  b->Allocate(w, h);
  for (int32_t row = 0; row < h; ++row)
    memcpy(b->pixels + int64_t(row) * w, other->pixels + int64_t(y + row) * other->width + x, size_t(w) * 4);
  return b;
}

void CBitmap32::Assign(const CBitmap32* other) {
  if (!other) return;
  MEM_FREE(pixels);
  pixels = nullptr;
  valid = other->valid;
  width = other->width;
  height = other->height;
  byteSize = other->byteSize;
  if (other->pixels && byteSize > 0) {
    pixels = static_cast<uint32_t*>(MEM_ALLOC_RAW(uint32_t(byteSize)));
    memcpy(pixels, other->pixels, size_t(byteSize));
  }
}

void CBitmap32::SetAlphaFromBitmap(const CBitmap32* other) {
  if (!valid || !other || !other->valid) return;
  int32_t w = width < other->width ? width : other->width, h = height < other->height ? height : other->height;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      uint32_t o = other->pixels[int64_t(y) * other->width + x];
      uint32_t grey = (((o >> 16) & 0xFF) + ((o >> 8) & 0xFF) + (o & 0xFF)) / 3;
      uint32_t& p = pixels[int64_t(y) * width + x];
      uint32_t a = p >> 24;
      p = (p & 0xFFFFFF) | (a < grey ? a : grey) << 24;
    }
}

void CBitmap32::Resize(int32_t w, int32_t h) {
  if (!valid || (w == width && h == height) || w < 0 || h < 0) return;
  auto* out = static_cast<uint32_t*>(MEM_ALLOC(uint32_t(w) * h * 4));
  for (int32_t i = 0; i < h; ++i)
    for (int32_t j = 0; j < w; ++j)
      out[int64_t(i) * w + j] = pixels[int64_t(i) * height / h * width + int64_t(j) * width / w];
  MEM_FREE(pixels);
  pixels = out;
  width = w;
  height = h;
  byteSize = w * h * 4;
}

SBitmapRect* CBitmap32::GetOpaqueBounds() const {
  auto* r = static_cast<SBitmapRect*>(MEM_ALLOC(sizeof(SBitmapRect)));
  if (!valid || width == 0 || height == 0) return r;
  *r = SBitmapRect{width - 1, height - 1, 0, 0};
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x)
      if (pixels[int64_t(y) * width + x] >> 24) {
        if (x < r->left) r->left = x;
        if (x > r->right) r->right = x;
        if (y < r->top) r->top = y;
        if (y > r->bottom) r->bottom = y;
      }
  return r;
}

void CBitmap32::RemoveBackground() {
  if (!valid || width == 0 || height == 0) return;
  uint32_t key = pixels[int64_t(height - 1) * width] & 0xFFFFFF;
  for (int32_t i = 0; i < width * height; ++i)
    if ((pixels[i] & 0xFFFFFF) == key) pixels[i] &= 0xFFFFFF;
  FillTransparentColours();
}

void CBitmap32::FillTransparentColours() {
  if (!valid) return;
  auto opaque = [&](int32_t x, int32_t y) { return (pixels[int64_t(y) * width + x] >> 24) != 0; };
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      uint32_t& p = pixels[int64_t(y) * width + x];
      if (p >> 24) continue;
      int32_t sx = -1, sy = -1;
      if (x > 0 && opaque(x - 1, y)) sx = x - 1, sy = y;
      else if (x < width - 1 && opaque(x + 1, y)) sx = x + 1, sy = y;
      else if (y > 0 && opaque(x, y - 1)) sx = x, sy = y - 1;
      else if (y < height - 1 && opaque(x, y + 1)) sx = x, sy = y + 1;
      if (sx >= 0) p = pixels[int64_t(sy) * width + sx] & 0xFFFFFF;
    }
}

void CBitmap32::SoftenEdges() {
  if (!valid) return;
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      if (pixels[int64_t(y) * width + x] >> 24) continue;
      for (int32_t dy = -1; dy <= 1; ++dy)
        for (int32_t dx = -1; dx <= 1; ++dx) {
          int32_t nx = x + dx, ny = y + dy;
          if (nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
          uint32_t& n = pixels[int64_t(ny) * width + nx];
          if ((n >> 24) >= 32) n -= 0x20000000u;
        }
    }
}

TBitmap* CBitmap32::ToTBitmap() const {
  if (!valid) return nullptr;
  TBitmap* b = TBitmap_Create();
  b->SetFormat(7);
  b->SetWidth(width);
  b->SetHeight(height);
  int32_t pitch = 0;
  auto* base = static_cast<uint8_t*>(b->Lock(0, nullptr, &pitch));
  // Format 7 holds blue, green, red, alpha: the words' own memory order, which
  // every reader of a TBitmap expects, so a bitmap made back keeps its colours.
  for (int32_t y = 0; y < height && base; ++y)
    memcpy(base + int64_t(y) * pitch, pixels + int64_t(y) * width, size_t(width) * 4);
  b->Unlock(base);
  return b;
}

CBitmap32* CBitmap32::CreateGradient(int32_t W, int32_t H, uint32_t c1, uint32_t c2, int32_t kind) {
  if (W < 1) W = 1;
  if (H < 1) H = 1;
  TBitmap* t = TBitmap_Create();
  t->SetFormat(6);
  t->SetWidth(W);
  t->SetHeight(H);
  int32_t pitch = 0;
  auto* base = static_cast<uint8_t*>(t->Lock(0, nullptr, &pitch));
  auto put = [&](int32_t x, int32_t y, double f) {
    uint32_t c = Colour_Lerp(c1, c2, f);
    uint8_t* p = base + int64_t(y) * pitch + int64_t(x) * 3;
    p[0] = uint8_t(c >> 16);
    p[1] = uint8_t(c >> 8);
    p[2] = uint8_t(c);
  };
  double g = (W < H ? W : H) * 0.5;
  auto mn = [](double a, double b) { return a < b ? a : b; };
  if (kind >= 0 && kind <= 5 && kind != 3) {
    for (int32_t y = 0; y < H; ++y)
      for (int32_t x = 0; x < W; ++x) {
        double f = 0;
        switch (kind) {
          case 0: f = double(x) / W; break;
          case 1: f = double(y) / H; break;
          case 2: f = mn(mn(x, W - 1 - x), mn(y, H - 1 - y)) / g; break;
          case 4: f = mn(x, W - 1 - x) / (W * 0.5); break;
          case 5: f = mn(y, H - 1 - y) / (H * 0.5); break;
        }
        put(x, y, f);
      }
  } else if (kind == 3) {
    for (int32_t y = 0; y < H; ++y)
      for (int32_t x = 0; x < W; ++x) put(x, y, 0);
    for (int32_t i = 0; i < g; ++i) {
      double rx = (W - 2.0 * i) / 2, ry = (H - 2.0 * i) / 2;
      if (rx <= 0 || ry <= 0) break;
      for (int32_t y = i; y <= H - 1 - i; ++y)
        for (int32_t x = i; x <= W - 1 - i; ++x) {
          double dx = x - W / 2.0, dy = y - H / 2.0;
          if (dx * dx / (rx * rx) + dy * dy / (ry * ry) <= 1) put(x, y, i / g);
        }
    }
  }
  t->Unlock(base);
  CBitmap32* c = ConvertFromTBitmap(t, false, false);
  auto* b = new CBitmap32();
  b->Assign(c);
  delete c;
  delete t;
  return b;
}
