/*
 * Keeps a bitmap in one heap block, a 52-byte header followed by the pixels, with `pixels`
 * pointing into `block`, so the two must change together. The setters only record the geometry and
 * recompute the pitch; Lock allocates the block on first use, while CopyFrom, Attach and LoadBMP
 * replace it whole. LoadFromStream checks the tag and passes the data to LoadBMP. BitmapLoader
 * holds one finished block and gives each GetBitmap caller a bitmap with its own copy.
 */
#include "Files/Platform/TBitmap.h"

#include <cstring>

#include "Files/Base/Bytes.h"
#include "Platform/MemoryManager.h"
#include "Support/Support_Stream.h"

namespace {
// A BMP file's 14-byte file header and 40-byte info header, less the two tag bytes; offsets in a
// block are thus two below those in the file.
constexpr int32_t kHeader = 52;


// Rows are packed, without the four-byte rounding of BMP files: format 6 at width 5 gives 15 bytes
// here, where LoadBMP computes 16.
int32_t PitchOf(int32_t format, int32_t width) {
  switch (format) {
    case 1: return width / 8;
    case 2: return width / 2;
    case 3: return width;
    case 4:
    case 5: return width * 2;
    case 6: return width * 3;
    default: return width * 4;
  }
}

// A block built in memory: header with pixel offset 52, then the pixels.
uint8_t* NewBlock(int32_t width, int32_t height, int32_t bits, uint32_t pixelBytes, bool clear) {
  auto* b = static_cast<uint8_t*>(MemoryManager::Alloc(kHeader + pixelBytes, __FILE__, __LINE__, clear));
  // The header is cleared whatever `clear` says, since only some of its fields are written below.
  memset(b, 0, kHeader);
  Bytes_WriteU32(b + 8, kHeader);
  Bytes_WriteU32(b + 12, 40);
  Bytes_WriteU32(b + 16, uint32_t(width));
  Bytes_WriteU32(b + 20, uint32_t(height));
  Bytes_WriteU16(b + 24, 1);
  Bytes_WriteU16(b + 26, uint16_t(bits));
  return b;
}
}  // namespace

void* IBitmap::operator new(size_t size) { return MemoryManager::Alloc(uint32_t(size), __FILE__, __LINE__, true); }
void IBitmap::operator delete(void* p) { MemoryManager::Free(p); }
void* IBitmapLoader::operator new(size_t size) { return MemoryManager::Alloc(uint32_t(size), __FILE__, __LINE__, true); }
void IBitmapLoader::operator delete(void* p) { MemoryManager::Free(p); }

int32_t TBitmap_FormatFromBits(int32_t bits) {
  switch (bits) {
    case 1: return 1;
    case 4: return 2;
    case 8: return 3;
    case 15: return 4;
    case 16: return 5;
    case 24: return 6;
    default: return 7;
  }
}

TBitmap* TBitmap_Create() { return new TBitmap(); }

TBitmap::~TBitmap() {
  MEM_FREE(block);
  ++changes;
  block = nullptr;
}

// A block already allocated is not resized, so the geometry has to be settled before Lock creates
// one.
void TBitmap::Repitch() { pitch = PitchOf(format, width); }

void TBitmap::SetWidth(int32_t w) {
  width = w;
  ++changes;
  Repitch();
}
void TBitmap::SetHeight(int32_t h) {
  height = h;
  ++changes;
  Repitch();
}
void TBitmap::SetFormat(int32_t f) {
  format = f;
  ++changes;
  Repitch();
}

void* TBitmap::Lock(int32_t row, void** rowPointer, int32_t* outPitch) {
  if (!block) {
    // A negative pitch or height counts as zero. Format 7 at 10 by 4 has pitch 40, so 160 pixel
    // bytes and a block of 212.
    uint32_t bytes = uint32_t(pitch > 0 ? pitch : 0) * uint32_t(height > 0 ? height : 0);
    block = static_cast<uint8_t*>(MEM_ALLOC(kHeader + bytes));
    Bytes_WriteU32(block + 8, kHeader);
    blockSize = int32_t(kHeader + bytes);
    pixels = block + kHeader;
  }
  if (outPitch) *outPitch = pitch;
  if (rowPointer) *rowPointer = pixels + int64_t(row) * pitch;
  return pixels;
}

// The geometry stays, so a later Lock allocates a block of the same shape.
void TBitmap::FreePixels() {
  MEM_FREE(block);
  ++changes;
  block = nullptr;
  pixels = nullptr;
  blockSize = 0;
}

// `other` is cast unchecked and must be a different TBitmap, because this one's pixels are freed
// before anything is read.
void TBitmap::CopyFrom(IBitmap* other) {
  FreePixels();
  auto* o = static_cast<TBitmap*>(other);
  if (!o) return;
  width = o->width;
  height = o->height;
  if (o->block) {
    block = static_cast<uint8_t*>(MEM_ALLOC_RAW(uint32_t(o->blockSize)));
    memcpy(block, o->block, size_t(o->blockSize));
    blockSize = o->blockSize;
    // The distance is taken from the source, as a loaded file's palette can push its pixels past
    // byte 52.
    pixels = block + (o->pixels - o->block);
    format = o->format;
    pitch = o->pitch;
  }
  ++changes;
}

