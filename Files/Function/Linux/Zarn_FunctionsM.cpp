// The Linux answers of the platform services.
#include <spawn.h>
#include <sys/utsname.h>
#include <sys/wait.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "Files/Code/Code_Value.h"
#include "Files/Base/Console.h"
#include "Files/Function/Zarn_FunctionsM.h"
#include "Files/Support/Support_File.h"
#include "Host/Host_Socket.h"
#include "Platform/MemoryManager.h"

extern char** environ;

namespace {
// Every language code the platform layer may answer, in the table's order.
const char* const kLanguageCodes[] = {
    "af",  "sq",  "gsw", "am",  "ar",  "hy",  "as",  "az",  "ba",  "eu",  "be",  "bn",  "br",  "bg",  "ku",
    "chr", "ca",  "zh",  "co",  "hr",  "cs",  "da",  "prs", "dv",  "nl",  "en",  "et",  "fo",  "fil", "fi",
    "fr",  "fy",  "gl",  "ka",  "de",  "el",  "kl",  "gu",  "ha",  "haw", "he",  "hi",  "hu",  "is",  "ig",
    "id",  "iu",  "ga",  "xh",  "zu",  "it",  "ja",  "kn",  "kk",  "kh",  "qut", "rw",  "kok", "ko",  "ky",
    "lo",  "lv",  "lt",  "dsb", "lb",  "mk",  "ms",  "ml",  "mt",  "mi",  "arn", "mr",  "moh", "mn",  "ne",
    "no",  "oc",  "or",  "ps",  "pl",  "pt",  "ff",  "pa",  "quz", "ro",  "rm",  "ru",  "sah", "smn", "sa",
    "nso", "tn",  "si",  "sk",  "sl",  "es",  "sw",  "sv",  "syr", "tg",  "tzm", "ta",  "tt",  "te",  "th",
    "bo",  "ti",  "tr",  "tk",  "uk",  "ur",  "ug",  "uz",  "vi",  "cy",  "wo",  "ii",  "yo"};

// The locale the user's messages use: LC_ALL, then LC_MESSAGES, then LANG.
const char* UserLocale() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = getenv(name);
    if (v && v[0]) return v;
  }
  return "";
}

bool SpawnDirect(const char* program, char* const argv[]) {
  pid_t pid = -1;
  if (posix_spawnp(&pid, program, nullptr, nullptr, argv, environ) != 0) return false;
  // The opener hands the page on and ends quickly; it is reaped with every other child.
  File_KeepChild(int32_t(pid));
  return true;
}

PlatformSpawn g_spawn = SpawnDirect;
}  // namespace

const char* Platform_LanguageFromLocale(const char* locale) {
  char code[8];
  size_t n = 0;
  if (locale)
    while (n < sizeof code - 1 && isalpha(static_cast<unsigned char>(locale[n]))) {
      code[n] = char(tolower(static_cast<unsigned char>(locale[n])));
      ++n;
    }
  code[n] = 0;
  // "nb" and "nn" are both Norwegian, which the table knows as "no".
  if (!strcmp(code, "nb") || !strcmp(code, "nn")) strcpy(code, "no");
  for (const char* c : kLanguageCodes)
    if (!strcmp(c, code)) return c;
  return "--";
}

const char* Platform_GetLanguageCode() { return Platform_LanguageFromLocale(UserLocale()); }

char* Platform_RegionFromLocale(const char* locale) {
  char region[3] = {0, 0, 0};
  const char* p = locale ? strchr(locale, '_') : nullptr;
  if (p && isalpha(static_cast<unsigned char>(p[1])) && isalpha(static_cast<unsigned char>(p[2])) &&
      !isalpha(static_cast<unsigned char>(p[3]))) {
    region[0] = char(toupper(static_cast<unsigned char>(p[1])));
    region[1] = char(toupper(static_cast<unsigned char>(p[2])));
  }
  char* out = static_cast<char*>(MEM_ALLOC(sizeof region));
  memcpy(out, region, sizeof region);
  return out;
}

char* Platform_GetRegionCode() { return Platform_RegionFromLocale(UserLocale()); }

// Scripts lay out for a 96-dpi display whatever the screen's density.
int32_t Platform_GetDpiX() { return 96; }
int32_t Platform_GetDpiY() { return 96; }

bool Platform_IsNetworkConnected() { return HostSocket_HasNetworkInterface(); }

int32_t Platform_GetOSVersion() {
  struct utsname info;
  unsigned major = 0, minor = 0;
  if (uname(&info) != 0 || sscanf(info.release, "%u.%u", &major, &minor) != 2) return -1;
  return int32_t(major * 65536u + minor);
}

double Platform_GetOSType() { return 6; }
int32_t Platform_GetOrientation() { return 0; }
void Platform_LockOrientation(bool, bool, bool, bool) {}

bool Platform_IsOpenableURL(const char* url) {
  if (!url || !isalpha(static_cast<unsigned char>(url[0]))) return false;
  size_t n = 1;
  while (isalnum(static_cast<unsigned char>(url[n])) || url[n] == '+' || url[n] == '-' || url[n] == '.') ++n;
  if (url[n] != ':') return false;
  return !(n == 4 && strncasecmp(url, "file", 4) == 0);
}

bool Platform_ShellOpen(const char* url, const char* caller) {
  if (!Platform_IsOpenableURL(url)) {
    DebugConsole->Output("%s: refused \"%s\": only web addresses with a scheme other than file: open\n", caller,
                         url ? url : "");
    return false;
  }
  char program[] = "xdg-open";
  char* copy = String_Dup(url);
  char* const argv[] = {program, copy, nullptr};
  bool started = g_spawn(program, argv);
  if (!started) DebugConsole->Output("%s: could not start xdg-open\n", caller);
  MEM_FREE(copy);
  return started;
}

int32_t Platform_OpenURL(const char* url) {
  Platform_ShellOpen(url, "url_open");
  return 0;
}

void Platform_SetSpawn(PlatformSpawn spawn) { g_spawn = spawn ? spawn : SpawnDirect; }
