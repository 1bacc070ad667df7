// The Linux answers of the platform services.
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

namespace {
// Used by both tables below: the id is what joins a locale's code to the code that is answered.
struct SLanguage {
  uint32_t id;  // the Windows primary language id
  const char* code;
};

// The language table in its order: a locale's language gives its id, and the
// first entry with that id answers (so Upper Sorbian answers "dsb").
const SLanguage kLanguages[] = {
    {0x36, "af"}, {0x1C, "sq"}, {0x84, "gsw"}, {0x5E, "am"}, {0x01, "ar"}, {0x2B, "hy"},
    {0x4D, "as"}, {0x2C, "az"}, {0x6D, "ba"}, {0x2D, "eu"}, {0x23, "be"}, {0x45, "bn"},
    {0x7E, "br"}, {0x02, "bg"}, {0x92, "ku"}, {0x5C, "chr"}, {0x03, "ca"}, {0x04, "zh"},
    {0x83, "co"}, {0x1A, "hr"}, {0x05, "cs"}, {0x06, "da"}, {0x8C, "prs"}, {0x65, "dv"},
    {0x13, "nl"}, {0x09, "en"}, {0x25, "et"}, {0x38, "fo"}, {0x64, "fil"}, {0x0B, "fi"},
    {0x0C, "fr"}, {0x62, "fy"}, {0x56, "gl"}, {0x37, "ka"}, {0x07, "de"}, {0x08, "el"},
    {0x6F, "kl"}, {0x47, "gu"}, {0x68, "ha"}, {0x75, "haw"}, {0x0D, "he"}, {0x39, "hi"},
    {0x0E, "hu"}, {0x0F, "is"}, {0x70, "ig"}, {0x21, "id"}, {0x5D, "iu"}, {0x3C, "ga"},
    {0x34, "xh"}, {0x35, "zu"}, {0x10, "it"}, {0x11, "ja"}, {0x4B, "kn"}, {0x3F, "kk"},
    {0x53, "kh"}, {0x86, "qut"}, {0x87, "rw"}, {0x57, "kok"}, {0x12, "ko"}, {0x40, "ky"},
    {0x54, "lo"}, {0x26, "lv"}, {0x27, "lt"}, {0x2E, "dsb"}, {0x6E, "lb"}, {0x2F, "mk"},
    {0x3E, "ms"}, {0x4C, "ml"}, {0x3A, "mt"}, {0x81, "mi"}, {0x7A, "arn"}, {0x4E, "mr"},
    {0x7C, "moh"}, {0x50, "mn"}, {0x61, "ne"}, {0x14, "no"}, {0x82, "oc"}, {0x48, "or"},
    {0x63, "ps"}, {0x15, "pl"}, {0x16, "pt"}, {0x67, "ff"}, {0x46, "pa"}, {0x6B, "quz"},
    {0x18, "ro"}, {0x17, "rm"}, {0x19, "ru"}, {0x85, "sah"}, {0x3B, "smn"}, {0x4F, "sa"},
    {0x6C, "nso"}, {0x32, "tn"}, {0x5B, "si"}, {0x1B, "sk"}, {0x24, "sl"}, {0x0A, "es"},
    {0x41, "sw"}, {0x1D, "sv"}, {0x5A, "syr"}, {0x28, "tg"}, {0x5F, "tzm"}, {0x49, "ta"},
    {0x44, "tt"}, {0x4A, "te"}, {0x1E, "th"}, {0x51, "bo"}, {0x73, "ti"}, {0x1F, "tr"},
    {0x42, "tk"}, {0x22, "uk"}, {0x2E, "hsb"}, {0x20, "ur"}, {0x80, "ug"}, {0x43, "uz"},
    {0x03, "ca"}, {0x2A, "vi"}, {0x52, "cy"}, {0x88, "wo"}, {0x78, "ii"}, {0x6A, "yo"},
};

// Locale language codes the table knows under another code of the same id.
const SLanguage kLocaleAliases[] = {
    {0x53, "km"},  {0x14, "nb"},  {0x14, "nn"}, {0x1A, "sr"}, {0x1A, "bs"}, {0x3B, "se"}, {0x3B, "sma"},
    {0x3B, "smj"}, {0x3B, "sms"}, {0x92, "ckb"}, {0x0D, "iw"}, {0x21, "in"}, {0x64, "tl"}, {0x6B, "qu"},
};

// The locale the user's messages use: LC_ALL, then LC_MESSAGES, then LANG.
const char* UserLocale() {
  // A variable that is set but empty is passed over: with LC_ALL="" and LANG="de_DE.UTF-8" the
  // answer comes from LANG.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = getenv(name);
    if (v && v[0]) return v;
  }
  return "";
}

