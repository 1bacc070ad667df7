// The engine side of the room and game commands: they queue a room change
// that the end of the frame acts on.
#pragma once
#include <cstdint>

class CInstance;

// A new instance of the object in the current room, with its Create event;
// null (with a report) for an unknown object or without a room.
CInstance* Command_InstanceCreate(int32_t object, float x, float y);
// Destroy event once, then the instance leaves at the next purge.
void Command_InstanceDestroy(CInstance* inst);
void Command_InstanceChange(CInstance* inst, int32_t object, bool perform);
// An unknown sprite is reported and changes nothing.
void Command_InstanceSetSprite(CInstance* inst, int32_t sprite);
void Command_RoomGotoPrevious();
void Command_RoomGotoNext();

// Queues room n; an unknown room is a fatal error and stops the game.
void Command_RoomGoto(int32_t n);
void Command_RoomRestart();
void Command_GameEnd();
void Command_GameRestart();
