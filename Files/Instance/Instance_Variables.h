// The built-in variables that describe an instance's own state.
#pragma once

// Binds their routines in the built-in variable table (after Variable_BuiltIn_Init).
void Instance_RegisterVariables();
