// File-name mapping: a script's or an asset's file name is mapped onto the
// game folder (read-only) or the save folder (everything the game writes);
// names outside them are refused unless the user picked them in a file
// dialog. Whole-file read and write and existence tests on mapped names.
#pragma once
#include <cstddef>
#include <cstdint>

// Mapped paths are written into the caller's buffer; a refused name, or a
// path that does not fit, gives the empty text.
void LoadSave_BundleFileName(char* out, size_t capacity, const char* name);
void LoadSave_SaveFileName(char* out, size_t capacity, const char* name);

// The whole file at an exact path in a new tracked block (1 zero byte for an
// empty file); null when it is not a readable regular file.
uint8_t* LoadSave_ReadWholeFile(const char* path, int32_t* outSize);
uint8_t* LoadSave_ReadSaveFile(const char* name, int32_t* outSize);
uint8_t* LoadSave_ReadBundleFile(const char* name, int32_t* outSize);
// Writes the whole block into the save area, making its folders; false when
// the file cannot be opened or not every byte reached it.
bool LoadSave_WriteSaveFile(const char* name, const void* data, int32_t size);
bool LoadSave_SaveFileExists(const char* name);
bool LoadSave_BundleFileExists(const char* name);
void LoadSave_Init();

// The dialog whitelists, newest first; entries live for the process.
void LoadSave_AddOpenWhitelist(const char* path);
void LoadSave_AddSaveWhitelist(const char* path, bool isFolder);
void LoadSave_FreeWhitelists();
