#include "Graphics_API/Graphics_Image.h"

#include <cstring>

#include "Files/Debug/Debug_Console.h"
#include "Platform/MemoryManager.h"

bool Image_SizeAllowed(int64_t width, int64_t height, const char* kind) {
  if (width > 0 && height > 0 && width <= IMAGE_MAX_SIDE && height <= IMAGE_MAX_SIDE &&
      width * height <= IMAGE_MAX_PIXELS)
    return true;
  DebugConsole->Output("%s image refused: %lld x %lld is larger than an image may be\n", kind,
                       static_cast<long long>(width), static_cast<long long>(height));
  return false;
}

uint32_t* Image_DecodeToBlock(const uint8_t* data, uint32_t size, int32_t* width, int32_t* height) {
  *width = *height = 0;
  if (!data || size < 4) return nullptr;
  if (data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) return LoadJPEGFromMemory(data, size, width, height, 0);
  if (data[0] == 0x47 && data[1] == 0x49 && data[2] == 0x46 && data[3] == 0x38)
    return LoadGIFFromMemory(data, size, width, height, 0);
  // The cached reader would answer an earlier image: start from none.
  ReleasePNGReader();
  uint32_t* pixels = LoadPNGFromMemory(data, size, width, height, 0);
  uint32_t* copy = nullptr;
  if (pixels) {
    copy = static_cast<uint32_t*>(MEM_ALLOC_RAW(uint32_t(*width) * uint32_t(*height) * 4));
    memcpy(copy, pixels, size_t(*width) * *height * 4);
  }
  ReleasePNGReader();
  return copy;
}
