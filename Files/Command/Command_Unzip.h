// Zip extraction into the save area.
#pragma once
#include <cstdint>

// Extracts every entry of the archive at an exact path into the folder (a
// script's folder name): each "<folder>/<name>" is mapped into the save area
// once and written beside its place, renamed there when whole; folder entries
// (empty bodies) are skipped, and entries whose names would leave the folder
// (absolute, a drive letter, "..", symbolic links) or that the save area
// refuses are skipped with a log line. Returns the archive's entry count; 0
// when it cannot be opened or an entry cannot be written (extraction stops
// there, and no part of that entry stays).
int32_t Command_Unzip(const char* zipPath, const char* folder);
