// The one set of helpers that built-in variable routines share, whichever
// module owns them: results free the value they replace, numbers and text are
// read by one rule, and a setter rounds halves to even (the built-ins' result
// setter and rounding, Files/Code/Code_Builtin.h).
#pragma once
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "Files/Code/Code_Builtin.h"
#include "Files/Code/Code_Value.h"
#include "Files/Variable/Variable_BuiltInList.h"
#include "Files/Variable/Variable_Main.h"

// One row of a module's variable table: the built-in variable's id and its
// routines (a null setter makes it read-only).
struct SVariableBinding {
  int32_t id;
  BuiltinGetter getter;
  BuiltinSetter setter;
};
inline void Variable_BuiltIn_BindAll(const SVariableBinding* rows, size_t count) {
  for (size_t i = 0; i < count; ++i) Variable_BuiltIn_Bind(rows[i].id, rows[i].getter, rows[i].setter);
}
template <size_t N>
void Variable_BuiltIn_BindAll(const SVariableBinding (&rows)[N]) {
  Variable_BuiltIn_BindAll(rows, N);
}

// A null text gives the null string.
void Variable_SetText(ScriptValue* out, const char* text);
// The payload as a number; text and other kinds are refused (the caller
// reports the failed assignment).
bool Variable_Number(const ScriptValue* v, double* d);
// A text setter's text; false for a value that is not a string.
bool Variable_Text(const ScriptValue* v, const char** text);

// Routines over one expression or statement, for the modules' variable files.
#define VARIABLE_GETTER(name, expr)                  \
  bool name(CInstance*, int32_t, ScriptValue* out) { \
    Result_SetReal(out, double(expr));             \
    return true;                                     \
  }
#define VARIABLE_TEXT_GETTER(name, expr)             \
  bool name(CInstance*, int32_t, ScriptValue* out) { \
    Variable_SetText(out, expr);                     \
    return true;                                     \
  }
// A setter over the rounded value n, held at the 32-bit limits past them (so
// a key past the range is refused as 300 is, never taken as a negative one).
#define VARIABLE_INT_SETTER(name, stmt)                      \
  bool name(CInstance*, int32_t, const ScriptValue* value) { \
    double d;                                                \
    if (!Variable_Number(value, &d)) return false;           \
    int32_t n = Value_RoundClampInt32(d);                      \
    stmt;                                                    \
    return true;                                             \
  }
// Flags are set when the rounded value is at least 1; rounded as a real, so a
// value past 32 bits follows its sign and NaN clears.
inline bool Variable_Flag(double d) { return std::nearbyint(d) >= 1.0; }
#define VARIABLE_FLAG_SETTER(name, target)                   \
  bool name(CInstance*, int32_t, const ScriptValue* value) { \
    double d;                                                \
    if (!Variable_Number(value, &d)) return false;           \
    target = Variable_Flag(d);                               \
    return true;                                             \
  }
