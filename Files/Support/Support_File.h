// Files and folders on the host: starting programs and documents, the game's
// private temporary folder, recursive folder creation and deletion, existence
// tests, path parts and the back ends of the directory search. Every text
// returned is a new tracked block the caller frees.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Platform/NameIndex.h"

// Processes: the program starts with an argument vector (no shell ever sees
// the text); the arguments are split into words at blanks, with double quotes
// grouping. Documents and web addresses go through Platform_ShellOpen.
bool File_RunProgram(const char* program, const char* arguments, const char* directory, bool wait);
// Called between the 50 ms sleeps while File_RunProgram waits (the process
// shell hands in its message pump); null pumps nothing. A false answer (the
// game is closing) ends the wait; the program goes on by itself.
void File_SetWaitPump(bool (*pump)());
// A child started without waiting for it: children that have ended are reaped
// now and at every later call, however many there are.
void File_KeepChild(int32_t pid);
// Starts a program (searched on PATH) in a folder (null or "" keeps ours)
// with the default action for every signal the game ignores for itself;
// its process id, or -1.
int32_t File_SpawnChild(const char* program, char* const argv[], const char* directory);
char* File_GetCurrentDirectory();

// The temp folder: "<base>/lc_ttt_XXXXXX", private to the user (mode 0700).
void File_CreateTempDirectory();
bool File_SetTempDirectory(const char* base);
char* File_GetTempDirectory();  // null when none was made
void File_InitTempDirectory();
void File_DeleteTempDirectory();
// Removes the temp folder with async-signal-safe calls only: for ends that skip
// the teardown (a signal while a box waits, std::exit). Only the process that
// made it removes it.
void File_RemoveTempDirectoryNow();

// Writes a whole file so that a failure never leaves it half written: a regular
// file (or a new one) is written beside itself and renamed into place; other
// targets (devices, pipes) are written directly. False unless every byte and
// the close succeeded; errno tells why.
bool File_WriteWhole(const char* path, const void* data, int32_t size);

// The same in pieces: Begin opens a temporary file in the target's folder
// (".tolva-part-XXXXXX", whatever the target's name, so every name the folder
// takes can be written; a new name longer than that is refused here), Part
// appends, End makes it whole on disk and renames it into place. A failure
// anywhere removes the temporary file; errno tells why. Abandon removes it
// without touching the target.
struct SFileWriter {
  int fd = -1;
  char* temp = nullptr;  // null when the target is written directly (a device)
  char* path = nullptr;
  bool failed = false;
  int error = 0;
};
bool File_BeginWrite(SFileWriter* w, const char* path);
bool File_WritePart(SFileWriter* w, const void* data, size_t size);
bool File_EndWrite(SFileWriter* w);
void File_AbandonWrite(SFileWriter* w);
// True for the names File_BeginWrite gives its temporary files (the last
// part of a path: ".tolva-part-" and six letters or digits); the directory
// search does not list them.
bool File_IsTemporaryName(const char* name);
// Removes the temporary files a killed process left in a folder and the
// folders below it (links are not followed); answers how many went.
int32_t File_RemoveTemporaryFiles(const char* folder);
bool File_Exists(const char* path);
// Renames only when nothing has the new name yet (as the game's platform does).
bool File_RenameNoReplace(const char* from, const char* to);
// True when both paths name one existing file.
bool File_SameFile(const char* a, const char* b);
bool Directory_Exists(const char* path);
// Makes the folder and every missing folder above it; a relative path is
// taken from the current folder. Only '/' separates folders here, as for the
// system: a game's '\\' is turned into '/' when its name is mapped.
bool Directory_CreateRecursive(const char* path);
// Makes the folders of a file's path (the part before its last '/').
void File_CreateParentDirectories(const char* filePath);
// Deletes a folder and everything in it; symbolic links are removed, never
// followed. A path that is itself a link is refused.
bool Directory_DeleteRecursive(const char* path);
bool File_IsDotEntry(const char* name);
// Removes one trailing separator ('/'); a one-character path stays.
void Path_StripTrailingBackslash(char* path);

// Path parts. A '\' anywhere wins over '/', as in names written for the
// original platform.
char* File_GetDirectoryName(const char* path);
char* File_GetFileName(const char* path);
char* File_GetDrive(const char* path);      // always empty: no drive letters here
char* File_GetExtension(const char* path);  // with its dot; empty when none

// Attribute bits kept by the search: 1 read-only, 2 hidden, 4 system,
// 16 directory, 32 archive.
enum : int32_t {
  kFileAttrReadOnly = 1,
  kFileAttrHidden = 2,
  kFileAttrSystem = 4,
  kFileAttrDirectory = 16,
  kFileAttrArchive = 32,
  kFileAttrMask = 0x37
};

struct FileNameList {
  FileNameList() = default;
  FileNameList(const FileNameList&) = delete;
  FileNameList& operator=(const FileNameList&) = delete;
  int32_t cursor = 0;
  int32_t count = 0;
  char** names = nullptr;
  void Clear();
  // Appends a copy unless the name is "." or ".." or already listed.
  void Add(const char* name);

 private:
  static const char* NameAt(const void* list, int32_t entry);
  // Room in names, and an index of them, so that a folder of many thousand
  // files is listed in linear time.
  int32_t capacity_ = 0;
  CNameIndex index_{NameAt, this};
};

// Fills the list from two patterns ("folder/name-pattern", '*' and '?'
// wild cards; "*.*" matches every name) by the attribute rule.
void File_FindFirst(FileNameList* list, const char* pattern1, const char* pattern2, double attributes);
int32_t File_GetAttributes(const char* path);
// The attribute bits of an entry as the search sees it.
int32_t File_AttributesOf(const char* name, uint32_t mode);
