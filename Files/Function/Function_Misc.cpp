#include "Files/Function/Function_Misc.h"

#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Date.h"

namespace {

// The area in its fixed order. Entries whose modules the engine does not
// have yet are registered without a routine, so every later id is in its
// place; a call to one is reported, and each gets its routine here when its
// module arrives.
struct MiscEntry {
  const char* name;
  BuiltinRoutine routine;
  int32_t argCount;
};

const MiscEntry kLeadingEntries[] = {
    {"event_inherited", nullptr, 0},
    {"event_perform", nullptr, 2},
    {"event_user", nullptr, 1},
    {"event_perform_object", nullptr, 3},
    {"external_define", nullptr, -1},
    {"external_call", nullptr, -1},
    {"external_free", nullptr, 1},
    {"external_define0", nullptr, 3},
    {"external_call0", nullptr, 1},
    {"external_define1", nullptr, 4},
    {"external_call1", nullptr, 2},
    {"external_define2", nullptr, 5},
    {"external_call2", nullptr, 3},
    {"external_define3", nullptr, 6},
    {"external_call3", nullptr, 4},
    {"external_define4", nullptr, 7},
    {"external_call4", nullptr, 5},
    {"external_define5", nullptr, 3},
    {"external_call5", nullptr, 6},
    {"external_define6", nullptr, 3},
    {"external_call6", nullptr, 7},
    {"external_define7", nullptr, 3},
    {"external_call7", nullptr, 8},
    {"external_define8", nullptr, 3},
    {"external_call8", nullptr, 9},
    {"window_handle", nullptr, 0},
    {"window_device", nullptr, 0},
    {"show_debug_message", nullptr, 1},
    {"show_debug_overlay", nullptr, 1},
    {"set_program_priority", nullptr, 1},
    {"set_application_title", nullptr, 1},
    {"variable_global_exists", nullptr, 1},
    {"variable_global_get", nullptr, 1},
    {"variable_global_array_get", nullptr, 2},
    {"variable_global_array2_get", nullptr, 3},
    {"variable_global_set", nullptr, 2},
    {"variable_global_array_set", nullptr, 3},
    {"variable_global_array2_set", nullptr, 4},
    {"variable_local_exists", nullptr, 1},
    {"variable_local_get", nullptr, 1},
    {"variable_local_array_get", nullptr, 2},
    {"variable_local_array2_get", nullptr, 3},
    {"variable_local_set", nullptr, 2},
    {"variable_local_array_set", nullptr, 3},
    {"variable_local_array2_set", nullptr, 4},
    {"clipboard_has_text", nullptr, 0},
    {"clipboard_set_text", nullptr, 1},
    {"clipboard_get_text", nullptr, 0},
};

}  // namespace

void InitMiscFunctions() {
  for (const MiscEntry& e : kLeadingEntries) Function_Add(e.name, e.routine, e.argCount);
  for (int32_t i = 0; i < g_DateBuiltinCount; ++i)
    Function_Add(g_DateBuiltins[i].name, g_DateBuiltins[i].routine, g_DateBuiltins[i].argCount);
}
