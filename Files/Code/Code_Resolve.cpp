/*
 * Turns the lexer's tokens into resolved items, one for one and in order, with an id or a constant
 * value in place of the text. A name before an opening parenthesis is looked up only as a
 * function; other names are tried as constants first, then as variables. The caller owns the list
 * and gives it back through ResolvedList_Free.
 */
#include "Files/Code/Code_Resolve.h"

#include <cstring>

#include "Files/Base/Common.h"
#include "Files/Code/Code_Constant.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Variable/Variable_Main.h"
#include "Platform/MemoryManager.h"

double Compile_NumberValue(const char* text) {
  if (!text || !text[0]) return 0.0;
  if (text[0] != '$') return String_ToReal(text);
  // A lone "$" is 0. Hexadecimal goes through the library too: adding digit
  // by digit would round more than once past 53 bits.
  size_t n = std::strlen(text + 1);
  if (n == 0) return 0.0;
  // "$FF" has n = 2 and takes 5 bytes: "0x", the two digits and the terminator, which the n + 1
  // copy brings along.
  char* hex = static_cast<char*>(MEM_ALLOC_RAW(n + 3));
  hex[0] = '0';
  hex[1] = 'x';
  std::memcpy(hex + 2, text + 1, n + 1);
  double value = String_ToReal(hex);
  MEM_FREE(hex);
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
  // Built-ins are asked first, so a built-in name never reaches the user-variable table.
  const int32_t builtin = Variable_BuiltIn_Find(name);
  return builtin >= 0 ? builtin : Code_Variable_FindOrAdd(name);
}

bool Compile_Resolve(const SCodeSource& code, const STokenList* tokens, SResolvedList* list) {
  g_ErrorPending = false;
  // Frees what an earlier run left, so the list must be zeroed or hold a former result.
  ResolvedList_Free(list);
  list->items = static_cast<SResolvedItem*>(MEM_ALLOC(sizeof(SResolvedItem) * static_cast<size_t>(tokens->count)));
  for (int32_t i = 0; i < tokens->count; i++) {
    const SToken& t = tokens->tokens[i];
    SResolvedItem& item = list->items[i];
    item.kind = t.kind;
    item.id = 0;
    item.position = t.position;
    Value_SetReal(&item.value, 0.0);
    // Counted once its value is set, so a return on error leaves only initialized values to free.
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
      // The value is already a real, set to 0 above, so only the number is replaced.
      item.value.real = Compile_NumberValue(t.text);
    } else if (t.kind == TOKEN_STRING) {
      item.kind = TOKEN_CONSTANT;
      Value_SetString(&item.value, t.text);
    }
  }
  return !g_ErrorPending;
}
