// Dialogs shown by a zenity process: started with an argument vector (no
// shell ever reads a script's text), its answer read from a pipe without
// blocking the game. The process ends with the game, however the game ends.
// A login asks in two steps: the user name (its default filled in), then the
// password.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Host/Host_Dialog.h"

// The program to run, found on PATH once; null when zenity is not installed.
// Tests may name another program (null goes back to the search).
const char* Zenity_Program();
void Zenity_SetProgram(const char* path);
// A program found on PATH is looked for again at its next use (a named one stays).
void Zenity_ForgetSearch();

// Up to this many zenity dialogs run at once.
constexpr int32_t ZENITY_MAX_OPEN = 8;

// A ticket, or -1 when the process could not be started.
int32_t Zenity_Open(const HostDialogRequest& request);
// As IHostDialogProvider::PollDialog.
int32_t Zenity_Poll(int32_t ticket, HostDialogAnswer* answer);
// Ends the process (SIGKILL after a short grace for one that ignores
// SIGTERM), reaps it and forgets the ticket.
void Zenity_Close(int32_t ticket);

// The argument vector for a request's step, for tests: calls fn with each
// argument in order (the program name first). Answers the count.
typedef void (*ZenityArgFn)(const char* arg, void* user);
int32_t Zenity_BuildArguments(const HostDialogRequest& request, ZenityArgFn fn, void* user, int32_t step = 0);
