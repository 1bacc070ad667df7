// The run-time error report: the engine's one channel for errors met by game code.
#pragma once

// Reports a run-time error; with the fatal flag the game is stopped.
void Error_Report(const char* message, bool fatal);
