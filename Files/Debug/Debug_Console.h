// The runtime's console channels, answered with the log consoles.
#pragma once
#include <cstdint>

#include "Files/Base/Console.h"

// The console of a runtime channel (CODE_CONSOLE_OUTPUT or CODE_CONSOLE_DEBUG).
tagIConsole* Console_OfChannel(int32_t channel);
