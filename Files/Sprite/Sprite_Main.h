// The sprite table: sprites by index with their names.
#pragma once
#include <cstdint>

class CSprite;

// Empties the table (before the chunks load).
void Sprite_Init();
bool Sprite_Exists(int32_t index);
CSprite* Sprite_Get(int32_t index);
const char* Sprite_GetName(int32_t index);
int32_t Sprite_Find(const char* name);
// Appends an empty sprite and answers its index.
int32_t Sprite_CreateEmpty();
bool Sprite_Delete(int32_t index);
void Sprite_DeleteAll();
// Game end: names and sprites.
void Sprite_Free();
int32_t Sprite_Count();
