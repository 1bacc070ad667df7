// Path helpers on '/' paths: full-path resolution and folder prefix tests.
// Pure text work; nothing here touches the file system.
#pragma once
#include <cstddef>

// A game names its files with '\\' or '/' between folders alike; the system
// knows only '/'. Turns every '\\' of a game's name into '/', in place.
void Path_MapSeparators(char* name);

// Resolves a game's name against a system folder (UTF-8) into a full path with
// ".", ".." and repeated separators folded away. In the name '\\' separates
// folders as '/' does (Path_MapSeparators); the folder is taken as it is. An
// absolute name ignores the folder; ".." never climbs above the root. A
// trailing separator of the name is kept as '/'. Returns a new tracked text,
// or null for a null name.
char* Path_MakeFull(const char* name, const char* folder);

// The part of a path that lies inside a folder: a pointer into the path just
// after the folder and its separator, or null when the path is not inside.
// The folder may end in '/' or not; the match stops at a separator, so
// "/a/game2/x" is not inside "/a/game". The path equal to the folder gives "".
// With ignoreCase, ASCII letters compare without case.
const char* Path_After(const char* path, const char* folder, bool ignoreCase = false);

// Joins a folder and a relative part with exactly one '/' between them into
// the output buffer; false (and an empty output) when it does not fit.
bool Path_Join(char* out, size_t capacity, const char* folder, const char* rest);

// Copies a text into the output buffer; false (and empty) when it does not fit.
bool Path_Copy(char* out, size_t capacity, const char* text);