// Takes ownership of `b`, which FreePixels later releases, so it must come from the tracked
// allocator and carry a filled header.
void TBitmap::Attach(uint8_t* b, int32_t size) {
  FreePixels();
  block = b;
  blockSize = size;
  pixels = b + Bytes_ReadU32(b + 8);
  width = int32_t(Bytes_ReadU32(b + 16));
  height = int32_t(Bytes_ReadU32(b + 20));
  format = 7;
  pitch = width * 4;
}

void TBitmap::LoadFromStream(CStream* stream) {
  FreePixels();
  if (!stream || stream->GetPosition() >= stream->GetSize()) return;
  uint8_t tag[2] = {0, 0};
  if (stream->ReadBlock(tag, 2) != 2 || tag[0] != 'B' || tag[1] != 'M') return;
  LoadBMP(stream->GetData(), uint32_t(stream->GetSize()));
}

void TBitmap::LoadBMP(const uint8_t* data, uint32_t size) {
  FreePixels();
  // Header (2 + 52 bytes) must be there; anything the header claims is checked against the file.
  if (!data || size < 2 + kHeader || data[0] != 'B' || data[1] != 'M') return;
  const uint8_t* h = data + 2;
  uint32_t offset = Bytes_ReadU32(h + 8);
  int32_t w = int32_t(Bytes_ReadU32(h + 16)), ht = int32_t(Bytes_ReadU32(h + 20));
  int32_t bits = int32_t(uint16_t(h[26] | h[27] << 8));
  // An offset below 2 would wrap in the subtraction that places `pixels`.
  if (w <= 0 || ht <= 0 || w > 32768 || ht > 32768 || offset < 2 || Bytes_ReadU32(h + 12) != 40) return;
  // File rows are padded to four bytes: width 5 at 24 bits is 120 bits, giving 16 bytes.
  int32_t filePitch = int32_t(((int64_t(w) * bits + 31) / 32) * 4);
  if (uint64_t(offset) + uint64_t(filePitch) * ht > size) return;
  blockSize = int32_t(size - 2);
  block = static_cast<uint8_t*>(MEM_ALLOC(uint32_t(blockSize)));
  memcpy(block, data + 2, size - 2);
  width = w;
  height = ht;
  format = TBitmap_FormatFromBits(bits);
  pitch = filePitch;
  pixels = block + offset - 2;
  auto* tmp = static_cast<uint8_t*>(MEM_ALLOC_RAW(uint32_t(pitch)));
  // BMP files store the bottom row first; swapping from both ends puts the top row first, and an
  // odd middle row stays.
  for (int32_t top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
    memcpy(tmp, pixels + int64_t(top) * pitch, size_t(pitch));
    memcpy(pixels + int64_t(top) * pitch, pixels + int64_t(bottom) * pitch, size_t(pitch));
    memcpy(pixels + int64_t(bottom) * pitch, tmp, size_t(pitch));
  }
  MEM_FREE(tmp);
  // Palette images become 32-bit, so their users need no palette.
  if (format == 3) {
    uint32_t bytes = uint32_t(width) * height * 4;
    uint8_t* nb = static_cast<uint8_t*>(MEM_ALLOC_RAW(kHeader + bytes));
    memcpy(nb, block, kHeader);
    Bytes_WriteU16(nb + 26, 32);
    Bytes_WriteU32(nb + 8, kHeader);
    auto* out = reinterpret_cast<uint32_t*>(nb + kHeader);
    uint32_t paletteEnd = offset - 2;  // the palette sits between the header and the pixels
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x) {
        uint32_t index = pixels[int64_t(y) * pitch + x];
        uint32_t at = kHeader + 4 * index;
        uint32_t c = 0;
        // With 16 colours the palette ends at 116: index 15 reads bytes 112 to 114, while index 16
        // starts at 116 and stays black.
        if (at + 3 < paletteEnd) c = uint32_t(block[at + 2]) << 16 | uint32_t(block[at + 1]) << 8 | block[at];
        out[int64_t(y) * width + x] = 0xFF000000u | c;
      }
    MEM_FREE(block);
    block = nb;
    blockSize = int32_t(kHeader + bytes);
    pixels = nb + kHeader;
    format = 7;
    pitch = width * 4;
  }
}

BitmapLoader::~BitmapLoader() { MEM_FREE(image); }

// The caller owns the returned bitmap, and Attach gives that bitmap the copied block.
IBitmap* BitmapLoader::GetBitmap(int32_t index) {
  if (index < 0 || index >= count || !image) return nullptr;
  auto* copy = static_cast<uint8_t*>(MEM_ALLOC_RAW(uint32_t(imageSize)));
  memcpy(copy, image, size_t(imageSize));
  TBitmap* b = TBitmap_Create();
  b->Attach(copy, imageSize);
  return b;
}

BitmapLoader* CreateBitmapLoader(const uint32_t* pixels, int32_t width, int32_t height) {
  // The limit of 0x10000000 pixels makes at most 2^30 bytes, which with the header still fits
  // `imageSize`.
  if (!pixels || width < 1 || height < 1 || int64_t(width) * height > 0x10000000) return nullptr;
  uint32_t bytes = uint32_t(width) * uint32_t(height) * 4;
  auto* l = new BitmapLoader();
  l->image = NewBlock(width, height, 32, bytes, false);
  memcpy(l->image + kHeader, pixels, bytes);
  l->imageSize = int32_t(kHeader + bytes);
  l->count = 1;
  return l;
}
