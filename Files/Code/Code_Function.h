// The built-in function table: one id space for everything scripts call by name.
#pragma once
#include <cstdint>

struct ScriptValue;
class CInstance;

// Every built-in: (result, self, other, argument count, arguments). The
// arguments belong to the caller.
typedef void (*BuiltinRoutine)(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc,
                               ScriptValue* args);

constexpr int32_t FUNCTION_NAME_SIZE = 64;  // names keep at most 63 characters
constexpr int32_t FUNCTION_SCRIPT_BASE = 100000;
constexpr int32_t FUNCTION_EXTENSION_BASE = 500000;
constexpr int32_t FUNCTION_GROW_BY = 500;

struct SBuiltinFunction {
  char name[FUNCTION_NAME_SIZE];
  BuiltinRoutine routine;
  int32_t argCount;  // -1: any number
};

// The table: entries in registration order; an entry's index is its id.
extern SBuiltinFunction* g_BuiltinFunctions;
extern int32_t g_BuiltinFunctionCount;
extern int32_t g_BuiltinFunctionCapacity;

// Appends an entry (no duplicate check) and answers the new count.
int32_t Function_Add(const char* name, BuiltinRoutine routine, int32_t argCount);
// Gives the first entry of that exact name a new routine; unknown names change nothing.
void Function_Replace(const char* name, BuiltinRoutine routine);
// Scripts first (100000 + n), then extension functions (500000 + n), then
// the earliest built-in of that name; -1 and false when nothing matches.
bool Function_Find(const char* name, int32_t* id);
// Exact count, -1 for any number, -100 for an unknown id.
int32_t Function_GetArgCount(int32_t id);
// The entry's name, or null outside 0 .. count-1.
const char* Function_GetName(int32_t id);
BuiltinRoutine Function_GetRoutine(int32_t id);
void Function_FreeTable();

// Lookups of the script table and the extension packages; each module sets
// its own when it starts. Unset lookups find nothing.
