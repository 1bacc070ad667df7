// libpng's functions as the PNG reader and writer call them, opened on first use
// (Host_LibraryCodecs.h); calls read `Png.png_create_info_struct(...)`.
#pragma once
#include <png.h>

#include "Host/Linux/Host_Library.h"
#include "Host/Linux/Host_LibraryCodecs.h"

// png_set_longjmp_fn is listed because libpng's png_jmpbuf macro calls it by its plain name, which
// needs the library linked; error handling must set its jump buffer through the table instead.
#define HOST_PNG_FUNCTIONS(X) \
  X(png_create_info_struct) X(png_create_read_struct) X(png_create_write_struct) X(png_destroy_read_struct) \
  X(png_destroy_write_struct) X(png_error) X(png_get_IHDR) X(png_get_bit_depth) X(png_get_color_type) \
  X(png_get_image_height) X(png_get_image_width) X(png_get_io_ptr) X(png_get_rowbytes) X(png_get_tRNS) \
  X(png_get_valid) X(png_init_io) X(png_longjmp) X(png_read_image) X(png_read_info) X(png_read_update_info) \
  X(png_set_IHDR) X(png_set_add_alpha) X(png_set_bgr) X(png_set_chunk_malloc_max) \
  X(png_set_expand_gray_1_2_4_to_8) X(png_set_gray_to_rgb) X(png_set_interlace_handling) \
  X(png_set_longjmp_fn) X(png_set_palette_to_rgb) X(png_set_read_fn) X(png_set_sig_bytes) X(png_set_strip_16) \
  X(png_set_tRNS_to_alpha) X(png_set_user_limits) X(png_set_write_fn) X(png_sig_cmp) X(png_write_end) \
  X(png_write_image) X(png_write_info)

struct SHostPNG {
  HOST_PNG_FUNCTIONS(HOST_LIBRARY_MEMBER)
};
// Usable only after HostPNG_Open() has answered true; until then its members are null unless the
// libraries are linked.
extern SHostPNG Png;
