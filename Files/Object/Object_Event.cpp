#include "Files/Object/Object_Event.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Exec.h"
#include "Files/Code/Code_Main.h"
#include "Files/Code/Code_Value.h"
#include "Files/Instance/Instance_Class.h"
#include "Files/Object/Event_Class.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Main.h"
#include "Files/Room/Room_Class.h"
#include "Files/Run/Run_CurrentEvent.h"
#include "Files/Run/Run_Global.h"
#include "Files/Run/Run_Walk.h"

int32_t Event_Depth = 0;

CEvent* Object_FindEvent(int32_t objectIndex, int32_t type, int32_t subtype, int32_t* owner) {
  if (owner != nullptr) *owner = objectIndex;
  CObject* o = Object_Get(objectIndex);
  return o != nullptr ? o->FindEventOwner(type, subtype, owner) : nullptr;
}

namespace {
int32_t Run(CInstance* self, CInstance* other, CEvent* handler, int32_t owner, int32_t type, int32_t subtype,
            CCodeBatch* batch = nullptr) {
  if (handler == nullptr) return 0;
  if (++Event_Depth > EVENT_NESTING_LIMIT) {
    Error_Report("PerformEvent recursion depth failure - check for infinite loops, check objects for parenting", true);
    --Event_Depth;
    return 0;
  }
  int32_t savedObject = Run_EventObject, savedType = Run_EventType, savedNumber = Run_EventNumber;
  Run_EventObject = owner;
  Run_EventType = type;
  Run_EventNumber = subtype;
  handler->Execute(self, other, batch);
  --Event_Depth;
  Run_EventObject = savedObject;
  Run_EventType = savedType;
  Run_EventNumber = savedNumber;
  return 1;
}
}  // namespace

int32_t PerformEvent(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t subtype) {
  int32_t owner = objectIndex;
  CEvent* handler = Object_FindEvent(objectIndex, type, subtype, &owner);
  return Run(self, other, handler, owner, type, subtype);
}

namespace {
inline bool MayRun(const CInstance* self, int32_t type) {
  return Run_PendingRoomCode == -1 || (self->persistent && type == EV_CREATE);
}
}  // namespace

void PerformEvent_Instance(CInstance* self, CInstance* other, int32_t type, int32_t subtype) {
  if (self == nullptr || !MayRun(self, type)) return;
  PerformEvent(self, other, self->objectIndex, type, subtype);
}

CEventPass::CEventPass(CEvent* handler, int32_t owner, int32_t type, int32_t subtype)
    : m_handler(handler), m_owner(owner), m_type(type), m_subtype(subtype),
      m_code(handler != nullptr ? handler->code : nullptr) {}

void CEventPass::Perform(CInstance* self, CInstance* other) {
  if (self == nullptr || !MayRun(self, m_type)) return;
  Run(self, other, m_handler, m_owner, m_type, m_subtype, &m_code);
}

void PerformEvent_Object(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t subtype) {
  if (self == nullptr || !MayRun(self, type)) return;
  PerformEvent(self, other, objectIndex, type, subtype);
}

void PerformEvent_Inherited(CInstance* self, CInstance* other) {
  // A time-line moment names its time line here, never an object with a parent to use.
  if (Run_EventType == EVENT_TYPE_TIMELINE_MOMENT) return;
  CObject* o = Object_Get(Run_EventObject);
  if (o == nullptr || o->parentIndex < 0 || Object_Get(o->parentIndex) == nullptr) return;
  PerformEvent_Object(self, other, o->parentIndex, Run_EventType, Run_EventNumber);
}

void PerformEvent_All(int32_t type, int32_t subtype) {
  if (Run_PendingRoomCode != -1 || Run_CurrentRoom == nullptr) return;
  CWalk().List(Run_CurrentRoom->active.first, [type, subtype](CInstance* inst) {
    if (MayRun(inst, type)) PerformEvent(inst, inst, inst->objectIndex, type, subtype);
  });
}

// --- Per-event object lists

namespace {
struct SObjectList {
  int32_t capacity;
  int32_t* items;
};
SObjectList g_Lists[EVENT_TYPE_COUNT][OBJECT_LIST_SUBTYPES];
int32_t g_Counts[EVENT_TYPE_COUNT][OBJECT_LIST_SUBTYPES];

SCollisionPair* g_Pairs = nullptr;
int32_t g_PairCount = 0;
int32_t g_PairCapacity = 0;

void Append(int32_t type, int32_t subtype, int32_t objectIndex) {
  SObjectList& l = g_Lists[type][subtype];
  int32_t& n = g_Counts[type][subtype];
  if (n >= l.capacity) {
    l.capacity += 5;
    l.items = static_cast<int32_t*>(MEM_REALLOC(l.items, sizeof(int32_t) * l.capacity));
  }
  l.items[n++] = objectIndex;
}

void ClearCounts(int32_t type) {
  for (int32_t s = 0; s < OBJECT_LIST_SUBTYPES; ++s) g_Counts[type][s] = 0;
}

void BuildOne(int32_t type, int32_t subtype) {
  for (int32_t i = 0; i < Object_Count; ++i) {
    CObject* o = Object_Get(i);
    if (o != nullptr && o->FindEvent(type, subtype) != nullptr) Append(type, subtype, i);
  }
}

bool PairListed(int32_t a, int32_t b) {
  for (int32_t k = 0; k < g_PairCount; ++k) {
    const SCollisionPair& p = g_Pairs[k];
    if ((p.first == a && p.second == b) || (p.first == b && p.second == a)) return true;
  }
  return false;
}
}  // namespace

