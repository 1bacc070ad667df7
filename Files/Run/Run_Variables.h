// The built-in variables of the running game: its identity and folders, the
// clock, the current event, the room order, score, lives and health.
#pragma once

// Binds their routines in the built-in variable table (after Variable_BuiltIn_Init).
void Run_RegisterVariables();
