// The path table: path resources by index with their names.
#pragma once
#include <cstdint>

class CPath;

void Path_InitTable();
void Path_Init();
// PATH chunk: a count and one file offset per path (0 = empty slot). Offsets
// count from the start of the asset image of imageLength bytes. False when
// the chunk or an entry does not fit in the image.
bool Path_LoadChunk(const uint8_t* payload, uint32_t length, const uint8_t* image, uint32_t imageLength);
bool Path_Exists(int32_t n);
CPath* Path_Get(int32_t n);
const char* Path_GetName(int32_t n);
int32_t Path_Find(const char* name);
int32_t Path_Add();
bool Path_Delete(int32_t n);
int32_t Path_Duplicate(int32_t n);
bool Path_Assign(int32_t dst, int32_t src);
void Path_FreeAll();
int32_t Path_Count();
