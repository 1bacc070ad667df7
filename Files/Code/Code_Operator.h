// The language's operators on script values, shared by the constant folder
// (compile time) and the tree interpreter (run time) so that both agree.
#pragma once
#include <cstdint>

#include "Files/Code/Code_Syntax.h"

// The value is operand and result. False after recording the error at the position.
bool Operator_Unary(const SCodeSource& code, int32_t position, int32_t op, ScriptValue* value);
// The left value is operand and result; the right one is not changed. On
// failure the left value is unchanged.
bool Operator_Binary(const SCodeSource& code, int32_t position, int32_t op, ScriptValue* left,
                     const ScriptValue* right);

// Nearest 32-bit integer, ties to even; outside the range (and NaN) gives INT32_MIN.
int32_t Operator_RoundInt32(double d);
