// The background table: backgrounds by index with their names.
#pragma once
#include <cstdint>

class CBackground;
struct HTTP_REQ_CONTEXT;

// The Other event a finished image download fires (Image Loaded).
constexpr int32_t BACKGROUND_IMAGE_LOADED = 60;

// Empties the table (before the chunks load).
void Background_Init();
// The BGND chunk: a count and one entry offset per slot (0 = empty). False,
// with a log line, for a chunk or entry that does not fit in the file.
bool Background_Load(const uint8_t* payload, uint32_t length, const uint8_t* base, uint32_t baseLength);
void Background_InitTextures();
bool Background_Exists(int32_t index);
CBackground* Background_Get(int32_t index);
const char* Background_GetName(int32_t index);
int32_t Background_Find(const char* name);
int32_t Background_Count();
// Appends an empty "__newbackground<index>" entry and answers its index.
int32_t Background_NewEntry();
int32_t Background_CreateEmpty();
bool Background_Delete(int32_t index);
// Run-time backgrounds from image files (save area first, then the game
// folder); -1 / false for a file that exists nowhere or does not decode. An
// http(s) name starts a download: the image comes with the Image Loaded event.
int32_t Background_Add(const char* name, bool transparent, bool smooth, bool preload);
bool Background_Replace(int32_t index, const char* name, bool transparent, bool smooth, bool preload);
// The download's result map and decoding; answers the Image Loaded event.
int32_t Background_AddCompletion(HTTP_REQ_CONTEXT* request, void* userData, int32_t* outMap);
void Background_AddCleanup(HTTP_REQ_CONTEXT* request);
int32_t Background_Duplicate(int32_t index);
bool Background_Assign(int32_t destination, int32_t source);
// Game end: names, textures and backgrounds.
void Background_Free();
// Registers the BGND reader and the table reset with the asset reader.
void Background_InstallLoader();
