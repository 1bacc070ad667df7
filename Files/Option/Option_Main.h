// Game options read from the option chunk that other modules consult while running.
#pragma once

// Bit 0x400000 of the option flags: reading a variable that was never set fails.
extern bool g_Option_UninitialisedVariableError;

// The option defaults, set before the option chunk is read; also clears the
// error report's abort-on-every-error option.
void Option_SetDefaults();
