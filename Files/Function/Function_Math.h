// Kind tests, array access, random numbers, arithmetic, trigonometry and
// geometry built-ins. Most results are doubles, but trigonometry, distance,
// direction, lengths and abs are computed in single precision and widened:
// game logic compares these frame after frame, so the rounding is part of
// their contract.
#pragma once
#include <cstdint>

struct ScriptValue;

// Registers the area, the string group in its middle; the order fixes every id.
void InitMathFunctions();

// Entry points of compiled code.
double Math_RandomRange(double a, double b);
void Math_Choose(ScriptValue* result, int32_t count, ScriptValue** values);
double Math_Abs(double x);
float Math_FloorF(float f);
