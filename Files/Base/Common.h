// The engine's own random generator and a few string helpers used everywhere.
#pragma once
#include <cstdint>

// WELL512 generator behind every script-visible random function; seeded with
// 0 at process start and independent of the C library's generator.
void Random_SetSeed(uint32_t seed);
uint32_t Random_GetSeed();
uint32_t Random_Next();
// u in [0,1) from one step; scaled by x unless x is 1.
double Random_Real(double x);
// One step modulo |n| (0 .. |n|-1); 0 when n is 0, which has no valid range.
uint32_t Random_Int(int32_t n);

// Joins the non-empty texts in order into the block (reallocated as needed;
// a text may lie inside the block itself). Null when every text is null or
// empty, and the block is then left alone. The caller owns the result.
char* String_ConcatMany(char* block, const char* t1, const char* t2 = nullptr, const char* t3 = nullptr,
                        const char* t4 = nullptr, const char* t5 = nullptr, const char* t6 = nullptr,
                        const char* t7 = nullptr, const char* t8 = nullptr, const char* t9 = nullptr,
                        const char* t10 = nullptr);

// One byte per UTF-16 unit (its low byte); a new tracked text, null for null.
char* String_WideToNarrow(const uint16_t* wide);

// The nearest double to a number's text, read in the "C" locale whatever
// locale the game set; *end (when given) is set after the number, as strtod does.
double String_ToReal(const char* text, char** end = nullptr);
