#include "Files/Object/Object_Event.h"

#include <algorithm>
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
#include "Files/Run/Run_Ending.h"
#include "Files/Run/Run_Global.h"
#include "Files/Run/Run_Shell.h"
#include "Files/Run/Run_Walk.h"
#include "Platform/SlotTable.h"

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
// A room's Room End and Game End events start whatever the pending code says
// (an error in one must not skip the others); once the game is ending no other
// event starts, so none is cut at its first message pump.
inline bool MayRun(const CInstance* self, int32_t type) {
  if (Run_EndEventsRunning()) return Run_EventsMayStart();
  if (!Run_EventsMayStart()) return false;
  return Run_PendingRoomCode == -1 || (self->persistent && type == EV_CREATE);
}
}  // namespace

void PerformEvent_Instance(CInstance* self, CInstance* other, int32_t type, int32_t subtype) {
  // An instance of a deleted object has none, also once its index names a newer object.
  if (self == nullptr || self->object == nullptr || !MayRun(self, type)) return;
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
  if (Run_CurrentRoom == nullptr || (!Run_EndEventsRunning() && Run_PendingRoomCode != -1)) return;
  CWalk().List(Run_CurrentRoom->active.first, [type, subtype](CInstance* inst) {
    if (inst->object == nullptr || !MayRun(inst, type)) return;
    // The quit an earlier instance's Room End or Game End heard gave that code
    // up; this one's starts afresh and runs in full.
    if (Run_EndEventsRunning()) Shell_SpendQuit();
    PerformEvent(inst, inst, inst->objectIndex, type, subtype);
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

int32_t g_Holds = 0;
bool g_BuildPending = false;

void Append(int32_t type, int32_t subtype, int32_t objectIndex) {
  SObjectList& l = g_Lists[type][subtype];
  int32_t& n = g_Counts[type][subtype];
  Table_GrowForOne(&l.items, n, &l.capacity);
  l.items[n++] = objectIndex;
}

void ClearCounts(int32_t type) {
  for (int32_t s = 0; s < OBJECT_LIST_SUBTYPES; ++s) g_Counts[type][s] = 0;
}

// Appends object i to the lists of the subtypes up to highest it handles; only
// subtypes some slot of its chain reaches can have a handler.
void AddToLists(int32_t i, const CObject* o, int32_t type, int32_t highest) {
  int32_t end = o->ChainSlotCount(type);
  if (end > highest + 1) end = highest + 1;
  for (int32_t s = 0; s < end; ++s)
    if (o->FindEvent(type, s) != nullptr) Append(type, s, i);
}

// Scratch of one pairs build, kept between builds.
struct SScratch {
  int32_t* items = nullptr;
  int32_t count = 0, capacity = 0;
  void Add(int32_t v) {
    Table_GrowForOne(&items, count, &capacity);
    items[count++] = v;
  }
  void Free() {
    MEM_FREE(items);
    *this = SScratch{};
  }
};
SScratch g_DescendantStart, g_Descendants, g_Candidates, g_Seen;

// Object j's collision handler for object i, which lists the pair (j, i) first when j < i.
bool Handles(int32_t j, int32_t i) {
  const CObject* o = Object_Get(j);
  return o != nullptr && o->FindEvent(EV_COLLISION, i) != nullptr;
}

// For each object, the objects that have it as an ancestor (as the collision
// rule walks them), as ranges g_DescendantStart[a] .. [a + 1] of g_Descendants.
void BuildDescendants() {
  int32_t n = Object_Count;
  g_DescendantStart.count = g_Descendants.count = g_Seen.count = 0;
  for (int32_t a = 0; a <= n; ++a) g_DescendantStart.Add(0);
  for (int32_t a = 0; a < n; ++a) g_Seen.Add(-1);
  // Two passes over each chain: count, then place (j ascending within each range).
  for (int32_t pass = 0; pass < 2; ++pass) {
    for (int32_t j = 0; j < n; ++j) {
      const CObject* other = Object_Get(j);
      if (other == nullptr) continue;
      int32_t a = other->parentIndex;
      for (int32_t k = 0; a >= 0 && a < n && k < OBJECT_MAX_ANCESTORS; ++k) {
        const CObject* ancestor = Object_Get(a);
        // A cycle repeats the ancestors already seen.
        if (ancestor == nullptr || g_Seen.items[a] == j * 2 + pass) break;
        g_Seen.items[a] = j * 2 + pass;
        if (pass == 0) ++g_DescendantStart.items[a + 1];
        else g_Descendants.items[g_DescendantStart.items[a]++] = j;
        a = ancestor->parentIndex;
      }
    }
    if (pass == 0) {
      for (int32_t a = 0; a < n; ++a) g_DescendantStart.items[a + 1] += g_DescendantStart.items[a];
      int32_t total = g_DescendantStart.items[n];
      while (g_Descendants.count < total) g_Descendants.Add(0);
    }
  }
  // The place pass moved each start to the next range's start.
  for (int32_t a = n; a > 0; --a) g_DescendantStart.items[a] = g_DescendantStart.items[a - 1];
  g_DescendantStart.items[0] = 0;
}

void BuildPairs() {
  g_PairCount = 0;
  BuildDescendants();
  int32_t n = Object_Count;
  for (int32_t i = 0; i < n; ++i) {
    CObject* a = Object_Get(i);
    if (a == nullptr) continue;
    // The objects i may handle: those its chain has a handler for, and their descendants.
    g_Candidates.count = 0;
    int32_t end = a->ChainSlotCount(EV_COLLISION);
    if (end > n) end = n;
    for (int32_t h = 0; h < end; ++h) {
      if (!a->HasEvent(EV_COLLISION, h)) continue;
      g_Candidates.Add(h);
      for (int32_t d = g_DescendantStart.items[h]; d < g_DescendantStart.items[h + 1]; ++d)
        g_Candidates.Add(g_Descendants.items[d]);
    }
    std::sort(g_Candidates.items, g_Candidates.items + g_Candidates.count);
    int32_t last = -1;
    for (int32_t c = 0; c < g_Candidates.count; ++c) {
      int32_t j = g_Candidates.items[c];
      if (j == last) continue;
      last = j;
      // A pair is listed once, in the order of its first object: (j, i) came first when j < i handles i.
      if (a->FindEvent(EV_COLLISION, j) == nullptr || (j < i && Handles(j, i))) continue;
      Table_GrowForOne(&g_Pairs, g_PairCount, &g_PairCapacity);
      g_Pairs[g_PairCount++] = SCollisionPair{i, j, a, Object_Get(j)};
    }
  }
}

void BuildNow() {
  g_BuildPending = false;
  for (int32_t t = 0; t < EVENT_TYPE_COUNT; ++t) ClearCounts(t);
  // Each object once, in ascending index, so every list stays in that order.
  for (int32_t i = 0; i < Object_Count; ++i) {
    const CObject* o = Object_Get(i);
    if (o == nullptr) continue;
    AddToLists(i, o, EV_CREATE, 0);
    AddToLists(i, o, EV_DESTROY, 0);
    AddToLists(i, o, EV_ALARM, 12);
    AddToLists(i, o, EV_STEP, 16);
    AddToLists(i, o, EV_MOUSE, 128);
    AddToLists(i, o, EV_OTHER, 128);
    // Room drawing walks its instances only for the draw subtypes some object handles.
    for (int32_t subtype : {0, 64, 72, 73, 74, 75, 76, 77})
      if (o->FindEvent(EV_DRAW, subtype) != nullptr) Append(EV_DRAW, subtype, i);
    // The keyboard stage asks for every key code up to 255, so the key lists
    // cover them all (handlers for codes above 128 would never run otherwise).
    AddToLists(i, o, EV_KEYBOARD, 255);
    AddToLists(i, o, EV_KEYPRESS, 255);
    AddToLists(i, o, EV_KEYRELEASE, 255);
  }
  BuildPairs();
}

// Lists are built when next read, so a run of changes costs one build.
void BuildIfPending() {
  if (g_BuildPending && g_Holds == 0) BuildNow();
}
}  // namespace

void ObjectLists_BuildCollisionPairs() {
  // A pending build makes the pairs with the lists.
  if (g_BuildPending && g_Holds == 0) BuildNow();
  else BuildPairs();
}

// A walk starts from the lists as the objects are now.
CObjectListsHold::CObjectListsHold() {
  BuildIfPending();
  ++g_Holds;
}

CObjectListsHold::~CObjectListsHold() { --g_Holds; }

void ObjectLists_Build() { g_BuildPending = true; }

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
  for (SScratch* s : {&g_DescendantStart, &g_Descendants, &g_Candidates, &g_Seen}) s->Free();
  g_BuildPending = false;
}

const int32_t* ObjectLists_Get(int32_t type, int32_t subtype, int32_t* count) {
  if (type < 0 || type >= EVENT_TYPE_COUNT || subtype < 0 || subtype >= OBJECT_LIST_SUBTYPES) {
    *count = 0;
    return nullptr;
  }
  BuildIfPending();
  *count = g_Counts[type][subtype];
  return g_Lists[type][subtype].items;
}

const SCollisionPair* ObjectLists_Pairs(int32_t* count) {
  BuildIfPending();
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
