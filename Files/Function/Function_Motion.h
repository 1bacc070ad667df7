// The motion, collision, motion-planning, motion-grid and geometry built-ins.
#pragma once
#include <cstdint>

#include "Files/Code/Code_Function.h"

// Every routine of the motion area, by its built-in name.
BuiltinRoutine Function_MotionRoutine(const char* name);
