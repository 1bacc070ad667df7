// The time-line table: time lines by index with their names, the TMLN
// loader, and running one moment.
#pragma once
#include <cstdint>

class CEvent;
class CInstance;
class CTimeLine;

void TimeLine_InitTable();
// TMLN: a count and one entry offset per time line (0 = none).
bool TimeLine_LoadChunk(const uint8_t* payload, uint32_t length, const uint8_t* image, uint32_t imageLength);
bool TimeLine_LoadFormChunk(const uint8_t* payload, uint32_t length, uint8_t* base);
// Registers the TMLN loader and the table reset with the chunk dispatch.
void TimeLine_InstallLoader();

int32_t TimeLine_Count();
bool TimeLine_Exists(int32_t index);
CTimeLine* TimeLine_Get(int32_t index);
const char* TimeLine_GetName(int32_t index);  // "<undefined>" when none
int32_t TimeLine_Find(const char* name);
int32_t TimeLine_Add();
// The slot is emptied; later time lines keep their indices.
bool TimeLine_Delete(int32_t index);
bool TimeLine_PrepareAll();
void TimeLine_FreeTables();
void TimeLine_FreeAll();

// Runs one moment as event type 100000 with the moment's time as number.
void TimeLine_PerformMoment(CInstance* self, CInstance* other, int32_t timeline, int32_t moment);
// Frees a moment's event, or, while a moment runs (its code may be the one
// cleared), once the outermost moment has ended.
void TimeLine_RetireEvent(CEvent* event);
