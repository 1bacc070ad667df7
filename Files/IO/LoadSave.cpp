#include "Files/IO/LoadSave.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <cstring>
#include <strings.h>

#include "Files/Base/Console.h"
#include "Files/Run/Run_Folders.h"
#include "Files/Support/Support_File.h"
#include "Files/Support/Support_Path.h"
#include "Platform/MemoryManager.h"

namespace {
struct WhitelistEntry {
  WhitelistEntry* next;
  char* name;
  bool isFolder;
};
WhitelistEntry* g_openList = nullptr;
WhitelistEntry* g_saveList = nullptr;
// Set while a caller that gives its own one line for a refusal maps a name.
bool g_quiet = false;

void Push(WhitelistEntry*& head, const char* path, bool isFolder) {
  if (!path) return;
  auto* e = static_cast<WhitelistEntry*>(MEM_ALLOC(sizeof(WhitelistEntry)));
  size_t n = strlen(path);
  e->name = static_cast<char*>(MEM_ALLOC(n + 1));
  memcpy(e->name, path, n + 1);
  e->isFolder = isFolder;
  e->next = head;
  head = e;
}

void FreeList(WhitelistEntry*& head) {
  while (head) {
    WhitelistEntry* n = head->next;
    MEM_FREE(head->name);
    MEM_FREE(head);
    head = n;
  }
}

// A name matches a file the user picked when it is that path, or a spelling
// that differs only in case and names the same file (a case-blind file
// system). Case alone never lets a name reach a file the user did not pick:
// on a case-sensitive disk "/A/B.TXT" is another file, in another folder.
bool IsPicked(const char* entry, const char* full) {
  if (!strcmp(entry, full)) return true;
  return !strcasecmp(entry, full) && File_SameFile(entry, full);
}

char* FullPath(const char* name) {
  char* cwd = File_GetCurrentDirectory();
  char* full = Path_MakeFull(name, cwd);
  MEM_FREE(cwd);
  return full;
}

// The path with every symbolic link resolved: the deepest part that exists
// goes through realpath and the parts below it, which do not exist yet and
// so cannot be links, are put back. Empty when a link leads nowhere.
std::string RealPath(const char* path) {
  std::string head(path), tail;
  for (;;) {
    struct stat st;
    if (lstat(head.c_str(), &st) == 0) {
      char resolved[PATH_MAX];
      if (!realpath(head.c_str(), resolved)) return std::string();
      return std::string(resolved) + tail;
    }
    size_t slash = head.find_last_of('/');
    if (slash == std::string::npos || slash == 0) return head + tail;
    tail = head.substr(slash) + tail;
    head.erase(slash);
  }
}

// A mapped path stays inside its folder once links are followed: a link in
// the save or game folder cannot lead a script's file outside them.
bool StaysInside(const char* path, const char* folder) {
  if (!folder || !folder[0]) return false;
  std::string real = RealPath(path), base = RealPath(folder);
  return !real.empty() && !base.empty() && Path_After(real.c_str(), base.c_str()) != nullptr;
}

void RefuseEscape(char* out, const char* folder) {
  if (out[0] && !StaysInside(out, folder)) {
    if (!g_quiet) OutputConsole->Output("Error! not allowing '%s': it leads outside the game's folders\n", out);
    out[0] = 0;
  }
}

size_t Limit(size_t capacity) { return capacity < LOADSAVE_PATH_SIZE ? capacity : LOADSAVE_PATH_SIZE; }

void RefuseLength(const char* full, size_t capacity) {
  if (!g_quiet) OutputConsole->Output("Error! not allowing save with filename '%s': the path is longer than %d bytes\n", full,
                        int(capacity - 1));
}

// Opens a regular file for reading: a folder or a device is no file here.
FILE* OpenRegular(const char* path) {
  if (!path || !path[0]) return nullptr;
  FILE* f = fopen(path, "rb");
  if (!f) return nullptr;
  struct stat st;
  if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) {
    fclose(f);
    return nullptr;
  }
  return f;
}

// A full path into the game's own temporary folder (temp_directory, which the
// engine made at start-up) is used where it is, for reads and writes alike;
// a link inside that leads out of it is refused. False when the name is not
// such a path.
bool InTempFolder(char* out, size_t capacity, const char* name, const char* full) {
  if (name[0] != '/') return false;
  char* temp = File_GetTempDirectory();
  bool inside = temp && temp[0] && Path_After(full, temp) != nullptr;
  if (inside) {
    if (!Path_Copy(out, capacity, full)) RefuseLength(full, capacity);
    else RefuseEscape(out, temp);
  }
  MEM_FREE(temp);
  return inside;
}

