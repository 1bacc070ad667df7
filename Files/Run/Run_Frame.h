// The frame tick: paces frames to the room speed, counts frames per second,
// runs one game step between the start and end of the graphics frame and
// then acts on the pending room code.
#pragma once
#include <cstdint>

extern int32_t Run_Fps;         // frames counted in the last whole second
extern int64_t Run_StepTime;    // clock at the start of the last game step
extern int64_t Run_StepDelta;   // microseconds between the last two game steps

extern bool Run_DeviceResetPending; // the window or display asks for a device reset

// Frame timing kept between ticks (microseconds of the engine clock).
struct SFrameTiming {
  int64_t lastFrameTime;
  int64_t frameStartTime;
  int64_t elapsed;
  int64_t wait;
  int64_t secondStart;
  int32_t frameCounter;
};
const SFrameTiming& Run_FrameTiming();

// The wait of one frame for a room speed and the time the frame already
// took: 1,000,000 / speed - elapsed, kept within 0 .. 1,000,000.
int64_t Run_FrameBudget(int32_t speed, int64_t elapsed);

void Run_Sleep(int64_t microseconds);
void Run_EnterMainLoop();
// One frame; returns the room speed (60 without a room).
int32_t Run_FrameTick();
// True once (then false) when a game_restart ended the game and an ending
// heard in its Game End kept it from starting again: the game has ended.
bool Run_TakeEndedInRestart();
