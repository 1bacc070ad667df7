// The table of the ten best scores with a player name each, kept in
// hiscore.dat in the save folder.
#pragma once
#include <cstdint>

constexpr int32_t SCORE_PLACES = 10;
// Longest name a reader accepts.
constexpr int32_t SCORE_MAX_NAME = 256;

// The name given to empty places; null puts "<nobody>" back.
void Score_SetNobody(const char* text);
const char* Score_GetNobody();

void Score_Init();
void Score_Clear();
// Places 1..10; others are ignored (names read as null, scores as 0).
void Score_SetEntry(int32_t place, const char* name, int32_t score);
int32_t Score_GetValue(int32_t place);
const char* Score_GetName(int32_t place);
void Score_Add(const char* name, int32_t score);
void Score_Show(int32_t number);
bool Score_Changed();

void Score_WriteFile(const char* path);
void Score_ReadFile(const char* path);
// hiscore.dat in the save folder: read at start-up, written at shutdown when changed.
void Score_Save();
void Score_Load();
// Process end: the names and the nobody text.
void Score_Free();
