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

uint32_t* LoadGIFFromMemory(const uint8_t* data, uint32_t size, int32_t* width, int32_t* height, int32_t) {
  if (!data || size < 6) return nullptr;
  SGifInput in{data, size, 0};
  int error = 0;
  GifFileType* gif = DGifOpen(&in, GIF_ReadCallback, &error);
  if (!gif) return nullptr;
  if (DGifSlurp(gif) != GIF_OK || gif->ImageCount < 1 || gif->SWidth <= 0 || gif->SHeight <= 0 ||
      gif->SWidth > 16384 || gif->SHeight > 16384) {
    DGifCloseFile(gif, &error);
    return nullptr;
  }
  const SavedImage& image = gif->SavedImages[0];
  int transparent = -1;
  for (int i = 0; i < image.ExtensionBlockCount; ++i) {
    const ExtensionBlock& b = image.ExtensionBlocks[i];
    if (b.Function == 0xF9 && b.ByteCount == 4 && (b.Bytes[0] & 1)) transparent = b.Bytes[3];
  }
  const ColorMapObject* map = gif->SColorMap ? gif->SColorMap : image.ImageDesc.ColorMap;
  if (!map) {
    DGifCloseFile(gif, &error);
    return nullptr;
  }
  int32_t w = gif->SWidth, h = gif->SHeight;
  auto* pixels = static_cast<uint32_t*>(MEM_ALLOC(uint32_t(w) * uint32_t(h) * 4));
  // The first image may be smaller than the screen or placed inside it: only its own pixels are written.
  const GifImageDesc& d = image.ImageDesc;
  for (int32_t y = 0; y < d.Height; ++y) {
    int32_t sy = d.Top + y;
    if (sy < 0 || sy >= h) continue;
    for (int32_t x = 0; x < d.Width; ++x) {
      int32_t sx = d.Left + x;
      if (sx < 0 || sx >= w) continue;
      int index = image.RasterBits[size_t(y) * d.Width + x];
      uint32_t out = 0;
      if (index < map->ColorCount) {
        const GifColorType& c = map->Colors[index];
        out = uint32_t(c.Red) << 16 | uint32_t(c.Green) << 8 | c.Blue;
        if (index != transparent) out |= 0xFF000000u;
      }
      pixels[size_t(sy) * w + sx] = out;
    }
  }
  DGifCloseFile(gif, &error);
  *width = w;
  *height = h;
  return pixels;
}
