/*
 * Keeps the Steam overlay state and pending screenshot requests, and passes overlay and screenshot
 * commands to the library. Two heap objects each own a registered callback that records its event
 * in a byte, which the query functions read later. Until the matching Init has run, those queries
 * answer false.
 */
#include "Files/Steam/Steam_Friends.h"

#include "Files/Base/Console.h"
#include "Files/Steam/Steam_Callback.h"
#include "Files/Steam/Steam_RemoteStorage.h"

namespace {

// Indexed by the dialog number, so 3 opens "Settings"; the range check in Steam_ActivateOverlay
// must change with the table's length.
const char* const kOverlayDialogs[] = {"Friends", "Community", "Players", "Settings", "OfficialGameGroup",
                                       "Achievements"};

struct CSteamFriendsCallbacks : CSteamAllocated {
  CCallback<CSteamFriendsCallbacks, SteamGameOverlayActivated> callback{this, &CSteamFriendsCallbacks::OnOverlay,
                                                                       STEAM_CB_OVERLAY_ACTIVATED};
  uint8_t overlayActive = 0;
  void OnOverlay(SteamGameOverlayActivated* p) {
    if (p->active) {
      overlayActive = 1;
      DebugConsole->Output("Steam overlay now active\n");
    } else {
      overlayActive = 0;
      DebugConsole->Output("Steam overlay now inactive\n");
    }
  }
};

struct ScreenshotCallbacks : CSteamAllocated {
  CCallback<ScreenshotCallbacks, SteamScreenshotRequested> callback{this, &ScreenshotCallbacks::OnRequested,
                                                                    STEAM_CB_SCREENSHOT_REQUESTED};
  uint8_t requested = 0;
  void OnRequested(SteamScreenshotRequested*) { requested = 1; }
};

CSteamFriendsCallbacks* g_friends = nullptr;
ScreenshotCallbacks* g_screenshots = nullptr;

}  // namespace

void SteamFriends_Init() {
  // A repeated Init unregisters the old callback first, and the overlay state starts again from 0.
  delete g_friends;
  g_friends = new CSteamFriendsCallbacks;
}

void SteamFriends_Shutdown() {
  delete g_friends;  // unregisters its callback
  g_friends = nullptr;
}

void SteamScreenshots_Init() {
  delete g_screenshots;
  g_screenshots = new ScreenshotCallbacks;
  // With the hook on, Steam leaves the capture to the game and sends the request callback instead.
  Steam_Library()->HookScreenshots(true);
}

void SteamScreenshots_Shutdown() {
  delete g_screenshots;
  g_screenshots = nullptr;
}

double Steam_ActivateOverlay(int32_t dialog) {
  ISteamLibrary* lib = Steam_Library();
  if (!lib->HasInterface(eSteam_Friends) || dialog < 0 || dialog > 5) return 0;
  lib->ActivateGameOverlay(kOverlayDialogs[dialog]);
  return 1;
}

bool Steam_IsOverlayActivated() { return g_friends && g_friends->overlayActive; }

// Reading clears the flag, so several requests between two polls yield a single true.
bool Steam_TakeScreenshotRequest() {
  if (!g_screenshots || !g_screenshots->requested) return false;
  g_screenshots->requested = 0;
  return true;
}

double Steam_SendScreenshot(const char* fileName, int32_t width, int32_t height) {
  char path[1024];
  if (!SteamFile_FindForReading(fileName, path, sizeof path)) {
    DebugConsole->Output("steam_send_screenshot: failed to find file %s\n", fileName ? fileName : "");
    return -1;
  }
  // The null argument means no separate thumbnail file is supplied.
  return double(Steam_Library()->AddScreenshotToLibrary(path, nullptr, width, height));
}
