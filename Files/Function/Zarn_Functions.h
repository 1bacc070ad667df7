// The platform-service area: its built-in functions in their fixed order (the
// ids are part of the compiled game's contract), its constants and its
// read-only built-in variables. Most services have no back end on this
// desktop; their built-ins check their arguments and answer fixed values.
#pragma once
#include <cstdint>

// The ds_map of the in-app purchase event being dispatched; -1 outside it.
extern int32_t Zarn_IapDataMap;

// Adds the platform-service constants after the engine's own.
void InitZarnConstants();
// Binds iap_data and registers os_type, os_device, os_version, os_browser,
// browser_width and browser_height; the last step of the built-in variable
// registration.
void InitZarnVariables();

// The platform-service built-ins in their fixed order (206, with the digest
// built-ins at their place); first loads the offline achievement queue and
// registers the in-app purchase built-ins.
void InitZarnFunctions();
// The Windows 8 and push-notification built-ins: none of them does anything here.
void InitWin8Functions();
void InitPushFunctions();
