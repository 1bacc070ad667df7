#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <cstdlib>
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Run/Run_Folders.h"
#include "Files/Support/Support_File.h"
#include "Files/Support/Support_Path.h"
#include "Files/Code/Code_Value.h"
#include "Platform/MemoryManager.h"

namespace {
char* g_gameFilePath = nullptr;
char* g_gameName = nullptr;
bool g_roaming = false;
char* g_gameFolder = nullptr;
char* g_saveFolder = nullptr;
char* g_saveFolderOverride = nullptr;  // player_run's folder for the next game
char* g_exePath = nullptr;
char* g_workingDirectory = nullptr;
bool g_workingDirectoryDone = false;
bool g_warnedName = false;


void Drop(char*& p) {
  MEM_FREE(p);
  p = nullptr;
}

// Folder part of a path, up to and including its last '/' (the whole text
// when it ends in one); null without a separator.
char* FolderOf(const char* path) {
  const char* slash = strrchr(path, '/');
  if (!slash) return nullptr;
  size_t n = static_cast<size_t>(slash - path) + 1;
  return String_DupRange(path, n);
}

// A game name becomes one folder name: it must not be empty, "." or "..",
// nor hold a separator, or the save folder would lie elsewhere.
bool SafeFolderName(const char* name) {
  if (!name || !name[0]) return false;
  if (!strcmp(name, ".") || !strcmp(name, "..")) return false;
  return strchr(name, '/') == nullptr;
}
}  // namespace

STARTUP_CODE void Platform_SetGameFilePath(const char* path) {
  Drop(g_gameFilePath);
  Drop(g_gameFolder);
  if (!path || !path[0]) return;
  char* cwd = File_GetCurrentDirectory();
  g_gameFilePath = Path_MakeFull(path, cwd);
  MEM_FREE(cwd);
}

const char* Platform_GetGameFilePath() { return g_gameFilePath; }

STARTUP_CODE void Platform_SetGameName(const char* name) {
  Drop(g_gameName);
  Drop(g_saveFolder);
  g_warnedName = false;
  if (name) g_gameName = String_Dup(name);
}

STARTUP_CODE void Platform_SetRoamingSaveFolder(bool roaming) {
  if (roaming != g_roaming) Drop(g_saveFolder);
  g_roaming = roaming;
}

const char* Platform_GetExePath() {
  if (!g_exePath) {
    char buf[PATH_MAX + 1];
    ssize_t n = readlink("/proc/self/exe", buf, PATH_MAX);
    if (n <= 0) return "";
    buf[n] = 0;
    g_exePath = String_Dup(buf);
  }
  return g_exePath;
}

const char* Platform_GetGameFolder() {
  if (!g_gameFolder) {
    const char* from = g_gameFilePath ? g_gameFilePath : Platform_GetExePath();
    g_gameFolder = FolderOf(from);
    if (!g_gameFolder) g_gameFolder = String_Dup("/");
  }
  return g_gameFolder;
}

STARTUP_CODE void Platform_SetSaveFolderOverride(const char* folder) {
  Drop(g_saveFolderOverride);
  if (!folder || !folder[0]) return;
  size_t n = strlen(folder);
  g_saveFolderOverride = static_cast<char*>(MEM_ALLOC(n + 2));
  memcpy(g_saveFolderOverride, folder, n + 1);
  if (folder[n - 1] != '/') strcpy(g_saveFolderOverride + n, "/");
}

