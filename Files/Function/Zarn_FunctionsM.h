// The platform half of the platform services: what the device and the
// operating system answer, and opening web pages in the user's browser.
#pragma once
#include <cstdint>

// The ISO 639 code of the user's language, "--" when it is not one we know.
const char* Platform_GetLanguageCode();
// The code for a locale name such as "de_DE.UTF-8" (the language part must
// be a code of the language table).
const char* Platform_LanguageFromLocale(const char* locale);
// A new tracked text: the user's country as two capitals, "" when unknown.
char* Platform_GetRegionCode();
char* Platform_RegionFromLocale(const char* locale);
int32_t Platform_GetDpiX();
int32_t Platform_GetDpiY();
bool Platform_IsNetworkConnected();
// Kernel release as major * 65536 + minor; -1 when it cannot be read.
int32_t Platform_GetOSVersion();
double Platform_GetOSType();  // os_linux
int32_t Platform_GetOrientation();
void Platform_LockOrientation(bool landscape, bool portrait, bool landscapeFlipped, bool portraitFlipped);

// A URL that may be handed to the desktop's opener: a scheme (a letter, then letters,
// digits, '+', '-' or '.', then ':') other than file:. Anything else could
// name a local file or pass as an option of the opener.
bool Platform_IsOpenableURL(const char* url);
// Hands an openable URL to the desktop's opener ("xdg-open", started with an
// argument vector); 0 either way, a refused or failed open is only logged.
int32_t Platform_OpenURL(const char* url);
// The same for execute_shell and the web-page action, which only open what
// url_open would: true when the opener started. `caller` names the log line.
bool Platform_ShellOpen(const char* url, const char* caller);
// What starts the opener: argv is {program, url, null}. Tests record the call;
// null puts posix_spawnp back. Answers false when nothing started.
typedef bool (*PlatformSpawn)(const char* program, char* const argv[]);
void Platform_SetSpawn(PlatformSpawn spawn);
