// String built-ins: they count, index and cut in code points (the byte
// built-ins excepted); script positions are 1-based and mostly rounded to
// the nearest integer. An argument that is not a string is read as no text,
// never as a text address.
#pragma once
#include <cstdint>

struct ScriptValue;

// Registers the string group; InitMathFunctions calls it at its place in the area.
void InitStringFunctions();

// The value's text form in a new tracked block trimmed to its length.
char* Value_ToString(const ScriptValue* value);
