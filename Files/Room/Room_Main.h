// The game's room templates with their names, the ROOM loader, and the room
// order: the sequence in which the game plays its rooms.
#pragma once
#include <cstdint>

class CRoom;
class IBuffer;
class CBufferReader;

// Empties the templates, names and order (before the chunks load).
void Room_InitTables();
// ROOM: a count and one entry offset per room (0 = empty slot).
bool Room_LoadChunk(const uint8_t* payload, uint32_t length, const uint8_t* image, uint32_t imageLength,
                    int32_t formatVersion);
bool Room_LoadFormChunk(const uint8_t* payload, uint32_t length, uint8_t* base);
// The room order and the id counters from the header chunk.
void Room_LoadOrder(const uint8_t* header, uint32_t version);
// Registers the ROOM loader, the table reset and the room-order reader.
void Room_InstallLoader();
// Compiles room and instance creation code (games stored as text).
bool Room_Prepare();

// Puts a template at index, growing the table by one and shifting later rooms up.
bool Room_InsertTemplate(int32_t index, CRoom* room);
int32_t Room_Count();
bool Room_Exists(int32_t n);
CRoom* Room_GetTemplate(int32_t n);  // null when missing
const char* Room_GetName(int32_t n);  // "<undefined>" when missing
int32_t Room_Find(const char* name);
// Replaces the order by a copy of n room indices.
void Room_SetOrder(const int32_t* rooms, int32_t n);
// First and last room of the order; -1 while the order is empty.
int32_t Room_First();
int32_t Room_Last();
int32_t Room_Previous(int32_t n);
int32_t Room_Next(int32_t n);
int32_t Room_Add();
int32_t Room_Duplicate(int32_t n);
bool Room_Assign(int32_t dst, int32_t src);
void Room_SetLastInstanceId(int32_t id);
void Room_SetLastTileId(int32_t id);
void Room_Free();

// --- Saved games
// A saved game is the run globals, the global variables, every live room with
// its instances and the input's virtual buttons, in that order. Loading is
// queued and applied at the start of the next game step. A saved game is
// outside input: it is read whole into fresh structures first, and a cut or
// damaged one is refused with a message and leaves the running game as it was.

// Writes the game at the buffer's position; false when the buffer does not exist.
// A game that cannot be saved whole (arrays nested deeper than 128 levels) is
// refused with a message: false, and the buffer's position is left as it was.
bool Game_SaveBuffer(int32_t index);
// Writes the game into a file in the save area; a game that cannot be saved
// whole is refused with a message and writes nothing (an old save stays).
bool Game_Save(const char* name);
// Reads the file (save area first, then the game folder) into a temporary
// buffer and queues it.
bool Game_Load(const char* name);
// Queues the buffer; read from its position when the next step starts.
bool Game_LoadBuffer(int32_t index);
// Applies the queued saved game, if any (first thing of every game step).
// False when one was queued and refused.
bool Game_LoadQueued();
// Forgets the queue and deletes a temporary buffer (end of the game, tests).
void Game_ClearQueue();

// The block writers; the readers fill the matching saved form.
void Game_SaveRunGlobals(IBuffer* buffer);
bool Game_SaveRooms(IBuffer* buffer);
