// The link to the Steam client: started once while the built-ins register,
// ticked once per game step, closed at teardown. Without the library, or
// without a running client, Steam stays off and every steam_ built-in answers
// its "not available" result.
#pragma once
#include <cstdint>

class ISteamLibrary;

void Steam_Init();
bool Steam_IsInitialised();
void Steam_Process();
void Steam_Shutdown();

bool Steam_LoadLibrary();
bool Steam_LoadFunctions();
void Steam_FreeLibrary();
bool Steam_InitAPI();
void Steam_WarningHook(int32_t severity, const char* text);

// Where the link takes what it needs from the rest of the engine; tests put
// their own in. A null library puts the system's back; a null source of the
// application id reads the asset header, a null folder source the executable's.
void Steam_SetLibrary(ISteamLibrary* library);
void Steam_SetAppIdSource(int32_t (*appId)());
void Steam_SetExePathSource(const char* (*exePath)());
// Forgets the start-up flags so a test can start again.
void Steam_ResetState();
