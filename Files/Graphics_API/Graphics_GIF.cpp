// GIF decoding from memory over giflib: the first image with its transparency.
#include <gif_lib.h>
#include <cstring>

#include "Graphics_API/Graphics_Image.h"
#include "Platform/MemoryManager.h"

namespace {
struct SGifInput {
  const uint8_t* data;
  uint32_t size, position;
};

int GIF_ReadCallback(GifFileType* gif, GifByteType* out, int count) {
  auto* in = static_cast<SGifInput*>(gif->UserData);
  if (count < 0) return 0;
  uint32_t n = uint32_t(count);
  if (n > in->size - in->position) n = in->size - in->position;
  memcpy(out, in->data + in->position, n);
  in->position += n;
  return int(n);
}
}  // namespace

namespace {
// Reads records up to the first image, keeping the graphic-control block's
// transparent index; false when the file ends first or is damaged.
bool ReadToFirstImage(GifFileType* gif, int* transparent) {
  for (;;) {
    GifRecordType type;
    if (DGifGetRecordType(gif, &type) != GIF_OK) return false;
    if (type == IMAGE_DESC_RECORD_TYPE) return DGifGetImageDesc(gif) == GIF_OK;
    if (type == TERMINATE_RECORD_TYPE) return false;
    if (type != EXTENSION_RECORD_TYPE) continue;
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif, &code, &block) != GIF_OK) return false;
    while (block) {
      if (code == 0xF9 && block[0] == 4 && (block[1] & 1)) *transparent = block[4];
      code = 0;
      if (DGifGetExtensionNext(gif, &block) != GIF_OK) return false;
    }
  }
}
}  // namespace

// Only the first image is decoded, row by row: nothing is reserved for frames
// that are never shown, and both the screen and the image are sized first.
uint32_t* LoadGIFFromMemory(const uint8_t* data, uint32_t size, int32_t* width, int32_t* height, int32_t) {
  if (!data || size < 6) return Image_Refuse("GIF", "the file is cut short");
  SGifInput in{data, size, 0};
  int error = 0;
  GifFileType* gif = DGifOpen(&in, GIF_ReadCallback, &error);
  if (!gif) return Image_Refuse("GIF", "the header cannot be read");
  if (!Image_SizeAllowed(gif->SWidth, gif->SHeight, "GIF")) {
    DGifCloseFile(gif, &error);
    return nullptr;
  }
  int transparent = -1;
  if (!ReadToFirstImage(gif, &transparent) || gif->Image.Width <= 0 || gif->Image.Height <= 0 ||
      gif->Image.Width > gif->SWidth || gif->Image.Height > gif->SHeight) {
    DGifCloseFile(gif, &error);
    return Image_Refuse("GIF", "no whole first image within the screen");
  }
  const GifImageDesc& d = gif->Image;
  const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
  if (!map) {
    DGifCloseFile(gif, &error);
    return Image_Refuse("GIF", "the image has no colour table");
  }
  int32_t w = gif->SWidth, h = gif->SHeight;
  auto* pixels = static_cast<uint32_t*>(MEM_ALLOC(uint32_t(w) * uint32_t(h) * 4));
  auto* line = static_cast<GifPixelType*>(MEM_ALLOC(size_t(d.Width)));
  // Interlaced images send their rows in four passes.
  static const int32_t kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
  int32_t passes = d.Interlace ? 4 : 1;
  bool ok = true;
  for (int32_t pass = 0; pass < passes && ok; ++pass) {
    int32_t start = d.Interlace ? kStart[pass] : 0, step = d.Interlace ? kStep[pass] : 1;
    for (int32_t y = start; y < d.Height && ok; y += step) {
      if (DGifGetLine(gif, line, d.Width) != GIF_OK) {
        ok = false;
        break;
      }
      // The image may be placed inside the screen: only its own pixels are written.
      int32_t sy = d.Top + y;
      if (sy < 0 || sy >= h) continue;
      for (int32_t x = 0; x < d.Width; ++x) {
        int32_t sx = d.Left + x;
        if (sx < 0 || sx >= w) continue;
        int index = line[x];
        uint32_t out = 0;
        if (index < map->ColorCount) {
          const GifColorType& c = map->Colors[index];
          out = uint32_t(c.Red) << 16 | uint32_t(c.Green) << 8 | c.Blue;
          if (index != transparent) out |= 0xFF000000u;
        }
        pixels[size_t(sy) * w + sx] = out;
      }
    }
  }
  MEM_FREE(line);
  DGifCloseFile(gif, &error);
  if (!ok) {
    MEM_FREE(pixels);
    return Image_Refuse("GIF", "the image data is damaged");
  }
  *width = w;
  *height = h;
  return pixels;
}
