// Platform services: their constants and read-only built-in variables.
#pragma once
#include <cstdint>

// The ds_map of the in-app purchase event being dispatched; -1 outside it.
extern int32_t Zarn_IapDataMap;

// Adds the platform-service constants after the engine's own.
void InitZarnConstants();
// Registers os_type, os_device, os_version, os_browser, browser_width and
// browser_height; the last step of the built-in variable registration.
void InitZarnVariables();

// The os_type value of the running platform (os_linux).
int32_t Platform_GetOSType();