// The part of a name's full path that goes below an area's folder (the game
// folder for reads, the save folder for writes), or null when it lies outside.
// A relative name is taken from the current folder, so a game started from a
// sub-folder, the home folder or / finds the same files. A full path already
// inside the area, or inside the game file's folder, keeps its place below it
// whatever folder the game was started from.
const char* RestInArea(const char* name, const char* full, const char* cwd, const char* area, const char* work,
                       bool picked) {
  bool relative = name[0] != '/';
  const char* rest = relative && !picked ? Path_After(full, cwd) : nullptr;
  if (!rest) rest = Path_After(full, area);
  if (!rest && work && work[0]) rest = Path_After(full, work);
  if (!rest && !picked) rest = Path_After(full, cwd);
  return rest;
}
}  // namespace

void LoadSave_AddOpenWhitelist(const char* path) { Push(g_openList, path, false); }
void LoadSave_AddSaveWhitelist(const char* path, bool isFolder) { Push(g_saveList, path, isFolder); }
void LoadSave_FreeWhitelists() {
  FreeList(g_openList);
  FreeList(g_saveList);
}

void LoadSave_Init() {}

void LoadSave_BundleFileName(char* out, size_t capacity, const char* name) {
  if (!out || capacity == 0) return;
  out[0] = 0;
  capacity = Limit(capacity);
  if (!name) return;
  char* full = FullPath(name);
  if (InTempFolder(out, capacity, name, full)) {
    MEM_FREE(full);
    return;
  }
  char* cwd = File_GetCurrentDirectory();
  const char* game = Platform_GetGameFolder();
  const char* work = WorkingDirectory_Get();
  // A file picked in a dialog outside the game folder is read where it is.
  bool picked = false;
  for (WhitelistEntry* e = g_openList; e && !picked; e = e->next) picked = IsPicked(e->name, full);
  const char* rest = RestInArea(name, full, cwd, game, work, picked);
  if (rest) {
    Path_Join(out, capacity, game, rest);
    RefuseEscape(out, game);
  } else if (picked) {
    Path_Copy(out, capacity, full);
  }
  MEM_FREE(cwd);
  MEM_FREE(full);
}

void LoadSave_SaveFileName(char* out, size_t capacity, const char* name) {
  if (!out || capacity == 0) return;
  out[0] = 0;
  capacity = Limit(capacity);
  if (!name) return;
  char* full = FullPath(name);
  if (InTempFolder(out, capacity, name, full)) {
    MEM_FREE(full);
    return;
  }
  bool whitelisted = false;
  for (WhitelistEntry* e = g_saveList; e; e = e->next) {
    bool match = e->isFolder ? Path_After(full, e->name) != nullptr : IsPicked(e->name, full);
    if (match) {
      whitelisted = true;
      break;
    }
  }
  char* cwd = File_GetCurrentDirectory();
  const char* save = Platform_GetSaveFolder();
  const char* work = WorkingDirectory_Get();
  // A file picked in a dialog outside the game's folders is written where the user picked it.
  const char* rest = save ? RestInArea(name, full, cwd, save, work, whitelisted) : nullptr;
  if (rest) {
    if (!Path_Join(out, capacity, save, rest)) RefuseLength(full, capacity);
    else if (whitelisted) OutputConsole->Output("Warning! Save location - redirected to: '%s'\n", out);
    else RefuseEscape(out, save);
  } else if (whitelisted) {
    if (!Path_Copy(out, capacity, full)) RefuseLength(full, capacity);
  } else if (!g_quiet) {
    OutputConsole->Output("Error! not allowing save with filename '%s'\n", full);
  }
  MEM_FREE(cwd);
  MEM_FREE(full);
}

uint8_t* LoadSave_ReadWholeFile(const char* path, int32_t* outSize) {
  if (outSize) *outSize = 0;
  FILE* f = OpenRegular(path);
  if (!f) return nullptr;
  setvbuf(f, nullptr, _IOFBF, 32768);
  uint8_t* data = nullptr;
  long size = -1;
  if (fseek(f, 0, SEEK_END) == 0) size = ftell(f);
  // The allocator and the callers count in signed 32 bits.
  if (size >= 0 && size < 0x7FFFFFF0L && fseek(f, 0, SEEK_SET) == 0) {
    data = static_cast<uint8_t*>(MEM_ALLOC(size > 0 ? size : 1));
    if (size > 0 && fread(data, 1, static_cast<size_t>(size), f) != static_cast<size_t>(size)) {
      MEM_FREE(data);
      data = nullptr;
    }
  }
  fclose(f);
  if (data && outSize) *outSize = static_cast<int32_t>(size);
  return data;
}

uint8_t* LoadSave_ReadSaveFile(const char* name, int32_t* outSize) {
  char path[LOADSAVE_PATH_SIZE];
  LoadSave_SaveFileName(path, sizeof(path), name);
  return LoadSave_ReadWholeFile(path, outSize);
}

