// The 32-bit ARGB working bitmap from which textures and collision masks are
// made: copies, cuts, resizing, colour-key transparency, edge treatment, the
// opaque bounding box, fills and gradients, and conversion back for saving.
#pragma once
#include <cstddef>
#include <cstdint>

class IBitmap;
class TBitmap;

struct SBitmapRect {
  int32_t left, top, right, bottom;
};

class CBitmap32 {
 public:
  CBitmap32() = default;
  // A copy of a 32-bit bitmap with its alpha kept.
  CBitmap32(IBitmap* source, bool removeBackground, bool smooth);
  virtual ~CBitmap32();
  CBitmap32(const CBitmap32&) = delete;
  CBitmap32& operator=(const CBitmap32&) = delete;
  static void* operator new(size_t size);
  static void operator delete(void* p);

  static CBitmap32* ConvertFromTBitmap(TBitmap* source, bool removeBackground, bool smooth);
  static CBitmap32* FromTBitmap(TBitmap* source, bool removeBackground, bool smooth);
  static CBitmap32* FromTBitmapConverted(TBitmap* source, bool removeBackground, bool smooth, int32_t keepAlpha);
  static CBitmap32* CreateFilled(int32_t width, int32_t height, uint32_t colour);
  static CBitmap32* CreateGradient(int32_t width, int32_t height, uint32_t c1, uint32_t c2, int32_t kind);
  static CBitmap32* CopyFrom(const CBitmap32* other);
  static CBitmap32* CopyRect(const CBitmap32* other, int32_t x, int32_t y, int32_t width, int32_t height);

  void Assign(const CBitmap32* other);
  void SetAlphaFromBitmap(const CBitmap32* other);
  void Resize(int32_t width, int32_t height);
  SBitmapRect* GetOpaqueBounds() const;  // the caller frees with MEM_FREE
  void RemoveBackground();
  void SoftenEdges();
  void FillTransparentColours();
  // A format-7 copy (bytes blue, green, red, alpha) that the caller deletes.
  TBitmap* ToTBitmap() const;
  int32_t GetWidth() const { return width; }
  int32_t GetHeight() const { return height; }
  uint32_t* GetPixelBlock(int32_t* byteSize) const {
    if (byteSize) *byteSize = this->byteSize;
    return pixels;
  }

  bool valid = false;
  int32_t width = 0, height = 0;
  int32_t byteSize = 0;
  uint32_t* pixels = nullptr;

 private:
  void Allocate(int32_t w, int32_t h);
};
