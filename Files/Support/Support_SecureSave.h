// Machine-bound map files: an 80-digit header derived from the machine's
// identity, then the base64 of the map's JSON text and its terminating zero.
// Only the machine that wrote a file reads it back.
#pragma once
#include <cstdint>

constexpr int32_t SECURE_SAVE_HEADER_LENGTH = 80;
// The value the header digests are keyed with unless a setting gives another.
extern const char* const SECURE_SAVE_DEFAULT_KEY;

// The setting; null restores the default.
void SecureSave_SetKey(const char* key);

// This machine's header: a new tracked text of 80 lower-case hex digits.
char* SecureSave_MakeHeader();
// True when the text's first 80 characters are this machine's header.
bool SecureSave_CheckHeader(const char* text);

// ds_map_secure_save: the map as a file of the save area; false when there is
// no such map or the file could not be written.
bool SecureSave_SaveMap(int32_t mapIndex, const char* fileName);
// ds_map_secure_load: the id of a new map, or -1 for a missing, foreign,
// altered or undecodable file.
int32_t SecureSave_LoadMap(const char* fileName);
