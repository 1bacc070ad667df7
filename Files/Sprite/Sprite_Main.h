// The sprite table: sprites by index with their names.
#pragma once
#include <cstdint>

class CSprite;
struct HTTP_REQ_CONTEXT;

// The Other event a finished image download fires (Image Loaded).
constexpr int32_t SPRITE_IMAGE_LOADED = 60;

// Empties the table (before the chunks load).
void Sprite_Init();
bool Sprite_Exists(int32_t index);
CSprite* Sprite_Get(int32_t index);
const char* Sprite_GetName(int32_t index);
int32_t Sprite_Find(const char* name);
// Appends an empty sprite and answers its index.
int32_t Sprite_CreateEmpty();
bool Sprite_Delete(int32_t index);
// Run-time sprites from image files (save area first, then the game folder);
// -1 / false for a file that exists nowhere or does not decode. An http(s)
// name starts a download: the sprite is filled when it arrives (Image Loaded).
int32_t Sprite_Add(const char* name, int32_t n, bool precise, bool transparent, bool smooth, bool preload, int32_t xo,
                   int32_t yo);
bool Sprite_Replace(int32_t index, const char* name, int32_t n, bool precise, bool transparent, bool smooth,
                    bool preload, int32_t xo, int32_t yo);
// The download's result map and decoding; answers the Image Loaded event.
int32_t Sprite_AddCompletion(HTTP_REQ_CONTEXT* request, void* userData, int32_t* outMap);
void Sprite_AddCleanup(HTTP_REQ_CONTEXT* request);
int32_t Sprite_Duplicate(int32_t index);
bool Sprite_Assign(int32_t destination, int32_t source);
// Instances of the current room showing the sprite recompute their boxes.
void Sprite_MarkInstancesDirty(int32_t sprite);
void Sprite_DeleteAll();
// Game end: names and sprites.
void Sprite_Free();
int32_t Sprite_Count();
// The SPRT chunk: a count and one entry offset per slot (0 = empty). False,
// with a log line, for a chunk or entry that does not fit in the file.
bool Sprite_Load(const uint8_t* payload, uint32_t length, const uint8_t* base, uint32_t baseLength);
// Texture slots and local page entries of every sprite.
void Sprite_InitTextures();
void Sprite_Shutdown();
// Registers the SPRT reader and the table reset with the asset reader.
void Sprite_InstallLoader();
