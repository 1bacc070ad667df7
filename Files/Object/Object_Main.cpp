#include "Files/Object/Object_Main.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <new>

#include "Files/Base/Console.h"
#include "Files/Instance/Instance_Class.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Event.h"
#include "Files/Runner/Runner_Form.h"

Hash<CObject>* Object_Table = nullptr;
int32_t Object_Count = 0;

STARTUP_CODE void Object_InitTable() {
  Object_FreeAll();
  Object_Table = new (MEM_ALLOC(sizeof(Hash<CObject>))) Hash<CObject>(512, HASH_DELETE);
}

namespace {
// A parent chain that leads back to an object has no end: every event lookup
// and family list would walk it. Gives the first object on such a loop, or -1.
int32_t FirstParentLoop() {
  if (Object_Count <= 0) return -1;
  // 0 unseen, 1 on the chain being walked, 2 known to end.
  uint8_t* state = static_cast<uint8_t*>(MEM_ALLOC(size_t(Object_Count)));
  memset(state, 0, size_t(Object_Count));
  int32_t found = -1;
  auto next = [](int32_t i) {
    const CObject* o = Object_Get(i);
    return o != nullptr && o->parentIndex >= 0 && o->parentIndex < Object_Count && Object_Exists(o->parentIndex)
               ? o->parentIndex
               : -1;
  };
  for (int32_t i = 0; i < Object_Count && found < 0; ++i) {
    if (state[i] != 0 || !Object_Exists(i)) continue;
    int32_t j = i;
    while (j >= 0 && state[j] == 0) {
      state[j] = 1;
      j = next(j);
    }
    if (j >= 0 && state[j] == 1) found = j;
    for (int32_t k = i; k >= 0 && state[k] == 1; k = next(k)) state[k] = 2;
  }
  MEM_FREE(state);
  return found;
}
}  // namespace

STARTUP_CODE bool Object_LoadChunk(const uint8_t* payload, uint32_t length, const uint8_t* image, uint32_t imageLength,
                      int32_t formatVersion) {
  if (Object_Table == nullptr) Object_InitTable();
  if (length < 4) return false;
  uint32_t count = Form_ReadU32(payload);
  if (count > (length - 4) / 4) return false;
  if (count > uint32_t(INSTANCE_ID_BASE)) {
    char reason[160];
    snprintf(reason, sizeof reason, "its object chunk holds %u objects, more than the %d object indices below instance ids",
             count, INSTANCE_ID_BASE);
    Form_Refuse(reason);
    return false;
  }
  Object_Count = static_cast<int32_t>(count);
  bool ok = true;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t off = Form_ReadU32(payload + 4 + 4 * i);
    if (off == 0) continue;
    CObject* obj = new CObject(static_cast<int32_t>(i));
    if (!obj->LoadFromEntry(image, imageLength, off, formatVersion)) {
      delete obj;
      ok = false;
      break;
    }
    uint32_t nameOff = Form_ReadU32(image + off);
    if (nameOff != 0 && nameOff < imageLength &&
        memchr(image + nameOff, 0, imageLength - nameOff) != nullptr) {
      obj->SetName(reinterpret_cast<const char*>(image + nameOff));
    }
    Object_Table->Insert(static_cast<int32_t>(i), obj);
  }
  Object_LinkParents();
  int32_t loop = ok ? FirstParentLoop() : -1;
  if (loop >= 0) {
    char reason[320];
    snprintf(reason, sizeof reason, "the parents of object %d (%.200s) lead back to it", loop, Object_GetName(loop));
    Form_Refuse(reason);
    return false;
  }
  return ok;
}

STARTUP_CODE bool Object_LoadFormChunk(const uint8_t* payload, uint32_t length, uint8_t* base) {
  const SFormState& form = Form_State();
  if (base == nullptr || base != form.base) return false;
  return Object_LoadChunk(payload, length, base, form.length, int32_t(form.version));
}

STARTUP_CODE void Object_InstallLoader() {
  Chunk_SetLoader("OBJT", Object_LoadFormChunk);
  Chunk_SetReset(eReset_Object, Object_InitTable);
}

