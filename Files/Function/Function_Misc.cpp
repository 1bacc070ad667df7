#include "Files/Function/Function_Misc.h"

#include <cmath>
#include <cstring>

#include "Files/Code/Code_Builtin.h"
#include "Files/Code/Code_Constant.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Value.h"
#include "Files/Base/Console.h"
#include "Files/Debug/Debug_Overlay.h"
#include "Files/Function/Function_Date.h"
#include "Files/Object/Object_Event.h"
#include "Files/Support/Support_DLL.h"
#include "Files/Variable/Variable_Access.h"
#include "Platform/StartupCode.h"

namespace {

// --- Events performed by hand

// A number given as an event type, number or object: rounded halves to even.
// Anything else is reported and the event is not performed.
bool EventArg(const ScriptValue* args, int i, int64_t* out) {
  const ScriptValue& v = args[i];
  double d;
  switch (v.Kind()) {
    case VALUE_REAL: d = v.real; break;
    case VALUE_INT32: d = double(v.i32); break;
    case VALUE_INT64: d = double(v.i64); break;
    default:
      Error_Report("Incorrect argument type", false);
      return false;
  }
  d = std::nearbyint(d);
  // Outside 32 bits nothing can name an event or an object.
  *out = d >= -2147483648.0 && d <= 2147483647.0 ? int64_t(d) : int64_t(INT32_MIN);
  return true;
}

void F_EventInherited(ScriptValue*, CInstance* self, CInstance* other, int32_t, ScriptValue*) {
  PerformEvent_Inherited(self, other);
}

void F_EventPerform(ScriptValue*, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args) {
  int64_t type = 0, number = 0;
  if (argc < 2 || !EventArg(args, 0, &type) || !EventArg(args, 1, &number)) return;
  PerformEvent_Instance(self, other, int32_t(type), int32_t(number));
}

void F_EventUser(ScriptValue*, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args) {
  int64_t n = 0;
  if (argc < 1 || !EventArg(args, 0, &n)) return;
  // User event n is Other event n + 10; a sum past 32 bits names no event.
  if (n + 10 > INT32_MAX) return;
  PerformEvent_Instance(self, other, 7, int32_t(n + 10));
}

void F_EventPerformObject(ScriptValue*, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args) {
  int64_t object = 0, type = 0, number = 0;
  if (argc < 3 || !EventArg(args, 0, &object) || !EventArg(args, 1, &type) || !EventArg(args, 2, &number)) return;
  PerformEvent_Object(self, other, int32_t(object), int32_t(type), int32_t(number));
}

// --- Variables by name

// Indices as the scripts give them, rounded halves to even; NaN and values
// outside 32 bits count as too large.
bool ArrayIndex(const ScriptValue* args, int i, int32_t* out) {
  double d = std::nearbyint(Argument_GetReal(args, i));
  if (!(d < double(ARRAY_ROW_STRIDE))) {
    Error_Report("Array index >= 32000", false);
    return false;
  }
  *out = d < -2147483648.0 ? INT32_MIN + 1 : int32_t(d);
  return true;
}

// The element of (name, i[, j]) at args[1..]; false after a report.
bool ElementIndex(const ScriptValue* args, int dims, int32_t* index) {
  if (dims == 0) {
    // The plain forms read and write the whole value, as compiled code does.
    *index = ARRAY_NO_INDEX;
    return true;
  }
  int32_t i = 0, j = 0;
  if (!ArrayIndex(args, 1, &i)) return false;
  if (dims == 2 && !ArrayIndex(args, 2, &j)) return false;
  *index = dims == 2 ? int32_t(int64_t(i) * ARRAY_ROW_STRIDE + j) : i;
  return true;
}

int32_t NameId(const ScriptValue* args) {
  const char* name = args[0].Kind() == VALUE_STRING ? args[0].str : nullptr;
  return name != nullptr && *name != 0 ? Variable_Lookup(name) : -1;
}

// Only one real argument switches the overlay; anything else does nothing.
void F_ShowDebugOverlay(ScriptValue*, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  if (argc == 1 && args[0].Kind() == VALUE_REAL) DebugOverlay_Show(args[0].real > 0.5);
}

template <bool kGlobal, int kDims>
void F_VariableGet(ScriptValue* result, CInstance* self, CInstance*, int32_t argc, ScriptValue* args) {
  int32_t index = 0;
  if (argc < kDims + 1 || !ElementIndex(args, kDims, &index)) return;
  int32_t id = NameId(args);
  if (id < 0) return;
  if (kGlobal) {
    Variable_GetGlobal(id, index, result);
  } else if (self != nullptr) {
    Variable_GetValue(self, id, index, result);
  }
}

template <bool kGlobal, int kDims>
void F_VariableSet(ScriptValue*, CInstance* self, CInstance*, int32_t argc, ScriptValue* args) {
  int32_t index = 0;
  if (argc < kDims + 2 || !ElementIndex(args, kDims, &index)) return;
  int32_t id = NameId(args);
  if (id < 0) return;
  const ScriptValue* value = &args[kDims + 1];
  if (kGlobal) {
    Variable_SetGlobal(id, index, value);
  } else if (self != nullptr) {
    Variable_SetValue(self, id, index, value);
  }
}

template <bool kGlobal>
void F_VariableExists(ScriptValue* result, CInstance* self, CInstance*, int32_t argc, ScriptValue* args) {
  Result_SetReal(result, 0);
  if (argc < 1) return;
  int32_t id = NameId(args);
  if (id < 0) return;
  ScriptValue v = {};
  Value_SetReal(&v, 0);
  bool ok = kGlobal ? Variable_GetGlobal(id, ARRAY_NO_INDEX, &v)
                    : self != nullptr && Variable_GetValue(self, id, ARRAY_NO_INDEX, &v);
  Value_Free(&v);
  Result_SetReal(result, ok ? 1 : 0);
}

// --- Debug output

void F_ShowDebugMessage(ScriptValue*, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  if (argc < 1) return;
  if (args[0].Kind() == VALUE_STRING) {
    OutputConsole->Output("%s\n", args[0].str != nullptr ? args[0].str : "");
    return;
  }
  TextBuffer tb;
  Value_ToText(&tb, &args[0]);
  OutputConsole->Output("%s\n", tb.start != nullptr ? tb.start : "");
  TextBuffer_Free(&tb);
}

// --- External functions

// A number argument by the shared rule: rounded halves to even; out-of-range
// values and NaN give the lowest integer, which every check refuses.
int32_t Rounded(const ScriptValue& v) { return Argument_GetNumberRound(&v, 0); }

const char* TextOf(const ScriptValue& v) {
  return v.Kind() == VALUE_STRING ? (v.str != nullptr ? v.str : "") : nullptr;
}

// The last step of every define form: the id, or -1 with its report.
void Define(ScriptValue* result, const ScriptValue* args, int32_t convention, int32_t n, const bool* strings,
            bool resultIsString) {
  int32_t id = DLL_Define(TextOf(args[0]), TextOf(args[1]), convention, n, strings, resultIsString);
  if (id < 0) Error_Report("Error defining an external function.", false);
  Result_SetReal(result, double(id));
}

// A refused define answers -1 as a failed one does: 0 is a valid id.
void F_ExternalDefine(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  Result_SetReal(result, -1.0);
  if (argc < 5 || Rounded(args[4]) != argc - 5) {
    Error_Report("Wrong number of arguments to external_define()", false);
    return;
  }
  int32_t n = argc - 5;
  if (n > DLL_MAX_ARGUMENTS) {
    Error_Report("DLL functions can have at most 16 arguments", false);
    return;
  }
  bool strings[DLL_MAX_ARGUMENTS] = {};
  for (int32_t i = 0; i < n; ++i) {
    int32_t type = Rounded(args[5 + i]);
    if (n > DLL_MAX_MIXED_ARGUMENTS && type != 0) {
      Error_Report("DLL functions with more than 4 arguments cannot have string arguments", false);
      return;
    }
    strings[i] = type == 1;
  }
  Define(result, args, Rounded(args[2]), n, strings, Rounded(args[3]) == 1);
}

// external_define0 .. external_define4: (dll, name, types..., result type).
template <int N>
void F_ExternalDefineMixed(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  if (argc != N + 3) return;
  bool strings[DLL_MAX_ARGUMENTS] = {};
  for (int32_t i = 0; i < N; ++i) strings[i] = Rounded(args[2 + i]) == 1;
  Define(result, args, 0, N, strings, Rounded(args[2 + N]) == 1);
}

// external_define5 .. external_define8: (dll, name, result type), all reals.
template <int N>
void F_ExternalDefineReals(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  if (argc != 3) return;
  bool strings[DLL_MAX_ARGUMENTS] = {};
  Define(result, args, 0, N, strings, Rounded(args[2]) == 1);
}

void F_ExternalCall(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  if (argc < 1) return;
  DLL_Call(Rounded(args[0]), argc - 1, args + 1, result);
}

void F_ExternalFree(ScriptValue*, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  if (argc < 1) return;
  const char* name = TextOf(args[0]);
  if (name != nullptr) DLL_Free(name);
}

// The area in its fixed order: ids follow from it.
const SBuiltinEntry kLeadingEntries[] = {
    {"event_inherited", F_EventInherited, 0},
    {"event_perform", F_EventPerform, 2},
    {"event_user", F_EventUser, 1},
    {"event_perform_object", F_EventPerformObject, 3},
    {"external_define", F_ExternalDefine, -1},
    {"external_call", F_ExternalCall, -1},
    {"external_free", F_ExternalFree, 1},
    {"external_define0", F_ExternalDefineMixed<0>, 3},
    {"external_call0", F_ExternalCall, 1},
    {"external_define1", F_ExternalDefineMixed<1>, 4},
    {"external_call1", F_ExternalCall, 2},
    {"external_define2", F_ExternalDefineMixed<2>, 5},
    {"external_call2", F_ExternalCall, 3},
    {"external_define3", F_ExternalDefineMixed<3>, 6},
    {"external_call3", F_ExternalCall, 4},
    {"external_define4", F_ExternalDefineMixed<4>, 7},
    {"external_call4", F_ExternalCall, 5},
    {"external_define5", F_ExternalDefineReals<5>, 3},
    {"external_call5", F_ExternalCall, 6},
    {"external_define6", F_ExternalDefineReals<6>, 3},
    {"external_call6", F_ExternalCall, 7},
    {"external_define7", F_ExternalDefineReals<7>, 3},
    {"external_call7", F_ExternalCall, 8},
    {"external_define8", F_ExternalDefineReals<8>, 3},
    {"external_call8", F_ExternalCall, 9},
    {"window_handle", F_WindowHandle, 0},
    {"window_device", F_WindowDevice, 0},
    {"show_debug_message", F_ShowDebugMessage, 1},
    {"show_debug_overlay", F_ShowDebugOverlay, 1},
    {"set_program_priority", F_SetProgramPriority, 1},
    {"set_application_title", F_SetApplicationTitle, 1},
    {"variable_global_exists", F_VariableExists<true>, 1},
    {"variable_global_get", F_VariableGet<true, 0>, 1},
    {"variable_global_array_get", F_VariableGet<true, 1>, 2},
    {"variable_global_array2_get", F_VariableGet<true, 2>, 3},
    {"variable_global_set", F_VariableSet<true, 0>, 2},
    {"variable_global_array_set", F_VariableSet<true, 1>, 3},
    {"variable_global_array2_set", F_VariableSet<true, 2>, 4},
    {"variable_local_exists", F_VariableExists<false>, 1},
    {"variable_local_get", F_VariableGet<false, 0>, 1},
    {"variable_local_array_get", F_VariableGet<false, 1>, 2},
    {"variable_local_array2_get", F_VariableGet<false, 2>, 3},
    {"variable_local_set", F_VariableSet<false, 0>, 2},
    {"variable_local_array_set", F_VariableSet<false, 1>, 3},
    {"variable_local_array2_set", F_VariableSet<false, 2>, 4},
    {"clipboard_has_text", F_ClipboardHasText, 0},
    {"clipboard_set_text", F_ClipboardSetText, 1},
    {"clipboard_get_text", F_ClipboardGetText, 0},
};

}  // namespace

STARTUP_CODE void InitMiscFunctions() {
  for (const SBuiltinEntry& e : kLeadingEntries) {
    // Without external calls their names do not exist, and the ids after them move down.
    if (Run_ExternalCallsDisabled && strncmp(e.name, "external_", 9) == 0) continue;
    Function_Add(e.name, e.routine, e.argCount);
  }
  Builtin_AddAll(g_DateBuiltins, size_t(g_DateBuiltinCount));
}
