// The command-line words the game can read back (parameter_count,
// parameter_string): every word of the command line in order, the first
// being the program's path as the command line gives it.
#pragma once
#include <cstdint>

// Empties the list and fills it from a command-line text: characters at or
// below the space separate words outside double quotes; a double quote
// toggles quoting and is not kept.
void Parameters_SetFromCommandLine(const char* commandLine);
void Parameters_Add(const char* word);
int32_t Parameters_Count();
const char* Parameters_Get(int32_t index);  // null outside 0 .. count-1
void Parameters_Clear();