namespace {
// How many objects have each object index as their parent, as of
// g_ChildrenGeneration: every parent change elsewhere moves the events
// generation on, and Object_Delete keeps the counts itself. A delete of an
// object with no children skips the walk of every object.
int32_t* g_Children = nullptr;
int32_t g_ChildrenCapacity = 0;
uint32_t g_ChildrenGeneration = 0;
bool g_ChildrenValid = false;

void ForgetChildren() {
  MEM_FREE(g_Children);
  g_Children = nullptr;
  g_ChildrenCapacity = 0;
  g_ChildrenValid = false;
}

int32_t* ChildrenOf(const CObject* obj) {
  if (!g_ChildrenValid || g_ChildrenGeneration != Object_EventsGeneration) {
    int32_t n = Object_Count > 0 ? Object_Count : 1;
    if (n > g_ChildrenCapacity) {
      g_Children = static_cast<int32_t*>(MEM_REALLOC(g_Children, sizeof(int32_t) * size_t(n)));
      g_ChildrenCapacity = n;
    }
    memset(g_Children, 0, sizeof(int32_t) * size_t(g_ChildrenCapacity));
    Hash<CObject>::Iterator it;
    for (CObject* o = Object_Table->First(&it); o != nullptr; o = Object_Table->Next(&it)) {
      int32_t p = o->parent != nullptr ? o->parent->index : -1;
      if (p >= 0 && p < g_ChildrenCapacity) ++g_Children[p];
    }
    g_ChildrenGeneration = Object_EventsGeneration;
    g_ChildrenValid = true;
  }
  // Null for an index made after the count: no object has been given a
  // parent since (that would have moved the generation on), so none has it.
  return obj->index >= 0 && obj->index < g_ChildrenCapacity ? &g_Children[obj->index] : nullptr;
}
}  // namespace

STARTUP_CODE void Object_LinkParents() {
  if (Object_Table == nullptr) return;
  g_ChildrenValid = false;
  Hash<CObject>::Iterator it;
  for (CObject* o = Object_Table->First(&it); o != nullptr; o = Object_Table->Next(&it)) {
    if (o->parentIndex < 0 || o->parentIndex > 99999) continue;
    CObject* p = Object_Table->Find(o->parentIndex);
    if (p != nullptr) o->parent = p;
  }
}

STARTUP_CODE bool Object_Prepare() {
  DebugConsole->Output("Preparing %d objects:\n", Object_Count);
  if (Object_Table != nullptr) {
    Hash<CObject>::Iterator it;
    for (CObject* o = Object_Table->First(&it); o != nullptr; o = Object_Table->Next(&it)) {
      DebugConsole->Output("\tObjects %d: %s\n", o->index, o->name ? o->name : "");
      if (!o->CompileEvents()) return false;
    }
  }
  Object_LinkParents();
  return true;
}

CObject* Object_Get(int32_t index) { return Object_Table ? Object_Table->Find(index) : nullptr; }

bool Object_Exists(int32_t index) { return Object_Get(index) != nullptr; }

const char* Object_GetName(int32_t index) {
  CObject* o = Object_Get(index);
  return (o != nullptr && o->name != nullptr) ? o->name : "<undefined>";
}

int32_t Object_FindByName(const char* name) {
  if (Object_Table == nullptr || name == nullptr) return -1;
  Hash<CObject>::Iterator it;
  for (CObject* o = Object_Table->First(&it); o != nullptr; o = Object_Table->Next(&it)) {
    if (o->name != nullptr && strcmp(o->name, name) == 0) return o->index;
  }
  return -1;
}

namespace {
// Deleted indices, lowest on top (a min-heap): handed out again only once
// every index below instance ids has been used.
int32_t* g_FreeIndices = nullptr;
int32_t g_FreeCount = 0, g_FreeCapacity = 0;

void FileFreeIndex(int32_t index) {
  if (g_FreeCount == g_FreeCapacity) {
    g_FreeCapacity = g_FreeCapacity == 0 ? 64 : g_FreeCapacity * 2;
    g_FreeIndices = static_cast<int32_t*>(MEM_REALLOC(g_FreeIndices, sizeof(int32_t) * size_t(g_FreeCapacity)));
  }
  g_FreeIndices[g_FreeCount++] = index;
  std::push_heap(g_FreeIndices, g_FreeIndices + g_FreeCount, std::greater<int32_t>());
}

void ForgetFreeIndices() {
  MEM_FREE(g_FreeIndices);
  g_FreeIndices = nullptr;
  g_FreeCount = g_FreeCapacity = 0;
}
}  // namespace