uint8_t* LoadSave_ReadBundleFile(const char* name, int32_t* outSize) {
  char path[LOADSAVE_PATH_SIZE];
  LoadSave_BundleFileName(path, sizeof(path), name);
  return LoadSave_ReadWholeFile(path, outSize);
}

bool LoadSave_WriteWholeFile(const char* path, const void* data, int32_t size) {
  if (!path || !path[0] || size < 0 || (size > 0 && !data)) return false;
  File_CreateParentDirectories(path);
  if (File_WriteWhole(path, data, size)) return true;
  LoadSave_ReportWriteFailure(path, errno);
  return false;
}

void LoadSave_ReportWriteFailure(const char* path, int error) {
  OutputConsole->Output("Cannot write %s: %s (the old file is kept)\n", path ? path : "", strerror(error));
}

bool LoadSave_WriteSaveFile(const char* name, const void* data, int32_t size) {
  char path[LOADSAVE_PATH_SIZE];
  LoadSave_SaveFileName(path, sizeof(path), name);
  return LoadSave_WriteWholeFile(path, data, size);
}

namespace {
bool IsThere(const char* path, bool folder) {
  if (folder) return path[0] && Directory_Exists(path);
  FILE* f = OpenRegular(path);
  if (f) fclose(f);
  return f != nullptr;
}

// The save area's copy first, then the game folder's.
bool Find(char* out, size_t capacity, const char* name, bool folder) {
  if (!out || capacity == 0) return false;
  out[0] = 0;
  if (!name) return false;
  LoadSave_SaveFileName(out, capacity, name);
  if (IsThere(out, folder)) return true;
  LoadSave_BundleFileName(out, capacity, name);
  if (IsThere(out, folder)) return true;
  out[0] = 0;
  return false;
}
}  // namespace

bool LoadSave_FindFile(char* out, size_t capacity, const char* name) { return Find(out, capacity, name, false); }

bool LoadSave_FindFolder(char* out, size_t capacity, const char* name) { return Find(out, capacity, name, true); }

bool LoadSave_FindFileOrSavePath(char* out, size_t capacity, const char* name) {
  g_quiet = true;
  bool found = Find(out, capacity, name, false);
  if (!found && out && capacity > 0) LoadSave_SaveFileName(out, capacity, name);
  g_quiet = false;
  return found;
}

bool LoadSave_FileExists(const char* name) {
  char path[LOADSAVE_PATH_SIZE];
  return LoadSave_FindFile(path, sizeof path, name);
}

bool LoadSave_PrepareWrite(const char* path) {
  if (!path || !path[0]) return false;  // the mapping has said why
  const char* slash = strrchr(path, '/');
  const char* leaf = slash ? slash + 1 : path;
  int error = 0;
  struct stat st;
  if (!leaf[0] || File_IsDotEntry(leaf)) {
    error = EISDIR;
  } else if (stat(path, &st) == 0 && !S_ISREG(st.st_mode)) {
    // A device picked in a dialog is written as it is; a folder is no file.
    if (S_ISDIR(st.st_mode)) error = EISDIR;
  } else {
    File_CreateParentDirectories(path);
    SFileWriter probe;
    if (File_BeginWrite(&probe, path)) File_AbandonWrite(&probe);
    else error = probe.error ? probe.error : EINVAL;
  }
  if (error) OutputConsole->Output("Cannot write %s: %s\n", path, strerror(error));
  return error == 0;
}

uint8_t* LoadSave_ReadFile(const char* name, int32_t* outSize) {
  char path[LOADSAVE_PATH_SIZE];
  if (!LoadSave_FindFile(path, sizeof path, name)) {
    if (outSize) *outSize = 0;
    return nullptr;
  }
  return LoadSave_ReadWholeFile(path, outSize);
}

void LoadSave_RemoveLeftovers() {
  const char* save = Platform_GetSaveFolder();
  int32_t n = save ? File_RemoveTemporaryFiles(save) : 0;
  if (n > 0) OutputConsole->Output("Removed %d unfinished file(s) of an interrupted save from %s\n", n, save);
}

bool LoadSave_SaveFileExists(const char* name) {
  char path[LOADSAVE_PATH_SIZE];
  LoadSave_SaveFileName(path, sizeof(path), name);
  FILE* f = OpenRegular(path);
  if (f) fclose(f);
  return f != nullptr;
}

bool LoadSave_BundleFileExists(const char* name) {
  char path[LOADSAVE_PATH_SIZE];
  LoadSave_BundleFileName(path, sizeof(path), name);
  FILE* f = OpenRegular(path);
  if (f) fclose(f);
  return f != nullptr;
}
