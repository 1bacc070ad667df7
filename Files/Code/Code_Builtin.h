// The one set of helpers every built-in file uses to check its argument
// count, read its arguments and set its result. The readers build on the
// argument readers of Code_Value (Argument_GetReal ...): one rounding rule
// (nearest, ties to even) and one truncation rule (toward zero), NaN and
// values outside the 32-bit range giving the lowest integer.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "Files/Code/Code_Value.h"

class CInstance;

// Defines a built-in routine with the one signature of the function table.
#define BUILTIN(name)                                                                              \
  void name([[maybe_unused]] ScriptValue* result, [[maybe_unused]] CInstance* self,                \
            [[maybe_unused]] CInstance* other, [[maybe_unused]] int32_t argc, [[maybe_unused]] ScriptValue* args)

// One row of an area's registration table; Builtin_AddAll adds the rows in order.
struct SBuiltinEntry {
  const char* name;
  void (*routine)(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
  int32_t argCount;
};
void Builtin_AddAll(const SBuiltinEntry* entries, size_t count);
template <size_t N>
void Builtin_AddAll(const SBuiltinEntry (&entries)[N]) {
  Builtin_AddAll(entries, N);
}

// --- Argument counts

// True when at least `needed` arguments are there. The compiler checks calls
// against the registered count; a direct call with fewer does nothing.
inline bool Argument_Have(int32_t argc, const ScriptValue* args, int32_t needed) {
  return argc >= needed && (needed == 0 || args != nullptr);
}
// The same, reporting `message` (not fatal) when there are fewer.
bool Argument_HaveOrReport(int32_t argc, int32_t needed, const char* message);

// --- Numbers

// Nearest integer, ties to even; NaN and out-of-range values give INT32_MIN.
int32_t Value_RoundInt32(double d);
// Nearest integer, ties to even, held at the 32-bit limits past them (for
// counts a game adds to, such as the score); NaN gives INT32_MIN.
int32_t Value_RoundClampInt32(double d);
// Truncated toward zero, held at the 32-bit limits past them; NaN gives INT32_MIN.
int32_t Value_TruncClampInt32(double d);

// A colour: the rounded number taken as an unsigned 32-bit value (modulo 2^32,
// so -1 and 4294967295 are the same word); NaN and infinities give 0. The
// colour is its low 24 bits, the top byte an alpha where a built-in reads one.
uint32_t Value_Colour(double d);

// Strict readers: a non-number ends the game with the argument message.
inline float Argument_GetFloat(const ScriptValue* args, int index) { return float(Argument_GetReal(args, index)); }
inline int32_t Argument_GetRound(const ScriptValue* args, int index) {
  return Value_RoundInt32(Argument_GetReal(args, index));
}
// Truncated toward zero (the same rule as Argument_GetInt for reals).
inline int32_t Argument_GetTrunc(const ScriptValue* args, int index) {
  return Value_TruncInt32(Argument_GetReal(args, index));
}
// A flag: true at 0.5 and above.
inline bool Argument_GetFlag(const ScriptValue* args, int index) { return Argument_GetReal(args, index) >= 0.5; }

// Strict, but arguments past the count read as 0, so a routine called
// directly with fewer never reads past the argument array.
inline double Argument_GetRealIfGiven(int32_t argc, const ScriptValue* args, int index) {
  return index < argc ? Argument_GetReal(args, index) : 0.0;
}
inline float Argument_GetFloatIfGiven(int32_t argc, const ScriptValue* args, int index) {
  return float(Argument_GetRealIfGiven(argc, args, index));
}
inline int32_t Argument_GetRoundIfGiven(int32_t argc, const ScriptValue* args, int index) {
  return Value_RoundInt32(Argument_GetRealIfGiven(argc, args, index));
}
inline uint32_t Argument_GetColourIfGiven(int32_t argc, const ScriptValue* args, int index) {
  return Value_Colour(Argument_GetRealIfGiven(argc, args, index));
}
inline int32_t Argument_GetTruncIfGiven(int32_t argc, const ScriptValue* args, int index) {
  return Value_TruncInt32(Argument_GetRealIfGiven(argc, args, index));
}

// Lenient readers, for the areas whose arguments read any other kind as 0
// (drawing, 3D and actions): a real, or an integer kind converted; else 0.
bool Argument_IsNumber(const ScriptValue* args, int index);
double Argument_GetNumber(const ScriptValue* args, int index);
inline float Argument_GetNumberFloat(const ScriptValue* args, int index) {
  return float(Argument_GetNumber(args, index));
}
inline int32_t Argument_GetNumberRound(const ScriptValue* args, int index) {
  return Value_RoundInt32(Argument_GetNumber(args, index));
}
inline bool Argument_GetNumberFlag(const ScriptValue* args, int index) {
  return Argument_GetNumber(args, index) >= 0.5;
}
inline uint32_t Argument_GetNumberColour(const ScriptValue* args, int index) {
  return Value_Colour(Argument_GetNumber(args, index));
}
inline int32_t Argument_GetNumberTrunc(const ScriptValue* args, int index) {
  return Value_TruncInt32(Argument_GetNumber(args, index));
}

// The first N arguments, each read by the lenient rule as a float.
template <size_t N>
std::array<float, N> Argument_GetNumberFloats(const ScriptValue* args) {
  std::array<float, N> out{};
  for (size_t i = 0; i < N; ++i) out[i] = Argument_GetNumberFloat(args, int(i));
  return out;
}

namespace BuiltinDetail {
template <typename... P>
constexpr int32_t ParameterCount(void (*)(P...)) {
  static_assert((std::is_same_v<P, float> && ...), "a forwarded routine takes only floats");
  return int32_t(sizeof...(P));
}
template <typename... P, size_t... I>
void CallWithFloats(void (*routine)(P...), [[maybe_unused]] const ScriptValue* args, std::index_sequence<I...>) {
  routine(Argument_GetNumberFloat(args, int(I))...);
}
}  // namespace BuiltinDetail

// A built-in that hands its arguments, each read by the lenient rule as a
// float, to one routine taking only floats; fewer arguments do nothing.
template <auto kRoutine>
void Builtin_ForwardFloats([[maybe_unused]] ScriptValue* result, [[maybe_unused]] CInstance* self,
                           [[maybe_unused]] CInstance* other, int32_t argc, ScriptValue* args) {
  constexpr int32_t kCount = BuiltinDetail::ParameterCount(kRoutine);
  if (!Argument_Have(argc, args, kCount)) return;
  BuiltinDetail::CallWithFloats(kRoutine, args, std::make_index_sequence<size_t(kCount)>{});
}

// --- Texts

// The text of a string argument, or null for any other kind (no report).
const char* Argument_GetStringOrNull(const ScriptValue* args, int index);

// --- Results: each lets go of what the result held first

// Inline: every getter of a built-in variable answers through it.
inline void Result_SetReal(ScriptValue* result, double d) {
  Value_Free(result);
  Value_SetReal(result, d);
}
void Result_SetString(ScriptValue* result, const char* text);  // copies; null gives a null string
void Result_SetOwnedString(ScriptValue* result, char* owned);   // takes the tracked block
void Result_SetUndefined(ScriptValue* result);
void Result_Copy(ScriptValue* result, const ScriptValue* v);
// A one-row array of the numbers.
void Result_SetRealArray(ScriptValue* result, const double* values, int32_t count);
void Result_SetRealArray(ScriptValue* result, const float* values, int32_t count);

// The routine of a built-in this platform does not have: it says so on the
// log console ("unsupported function") and answers -1.
BUILTIN(Builtin_NotOnThisPlatform);
