// SIGTERM and SIGINT as the host sees them: outside a modal box they ask the
// game to quit, as the window's close does (the pump turns them into a close
// message); while a modal box waits for a person they end the process at once
// with exit code 1, after the box's text, so no box can hold the process. The
// window's close during a box ends the process the same way.
#pragma once

// Installed by the shell for the length of its run; Uninstall gives the
// signals back to their default action.
void HostSignal_Install();
void HostSignal_Uninstall();
// True once per signal received outside a modal box.
bool HostSignal_TakeQuit();
// True from the first signal received since Install: the run ends with the
// pass it ended, and no game starts after it (player_run, a return).
bool HostSignal_Received();
// Run (in this process only) when a box's end takes the process down without
// its teardown; async-signal-safe calls only. Uninstall clears it.
void HostSignal_SetEndHook(void (*hook)());
// Around a modal box; text (kept by the caller until Leave) is written out
// when the process is ended meanwhile.
void HostSignal_EnterModal(const char* text);
void HostSignal_LeaveModal();
// Called on the thread that shows the box, inside Enter/Leave: the processes
// it starts for the box (SDL shows its boxes in one) end with ours.
void HostSignal_SetBoxThread();
// True while that thread has a process of its own up for the box.
bool HostSignal_BoxProcessUp();
// Ends the process from inside a box: its text, the box's processes gone,
// exit code 1.
[[noreturn]] void HostSignal_EndModal();
// The calling thread's id, and an end to the processes a thread started (an
// asynchronous box's, when its request goes): how many there were.
long HostSignal_ThreadId();
int HostSignal_KillChildrenOf(long tid);
// Processes the calling thread forks from now on (the box processes SDL
// forks) end with the game, however it ends, even by SIGKILL; they take the
// default action for SIGTERM and SIGINT, not the game's. The kernel ties
// them to this thread: they end when it does.
void HostSignal_TieForksToGame();
// In a child between fork and exec (async-signal-safe calls only): the same
// for a program the game starts. False when `parent` has ended already.
bool HostSignal_TieChild(int parent);
