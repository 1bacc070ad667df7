// State of a game run shared by the frame loop, the room commands and the
// built-in variables.
#pragma once
#include <cstdint>

class CRoom;

extern uint8_t Run_Running;
extern CRoom* Run_CurrentRoom;
extern int32_t Run_CurrentRoomIndex;
extern int32_t Run_PendingRoomCode;  // -1 nothing; n >= 0 room n; -100 end; -200 restart; -400 stop
extern int32_t Run_TransitionKind;

extern int32_t Run_Score;
extern bool Run_ShowScore;
extern bool Run_ScoreShownSet;
extern char* Run_CaptionScore;  // null reads as the empty text
extern int32_t Run_Lives;
extern bool Run_ShowLives;
extern char* Run_CaptionLives;
extern double Run_Health;
extern bool Run_ShowHealth;
extern char* Run_CaptionHealth;

extern int32_t Run_CursorSprite;
extern int32_t Run_StepCounter;
extern int32_t Run_GameId;
extern int32_t Run_ViewCurrent;
extern bool Run_DrawEventEnabled;

// Texts owned by this module (tracked blocks, or null).
extern char* Run_GameFilePath;
extern char* Run_FirstGamePath;
extern char* Run_GameFolder;
extern char* Run_QueuedLoadName;

constexpr uint32_t ROOM_FREED_MARKER = 0xFEEEFEEEu;

void Run_Global_Init();
void Run_SetCurrentRoom(CRoom* room);
void Run_Global_Free();
// Replaces a module-owned text by a copy of another (null clears it).
void Run_SetText(char** slot, const char* text);
