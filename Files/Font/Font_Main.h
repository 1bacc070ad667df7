// The font table: fonts by index with their resource names, and the FONT
// chunk's code map that sprite fonts read.
#pragma once
#include <cstdint>

class CFontLC;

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
