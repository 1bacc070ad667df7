/*
 * Copies the pixels of a surface into a buffer, four bytes to a pixel and row by row. The built-in
 * checks its arguments and reports misfits, then Buffer_GetSurface tests the sizes again and
 * returns silently if the copy can't be made.
 */
#include "Files/Function/Function_Buffer_Internal.h"

#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics/Graphics_TextureSlot.h"
#include "Files/Graphics_API/Graphics_ReadBack.h"
#include "Platform/MemoryManager.h"

using namespace BufferBuiltin;

void Buffer_GetSurface(IBuffer* b, int32_t surface, int32_t offset, int32_t rowGap) {
  if (!GR_Surface_Exists(surface)) return;
  int64_t w = GR_Surface_GetWidth(surface), h = GR_Surface_GetHeight(surface);
  if (w <= 0 || h <= 0 || offset < 0) return;
  int64_t row = w * 4;
  // A negative rowGap makes the rows overlap and the last one end earlier, so the tightly packed
  // size must fit as well.
  if (offset + row * h > b->size) return;
  // The last row must fit with every gap before it.
  if (offset + (h - 1) * (row + rowGap) + row > b->size || offset + (h - 1) * (row + rowGap) < 0) return;
  uint32_t* pixels =
      GR_Texture_ReadPixels(GR_Texture_Get(GR_Surface_GetTexture(surface)), 0, 0, int32_t(w), int32_t(h));
  if (!pixels) return;
  // Rows are packed in pixels but rowGap bytes apart in the buffer: with w 2, h 3 and rowGap 4,
  // they start at offset, offset + 12 and offset + 24.
  for (int64_t k = 0; k < h; ++k)
    std::memcpy(b->data + offset + k * (row + rowGap), reinterpret_cast<uint8_t*>(pixels) + k * row, size_t(row));
  MEM_FREE(pixels);
}

BUFFER_BUILTIN(BufferGetSurface) {
  result->kind = VALUE_REAL;
  result->real = -1;
  if (argc != 5) return Error_Report("Error in buffer_get_surface(): Illegal argument count", false);
  for (int32_t i = 0; i < 5; ++i)
    if (!IsReal(args[i])) return Error_Report("Error in buffer_get_surface(): Illegal argument type", false);
  IBuffer* b = Buffer_Get(Int(args[0]));
  if (!b) return Error_Report("Error in buffer_get_surface(): Illegal Buffer Index", false);
  if (!GR_Surface_Exists(Int(args[1])))
    return Error_Report("Error in buffer_get_surface(): surface does not exist", false);
  Buffer_GetSurface(b, Int(args[1]), Int(args[3]), Int(args[4]));
}

BUFFER_BUILTIN(BufferSetSurface) {
  Error_Report("Error in buffer_set_surface(): Not yet implemented.", false);
  result->kind = VALUE_REAL;
  result->real = -1;
}
