// Script values in and out of binary buffers, in the one byte format that saved
// games, variable lists and instances use:
//   kind word (signed 32-bit, marks included), then by the whole word:
//   0 a double; 1 the text and a NUL (null as "\x04" NUL); 2 a row count, then per
//   row a length and that many nested values; any other word nothing more.
#pragma once
#include <cstdint>

#include "Files/Code/Code_Value.h"

class IBuffer;

// Arrays nested deeper than this are neither written nor read.
constexpr int32_t VALUE_SERIAL_MAX_DEPTH = 128;

// Writes v through the buffer's typed operations. An array value without an array
// is written as an empty array (row count 0) so the stream stays readable. False
// when the buffer refused a write, or when arrays nest too deep (a cycle): the
// too-deep array is then written empty, so a caller must not keep what was
// written. Value_SerialiseError then says why (the last refused value's reason).
bool Value_Serialise(const ScriptValue* v, IBuffer* buffer);
const char* Value_SerialiseError();

// Reads one value into v. Kinds 0, 1 and 2 replace what v held; any other kind word
// only sets the kind and leaves the payload, so pass an empty value. Saved data is
// outside input: counts and lengths are checked against the bytes that remain,
// negative counts, truncated texts, kind words that would claim a payload they do
// not carry and too-deep nesting are refused. A refused read leaves v undefined and
// returns false; Value_DeserialiseError then says why.
bool Value_Deserialise(ScriptValue* v, IBuffer* buffer);
const char* Value_DeserialiseError();
