// The game step and what happens around a room: starting and restarting the
// game, ending a room (persistent instances are held), starting a room
// (held instances re-attached, Create events), going between rooms, and the
// run start that switches the frame loop on.
#pragma once
#include <cstdint>

class CInstance;


void Run_GameStep();
void UpdateActiveLists();
void Run_ApplyObjectChanges();
void Run_ApplyDepthChanges();
// True when a physics world was stepped in place of the ordinary motion.
bool HandleInstanceMovement(bool pathFlag);

void StartGame();
void Run_StartRoom(int32_t n, bool newGame);
void Run_EndRoom(bool gameEnding);
void Run_GotoRoom(int32_t n);
void Run_EndGame();
void Run_Start();
void Run_FreeHeldInstances();

// The persistent instances waiting for the next room.
int32_t Run_HeldCount();
CInstance* Run_HeldAt(int32_t i);
