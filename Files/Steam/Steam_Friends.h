// The small Steam back ends: the overlay, the user's name and id, screenshots.
#pragma once
#include <cstdint>

void SteamFriends_Init();
void SteamFriends_Shutdown();
void SteamScreenshots_Init();
void SteamScreenshots_Shutdown();

// 1 when the overlay dialog (0 to 5) was opened, else 0.
double Steam_ActivateOverlay(int32_t dialog);
bool Steam_IsOverlayActivated();
// True once per screenshot the user asked for.
bool Steam_TakeScreenshotRequest();
// The screenshot handle, or -1 when the file is in neither the save area nor the game folder.
double Steam_SendScreenshot(const char* fileName, int32_t width, int32_t height);