const char* Platform_GetSaveFolder() {
  if (g_saveFolderOverride) return g_saveFolderOverride;
  if (g_saveFolder) return g_saveFolder;
  const char* name = g_gameName ? g_gameName : "";
  if (!SafeFolderName(name)) {
    if (!g_warnedName) DebugConsole->Output("Save folder: the game's name \"%s\" is not a folder name\n", name);
    g_warnedName = true;
    return nullptr;
  }
  const char* base = getenv(g_roaming ? "XDG_CONFIG_HOME" : "XDG_DATA_HOME");
  char* made = nullptr;
  // The base directory spec ignores relative values.
  if (!base || base[0] != '/') {
    const char* home = getenv("HOME");
    if (!home || home[0] != '/') return nullptr;
    const char* tail = g_roaming ? ".config" : ".local/share";
    size_t n = strlen(home) + strlen(tail) + 2;
    made = static_cast<char*>(MEM_ALLOC(n));
    Path_Join(made, n, home, tail);
    base = made;
  }
  size_t n = strlen(base) + strlen(name) + 3;
  char* folder = static_cast<char*>(MEM_ALLOC(n));
  Path_Join(folder, n, base, name);
  strcat(folder, "/");
  MEM_FREE(made);
  g_saveFolder = folder;
  return g_saveFolder;
}

STARTUP_CODE void WorkingDirectory_Init(const char* gameFilePath) {
  if (g_workingDirectoryDone || !gameFilePath) return;
  g_workingDirectoryDone = true;
  g_workingDirectory = FolderOf(gameFilePath);
  if (!g_workingDirectory) {
    g_workingDirectory = String_Dup("");
    return;
  }
  static const char kRule[] = "#########################################################################\n";
  OutputConsole->Output("%s", kRule);
  OutputConsole->Output("####!!!!$$$$$$ pwd - %s\n", g_workingDirectory);
  OutputConsole->Output("%s", kRule);
}

const char* WorkingDirectory_Get() { return g_workingDirectory; }

STARTUP_CODE void Platform_FreeFolders() {
  Drop(g_gameFilePath);
  Drop(g_gameName);
  Drop(g_gameFolder);
  Drop(g_saveFolder);
  Drop(g_exePath);
  Drop(g_workingDirectory);
  g_workingDirectoryDone = false;
  g_warnedName = false;
  g_roaming = false;
}

namespace {
// One "a@b" file of the open folder moves to "a/b" there.
bool MoveAtFile(int dirFd, const char* name) {
  if (!name || !strchr(name, '@')) return false;
  size_t n = strlen(name);
  if (n >= 2048) return false;
  char target[2048];
  memcpy(target, name, n + 1);
  // Every part must name a folder or file here: no empty part, "." or "..", no separator.
  if (strchr(name, '/')) return false;
  for (char* part = target;;) {
    char* at = strchr(part, '@');
    size_t len = at ? size_t(at - part) : strlen(part);
    if (len == 0 || (len == 1 && part[0] == '.') || (len == 2 && part[0] == '.' && part[1] == '.')) return false;
    if (!at) break;
    *at = 0;
    if (mkdirat(dirFd, target, 0755) != 0 && errno != EEXIST) return false;
    *at = '/';
    part = at + 1;
  }
  // A file already at the new name is kept; the '@' file then stays where it is.
  return renameat2(dirFd, name, dirFd, target, RENAME_NOREPLACE) == 0;
}
}  // namespace

STARTUP_CODE void Platform_MoveAtFiles(const char* folder) {
  if (!folder || !folder[0]) return;
  int dirFd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return;
  DIR* dir = fdopendir(dup(dirFd));
  if (!dir) {
    close(dirFd);
    return;
  }
  // The names are gathered first: moving files while reading the folder could skip or repeat entries.
  char** names = nullptr;
  size_t count = 0, capacity = 0;
  while (struct dirent* e = readdir(dir)) {
    // Hidden files (a leading dot), folders, links and other non-plain files stay.
    struct stat st;
    if (e->d_name[0] == '.' || !strchr(e->d_name, '@')) continue;
    if (fstatat(dirFd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) || !(st.st_mode & S_IWUSR))
      continue;
    if (count == capacity) {
      capacity = capacity ? capacity * 2 : 16;
      names = static_cast<char**>(MEM_REALLOC(names, sizeof(char*) * capacity));
    }
    names[count++] = String_Dup(e->d_name);
  }
  closedir(dir);
  for (size_t i = 0; i < count; ++i) {
    MoveAtFile(dirFd, names[i]);
    MEM_FREE(names[i]);
  }
  MEM_FREE(names);
  close(dirFd);
}
