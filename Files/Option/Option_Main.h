// Game options read from the option chunk that other modules consult while running.
#pragma once

// Bit 0x200000 of the option flags: every error aborts.
extern bool g_Option_AbortOnAllErrors;
// Bit 0x400000 of the option flags: reading a variable that was never set fails.
extern bool g_Option_UninitialisedVariableError;

// The option defaults, set before the option chunk is read.
void Option_SetDefaults();
