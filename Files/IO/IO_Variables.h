// The built-in variables of pointer device 0 and the keyboard.
#pragma once

// Binds their routines in the built-in variable table (after Variable_BuiltIn_Init).
void IO_RegisterVariables();
