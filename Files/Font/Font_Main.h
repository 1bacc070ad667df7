// The font table: fonts by index with their resource names, and the FONT
// chunk's code map that sprite fonts read.
#pragma once
#include <cstdint>

class CFontLC;
struct FT_LibraryRec_;

// Empties the table (before the chunks load).
void Font_Init();
// The FONT chunk: a count, one entry offset per slot (0 = empty), the entries,
// and a 512-byte code map at its end. False, with a log line, for a chunk or
// entry that does not fit.
bool Font_Load(const uint8_t* payload, uint32_t length, const uint8_t* base, uint32_t baseLength);
bool Font_Exists(int32_t index);
CFontLC* Font_Get(int32_t index);
const char* Font_GetName(int32_t index);
int32_t Font_Find(const char* name);
int32_t Font_Count();
// The FreeType library of fonts opened from files, started on first use and
// kept for the process; null when it could not be started.
FT_LibraryRec_* Font_FreeTypeLibrary();
// A font opened from a font file; the new index (an unreadable file still
// takes a slot and gives a font without glyphs).
int32_t Font_Add(const char* fileName, int32_t size, bool bold, bool italic, int32_t first, int32_t last);
// The same in place of slot `index`, which keeps its name; false for an index
// outside the table.
bool Font_Replace(int32_t index, const char* fileName, int32_t size, bool bold, bool italic, int32_t first,
                  int32_t last);
// Sprite fonts; the new index, or -1 for a sprite that does not exist.
int32_t Font_AddSprite(int32_t sprite, int32_t first, bool proportional, int32_t separation);
int32_t Font_AddSpriteExt(int32_t sprite, const char* characters, bool proportional, int32_t separation);
// Sprite fonts in place of slot `index` (its name stays); false for an index
// outside the table or a sprite that does not exist.
bool Font_ReplaceSprite(int32_t index, int32_t sprite, int32_t first, bool proportional, int32_t separation);
bool Font_ReplaceSpriteExt(int32_t index, int32_t sprite, const char* characters, bool proportional,
                           int32_t separation);
bool Font_Delete(int32_t index);
void Font_InitTextures();
void Font_FreeTextures();
void Font_Free();
// Registers the FONT reader and the table reset with the asset reader.
void Font_InstallLoader();
