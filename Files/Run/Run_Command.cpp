#include "Files/Run/Run_Command.h"

#include <cstdio>

#include "Files/Code/Code_Error.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Global.h"

void Command_RoomGoto(int32_t n) {
  Run_PendingRoomCode = n;
  Run_TransitionKind = 0;
  if (!Room_Exists(n)) {
    char message[64];
    snprintf(message, sizeof message, "Unexisting room number: %d", int(n));
    Error_Report(message, true);
    Run_PendingRoomCode = -400;
  }
}

void Command_RoomRestart() { Command_RoomGoto(Run_CurrentRoomIndex); }
void Command_GameEnd() { Run_PendingRoomCode = -100; }
void Command_GameRestart() { Run_PendingRoomCode = -200; }
