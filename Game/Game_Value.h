// Value rules of the compiled game: the checks and helpers that generated
// code applies inline, the compound-assignment helpers for operands of unknown
// kind, and the text builder.
#pragma once
#include <cstdint>

#include "Files/Code/Code_Value.h"

// A growable text kept on the stack while a string is built from parts.
struct TextBuilder {
  char* buffer = nullptr;  // from Code_AllocBlock, null while empty
  int32_t capacity = 0;
  int32_t length = 0;      // without the terminating NUL
};
void TextBuilder_Append(TextBuilder* builder, const char* text);
// The built text as a new string (String_Dup); empty when nothing was appended.
char* TextBuilder_Take(const TextBuilder* builder);
void TextBuilder_Free(TextBuilder* builder);

// Helpers for operands whose kinds the code does not know: out becomes the
// result computed on a copy of left; left itself is unchanged.
void Value_MulAssign(ScriptValue* out, const ScriptValue* left, const ScriptValue* right);
void Value_SubAssign(ScriptValue* out, const ScriptValue* left, const ScriptValue* right);
void Value_AddAssign(ScriptValue* out, const ScriptValue* left, const ScriptValue* right);
void Value_DivAssign(ScriptValue* out, const ScriptValue* left, const ScriptValue* right);
void Value_DivAssignReal(ScriptValue* out, const ScriptValue* left, double right);

// A value of the compiled code's stack: undefined until set.
inline ScriptValue Game_Undefined() {
  ScriptValue v;
  v.i64 = 0;
  v.flags = 0;
  v.kind = VALUE_UNDEFINED;
  return v;
}
inline ScriptValue Game_Real(double d) {
  ScriptValue v;
  Value_SetReal(&v, d);
  return v;
}
// Frees a temporary that owns something (string or array).
inline void Game_Release(ScriptValue* v) {
  uint32_t k = v->Kind();
  if (k == VALUE_STRING || k == VALUE_ARRAY) Value_Free(v);
}
// Plain word copy for scalars, Value_Copy for strings and arrays.
void Game_Assign(ScriptValue* dst, const ScriptValue* src);
void Game_AssignReal(ScriptValue* dst, double d);

// Truth in a condition: the real payload truncated toward zero, above 0.
bool Game_True(const ScriptValue* v);

// A variable against a number: on the real payloads with the epsilon.
bool Game_EqNum(const ScriptValue* v, double c);
bool Game_LtNum(const ScriptValue* v, double c);
bool Game_GtNum(const ScriptValue* v, double c);
// Two variables: false when the kinds differ; strings by bytes; reals with the epsilon.
bool Game_EqVal(const ScriptValue* a, const ScriptValue* b);
bool Game_LtVal(const ScriptValue* a, const ScriptValue* b);
bool Game_GtVal(const ScriptValue* a, const ScriptValue* b);

// Inline compound assignments on a variable.
void Game_AddValue(ScriptValue* v, const ScriptValue* e);  // v += e
void Game_AddNumber(ScriptValue* v, double c);              // v += c
void Game_SubValue(ScriptValue* v, const ScriptValue* e);  // v -= e
void Game_SubNumber(ScriptValue* v, double c);              // v -= c
void Game_NegateInPlace(ScriptValue* v);                    // v *= -1

// v[k] copied into out; false after a fatal report (nothing is copied then).
bool Game_ArrayRead(ScriptValue* out, const ScriptValue* v, int32_t k);
// v[k] = value; v becomes an array that it owns.
void Game_ArrayWrite(ScriptValue* v, int32_t k, const ScriptValue* value);
