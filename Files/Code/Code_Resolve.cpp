#include "Files/Code/Code_Resolve.h"

#include <cmath>

#include "Files/Code/Code_Constant.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Variable/Variable_Main.h"
#include "Platform/MemoryManager.h"

double Compile_NumberValue(const char* text) {
  // Digit by digit in double precision, in this order, so that a long
  // fraction rounds the same way on every machine.
  double value = 0.0;
  enum { DECIMAL, HEX, FRACTION } mode = DECIMAL;
  int k = 0;
  for (const char* p = text; p && *p; p++) {
    const char c = *p;
    if (c == '$') {
      mode = HEX;
      continue;
    }
    if (c == '.' && mode != HEX) {
      mode = FRACTION;
      continue;
    }
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (mode == HEX && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (mode == HEX && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else continue;
    if (mode == HEX) {
      value = value * 16.0 + digit;
    } else if (mode == FRACTION) {
      k++;
      value += digit * std::pow(10.0, -k);
    } else {
      value = value * 10.0 + digit;
    }
  }
  return value;
}

void ResolvedList_Free(SResolvedList* list) {
  for (int32_t i = 0; i < list->count; i++) Value_Free(&list->items[i].value);
  if (list->items) MEM_FREE(list->items);
  list->items = nullptr;
  list->count = 0;
}

// A variable name's id: the built-in's table index, else the user-variable
// table's id (the name is added when new).
static int32_t VariableId(const char* name) {
  const int32_t builtin = Variable_BuiltIn_Find(name);
  return builtin >= 0 ? builtin : Code_Variable_FindOrAdd(name);
}

bool Compile_Resolve(const SCodeSource& code, const STokenList* tokens, SResolvedList* list) {
  g_ErrorPending = false;
  ResolvedList_Free(list);
  list->items = static_cast<SResolvedItem*>(MEM_ALLOC(sizeof(SResolvedItem) * static_cast<size_t>(tokens->count)));
  for (int32_t i = 0; i < tokens->count; i++) {
    const SToken& t = tokens->tokens[i];
    SResolvedItem& item = list->items[i];
    item.kind = t.kind;
    item.id = 0;
    item.position = t.position;
    Value_SetReal(&item.value, 0.0);
    list->count = i + 1;
    if (t.kind == TOKEN_NAME) {
      if (i + 1 < tokens->count && tokens->tokens[i + 1].kind == TOKEN_OPEN) {
        item.kind = TOKEN_FUNCTION;
        if (!Function_Find(t.text, &item.id)) {
          char* message = String_Concat("Unknown function or script: ", t.text);
          item.kind = TOKEN_UNEXPECTED;
          Compile_Error(code, t.position, message);
          MEM_FREE(message);
          return false;
        }
      } else if (ConstantFind(t.text, &item.value)) {
        item.kind = TOKEN_CONSTANT;
      } else {
        item.kind = TOKEN_VARIABLE;
        item.id = VariableId(t.text);
      }
    } else if (t.kind == TOKEN_NUMBER) {
      item.kind = TOKEN_CONSTANT;
      item.value.real = Compile_NumberValue(t.text);
    } else if (t.kind == TOKEN_STRING) {
      item.kind = TOKEN_CONSTANT;
      Value_SetString(&item.value, t.text);
    }
  }
  return !g_ErrorPending;
}
