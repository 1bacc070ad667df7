// The command-line words the game can read back (parameter_count,
// parameter_string): every word of the command line in order, the first
// being the program's path as the command line gives it.
#pragma once
#include <cstdint>

// The command-line parser appends each word it takes (Runner_NextArgument).
void Parameters_Add(const char* word);
int32_t Parameters_Count();
const char* Parameters_Get(int32_t index);  // null outside 0 .. count-1
void Parameters_Clear();
