/*
 * Connects built-in routines to script values: it registers tables of routines, reads numbers and
 * strings from arguments, narrows reals to integers and stores results. The setters for strings,
 * undefined and copies release the old result before storing the new one, so a source must not
 * depend on what the result holds.
 */
#include "Files/Code/Code_Builtin.h"

#include <cmath>

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Operator.h"
#include "Files/Code/Code_Services.h"
#include "Platform/StartupCode.h"

STARTUP_CODE void Builtin_AddAll(const SBuiltinEntry* entries, size_t count) {
  for (size_t i = 0; i < count; ++i) Function_Add(entries[i].name, entries[i].routine, entries[i].argCount);
}

bool Argument_HaveOrReport(int32_t argc, int32_t needed, const char* message) {
  if (argc >= needed) return true;
  Error_Report(message, false);
  return false;
}

// The executors' rounding (array indices, selectors) is the built-ins' rounding.
int32_t Value_RoundInt32(double d) { return Operator_RoundInt32(d); }

// The limits are tested on the double before rounding, so 3e9 gives INT32_MAX. NaN fails both
// comparisons and reaches Value_RoundInt32.
int32_t Value_RoundClampInt32(double d) {
  if (d >= double(INT32_MAX)) return INT32_MAX;
  if (d <= double(INT32_MIN)) return INT32_MIN;
  return Value_RoundInt32(d);
}

// Rounds, then wraps modulo 2^32, so -1 becomes 4294967295, or 0xFFFFFFFF. Infinities and NaN give
// 0.
uint32_t Value_Colour(double d) {
  if (!std::isfinite(d)) return 0;
  double r = std::fmod(std::nearbyint(d), 4294967296.0);
  return uint32_t(int64_t(r < 0 ? r + 4294967296.0 : r));
}

int32_t Value_TruncClampInt32(double d) {
  if (d >= double(INT32_MAX)) return INT32_MAX;
  if (d <= double(INT32_MIN)) return INT32_MIN;
  return Value_TruncInt32(d);
}

bool Argument_IsNumber(const ScriptValue* args, int index) {
  uint32_t k = args[index].Kind();
  return k == VALUE_REAL || k == VALUE_INT64 || k == VALUE_INT32;
}

// Strings are not parsed: a kind other than the three numeric ones reads as 0. The caller must
// have checked that the index exists.
double Argument_GetNumber(const ScriptValue* args, int index) {
  const ScriptValue& v = args[index];
  switch (v.Kind()) {
    case VALUE_REAL: return v.real;
    case VALUE_INT64: return double(v.i64);
    case VALUE_INT32: return double(v.i32);
    default: return 0.0;
  }
}

const char* Argument_GetStringOrNull(const ScriptValue* args, int index) {
  return args[index].Kind() == VALUE_STRING ? args[index].str : nullptr;
}


void Result_SetString(ScriptValue* result, const char* text) {
  Value_Free(result);
  Value_SetString(result, text);
}

// Takes over the pointer without copying, so the caller must not free it afterwards.
void Result_SetOwnedString(ScriptValue* result, char* owned) {
  Value_Free(result);
  result->str = owned;
  result->kind = VALUE_STRING;
}

void Result_SetUndefined(ScriptValue* result) {
  Value_Free(result);
  Value_SetUndefined(result);
}

void Result_Copy(ScriptValue* result, const ScriptValue* v) {
  Value_Free(result);
  Value_Copy(result, v);
}

BUILTIN(Builtin_NotOnThisPlatform) {
  Code_Console(CODE_CONSOLE_DEBUG)->Output("unsupported function\n");
  Result_SetReal(result, -1);
}

namespace {
template <typename T>
void SetRealArray(ScriptValue* result, const T* values, int32_t count) {
  // This real 0 remains when count is 0; otherwise the first Value_SetElement replaces it with an
  // array.
  Result_SetReal(result, 0);
  for (int32_t i = 0; i < count; ++i) {
    ScriptValue v;
    Value_SetReal(&v, double(values[i]));
    Value_SetElement(result, &v, i);
  }
}
}  // namespace

void Result_SetRealArray(ScriptValue* result, const double* values, int32_t count) {
  SetRealArray(result, values, count);
}
void Result_SetRealArray(ScriptValue* result, const float* values, int32_t count) {
  SetRealArray(result, values, count);
}
