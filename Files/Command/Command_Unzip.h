// Zip extraction into the save area.
#pragma once
#include <cstdint>

// Extracts every entry of the archive at an exact path into the folder (a
// script's folder name): each "<folder>/<name>" is mapped into the save area
// once and written beside its place, renamed there when whole; folder entries
// (empty bodies) are skipped. Entries whose names would leave the folder
// (absolute, a drive letter, "..", symbolic links), that the save area refuses
// or cannot make (too long, a file where a folder of the name goes), and
// damaged ones (a wrong check sum) are skipped with a log line and leave
// nothing. Returns the archive's entry count; 0 when it cannot be opened or a
// write fails (a full disk: extraction stops there, no part of that entry
// stays).
int32_t Command_Unzip(const char* zipPath, const char* folder);
