// The process shell: the entry point with its restart loop, the frame loop
// on the main thread and the message pump.
#pragma once
#include <cstdint>

// The entry point: joins argv into the relaunch buffer (words with blanks
// quoted), runs passes of the restart loop and returns the exit code of the
// last pass: 0 for a clean end (game_end, the window's close, SIGTERM, the
// frame limit), 1 when a game could not start (none to run, a damaged file,
// a failed graphics start or preparation), 255 when a fatal error stopped
// the game (Error_EndedFatally; its game-end event has run). Each pass starts
// with the error report's state reset.
int Shell_Main(int argc, char** argv);
// An executable's main: Shell_Main, or the message box it is started to show
// (the game's boxes are shown by this executable started afresh).
int Shell_ProgramMain(int argc, char** argv);

// One pass of the restart loop in two halves around the frame loop: the
// start (command line, subsystems, start-up sequence; false when the game
// could not start) and the end (game end, teardown, relaunch).
bool Shell_StartPass(bool* noGame);
void Shell_EndPass(bool noGame);

// Drains the window messages; WM_QUIT clears the running flag and ends the
// pump with the messages behind it left queued.
void ProcessMessages();
// The pump for code that holds the step with a loop (script loops, the
// motion planners' searches): false from a WM_QUIT taken by the pump until the
// frame loop has ended, and the running code is given up with every caller.
// After the quit an aborting error posts, the rest of the event still runs:
// false only once the game's loops have passed kPassesAfterError more times
// or five seconds have gone by.
// The game-end events after the loop run in full unless another quit comes;
// each pass of the restart loop starts without one.
bool Shell_PumpWhileHeld();
// The pump for waits (for input, for a program): as above, but the quit of an
// aborting error (or game_end: any ending but in its Room End and Game End)
// ends the wait at once and the event goes on after it.
bool Shell_PumpWhileWaiting();
void Platform_PostQuit();
// The quit an aborting error posts (see Shell_PumpWhileHeld).
void Shell_PostQuitAfterError();
// A quit taken (a close, a signal, an aborting error) has given up the code it
// came in: the Room End or Game End event that starts next runs in full.
void Shell_SpendQuit();
void Platform_Init();
void Platform_Shutdown();
bool Platform_FirstRun();  // player_restarted reads 0 while true
void Run_MainLoopHook();
void Run_CountFrame();

// The frame loop alone: while the running flag is 1, copy the live pointer
// state, run a frame and pump messages; a quit that came during start-up
// ends the game before its first frame. `maxFrames` > 0 stops after that
// many frames (tests and the "TOLVA_MAX_FRAMES" environment setting).
int32_t Shell_FrameLoop(int32_t maxFrames);

// Test seam: called at the top of every pass of the frame loop with the
// number of frames run so far (0 before the first), after the previous
// frame was presented and its messages pumped.
typedef void (*ShellFrameObserver)(int32_t framesRun);
void Shell_SetFrameObserver(ShellFrameObserver observer);
