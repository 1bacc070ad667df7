// The game's room templates, one per room index, and the room order: the
// sequence in which the game plays its rooms.
#pragma once
#include <cstdint>

class CRoom;

// Empties the templates and the order (before the chunks load).
void Room_InitTables();
// Puts a template at index, growing the table by one and shifting later rooms up.
bool Room_InsertTemplate(int32_t index, CRoom* room);
int32_t Room_Count();
bool Room_Exists(int32_t n);
CRoom* Room_GetTemplate(int32_t n);  // null when missing
// Replaces the order by a copy of n room indices.
void Room_SetOrder(const int32_t* rooms, int32_t n);
// First and last room of the order; -1 while the order is empty.
int32_t Room_First();
int32_t Room_Last();
void Room_Free();
