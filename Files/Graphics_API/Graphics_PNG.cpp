// PNG decoding through one cached reader, and the PNG writer.
#include <png.h>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "Files/Base/Console.h"
#include "Graphics_API/Graphics_Image.h"
#include "IO/LoadSave.h"
#include "Platform/MemoryManager.h"
#include "Support/Support_File.h"

namespace {
// Carries one image through decoding and then owns its pixels. The pointers must start as null,
// because ReadPNG and DestroyReader test them to see how far creation got. The source bytes are
// not copied, so they must stay valid while ReadPNG runs.
struct PNGReader {
  bool error;
  const uint8_t* data;
  uint32_t size;
  uint32_t position;
  int32_t width, height;
  png_structp png;
  png_infop info;
  png_infop endInfo;
  uint8_t* pixels;
  png_bytep* rows;
};
// The one cached image; pointers handed out by LoadPNGFromMemory point into it.
PNGReader* g_reader = nullptr;

void PNG_ReadCallback(png_structp png, png_bytep out, png_size_t count) {
  auto* r = static_cast<PNGReader*>(png_get_io_ptr(png));
  // The position never exceeds the size, so the subtraction cannot wrap, and comparing with what
  // is left avoids an overflowing sum. png_error does not return.
  if (count > r->size - r->position) png_error(png, "read past the end of the image");
  memcpy(out, r->data + r->position, count);
  r->position += uint32_t(count);
}

void PNG_Warning(png_structp, png_const_charp) {}
// libpng requires an error handler that does not return, so this jumps back to the setjmp of the
// running read or write.
void PNG_Error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
// png_jmpbuf through the table: the jump buffer libpng returns to on an error.
jmp_buf& JumpBuffer(png_structp png) { return *png_set_longjmp_fn(png, longjmp, sizeof(jmp_buf)); }

// On failure everything created so far stays in r, and the caller frees it with DestroyReader.
bool ReadPNG(PNGReader* r) {
  if (r->size < 8 || png_sig_cmp(r->data, 0, 8) != 0) {
    DebugConsole->Output("Not a PNG\n");
    DebugConsole->Output("ReadPNG :: a PNG error occured\n");
    return false;
  }
  r->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PNG_Error, PNG_Warning);
  // Each object is made only if the one before it exists, so testing endInfo covers all three.
  if (r->png) r->info = png_create_info_struct(r->png);
  if (r->info) r->endInfo = png_create_info_struct(r->png);
  if (!r->endInfo) {
    DebugConsole->Output("ReadPNG :: a PNG error occured\n");
    return false;
  }
  // A libpng error in any later call lands here. Pixels and rows allocated by then are still
  // reachable, as their pointers live in the heap block and not in local variables.
  if (setjmp(JumpBuffer(r->png))) {
    DebugConsole->Output("ReadPNG :: a PNG error occured\n");
    return false;
  }
  // The signature has been checked already, so reading starts after it; libpng must be told the
  // same count of 8.
  r->position = 8;
  png_set_read_fn(r->png, r, PNG_ReadCallback);
  png_set_sig_bytes(r->png, 8);
  // Images larger than any texture are refused before their rows are allocated,
  // and no ancillary chunk may inflate beyond a few megabytes.
  png_set_user_limits(r->png, IMAGE_MAX_SIDE, IMAGE_MAX_SIDE);
  png_set_chunk_malloc_max(r->png, 8u << 20);
  png_read_info(r->png, r->info);
  if (!Image_SizeAllowed(png_get_image_width(r->png, r->info), png_get_image_height(r->png, r->info), "PNG"))
    return false;
  int depth = png_get_bit_depth(r->png, r->info);
  int type = png_get_color_type(r->png, r->info);
  png_bytep trans = nullptr;
  int transCount = 0;
  // A palette with transparency gets its alpha channel when it is expanded to colour, so it must
  // not get an opaque filler too.
  bool hasTrans = type == PNG_COLOR_TYPE_PALETTE &&
                  png_get_tRNS(r->png, r->info, &trans, &transCount, nullptr) != 0 && transCount != 0;
  // Callers expect 8-bit channels: 16-bit channels and small grey depths are brought to 8 bits.
  if (depth == 16) png_set_strip_16(r->png);
  if (type == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(r->png);
  if (type != PNG_COLOR_TYPE_PALETTE && png_get_valid(r->png, r->info, PNG_INFO_tRNS))
    png_set_tRNS_to_alpha(r->png);
  // Transparency stored as a single colour becomes an alpha channel, which also rules out the
  // filler.
  bool alphaAdded = png_get_valid(r->png, r->info, PNG_INFO_tRNS) && type != PNG_COLOR_TYPE_PALETTE;
  if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(r->png);
  // Every kind of image must end with four channels. Plain grey becomes three channels and then
  // gains an alpha of 0xFF, while RGBA already has four.
  if ((type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_RGB || (type == PNG_COLOR_TYPE_PALETTE && !hasTrans)) &&
      !alphaAdded)
    png_set_add_alpha(r->png, 0xFF, PNG_FILLER_AFTER);
  png_uint_32 w, h;
  int d2, t2;
  png_get_IHDR(r->png, r->info, &w, &h, &d2, &t2, nullptr, nullptr, nullptr);
  r->width = int32_t(w);
  r->height = int32_t(h);
  if (type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(r->png);
  // The bytes come out as B, G, R, A, which a little-endian machine reads as the word 0xAARRGGBB.
  png_set_bgr(r->png);
  png_set_interlace_handling(r->png);
  // Must follow all the conversions and precede png_get_rowbytes, which otherwise reports the row
  // size of the file's own format.
  png_read_update_info(r->png, r->info);
  png_size_t rowBytes = png_get_rowbytes(r->png, r->info);
  // Confirms four bytes per pixel and a total that fits the 32-bit allocation size. A 1000 x 500
  // image has rows of 4000 bytes and 2000000 bytes in all.
  if (rowBytes != png_size_t(w) * 4 || h >= 0x40000000u || uint64_t(rowBytes) * h > 0x7FFFFFF0u) {
    DebugConsole->Output("ReadPNG :: a PNG error occured\n");
    return false;
  }
  r->pixels = static_cast<uint8_t*>(MEM_ALLOC_RAW(uint32_t(rowBytes * h)));
  r->rows = static_cast<png_bytep*>(MEM_ALLOC(sizeof(png_bytep) * h));
  // The rows point into one block, so the pixels are contiguous, top row first.
  for (png_uint_32 i = 0; i < h; ++i) r->rows[i] = r->pixels + i * rowBytes;
  png_read_image(r->png, r->rows);
  return true;
}

// Also accepts a reader whose creation stopped halfway; info structures that were not made are
// passed as null.
void DestroyReader(PNGReader* r) {
  if (r->png) png_destroy_read_struct(&r->png, r->info ? &r->info : nullptr, r->endInfo ? &r->endInfo : nullptr);
  MEM_FREE(r->pixels);
  MEM_FREE(r->rows);
  MEM_FREE(r);
}
}  // namespace

uint32_t* LoadPNGFromMemory(const uint8_t* data, uint32_t size, int32_t* width, int32_t* height, int32_t) {
  // While an image is cached it is returned and data is not looked at, so ReleasePNGReader must be
  // called before a different image is loaded. The caller does not own the returned pixels.
  if (g_reader) {
    *width = g_reader->width;
    *height = g_reader->height;
    return reinterpret_cast<uint32_t*>(g_reader->pixels);
  }
  auto* r = static_cast<PNGReader*>(MEM_ALLOC(sizeof(PNGReader)));
  r->data = data;
  // Null data counts as empty and so fails the signature test.
  r->size = data ? size : 0;
  if (!ReadPNG(r)) {
    DestroyReader(r);
    *width = *height = -1;
    return nullptr;
  }
  g_reader = r;
  *width = r->width;
  *height = r->height;
  return reinterpret_cast<uint32_t*>(r->pixels);
}

// Ends the life of the pixels returned by LoadPNGFromMemory.
void ReleasePNGReader() {
  if (!g_reader) return;
  DestroyReader(g_reader);
  g_reader = nullptr;
}

namespace {
struct SMemoryOut {
  uint8_t* data;
  uint32_t size, capacity;
};
void WriteToMemory(png_structp png, png_bytep bytes, png_size_t count) {
  auto* m = static_cast<SMemoryOut*>(png_get_io_ptr(png));
  // Capacity starts at 4096 and doubles until the bytes fit: a first write of 10000 bytes goes
  // through 8192 to 16384.
  if (m->size + count > m->capacity) {
    while (m->size + count > m->capacity) m->capacity = m->capacity ? m->capacity * 2 : 4096;
    m->data = static_cast<uint8_t*>(MEM_REALLOC(m->data, m->capacity));
  }
  memcpy(m->data + m->size, bytes, count);
  m->size += uint32_t(count);
}
void FlushNothing(png_structp) {}

// The shared writer body; `file` or `memory` receives the bytes. The texts are the log lines of each stage.
bool WritePNG(FILE* file, SMemoryOut* memory, const uint8_t* pixels, int32_t width, int32_t height) {
  // The file is used when it is given, otherwise memory. Pixels are tightly packed, four bytes
  // each.
  if (!pixels || width < 1 || height < 1) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PNG_Error, PNG_Warning);
  if (!png) {
    DebugConsole->Output("[write_png_file] png_create_write_struct failed\n");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (!info) {
    DebugConsole->Output("[write_png_file] png_create_info_struct failed\n");
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  png_bytep* rows = static_cast<png_bytep*>(MEM_ALLOC(sizeof(png_bytep) * uint32_t(height)));
  // Both variables change after setjmp and are read after a jump back, so they must be volatile or
  // their values would be indeterminate.
  const char* volatile stage = "[write_png_file] Error during init_io\n";
  volatile bool ok = false;
  if (setjmp(JumpBuffer(png)) == 0) {
    if (file)
      png_init_io(png, file);
    else
      png_set_write_fn(png, memory, WriteToMemory, FlushNothing);
    stage = "[write_png_file] Error during writing header\n";
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB_ALPHA,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    stage = "[write_png_file] Error during writing bytes\n";
    // The multiplication is done in size_t, so large images do not overflow an int. Bytes are
    // written in memory order as R, G, B, A; unlike ReadPNG, nothing here swaps red and blue.
    for (int32_t i = 0; i < height; ++i) rows[i] = const_cast<png_bytep>(pixels + size_t(i) * width * 4);
    png_write_image(png, rows);
    stage = "[write_png_file] Error during end of write\n";
    png_write_end(png, nullptr);
    ok = true;
  } else {
    DebugConsole->Output("%s", stage);
  }
  // Reached after success and after an error alike.
  MEM_FREE(rows);
  png_destroy_write_struct(&png, &info);
  return ok;
}
}  // namespace

bool PNG_WriteFile(const char* path, const uint8_t* pixels, int32_t width, int32_t height) {
  FILE* f = fopen(path, "wb");
  if (!f) return false;
  bool ok = WritePNG(f, nullptr, pixels, width, height);
  fclose(f);
  return ok;
}

bool write_png_file(const char* fileName, const uint8_t* pixels, int32_t width, int32_t height) {
  if (!fileName) return false;
  char path[2048];
  LoadSave_SaveFileName(path, sizeof path, fileName);
  if (!path[0]) return false;
  // fopen does not create missing directories.
  File_CreateParentDirectories(path);
  return PNG_WriteFile(path, pixels, width, height);
}

// The caller owns the returned block. On failure the partly filled block is freed and size is left
// unchanged.
uint8_t* PNG_EncodeToMemory(const uint8_t* pixels, int32_t width, int32_t height, uint32_t* size) {
  SMemoryOut m{nullptr, 0, 0};
  if (!WritePNG(nullptr, &m, pixels, width, height)) {
    MEM_FREE(m.data);
    return nullptr;
  }
  if (size) *size = m.size;
  return m.data;
}
