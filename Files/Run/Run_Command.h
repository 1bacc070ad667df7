// The engine side of the room and game commands: they queue a room change
// that the end of the frame acts on.
#pragma once
#include <cstdint>

// Queues room n; an unknown room is a fatal error and stops the game.
void Command_RoomGoto(int32_t n);
void Command_RoomRestart();
void Command_GameEnd();
void Command_GameRestart();
