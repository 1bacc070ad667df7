/*
 * Picks the debug console for its channel, output for any other.
 */
#include "Files/Debug/Debug_Console.h"

#include "Files/Code/Code_Services.h"

tagIConsole* Console_OfChannel(int32_t channel) { return channel == CODE_CONSOLE_DEBUG ? DebugConsole : OutputConsole; }