// True means only that the child process was started, not that the address was opened.
bool SpawnDirect(const char* program, char* const argv[]) {
  int32_t pid = File_SpawnChild(program, argv, nullptr);
  if (pid < 0) return false;
  // The opener hands the page on and ends quickly; it is reaped with every other child.
  File_KeepChild(pid);
  return true;
}

// Platform_ShellOpen calls this without a null check; Platform_SetSpawn keeps it non-null by
// putting SpawnDirect back when it is given null.
PlatformSpawn g_spawn = SpawnDirect;
}  // namespace

// Works in two steps, from the locale's letters to an id and from that id to the first code in
// kLanguages, so "nb" finds 0x14 and answers "no". The result is a string constant that must not
// be freed, unlike the region code.
const char* Platform_LanguageFromLocale(const char* locale) {
  char code[8];
  size_t n = 0;
  // Takes the leading letters in lower case, at most seven: "de_DE.UTF-8" gives "de". A null
  // locale leaves the code empty, which matches no entry and ends as "--", as does the "c" from
  // the plain "C" locale.
  if (locale)
    while (n < sizeof code - 1 && isalpha(static_cast<unsigned char>(locale[n]))) {
      code[n] = char(tolower(static_cast<unsigned char>(locale[n])));
      ++n;
    }
  code[n] = 0;
  const SLanguage* match = nullptr;
  for (const SLanguage& l : kLocaleAliases)
    if (!match && !strcmp(l.code, code)) match = &l;
  for (const SLanguage& l : kLanguages)
    if (!match && !strcmp(l.code, code)) match = &l;
  if (match == nullptr) return "--";
  // The search starts over from the top instead of answering with the matched code, because an
  // alias such as "iw" has to come out as the table's own "he".
  for (const SLanguage& l : kLanguages)
    if (l.id == match->id) return l.code;
  return "--";
}

const char* Platform_GetLanguageCode() { return Platform_LanguageFromLocale(UserLocale()); }

// Returns a newly allocated string that the caller must release with MEM_FREE. It is the empty
// string, never null by design of the lookup, when the locale names no two-letter region.
char* Platform_RegionFromLocale(const char* locale) {
  char region[3] = {0, 0, 0};
  const char* p = locale ? strchr(locale, '_') : nullptr;
  // Exactly two letters must follow the underscore: "en_US.UTF-8" gives "US", while "zh_Hant_TW"
  // and "es_419" give nothing. The tests run left to right and stop at the first non-letter, so a
  // short string is not read past its closing zero.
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
  // Packs the kernel release with the major number in the upper 16 bits: "6.8.0" gives 6 * 65536 +
  // 8 = 393224. A release that does not start with two numbers gives -1.
  return int32_t(major * 65536u + minor);
}

double Platform_GetOSType() { return 6; }
int32_t Platform_GetOrientation() { return 0; }
void Platform_LockOrientation(bool, bool, bool, bool) {}

bool Platform_IsOpenableURL(const char* url) {
  // The first character must be a letter, so a path such as "/home/x" or text starting with a
  // dash, which the opener could read as an option, is turned away.
  if (!url || !isalpha(static_cast<unsigned char>(url[0]))) return false;
  size_t n = 1;
  while (isalnum(static_cast<unsigned char>(url[n])) || url[n] == '+' || url[n] == '-' || url[n] == '.') ++n;
  if (url[n] != ':') return false;
  // The length is compared too, so only the scheme "file" itself is refused, in upper or lower
  // case, and not a longer one that begins with it.
  return !(n == 4 && strncasecmp(url, "file", 4) == 0);
}

bool Platform_ShellOpen(const char* url, const char* caller) {
  if (!Platform_IsOpenableURL(url)) {
    DebugConsole->Output("%s: refused \"%s\": only an address with a scheme (https:, mailto:, ...) other than file: "
                         "is opened\n",
                         caller, url ? url : "");
    return false;
  }
  char program[] = "xdg-open";
  // The argument list needs writable strings, hence the local array and the copy. The copy is
  // freed as soon as the spawner returns, so a replacement set through Platform_SetSpawn must not
  // keep the pointers.
  char* copy = String_Dup(url);
  char* const argv[] = {program, copy, nullptr};
  bool started = g_spawn(program, argv);
  if (!started) DebugConsole->Output("%s: could not start xdg-open\n", caller);
  MEM_FREE(copy);
  return started;
}

// The answer is 0 whether or not the opener started; a failure shows only in the debug console.
int32_t Platform_OpenURL(const char* url) {
  Platform_ShellOpen(url, "url_open");
  return 0;
}

void Platform_SetSpawn(PlatformSpawn spawn) { g_spawn = spawn ? spawn : SpawnDirect; }
