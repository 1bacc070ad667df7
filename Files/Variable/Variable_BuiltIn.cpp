// Registration of the built-in variables in their fixed order, with the
// routines the script runtime owns (script arguments, constants, the date and
// the error display's state). Every other entry is bound by its module.
#include <cmath>
#include <cstring>
#include <ctime>

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_VM.h"
#include "Files/Base/Console.h"
#include "Files/Function/Function_Date.h"
#include "Files/Script/Script_Main.h"
#include "Files/Variable/Variable_BuiltInList.h"
#include "Files/Variable/Variable_Main.h"
#include "Files/Variable/Variable_Routines.h"

// Null text becomes a string value with a null pointer, not undefined, so the kind is still
// VALUE_STRING.
void Variable_SetText(ScriptValue* out, const char* text) {
  Value_Free(out);
  if (text == nullptr) {
    out->i64 = 0;
    out->str = nullptr;
    out->kind = VALUE_STRING;
    out->flags = 0;
    return;
  }
  Value_SetString(out, text);
}

// Text is not parsed: a kind other than these three gives false and leaves d unset. An int64
// beyond 2^53 is rounded, so 9007199254740993 comes out as 9007199254740992.
bool Variable_Number(const ScriptValue* v, double* d) {
  switch (v->Kind()) {
    case VALUE_REAL: *d = v->real; return true;
    case VALUE_INT32: *d = v->i32; return true;
    case VALUE_INT64: *d = double(v->i64); return true;
    default: return false;
  }
}

// Lends the value's own pointer without a copy; use it only while v keeps its string. It can be
// null, as Variable_SetText makes such values.
bool Variable_Text(const ScriptValue* v, const char** text) {
  if (v->Kind() != VALUE_STRING) return false;
  *text = v->str;
  return true;
}

