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
// Snaps x to a multiple of h and y of v where they are above 0.
void Command_MoveSnap(CInstance* inst, float h, float v);
// Moves an instance that left the room on its moving side to the other side.
void Command_MoveWrap(CInstance* inst, bool horizontal, bool vertical);
// Points the motion at (x, y), keeping the speed given.
void Command_MoveTowardsPoint(CInstance* inst, float x, float y, float speed);
void Command_RoomGotoPrevious();
void Command_RoomGotoNext();

// Queues room n; an unknown room is a fatal error and stops the game.
void Command_RoomGoto(int32_t n);
void Command_RoomRestart();
void Command_GameEnd();
void Command_GameRestart();
