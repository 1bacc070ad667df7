// FreeType's functions as fonts added from font files call them, opened on first use
// (Host_LibraryCodecs.h); calls read `FreeType.FT_Done_Face(...)`.
#pragma once
#include <ft2build.h>
#include FT_FREETYPE_H

#include "Host/Linux/Host_Library.h"
#include "Host/Linux/Host_LibraryCodecs.h"

#define HOST_FREETYPE_FUNCTIONS(X) \
  X(FT_Done_Face) X(FT_Get_Char_Index) X(FT_Get_First_Char) X(FT_Get_Next_Char) X(FT_Init_FreeType) \
  X(FT_Load_Glyph) X(FT_New_Memory_Face) X(FT_Render_Glyph) X(FT_Select_Charmap) X(FT_Set_Char_Size)

struct SHostFreeType {
  HOST_FREETYPE_FUNCTIONS(HOST_LIBRARY_MEMBER)
};
extern SHostFreeType FreeType;
