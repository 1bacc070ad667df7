// Platform services: their constants and read-only built-in variables.
#pragma once

// Adds the platform-service constants after the engine's own.
void InitZarnConstants();
// Registers os_type, os_device, os_version, os_browser, browser_width and
// browser_height; the last step of the built-in variable registration.
void InitZarnVariables();
