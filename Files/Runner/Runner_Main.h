// Start-up and teardown of one run: the subsystems in their fixed order, the
// start-up sequence that loads the game, opens the window and prepares the
// game, the registration of every built-in area, the end-of-loop steps, the
// teardown, and the relaunch that starts another game in the same process.
#pragma once
#include <cstddef>
#include <cstdint>

bool Runner_InitSubsystems();
// The built-in variable table in its fixed order, each module binding the
// routines of its own variables; part of Runner_InitSubsystems.
void Runner_RegisterVariables();
// The start-up sequence; false when start-up stopped (the running flag then
// stays 0 and the process ends with exit code 1). `noGame` tells the caller
// that there was no game at all, so no game-end events run.
bool Runner_Init(bool* noGame);
bool Runner_DoTheWork();
void InitLCLFunctions();
void Runner_EndHook();
void Runner_Shutdown();
void Runner_Relaunch();

// Registration areas that are not part of this build yet: their modules
// install them so the order of registration stays the fixed one.
enum ELCLArea {
  eArea_Graphic, eArea_Action, eArea_Resource, eArea_Interaction, eArea_3D, eArea_Particle, eArea_Physics,
  eArea_Gamepad, eArea_VertexBuffer, eArea_Shader, eArea_VertexFormat, eArea_Steam, eArea_Push, eArea_Zarn,
  eArea_Win8, eArea_Count
};
void Runner_SetAreaRegistration(ELCLArea area, void (*init)());

// Another game asked for by player_run: target, exit text, save folder. False
// (nothing asked, a message printed) when a name cannot travel as one word of
// the relaunch line (it holds a double quote or is too long), or once the game
// is ending (Run_IsEnding).
bool Runner_RequestRelaunch(const char* target, const char* exitText, const char* saveFolder);
// The same refusal for a game name before player_run maps it into a path of
// `capacity` bytes: false (and the message) when it holds a double quote or
// the path could not hold it.
bool Runner_RelaunchNameFits(const char* name, size_t capacity);
bool Runner_RelaunchRequested();
// Forgets the game player_run asked for (the game ended otherwise first).
void Runner_DropRelaunch();
bool Runner_RestartFlag();
void Runner_ClearRestartFlag();

// The relaunch buffer shared with the entry point: 8192 bytes, at most 8191
// characters and a NUL.
constexpr int32_t RUNNER_COMMAND_LINE_SIZE = 8192;
char* Runner_CommandLineBuffer();
void Runner_SetCommandLine(const char* text);

void Runner_SetReleaseMode(bool checks);
