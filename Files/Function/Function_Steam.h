// The steam_ built-ins: the scripts' whole view of Steam. Registration starts
// the Steam link first; with Steam off every built-in but steam_initialised
// answers -1 (or the empty string where it answers text).
#pragma once

void InitSteamFunctions();
