// Steam user statistics, achievements and leaderboards. Leaderboards are
// addressed by handles looked up by name: a cache keeps the handles, and a
// queue keeps the uploads and downloads that wait for one. Downloaded scores
// reach the scripts as the Steam asynchronous event (69).
#pragma once
#include <cstdint>

void SteamStats_Init();
void SteamStats_Shutdown();
void SteamStats_StoreIfChanged();

double SteamStats_SetAchievement(const char* name);
double SteamStats_GetAchievement(const char* name);
double SteamStats_ClearAchievement(const char* name);
double SteamStats_SetStatInt(const char* name, double value);
double SteamStats_SetStatFloat(const char* name, double value);
double SteamStats_SetStatAvgRate(const char* name, double count, double elapsed);
double SteamStats_GetStatInt(const char* name);
double SteamStats_GetStatFloat(const char* name);
double SteamStats_GetStatAvgRate(const char* name);
double SteamStats_ResetAll(bool achievementsToo);
double SteamStats_Ready();

double Leaderboard_Create(const char* name, int32_t sortMethod, int32_t displayType);
double Leaderboard_UploadScore(const char* name, int32_t score);
// The id of the asynchronous request that the scores answer, or -1.
double Leaderboard_Download(const char* name, int32_t kind, int32_t start, int32_t end);