void ObjectLists_BuildType(int32_t type, int32_t highestSubtype) {
  if (type < 0 || type >= EVENT_TYPE_COUNT) return;
  ClearCounts(type);
  if (highestSubtype >= OBJECT_LIST_SUBTYPES) highestSubtype = OBJECT_LIST_SUBTYPES - 1;
  for (int32_t s = 0; s <= highestSubtype; ++s) BuildOne(type, s);
}

void ObjectLists_BuildCollisionPairs() {
  g_PairCount = 0;
  for (int32_t i = 0; i < Object_Count; ++i) {
    CObject* a = Object_Get(i);
    if (a == nullptr) continue;
    for (int32_t j = 0; j < Object_Count; ++j) {
      if (a->FindEvent(EV_COLLISION, j) == nullptr || PairListed(i, j)) continue;
      if (g_PairCount >= g_PairCapacity) {
        g_PairCapacity += 5;
        g_Pairs = static_cast<SCollisionPair*>(MEM_REALLOC(g_Pairs, sizeof(SCollisionPair) * g_PairCapacity));
      }
      g_Pairs[g_PairCount++] = SCollisionPair{i, j, a, Object_Get(j)};
    }
  }
}

namespace {
int32_t g_Holds = 0;
bool g_BuildPending = false;
}  // namespace

CObjectListsHold::CObjectListsHold() { ++g_Holds; }

CObjectListsHold::~CObjectListsHold() {
  if (--g_Holds == 0 && g_BuildPending) ObjectLists_Build();
}

void ObjectLists_Build() {
  if (g_Holds > 0) {
    g_BuildPending = true;
    return;
  }
  g_BuildPending = false;
  for (int32_t type : {EV_CREATE, EV_DESTROY}) {
    ClearCounts(type);
    BuildOne(type, 0);
  }
  ObjectLists_BuildType(EV_ALARM, 12);
  ObjectLists_BuildType(EV_STEP, 16);
  ClearCounts(EV_COLLISION);
  ObjectLists_BuildType(EV_MOUSE, 128);
  ObjectLists_BuildType(EV_OTHER, 128);
  // Room drawing walks its instances only for the draw subtypes some object handles.
  ClearCounts(EV_DRAW);
  for (int32_t subtype : {0, 64, 72, 73, 74, 75, 76, 77}) BuildOne(EV_DRAW, subtype);
  // The keyboard stage asks for every key code up to 255, so the key lists
  // cover them all (handlers for codes above 128 would never run otherwise).
  ObjectLists_BuildType(EV_KEYBOARD, 255);
  ObjectLists_BuildType(EV_KEYPRESS, 255);
  ObjectLists_BuildType(EV_KEYRELEASE, 255);
  ObjectLists_BuildCollisionPairs();
}

STARTUP_CODE void ObjectLists_Free() {
  for (int32_t t = 0; t < EVENT_TYPE_COUNT; ++t) {
    for (int32_t s = 0; s < OBJECT_LIST_SUBTYPES; ++s) {
      MEM_FREE(g_Lists[t][s].items);
      g_Lists[t][s] = SObjectList{0, nullptr};
      g_Counts[t][s] = 0;
    }
  }
  MEM_FREE(g_Pairs);
  g_Pairs = nullptr;
  g_PairCount = g_PairCapacity = 0;
  g_BuildPending = false;
}

const int32_t* ObjectLists_Get(int32_t type, int32_t subtype, int32_t* count) {
  if (type < 0 || type >= EVENT_TYPE_COUNT || subtype < 0 || subtype >= OBJECT_LIST_SUBTYPES) {
    *count = 0;
    return nullptr;
  }
  *count = g_Counts[type][subtype];
  return g_Lists[type][subtype].items;
}

const SCollisionPair* ObjectLists_Pairs(int32_t* count) {
  *count = g_PairCount;
  return g_Pairs;
}

// --- Library initialisation code

namespace {
char** g_LibraryCode = nullptr;
int32_t g_LibraryCount = 0;
}  // namespace

void Library_AddInitCode(const char* text) {
  g_LibraryCode = static_cast<char**>(MEM_REALLOC(g_LibraryCode, sizeof(char*) * (g_LibraryCount + 1)));
  g_LibraryCode[g_LibraryCount++] = String_Dup(text);
}

STARTUP_CODE bool Library_RunInitCode() {
  for (int32_t i = 0; i < g_LibraryCount; ++i) {
    const char* text = g_LibraryCode[i];
    if (text == nullptr || text[0] == 0) continue;
    CCode* code = CCode::FromText(text, false);
    char name[32];
    snprintf(name, sizeof name, "Library.%d", int(i));
    if (code->Compile(name)) {
      CInstance* temp = new CInstance(0, 0, 0, 0, false);
      ScriptValue result = {};
      Code_ExecuteReport(temp, temp, code, &result);
      Value_Free(&result);
      delete temp;
    } else {
      char message[1024];
      const char* why = Error_GetText();
      snprintf(message, sizeof message, "COMPILATION ERROR in library initialization code\n%s", why ? why : "");
      Error_Show(message, true);
    }
    delete code;
  }
  return true;
}

STARTUP_CODE void Library_FreeInitCode() {
  for (int32_t i = 0; i < g_LibraryCount; ++i) MEM_FREE(g_LibraryCode[i]);
  MEM_FREE(g_LibraryCode);
  g_LibraryCode = nullptr;
  g_LibraryCount = 0;
}
