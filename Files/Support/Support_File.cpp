// The portable half: path parts and the search result list.
#include "Files/Support/Support_File.h"

#include <cstring>

#include "Files/Code/Code_Value.h"
#include "Platform/MemoryManager.h"

namespace {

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
  const char* name = s ? s + 1 : path;
  const char* dot = strrchr(name, '.');
  if (!dot) return String_DupRange("", 0);
  return String_DupRange(dot, strlen(dot));
}

namespace {
uint32_t NameHash(const char* name) {
  uint32_t h = 2166136261u;  // FNV-1a
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p) h = (h ^ *p) * 16777619u;
  return h;
}
}  // namespace

void FileNameList::Clear() {
  for (int32_t i = 0; i < count; ++i) MEM_FREE(names[i]);
  MEM_FREE(names);
  MEM_FREE(slots_);
  names = nullptr;
  slots_ = nullptr;
  cursor = 0;
  count = 0;
  capacity_ = 0;
  slotCount_ = 0;
}

// The slot holding the name, or the empty slot where it would go.
int32_t* FileNameList::FindSlot(const char* name, uint32_t hash) {
  uint32_t mask = uint32_t(slotCount_ - 1);
  for (uint32_t i = hash & mask;; i = (i + 1) & mask) {
    int32_t* slot = &slots_[i];
    if (*slot == 0 || !strcmp(names[*slot - 1], name)) return slot;
  }
}

void FileNameList::Rehash(int32_t slotCount) {
  MEM_FREE(slots_);
  slots_ = static_cast<int32_t*>(MEM_ALLOC(sizeof(int32_t) * size_t(slotCount)));  // zero-filled
  slotCount_ = slotCount;
  for (int32_t i = 0; i < count; ++i) *FindSlot(names[i], NameHash(names[i])) = i + 1;
}

void FileNameList::Add(const char* name) {
  if (!name || File_IsDotEntry(name)) return;
  if ((count + 1) * 2 > slotCount_) Rehash(slotCount_ ? slotCount_ * 2 : 64);
  uint32_t hash = NameHash(name);
  int32_t* slot = FindSlot(name, hash);
  if (*slot != 0) return;
  if (count == capacity_) {
    capacity_ = capacity_ ? capacity_ * 2 : 16;
    names = static_cast<char**>(MEM_REALLOC(names, sizeof(char*) * size_t(capacity_)));
  }
  names[count++] = String_DupRange(name, strlen(name));
  *slot = count;
}