int32_t Object_Add() {
  if (Object_Table == nullptr) Object_InitTable();
  // The cap counts the objects there are; fresh indices come first, so a
  // game that never passes the range sees the indices it always did.
  if (Object_Table->Count >= INSTANCE_ID_BASE) return -1;
  int32_t index = Object_Count;
  if (Object_Count >= INSTANCE_ID_BASE) {
    if (g_FreeCount == 0) return -1;
    std::pop_heap(g_FreeIndices, g_FreeIndices + g_FreeCount, std::greater<int32_t>());
    index = g_FreeIndices[--g_FreeCount];
  }
  CObject* obj = new CObject(index);
  char digits[16];
  int n = snprintf(digits, sizeof digits, "%d", index);
  char* name = static_cast<char*>(MEM_ALLOC(n + 12));
  memcpy(name, "__newobject", 11);
  memcpy(name + 11, digits, n + 1);
  obj->TakeName(name);
  Object_Table->Insert(index, obj);
  if (index == Object_Count) ++Object_Count;
  return index;
}

namespace {
// Deleted objects whose handlers may still be running, or whose instance
// list a walk may still hold: freed between stages (Object_FreeRetired).
CObject** g_Retired = nullptr;
int32_t g_RetiredCount = 0, g_RetiredCapacity = 0;
}  // namespace

uint32_t Object_EventsGeneration = 0;

bool Object_Delete(int32_t index) {
  CObject* obj = Object_Get(index);
  if (obj != nullptr) {
    // Nothing may keep pointing at the record: its instances become unbound
    // (as instances of an unknown object are) and its children lose their
    // parent. Its own list keeps its nodes until the record is freed.
    for (auto* n = obj->instances.First; n != nullptr; n = n->Next) {
      CInstance* inst = n->Value;
      if (inst->joinedObject == obj) inst->joinedObject = nullptr;
      for (CObject* a = obj->parent; a != nullptr; a = a->parent) a->familyInstances.Remove(inst);
    }
    int32_t* children = ChildrenOf(obj);
    if (children != nullptr && *children != 0) {
      Hash<CObject>::Iterator it;
      for (CObject* o = Object_Table->First(&it); o != nullptr; o = Object_Table->Next(&it)) {
        if (o->parent == obj) {
          o->parent = nullptr;
          // The index may be handed out again: no walk by index may reach the newcomer.
          o->parentIndex = -1;
          if (Object_JoinCount > 0) Object_FamiliesIrregular = true;
        }
      }
      *children = 0;
    }
    if (obj->parent != nullptr) {
      if (int32_t* siblings = ChildrenOf(obj->parent)) --*siblings;
    }
    Instance_ForgetObject(obj);
    Object_Table->Delete(index, HASH_KEEP);
    obj->parent = nullptr;
    ++Object_EventsGeneration;
    // The counts followed this delete.
    if (g_ChildrenValid) g_ChildrenGeneration = Object_EventsGeneration;
    if (g_RetiredCount == g_RetiredCapacity) {
      g_RetiredCapacity = g_RetiredCapacity == 0 ? 16 : g_RetiredCapacity * 2;
      g_Retired = static_cast<CObject**>(MEM_REALLOC(g_Retired, sizeof(CObject*) * size_t(g_RetiredCapacity)));
    }
    g_Retired[g_RetiredCount++] = obj;
    FileFreeIndex(index);
    // No list or collision pair names it, nor a handler its children inherited from it.
    ObjectLists_Build();
  }
  return true;
}

void Object_FreeRetired() {
  for (int32_t i = 0; i < g_RetiredCount; ++i) {
    // Its instances may be gone by now: the nodes go without a look at them.
    g_Retired[i]->instances.Clear(HASH_KEEP);
    g_Retired[i]->familyInstances.Clear(HASH_KEEP);
    delete g_Retired[i];
  }
  MEM_FREE(g_Retired);
  g_Retired = nullptr;
  g_RetiredCount = g_RetiredCapacity = 0;
}

void Object_ClearInstanceLists() {
  if (Object_Table == nullptr) return;
  Hash<CObject>::Iterator it;
  for (CObject* o = Object_Table->First(&it); o != nullptr; o = Object_Table->Next(&it)) o->ClearInstanceLists();
  // Every list is empty: the next joins follow the parent chains again.
  Object_FamiliesIrregular = false;
}

STARTUP_CODE void Object_FreeAll() {
  Object_FreeRetired();
  ForgetFreeIndices();
  ForgetChildren();
  Instance_ForgetObjectNames();
  Object_Count = 0;
  if (Object_Table == nullptr) return;
  Object_Table->Clear(HASH_DELETE);
  Object_Table->~Hash();
  MEM_FREE(Object_Table);
  Object_Table = nullptr;
}
