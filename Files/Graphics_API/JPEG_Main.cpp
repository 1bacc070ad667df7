// JPEG decoding from memory over libjpeg, with a source manager of our own.
#include <csetjmp>
#include <cstdio>
#include <cstring>

// After <cstdio>: libjpeg's header needs size_t and FILE declared.
#include <jpeglib.h>

#include "Graphics_API/Graphics_Image.h"
#include "Platform/MemoryManager.h"

namespace {
const JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};

struct SJpegError {
  jpeg_error_mgr standard;
  jmp_buf exit;
};

// The library's own handler ends the process; a bad image must only fail its decode.
void JPEG_ErrorExit(j_common_ptr info) { longjmp(reinterpret_cast<SJpegError*>(info->err)->exit, 1); }
void JPEG_OutputMessage(j_common_ptr) {}
void JPEG_InitSource(j_decompress_ptr) {}
void JPEG_TermSource(j_decompress_ptr) {}
// At the end of the data the decoder is handed an end-of-image marker, never bytes past the block.
boolean JPEG_FillInputBuffer(j_decompress_ptr info) {
  info->src->next_input_byte = kEndOfImage;
  info->src->bytes_in_buffer = 2;
  return TRUE;
}
void JPEG_SkipInputData(j_decompress_ptr info, long n) {
  if (n <= 0) return;
  jpeg_source_mgr* src = info->src;
  while (n > long(src->bytes_in_buffer)) {
    n -= long(src->bytes_in_buffer);
    JPEG_FillInputBuffer(info);
  }
  src->next_input_byte += n;
  src->bytes_in_buffer -= size_t(n);
}
}  // namespace

uint32_t* LoadJPEGFromMemory(const uint8_t* data, uint32_t size, int32_t* width, int32_t* height, int32_t) {
  if (!data || size < 2) return Image_Refuse("JPEG", "the file is cut short");
  jpeg_decompress_struct info;
  SJpegError error;
  jpeg_source_mgr source;
  uint8_t* volatile line = nullptr;
  uint32_t* volatile pixels = nullptr;
  info.err = jpeg_std_error(&error.standard);
  error.standard.error_exit = JPEG_ErrorExit;
  error.standard.output_message = JPEG_OutputMessage;
  if (setjmp(error.exit)) {
    char why[JMSG_LENGTH_MAX];
    error.standard.format_message(reinterpret_cast<j_common_ptr>(&info), why);
    jpeg_destroy_decompress(&info);
    MEM_FREE(line);
    MEM_FREE(pixels);
    return Image_Refuse("JPEG", why);
  }
  jpeg_create_decompress(&info);
  source.next_input_byte = data;
  source.bytes_in_buffer = size;
  source.init_source = JPEG_InitSource;
  source.fill_input_buffer = JPEG_FillInputBuffer;
  source.skip_input_data = JPEG_SkipInputData;
  source.resync_to_restart = jpeg_resync_to_restart;
  source.term_source = JPEG_TermSource;
  info.src = &source;
  int result;
  while ((result = jpeg_read_header(&info, FALSE)) == JPEG_HEADER_TABLES_ONLY) {
  }
  // The size is checked before decompression reserves anything for it.
  if (result != JPEG_HEADER_OK || !Image_SizeAllowed(info.image_width, info.image_height, "JPEG")) {
    jpeg_destroy_decompress(&info);
    return result != JPEG_HEADER_OK ? Image_Refuse("JPEG", "the header cannot be read") : nullptr;
  }
  jpeg_start_decompress(&info);
  uint32_t w = info.output_width, h = info.output_height, comps = uint32_t(info.output_components);
  if (w == 0 || h == 0 || w > IMAGE_MAX_SIDE || h > IMAGE_MAX_SIDE) {
    jpeg_destroy_decompress(&info);
    return Image_Refuse("JPEG", "the decoded size is out of range");
  }
  line = static_cast<uint8_t*>(MemoryManager::Alloc(w * comps, "JPEG_Main", __LINE__, true));
  pixels = static_cast<uint32_t*>(MemoryManager::Alloc(w * h * 4, "JPEG_Main", __LINE__, true));
  while (info.output_scanline < h) {
    uint32_t y = info.output_scanline;
    JSAMPROW row = line;
    if (jpeg_read_scanlines(&info, &row, 1) != 1) break;
    uint32_t* out = pixels + size_t(y) * w;
    const uint8_t* c = line;
    for (uint32_t x = 0; x < w; ++x, c += comps) {
      if (comps == 3)
        out[x] = 0xFF000000u | uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2];
      else if (comps == 4)
        out[x] = uint32_t(c[3]) << 24 | uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2];
      else if (comps == 1)  // grey: the one channel in all three
        out[x] = 0xFF000000u | uint32_t(c[0]) * 0x010101u;
    }
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  MEM_FREE(line);
  *width = int32_t(w);
  *height = int32_t(h);
  return pixels;
}
