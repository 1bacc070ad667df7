// Image codecs: PNG, JPEG and GIF from memory into 32-bit pixels (words
// 0xAARRGGBB, rows top-down), and the PNG writer. PNG pixels belong to one
// cached reader until ReleasePNGReader; JPEG and GIF pixels are tracked
// blocks the caller frees.
#pragma once
#include <cstdint>

// No decoded image holds more pixels than this (a 256 MB block): a small file
// that claims a vast size is refused before anything is reserved for it.
constexpr int64_t IMAGE_MAX_PIXELS = int64_t(8192) * 8192;
constexpr int64_t IMAGE_MAX_SIDE = 16384;
// True when an image of that size may be decoded; else logs why and false.
bool Image_SizeAllowed(int64_t width, int64_t height, const char* kind);
// Every decoder's failure: one log line naming its format and why; null.
uint32_t* Image_Refuse(const char* kind, const char* why);

uint32_t* LoadPNGFromMemory(const uint8_t* data, uint32_t size, int32_t* width, int32_t* height, int32_t flag);
void ReleasePNGReader();
uint32_t* LoadJPEGFromMemory(const uint8_t* data, uint32_t size, int32_t* width, int32_t* height, int32_t flag);
uint32_t* LoadGIFFromMemory(const uint8_t* data, uint32_t size, int32_t* width, int32_t* height, int32_t flag);
// DDS (DXT1 to DXT5 blocks, masked colour, luminance and alpha), BMP
// (palettes, 16 to 32 bits, colour masks) and TGA (mapped, true colour,
// grey, run-length): tracked blocks, or null with a log line saying why.
uint32_t* Image_DecodeDDS(const uint8_t* data, uint32_t size, int32_t* width, int32_t* height);
uint32_t* Image_DecodeBMP(const uint8_t* data, uint32_t size, int32_t* width, int32_t* height);
uint32_t* Image_DecodeTGA(const uint8_t* data, uint32_t size, int32_t* width, int32_t* height);
bool Image_LooksLikeTGA(const uint8_t* data, uint32_t size);
// The format an image's first bytes name; TGA, which has no signature, when
// its header makes sense. The one place that tells formats apart.
enum EImageFormat { IMAGE_FORMAT_UNKNOWN, IMAGE_FORMAT_PNG, IMAGE_FORMAT_JPEG, IMAGE_FORMAT_GIF, IMAGE_FORMAT_BMP,
                    IMAGE_FORMAT_DDS, IMAGE_FORMAT_TGA };
EImageFormat Image_Sniff(const uint8_t* data, uint32_t size);
// Any of them, by the first bytes; the result is always a tracked block
// the caller frees (PNG pixels are copied out and the reader released).
uint32_t* Image_DecodeToBlock(const uint8_t* data, uint32_t size, int32_t* width, int32_t* height);
// Pixels as bytes red, green, blue, alpha. The name is mapped into the save area.
bool write_png_file(const char* fileName, const uint8_t* pixels, int32_t width, int32_t height);
// The same to a path as given (no mapping); the writer behind write_png_file.
bool PNG_WriteFile(const char* path, const uint8_t* pixels, int32_t width, int32_t height);
// Encodes into a tracked block (the caller frees it); null on failure.
uint8_t* PNG_EncodeToMemory(const uint8_t* pixels, int32_t width, int32_t height, uint32_t* size);
