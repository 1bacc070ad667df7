// Device-independent bitmaps held in one block laid out like a BMP file
// without its "BM" tag, and the loader that hands out bitmaps made from one
// decoded 32-bit image.
#pragma once
#include <cstddef>
#include <cstdint>

class CStream;

class IBitmap {
 public:
  virtual ~IBitmap() {}
  // Bitmaps live in tracked memory.
  static void* operator new(size_t size);
  static void operator delete(void* p);
  virtual void LoadFromStream(CStream* stream) = 0;
  virtual void SetWidth(int32_t width) = 0;
  virtual int32_t GetWidth() = 0;
  virtual void SetHeight(int32_t height) = 0;
  virtual int32_t GetHeight() = 0;
  virtual void SetFormat(int32_t format) = 0;
  virtual int32_t GetFormat() = 0;
  virtual void* Lock(int32_t row, void** rowPointer, int32_t* pitch) = 0;
  virtual void Unlock(void* base) = 0;
  virtual void CopyFrom(IBitmap* other) = 0;
  virtual void FreePixels() = 0;
  virtual int32_t GetState() = 0;
  virtual void Attach(uint8_t* block, int32_t blockSize) = 0;
};

class TBitmap : public IBitmap {
 public:
  TBitmap() = default;
  ~TBitmap() override;
  TBitmap(const TBitmap&) = delete;
  TBitmap& operator=(const TBitmap&) = delete;
  void LoadFromStream(CStream* stream) override;
  void SetWidth(int32_t width) override;
  int32_t GetWidth() override { return width; }
  void SetHeight(int32_t height) override;
  int32_t GetHeight() override { return height; }
  void SetFormat(int32_t format) override;
  int32_t GetFormat() override { return format; }
  void* Lock(int32_t row, void** rowPointer, int32_t* pitch) override;
  void Unlock(void*) override {}
  void CopyFrom(IBitmap* other) override;
  void FreePixels() override;
  int32_t GetState() override { return state; }
  void Attach(uint8_t* block, int32_t blockSize) override;
  // Reads a BMP file held in memory (the stream reader's body).
  void LoadBMP(const uint8_t* data, uint32_t size);

  uint8_t* block = nullptr;
  int32_t state = 0;
  uint8_t* pixels = nullptr;
  int32_t blockSize = 0;
  int32_t format = 7;
  int32_t width = 0, height = 0, pitch = 0;
  int32_t changes = -1;

 private:
  void Repitch();
};

TBitmap* TBitmap_Create();
// The format code of a BMP bit count.
int32_t TBitmap_FormatFromBits(int32_t bits);

class IBitmapLoader {
 public:
  virtual ~IBitmapLoader() {}
  static void* operator new(size_t size);
  static void operator delete(void* p);
  virtual bool IsMultiFrame() = 0;
  virtual int32_t GetCount() = 0;
  virtual IBitmap* GetBitmap(int32_t index) = 0;
};

class BitmapLoader : public IBitmapLoader {
 public:
  ~BitmapLoader() override;
  bool IsMultiFrame() override { return false; }
  int32_t GetCount() override { return count; }
  IBitmap* GetBitmap(int32_t index) override;

  uint8_t* image = nullptr;
  int32_t imageSize = 0;
  int32_t count = 0;
};

// A loader of one 32-bit image (the caller keeps its pixels); null for a bad size.
BitmapLoader* CreateBitmapLoader(const uint32_t* pixels, int32_t width, int32_t height);
