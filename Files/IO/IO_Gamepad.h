// The gamepad back end: four slots filled from the system's game
// controllers, scanned at start-up and on device changes, polled once per
// step from the input start-step.
#pragma once
#include <cstdint>

constexpr int32_t GAMEPAD_SLOTS = 4;
constexpr int32_t GAMEPAD_BUTTONS = 16;
constexpr int32_t GAMEPAD_AXES = 4;

// Starts the system's controller support; false when it is not there.
bool Gamepad_Load();
bool Gamepad_IsLoaded();
// Prints the missing-support line once per process.
void Gamepad_ReportMissing();
// Makes the slots; the system's support starts, and the pads are first
// scanned, on first use (Gamepad_Start), so a program that never reads a pad
// never loads the input library.
void Gamepad_Init();
// Starts what Gamepad_Init left for first use; nothing before Gamepad_Init or after the first call.
void Gamepad_Start();
void Gamepad_Free();
void Gamepad_ScanPads();
void Gamepad_Poll();
// Maps the gp_ constants to slots (with flags); other values below 0x8000 are used as they are.
int32_t Gamepad_MapButton(int32_t button);
int32_t Gamepad_MapAxis(int32_t axis);
// Lowest set bit among bits 0..15, 0 when none.
int32_t Gamepad_BitIndex(uint32_t mask);
