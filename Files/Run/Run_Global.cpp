/*
 * Keeps the run-wide state as plain globals that the frame loop reads and changes directly, and
 * owns the caption and path texts among them. Run_Global_Init returns the per-run values to their
 * starting state and Run_Global_Free releases the texts. Both go through Run_SetText, so a slot is
 * either null or holds its own copy.
 */
#include "Files/Run/Run_Global.h"

#include <cstring>

#include "Files/Code/Code_Value.h"
#include "Files/Graphics/Graphics_AppSurface.h"
#include "Files/Graphics/Graphics_GUI.h"
#include "Platform/MemoryManager.h"

uint8_t Run_Running = 0;
CRoom* Run_CurrentRoom = nullptr;
int32_t Run_CurrentRoomIndex = 0;
int32_t Run_PendingRoomCode = -1;
int32_t Run_TransitionKind = 0;

int32_t Run_Score = 0;
bool Run_ShowScore = true;
bool Run_ScoreShownSet = false;
char* Run_CaptionScore = nullptr;
int32_t Run_Lives = -1;
bool Run_ShowLives = false;
char* Run_CaptionLives = nullptr;
double Run_Health = 100.0;
bool Run_ShowHealth = false;
char* Run_CaptionHealth = nullptr;

int32_t Run_CursorSprite = -1;
int32_t Run_StepCounter = 0;
int32_t Run_GameId = 0;
int32_t Run_ViewCurrent = 0;
bool Run_DrawEventEnabled = true;

char* Run_GameFilePath = nullptr;
char* Run_FirstGamePath = nullptr;
char* Run_GameFolder = nullptr;
char* Run_QueuedLoadName = nullptr;

// Frees the old block before copying, so text must not point into what the slot already holds.
void Run_SetText(char** slot, const char* text) {
  MEM_FREE(*slot);
  *slot = String_Dup(text);
}

// Leaves the pending room code, the room index, the game id, the paths and the queued load name as
// they were.
STARTUP_CODE void Run_Global_Init() {
  Run_Running = 0;
  Run_CurrentRoom = nullptr;
  Run_TransitionKind = 0;
  Run_Score = 0;
  Run_ShowScore = true;
  Run_ScoreShownSet = false;
  // The score and lives captions start empty (read as ""); only health has a caption.
  Run_SetText(&Run_CaptionScore, nullptr);
  Run_SetText(&Run_CaptionLives, nullptr);
  Run_SetText(&Run_CaptionHealth, "Health: ");
  Run_Lives = -1;
  Run_ShowLives = false;
  Run_Health = 100.0;
  Run_ShowHealth = false;
  Run_CursorSprite = -1;
  Run_StepCounter = 0;
  Run_ViewCurrent = 0;
  Run_DrawEventEnabled = true;
  AppSurface_ResetSettings();
  GUI_ResetSettings();
}

void Run_SetCurrentRoom(CRoom* room) { Run_CurrentRoom = room; }

// Each slot ends up null, so Run_Global_Init can fill the captions again afterwards.
STARTUP_CODE void Run_Global_Free() {
  Run_SetText(&Run_CaptionScore, nullptr);
  Run_SetText(&Run_CaptionLives, nullptr);
  Run_SetText(&Run_CaptionHealth, nullptr);
  Run_SetText(&Run_QueuedLoadName, nullptr);
  Run_SetText(&Run_GameFilePath, nullptr);
  Run_SetText(&Run_FirstGamePath, nullptr);
  Run_SetText(&Run_GameFolder, nullptr);
  Run_GameId = 0;
  Run_ViewCurrent = 0;
  AppSurface_ResetSettings();
  GUI_ResetSettings();
}
