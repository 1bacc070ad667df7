// JSON text <-> containers, through json-c. Objects become ds_maps and arrays
// ds_lists, referred to by values marked as owned (VALUE_MARK_MAP, VALUE_MARK_LIST);
// numbers become reals, true and false 1 and 0.
#pragma once
#include <cstdint>

#include "Files/Code/Code_Value.h"

// json-c's nesting limit for text read: it reads JSON_MAX_DEPTH - 1 levels
// of objects and arrays; deeper text is not JSON here.
constexpr int32_t JSON_MAX_DEPTH = 64;
// json_encode writes containers as deep as the text reads back (the top map
// is level 1); deeper ones (and cycles of containers that hold themselves)
// are written as null, and the cut is logged.
constexpr int32_t JSON_WRITE_LEVELS = JSON_MAX_DEPTH - 1;

// json_decode: a new map's id, or -1. Text that is not an object is wrapped as
// the member "default" (an array as it is, anything else as a string); a real
// becomes the string "%.2f" under "default". An array is parsed one element at
// a time, so that json-c's form of a large one never stands whole in memory.
int32_t Json_Decode(const ScriptValue* argument);
// json_encode: the map's JSON text as a string value; the empty string when
// the id names no map.
void Json_Encode(int32_t mapIndex, ScriptValue* out);

// Parses text; -1 when it is not a JSON object. With a negative map index
// gives the id of a new map; otherwise adds the members to that map and gives -1.
int32_t Json_TextToMap(const char* text, int32_t mapIndex);
// The map's JSON text in a new tracked block; null when the id names no map.
// A cut at the depth limit is logged, naming the caller's built-in.
char* Json_MapToText(int32_t mapIndex, const char* caller = "json_encode");
