// Room transitions are recorded but never played: the registry of kinds and
// the step count are kept so scripts can set and query them.
#pragma once
#include <cstdint>

// Values below 1 are stored as 1.
void Transition_SetSteps(int32_t n);
int32_t Transition_GetSteps();

// Records a user kind (1 .. 999999; others are ignored) with a name and a
// function id; a null name clears the kind's name.
void Transition_Register(int32_t kind, const char* name, int32_t functionId);
// Looks the function up among the built-ins and scripts and registers it;
// false when no function has that name.
bool Transition_Define(int32_t kind, const char* functionName);
// True for the built-in kinds 1 .. 21 only.
bool TransFunctionExists(int32_t kind);
// The registered function id of a kind, -1 when none.
int32_t Transition_GetFunction(int32_t kind);
const char* Transition_GetName(int32_t kind);
// Frees the registry (teardown).
void Transition_Free();
