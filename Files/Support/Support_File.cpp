// The portable half: path parts and the search result list.
#include "Files/Support/Support_File.h"

#include <cstring>

#include "Files/Code/Code_Value.h"
#include "Platform/MemoryManager.h"

namespace {

// In "a\b/c" the backslash is taken although a '/' comes later, so the folder is "a" and the name
// "b/c".
const char* LastSeparator(const char* path) {
  const char* s = strrchr(path, '\\');
  return s ? s : strrchr(path, '/');
}
}  // namespace

bool File_IsDotEntry(const char* name) {
  return name && name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}

void Path_StripTrailingBackslash(char* path) {
  if (!path) return;
  size_t n = strlen(path);
  if (n >= 2 && path[n - 1] == '/') path[n - 1] = 0;
}

char* File_GetDirectoryName(const char* path) {
  if (!path) return String_DupRange("", 0);
  const char* s = LastSeparator(path);
  // A separator at position 0 answers like none at all: "/a" gives an empty folder, not "/".
  if (!s || s == path) return String_DupRange("", 0);
  return String_DupRange(path, static_cast<size_t>(s - path));
}

char* File_GetFileName(const char* path) {
  if (!path) return String_DupRange("", 0);
  const char* s = LastSeparator(path);
  const char* name = s ? s + 1 : path;
  return String_DupRange(name, strlen(name));
}

char* File_GetDrive(const char*) { return String_DupRange("", 0); }

char* File_GetExtension(const char* path) {
  if (!path) return String_DupRange("", 0);
  const char* s = LastSeparator(path);
  // The dot is sought in the last part only, so "a.b/c" has no extension, while ".cfg" is all
  // extension.
  const char* name = s ? s + 1 : path;
  const char* dot = strrchr(name, '.');
  if (!dot) return String_DupRange("", 0);
  return String_DupRange(dot, strlen(dot));
}

// Reaches the text through the list each time, since Add may move the names array when it grows.
const char* FileNameList::NameAt(const void* list, int32_t entry) {
  return static_cast<const FileNameList*>(list)->names[entry];
}

void FileNameList::Clear() {
  for (int32_t i = 0; i < count; ++i) MEM_FREE(names[i]);
  MEM_FREE(names);
  index_.Clear();
  names = nullptr;
  cursor = 0;
  count = 0;
  // Goes back to 0 together with names: Add allocates only when count equals capacity_, so an old
  // capacity would make it write through null.
  capacity_ = 0;
}

void FileNameList::Add(const char* name) {
  if (!name || File_IsDotEntry(name) || index_.Find(name) >= 0) return;
  if (count == capacity_) {
    capacity_ = capacity_ ? capacity_ * 2 : 16;
    names = static_cast<char**>(MEM_REALLOC(names, sizeof(char*) * size_t(capacity_)));
  }
  names[count] = String_DupRange(name, strlen(name));
  // The copy must already stand in names, because the index reads texts back by entry number
  // through NameAt.
  index_.Add(count++, false);
}