namespace {
struct SListEntry {
  const char* name;
  bool writable;
};

// Indexed by built-in id, since it expands the same list as the enum. Variable_BuiltIn_Bind checks
// `writable` here.
const SListEntry kList[BV_ENGINE_COUNT] = {
#define VARIABLE_WRITABLE(n) {#n, true},
#define VARIABLE_READ_ONLY(n) {#n, false},
    VARIABLE_BUILTIN_LIST(VARIABLE_WRITABLE, VARIABLE_READ_ONLY)
#undef VARIABLE_WRITABLE
#undef VARIABLE_READ_ONLY
};

// --- Script arguments

bool GV_Argument(CInstance*, int32_t index, ScriptValue* out) {
  // With 3 arguments passed, index 2 is copied at once. Index 5 is reported first and then reads
  // slot 5, while index 20 is reported and reads slot 0.
  if (index >= 0 && index < VM_ArgumentCount && index < SCRIPT_ARG_COUNT) {
    Value_Copy(out, &g_ScriptArguments[index]);
    return true;
  }
  Error_Report("illegal access of argument, argument is not provided to script", true);
  // Nothing outside the 16 argument values may be read.
  if (index >= 0 && index < SCRIPT_ARG_COUNT)
    Value_Copy(out, &g_ScriptArguments[index]);
  else
    Value_Copy(out, &g_ScriptArguments[0]);
  return true;
}

bool SV_Argument(CInstance*, int32_t index, const ScriptValue* value) {
  // An index outside the array lands on argument 0, as in GV_Argument. The number passed to the
  // script is not checked, so an argument that was not provided can be stored to.
  if (index < 0 || index >= SCRIPT_ARG_COUNT) index = 0;
  ++g_ScriptArgumentStores;
  // Here the index has already chosen the argument, so the value replaces it whole; ARRAY_NO_INDEX
  // says no element is meant.
  Value_SetElement(&g_ScriptArguments[index], const_cast<ScriptValue*>(value), ARRAY_NO_INDEX);
  return true;
}

// N picks the argument and index the element inside it: argument3[2] arrives as N = 3, index = 2.
template <int N>
bool GV_ArgumentN(CInstance*, int32_t index, ScriptValue* out) {
  return Value_ArrayGet(out, &g_ScriptArguments[N], index);
}

template <int N>
bool SV_ArgumentN(CInstance*, int32_t index, const ScriptValue* value) {
  // SV_Argument counts its stores too; a further routine that writes g_ScriptArguments has to do
  // the same to keep the count complete.
  ++g_ScriptArgumentStores;
  Value_SetElement(&g_ScriptArguments[N], const_cast<ScriptValue*>(value), index);
  return true;
}

VARIABLE_GETTER(GV_ArgumentCount, VM_ArgumentCount)

// --- Constants presented as variables

bool GV_PointerInvalid(CInstance*, int32_t, ScriptValue* out) {
  Value_Free(out);
  out->i64 = 0;
  out->ptr = reinterpret_cast<void*>(intptr_t(-1));
  out->kind = VALUE_PTR;
  return true;
}

bool GV_PointerNull(CInstance*, int32_t, ScriptValue* out) {
  Value_Free(out);
  out->i64 = 0;
  out->kind = VALUE_PTR;
  return true;
}

bool GV_Undefined(CInstance*, int32_t, ScriptValue* out) {
  Value_Free(out);
  Value_SetUndefined(out);
  return true;
}

VARIABLE_GETTER(GV_Zero, 0)
VARIABLE_GETTER(GV_One, 1)
VARIABLE_TEXT_GETTER(GV_NullString, nullptr)

// --- Clock and date, broken down as the date built-ins' zone switch says

template <int Field>
bool GV_Date(CInstance*, int32_t, ScriptValue* out) {
  // The clock is taken anew on each read, so two fields read in turn can fall on either side of a
  // change: hour at 10:59:59 and minute at 11:00:00 give 10 and 0.
  time_t now = time(nullptr);
  struct tm parts = {};
  if (Date_IsUTC())
    gmtime_r(&now, &parts);
  else
    localtime_r(&now, &parts);
  int value = 0;
  switch (Field) {
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 become 2024 and 1. The weekday
    // stays as it is, with 0 for Sunday.
    case 0: value = parts.tm_year + 1900; break;
    case 1: value = parts.tm_mon + 1; break;
    case 2: value = parts.tm_mday; break;
    case 3: value = parts.tm_wday; break;
    case 4: value = parts.tm_hour; break;
    case 5: value = parts.tm_min; break;
    default: value = parts.tm_sec; break;
  }
  Result_SetReal(out, value);
  return true;
}

// --- Errors kept by the error display

VARIABLE_GETTER(GV_ErrorOccurred, Error_GetOccurred() ? 1 : 0)
bool SV_ErrorOccurred(CInstance*, int32_t, const ScriptValue* value) {
  double d;
  if (!Variable_Number(value, &d)) return false;
  // Rounds to a flag: 0.5 and above sets it; 0.49, negative numbers and NaN clear it.
  Error_SetOccurred(d >= 0.5);
  return true;
}
VARIABLE_TEXT_GETTER(GV_ErrorLast, Error_GetLastMessage())
bool SV_ErrorLast(CInstance*, int32_t, const ScriptValue* value) {
  const char* text;
  if (!Variable_Text(value, &text)) return false;
  Error_SetLastMessage(text);
  return true;
}

// Each step instantiates the next, from N = 0 to 15. The test has to be `if constexpr`, or the
// compiler would go on instantiating past the last argument.
template <int N>
void BindArguments() {
  Variable_BuiltIn_Bind(BV_argument0 + N, GV_ArgumentN<N>, SV_ArgumentN<N>);
  // A slot of 0 or above also exempts the entry from the number check in Variable_SetValue, so an
  // argument that holds a number can still be given text.
  g_BuiltinVariables[BV_argument0 + N].argumentSlot = int8_t(N);
  if constexpr (N + 1 < SCRIPT_ARG_COUNT) BindArguments<N + 1>();
}
static_assert(BV_argument15 - BV_argument0 + 1 == SCRIPT_ARG_COUNT, "argument0..15 are consecutive");

// The names must already be in the table, because Variable_BuiltIn_Bind ignores an id at or past
// the current count.
void BindOwnRoutines() {
  Variable_BuiltIn_Bind(BV_webgl_enabled, GV_One, nullptr);
  Variable_BuiltIn_Bind(BV_argument, GV_Argument, SV_Argument);
  BindArguments<0>();
  Variable_BuiltIn_Bind(BV_argument_count, GV_ArgumentCount, nullptr);
  g_BuiltinVariables[BV_argument_count].argumentSlot = VARIABLE_ARGUMENT_COUNT_SLOT;
  Variable_BuiltIn_Bind(BV_pointer_invalid, GV_PointerInvalid, nullptr);
  Variable_BuiltIn_Bind(BV_pointer_null, GV_PointerNull, nullptr);
  Variable_BuiltIn_Bind(BV_undefined, GV_Undefined, nullptr);
  Variable_BuiltIn_Bind(BV_game_guid, GV_NullString, nullptr);
  Variable_BuiltIn_Bind(BV_current_year, GV_Date<0>, nullptr);
  Variable_BuiltIn_Bind(BV_current_month, GV_Date<1>, nullptr);
  Variable_BuiltIn_Bind(BV_current_day, GV_Date<2>, nullptr);
  Variable_BuiltIn_Bind(BV_current_weekday, GV_Date<3>, nullptr);
  Variable_BuiltIn_Bind(BV_current_hour, GV_Date<4>, nullptr);
  Variable_BuiltIn_Bind(BV_current_minute, GV_Date<5>, nullptr);
  Variable_BuiltIn_Bind(BV_current_second, GV_Date<6>, nullptr);
  Variable_BuiltIn_Bind(BV_secure_mode, GV_Zero, nullptr);
  Variable_BuiltIn_Bind(BV_error_occurred, GV_ErrorOccurred, SV_ErrorOccurred);
  Variable_BuiltIn_Bind(BV_error_last, GV_ErrorLast, SV_ErrorLast);
}
}  // namespace

// Binding again replaces both routines and resets floatField and setReal, so a module that fills
// those two must do so after this call.
STARTUP_CODE void Variable_BuiltIn_Bind(int32_t id, BuiltinGetter getter, BuiltinSetter setter) {
  if (id < 0 || id >= g_BuiltinVariableCount) return;
  SBuiltinVariable& entry = g_BuiltinVariables[id];
  // A setter for a name listed as read-only is dropped, but its getter is still bound. Ids from
  // BV_ENGINE_COUNT up have no row in kList and keep the setter they are given.
  if (setter != nullptr && id < BV_ENGINE_COUNT && !kList[id].writable) {
    OutputConsole->Output("INTERNAL ERROR: a setter for the read-only variable %s\n", entry.name);
    setter = nullptr;
  }
  entry.getter = getter;
  entry.setter = setter;
  // Variable_SetValue looks only at canSet before it calls the setter, so the two must agree.
  entry.canSet = setter != nullptr ? 1 : 0;
  entry.floatField = -1;  // a new getter reads as it will
  entry.setReal = nullptr;  // and a new setter stores as it will
}

STARTUP_CODE void Variable_BuiltIn_Init() {
  Variable_BuiltIn_Free();
  // Adding in list order is what makes each id equal its enum value. Entries start without a
  // getter and read as unknown until a module binds them.
  for (const SListEntry& e : kList) Variable_BuiltIn_Add(e.name, nullptr, nullptr);
  BindOwnRoutines();
}
