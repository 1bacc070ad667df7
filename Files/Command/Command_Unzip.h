// Zip extraction into the save area.
#pragma once
#include <cstdint>

// Extracts every entry of the archive at an exact path into the folder (an
// already mapped save-area path): files are written as "<folder>/<name>",
// folder entries (empty bodies) are skipped, and entries whose names would
// leave the folder (absolute, "..", symbolic links) are refused with a log
// line. Returns the archive's entry count, or 0 when it cannot be opened.
int32_t Command_Unzip(const char* zipPath, const char* folder);
