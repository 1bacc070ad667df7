// The file area's built-ins: binary and text files by slot, the legacy single
// text file, files and folders, directory search, path parts, programs,
// environment and command-line parameters, zip extraction; and the area's
// registration. Every script-given name goes through the file-name mapping:
// reads look in the save folder, then the game folder; writes go to the save
// folder; names that would leave them are refused.
#pragma once
#include <cstdint>

#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Value.h"

// Clears the file slot tables, then registers the area's built-ins in their
// fixed order (their ids are part of the compiled game's interface).
void InitFileFunctions();
// Shutdown: closes every binary and text slot, the legacy file and the
// directory search, and frees their paths.
void File_CloseAll();

constexpr int32_t FILE_SLOT_COUNT = 32;  // slot 0 is never handed out
