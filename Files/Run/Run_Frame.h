// Frame counting kept by the frame tick and the game step.
#pragma once
#include <cstdint>

extern int32_t Run_Fps;         // frames counted in the last whole second
extern int64_t Run_StepTime;    // clock at the start of the last game step
extern int64_t Run_StepDelta;   // microseconds between the last two game steps
