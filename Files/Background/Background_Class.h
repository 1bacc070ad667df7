// One background image: drawn from its texture-page entry when it came from
// the asset file, else from its own bitmap's texture slot.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Platform/MemoryManager.h"

struct TPAGE_ENTRY;
class CBitmap32;
class TBitmap;

class CBackground {
 public:
  CBackground();
  ~CBackground();
  CBackground(const CBackground&) = delete;
  CBackground& operator=(const CBackground&) = delete;

  static void* operator new(size_t n) { return MEM_ALLOC(n); }
  static void operator delete(void* p) { MEM_FREE(p); }

  // Fills the background from the BGND entry at `offset` of the file image.
  // False, with a log line, when the entry or its page entry lies outside it.
  bool LoadFromChunk(const uint8_t* base, uint32_t length, uint32_t offset);
  // Takes over a bitmap as the image and makes its texture.
  void SetBitmap(CBitmap32* bitmap);
  void InitTexture();
  void FreeTexture();
  // The page entry's handle when there is one, else the texture slot.
  int64_t GetTexture() const;
  int32_t GetWidth() const { return width; }
  int32_t GetHeight() const { return height; }
  bool GetTransparent() const { return transparent; }
  bool GetSmooth() const { return smooth; }
  bool GetPreload() const { return preload; }

  // Run-time images. Sizes beyond the largest texture are refused (filled,
  // gradient) or replaced by an opaque blue image of the clamped size (bitmaps).
  bool CreateFilled(int32_t w, int32_t h, uint32_t colour, bool preload);
  bool CreateGradient(int32_t w, int32_t h, uint32_t c1, uint32_t c2, int32_t kind, bool preload);
  void CreateFromBitmap(TBitmap* image, bool transparent, bool smooth, bool preload, bool keepAlpha);
  bool LoadFromPixels(const uint32_t* pixels, int32_t w, int32_t h, bool transparent, bool smooth, bool preload,
                      bool keepAlpha);
  // Decodes JPEG, GIF or PNG by the first bytes; logs and answers false when none takes the data.
  bool DecodeImage(const char* fileName, const uint8_t* data, uint32_t size, bool transparent, bool smooth,
                   bool preload, bool keepAlpha);
  // The named file from the save area, else the game folder.
  bool LoadFromFile(const char* name, bool transparent, bool smooth, bool preload, bool keepAlpha);
  void Assign(const CBackground* source);
  // An asset-file background takes its image off the texture page into a bitmap of its own.
  bool ReadBackFromPage();
  void SetAlphaFrom(const CBackground* other);

  // Colours are 0x00BBGGRR, angles in degrees.
  bool Draw(float x, float y);
  bool DrawExt(float x, float y, float xs, float ys, float angle, uint32_t colour, float alpha);
  bool DrawStretched(float x, float y, float w, float h, uint32_t colour, float alpha);
  bool DrawPart(float left, float top, float w, float h, float x, float y, float xs, float ys, uint32_t colour,
                float alpha);
  bool DrawGeneral(float left, float top, float w, float h, float x, float y, float xs, float ys, float angle,
                   uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha);
  bool DrawTiled(float x, float y, float xs, float ys, bool htiled, bool vtiled, float areaLeft, float areaTop,
                 float areaWidth, float areaHeight, uint32_t colour, float alpha);

  int32_t width, height;
  bool transparent, smooth, preload;
  int32_t textureSlot;
  CBitmap32* bitmap;
  TPAGE_ENTRY* pageEntry;

 private:
  void Release();
  template <typename Make>
  bool CreateSized(int32_t w, int32_t h, bool preload, Make make);
};
