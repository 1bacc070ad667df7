// The drag-and-drop action built-ins and their state shared with the event runner.
#pragma once
#include <cstdint>

// Set while an action runs relative; argument_relative reads it.
extern uint8_t Action_RelativeFlag;

// The private particle system of the particle actions, with 16 type and 16
// emitter slots; -1 where none is made.
constexpr int32_t ACTION_PARTICLE_SLOTS = 16;
extern int32_t Action_ParticleSystem;
extern int32_t Action_ParticleTypes[ACTION_PARTICLE_SLOTS];
extern int32_t Action_Emitters[ACTION_PARTICLE_SLOTS];

void InitActionFunctions();
// The number of names InitActionFunctions registers.
int32_t Action_FunctionCount();
