// The ini built-ins over the one current ini document, and the registry
// built-ins. There is no system registry here: the registry built-ins keep
// their named values in memory for the life of the process.
#pragma once
#include <cstdint>

// Registration in the file area's order (the file area calls them).
void RegisterRegistryFunctions();
void RegisterIniFunctions();

// Shutdown and tests: the current ini document is dropped as it stands (a
// document is written only on close or the next open) and the registry
// table is emptied.
void IniFunctions_Free();

// The registry store: names compare without case; entries are appended.
struct RegistryEntry {
  char* name;
  char* value;  // may be null
  RegistryEntry* next;
  void SetValue(const char* text);
};

class RegistryTable {
 public:
  RegistryEntry* Find(const char* name) const;
  bool Exists(const char* name) const { return Find(name) != nullptr; }
  RegistryEntry* Append(const char* name);
  void Clear();

 private:
  RegistryEntry* m_head = nullptr;
  RegistryEntry* m_tail = nullptr;
};
