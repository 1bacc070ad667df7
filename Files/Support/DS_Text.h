// Text forms of the containers. Stacks, queues, lists, priority queues and
// grids write a byte record (int32 header, counts, values; little-endian) as
// upper-case hexadecimal; maps write "T:key:value" entries joined by ",".
// These texts come back from files and the network, so every read checks
// the counts against the bytes that are really there and refuses what does
// not fit instead of reading zeros or reaching past the data.
#pragma once
#include <cstdint>

#include "Files/Code/Code_Value.h"

class CStream;

constexpr int32_t DS_TEXT_STACK = 101;
constexpr int32_t DS_TEXT_QUEUE = 201;
constexpr int32_t DS_TEXT_LIST = 301;
constexpr int32_t DS_TEXT_PRIORITY = 501;
constexpr int32_t DS_TEXT_GRID = 601;

// Arrays inside values nest at most this deep in a record.
constexpr int32_t DS_TEXT_MAX_DEPTH = 32;

// Appends the value's encoding: the whole kind word, then the payload of a
// real, a string or an array; any other kind word (marked reals among them) alone.
// Arrays deeper than DS_TEXT_MAX_DEPTH are written empty; false when that cut
// anything.
bool DsValue_WriteToStream(CStream* stream, const ScriptValue* value);
// Frees out, then reads one value. False when the bytes run out or a length
// does not fit them; out is then a value that can still be freed. Marked or
// unknown kind words carry no payload and come back as the real 0 (marked)
// or undefined, so a text never makes a container own another.
bool DsValue_ReadFromStream(ScriptValue* out, CStream* stream, bool legacy);

// Map text pieces: the digits of a non-string payload (most significant byte
// first, trailing zero bytes left out) into a buffer of at least 17 bytes.
void DsValue_ToHex(char* digits, const ScriptValue* value);
// Decode one key or value at *cursor, leaving it on the next ':' or ',' or the
// end. False for anything but an even number of hexadecimal digits, or more
// than 16 digits for a real.
bool DsValue_HexToString(const char** cursor, ScriptValue* out);
bool DsValue_HexToReal(const char** cursor, ScriptValue* out);

// Record helpers shared by the containers' read operations.
// A stream over the decoded text, positioned after the header; null when the
// header is not the expected one.
CStream* DsText_Open(const char* text, int32_t header);
// Reads an int32 count n with 0 <= n and room for n values left in the stream.
bool DsText_ReadCount(CStream* stream, bool legacy, int32_t* n);
// n values into a new tracked array (null for n = 0); false, with nothing
// left allocated, when the record does not hold them.
bool DsText_ReadValues(CStream* stream, int32_t n, bool legacy, ScriptValue** values);
// Moves n values into zeroed storage slots (ownership moves with them).
void DsText_MoveValues(ScriptValue* to, ScriptValue* from, int32_t n);
// The record's hex text as the string value out; a record that is not whole
// (arrays cut at the depth limit) says so on the output console.
void DsText_Finish(CStream* stream, ScriptValue* out, bool whole);
