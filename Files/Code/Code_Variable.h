// The user-variable name table: every variable name that is not built in gets
// the id 100,000 + its entry index. Entries are only ever appended.
#pragma once
#include <cstdint>

constexpr int32_t VARIABLE_USER_BASE = 100000;

// Id of the name, appending it when new (a null name is stored as null).
int32_t Code_Variable_FindOrAdd(const char* name);
// Id of the name, or -1 when it is not in the table.
int32_t Code_Variable_Find(const char* name);
int32_t Code_Variable_Count();
// Process teardown: releases every name.
void Code_Variable_FreeAll();

// Name of any variable id; the text is borrowed. Null only for a user name
// that was added as null.
const char* Variable_GetName(int32_t id);
