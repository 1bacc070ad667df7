// File-name mapping: a script's or an asset's file name is mapped onto the
// game folder (read-only) or the save folder (everything the game writes);
// names outside them are refused unless the user picked them in a file
// dialog. Whole-file read and write and existence tests on mapped names.
#pragma once
#include <cstddef>
#include <cstdint>

// The one limit of a mapped path, terminator included, for every family of
// files whatever the caller's buffer: a name is written and read back alike.
constexpr size_t LOADSAVE_PATH_SIZE = 1024;

// Mapped paths are written into the caller's buffer; a refused name, or a
// path that does not fit it or the limit above, gives the empty text.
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
// The same on a path mapped already. Either writes beside the file and renames
// it into place, so the old file stays whole on failure; a failure logs one line
// naming the file and the reason.
bool LoadSave_WriteWholeFile(const char* path, const void* data, int32_t size);
// That one line, for writers that stream their bytes.
void LoadSave_ReportWriteFailure(const char* path, int error);
// The one mapping for reading: the name's file in the save area when it is
// there, else in the game folder; false (and the empty text) when in neither.
bool LoadSave_FindFile(char* out, size_t capacity, const char* name);
// The same lookup, without a line for a refused name, that gives the name's
// path in the save area when the file is in neither (a reader that reports
// its own failure); the empty text when the name leads outside both.
bool LoadSave_FindFileOrSavePath(char* out, size_t capacity, const char* name);
// The same lookup for a folder, and for whether a file is there at all.
bool LoadSave_FindFolder(char* out, size_t capacity, const char* name);
bool LoadSave_FileExists(const char* name);
uint8_t* LoadSave_ReadFile(const char* name, int32_t* outSize);
// Before a writer hands out a handle on a mapped path: the path names a file
// (not a folder, no trailing '/'), its folders are made, and the file written
// beside it can be created there. False with a log line otherwise, so a save
// that could never reach the disk is refused when it starts, not lost at close.
bool LoadSave_PrepareWrite(const char* path);
// Start-up: removes the unfinished files a killed save left in the save folder.
void LoadSave_RemoveLeftovers();
bool LoadSave_SaveFileExists(const char* name);
bool LoadSave_BundleFileExists(const char* name);
void LoadSave_Init();

// The dialog whitelists, newest first; entries live for the process.
void LoadSave_AddOpenWhitelist(const char* path);
void LoadSave_AddSaveWhitelist(const char* path, bool isFolder);
void LoadSave_FreeWhitelists();
