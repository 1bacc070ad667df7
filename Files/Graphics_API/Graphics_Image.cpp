/*
 * Works out which format a block of image bytes holds and hands it to that format's decoder, so a
 * caller needs no knowledge of the format. Image_DecodeToBlock is the entry: it sniffs the first
 * bytes, then returns what the matching decoder gives. PNG takes a longer way, because its pixels
 * live in a shared reader that must be released before and after the call. The size limit and the
 * failure log line used by the decoders are here too.
 */
#include "Graphics_API/Graphics_Image.h"

#include <cstring>

#include "Files/Base/Console.h"
#include "Platform/MemoryManager.h"

bool Image_SizeAllowed(int64_t width, int64_t height, const char* kind) {
  // Both sides are tested before the product, so the multiplication cannot overflow. 16384 x 4096
  // is exactly the pixel limit and passes, while 16384 x 4097 is refused.
  if (width > 0 && height > 0 && width <= IMAGE_MAX_SIDE && height <= IMAGE_MAX_SIDE &&
      width * height <= IMAGE_MAX_PIXELS)
    return true;
  DebugConsole->Output("%s image refused: %lld x %lld is larger than an image may be\n", kind,
                       static_cast<long long>(width), static_cast<long long>(height));
  return false;
}

uint32_t* Image_Refuse(const char* kind, const char* why) {
  DebugConsole->Output("%s image not decoded: %s\n", kind, why);
  return nullptr;
}

EImageFormat Image_Sniff(const uint8_t* data, uint32_t size) {
  if (data == nullptr) return IMAGE_FORMAT_UNKNOWN;
  if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) return IMAGE_FORMAT_JPEG;
  if (size >= 4 && memcmp(data, "GIF8", 4) == 0) return IMAGE_FORMAT_GIF;
  static const uint8_t kPNG[4] = {0x89, 'P', 'N', 'G'};
  if (size >= 4 && memcmp(data, kPNG, 4) == 0) return IMAGE_FORMAT_PNG;
  if (size >= 2 && data[0] == 'B' && data[1] == 'M') return IMAGE_FORMAT_BMP;
  if (size >= 4 && memcmp(data, "DDS ", 4) == 0) return IMAGE_FORMAT_DDS;
  // The TGA guess comes last because its loose header test could also accept bytes that carry
  // another format's signature.
  if (Image_LooksLikeTGA(data, size)) return IMAGE_FORMAT_TGA;
  return IMAGE_FORMAT_UNKNOWN;
}

uint32_t* Image_DecodeToBlock(const uint8_t* data, uint32_t size, int32_t* width, int32_t* height) {
  *width = *height = 0;
  if (!data || size < 4) return nullptr;
  switch (Image_Sniff(data, size)) {
    case IMAGE_FORMAT_JPEG: return LoadJPEGFromMemory(data, size, width, height, 0);
    case IMAGE_FORMAT_GIF: return LoadGIFFromMemory(data, size, width, height, 0);
    case IMAGE_FORMAT_BMP: return Image_DecodeBMP(data, size, width, height);
    case IMAGE_FORMAT_DDS: return Image_DecodeDDS(data, size, width, height);
    case IMAGE_FORMAT_TGA: return Image_DecodeTGA(data, size, width, height);
    case IMAGE_FORMAT_PNG: break;
    case IMAGE_FORMAT_UNKNOWN:
      DebugConsole->Output("image not decoded: it is none of PNG, JPEG, GIF, BMP, DDS or TGA\n");
      return nullptr;
  }
  // The cached reader would answer an earlier image: start from none.
  ReleasePNGReader();
  uint32_t* pixels = LoadPNGFromMemory(data, size, width, height, 0);
  uint32_t* copy = nullptr;
  if (pixels) {
    // The copy must be made before the release below, which ends the life of the reader's pixels.
    copy = static_cast<uint32_t*>(MEM_ALLOC_RAW(uint32_t(*width) * uint32_t(*height) * 4));
    memcpy(copy, pixels, size_t(*width) * *height * 4);
  }
  ReleasePNGReader();
  return copy;
}
