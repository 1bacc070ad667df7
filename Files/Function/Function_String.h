// String built-ins: they count, index and cut in code points (the byte
// built-ins excepted); script positions are 1-based and mostly rounded to
// the nearest integer. An argument that is not a string is read as no text,
// never as a text address.
#pragma once
#include <cstdint>

struct ScriptValue;

// Registers the string group; InitMathFunctions calls it at its place in the area.
void InitStringFunctions();

// Longest text a string built-in makes; longer results are refused with a
// report instead of exhausting memory.
constexpr uint64_t STRING_MAX_BYTES = uint64_t(1) << 28;

// The value's text form in a new tracked block trimmed to its length.
char* Value_ToString(const ScriptValue* value);
