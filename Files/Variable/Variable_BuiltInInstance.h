// The routines of the built-in variables that describe an instance's own
// state, in registration order (position, motion, alarms, flags, depth,
// sprite and image, mask, path and time line).
#pragma once
#include <cstdint>

#include "Files/Variable/Variable_Main.h"

struct SInstanceVariableRoutines {
  const char* name;
  BuiltinGetter getter;
  BuiltinSetter setter;  // null: read-only
};

const SInstanceVariableRoutines* Variable_InstanceRoutines(int32_t* count);
