// The compiler's second pass: names become calls, constants or variables
// through the engine's tables; numbers and strings become constant values.
#pragma once
#include <cstdint>

#include "Files/Code/Code_Lexer.h"

struct SResolvedItem {
  int32_t kind;  // a token kind, or TOKEN_CONSTANT / TOKEN_FUNCTION / TOKEN_VARIABLE
  int32_t id;    // function id or variable id
  ScriptValue value;  // the constant (owned when a string)
  int32_t position;
};

struct SResolvedList {
  int32_t count;
  SResolvedItem* items;
};

// Resolves the tokens in order. False after recording an unknown call
// ("Unknown function or script: " and the name); the items resolved so far
// stay in the list for the caller to release.
bool Compile_Resolve(const SCodeSource& code, const STokenList* tokens, SResolvedList* list);
void ResolvedList_Free(SResolvedList* list);
// The real a number token stands for: the nearest double to its text.
double Compile_NumberValue(const char* text);
