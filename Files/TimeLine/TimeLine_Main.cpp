/*
 * Holds the time lines in a table sorted by index, fills it from the asset file or through
 * TimeLine_Add, and runs single moments for instances. Entry finds an index by halving, so new
 * entries may only go at the end with a higher index. While a moment runs, deleted time lines and
 * events go on retired lists, and TimeLine_PerformMoment has them freed when the outermost moment
 * ends.
 */
#include "Files/TimeLine/TimeLine_Main.h"

#include <cstdio>
#include <cstring>

#include "Files/Code/Code_Value.h"
#include "Files/Object/Event_Class.h"
#include "Files/Run/Run_CurrentEvent.h"
#include "Files/Run/Run_Global.h"
#include "Files/Runner/Runner_Form.h"
#include "Files/Script/Script_Main.h"
#include "Files/TimeLine/TimeLine_Class.h"
#include "Platform/SlotTable.h"

namespace {
struct SName {
  char* text;
  bool owned;  // names from the asset file point into it
};
// The time lines by index, ascending; a deleted one stays as an empty entry
// until the empties outnumber the rest, then they go. An index is never
// handed out again (g_Count counts those handed out), so a game that makes
// and deletes time lines keeps as many entries as it holds, not one for every
// time line it ever made.
struct SEntry {
  int32_t index;
  CTimeLine* timeline;  // null: deleted
  SName name;
};
SEntry* g_Entries = nullptr;
int32_t g_EntryCount = 0, g_EntryCapacity = 0, g_Deleted = 0;
int32_t g_Count = 0;

// Deleted entries still guide the search by their index but are reported as null. The pointer
// holds only until Append or DropDeleted moves the table.
SEntry* Entry(int32_t index) {
  int32_t low = 0, high = g_EntryCount;
  while (low < high) {
    int32_t mid = low + (high - low) / 2;
    if (g_Entries[mid].index < index) low = mid + 1;
    else high = mid;
  }
  return low < g_EntryCount && g_Entries[low].index == index && g_Entries[low].timeline != nullptr ? &g_Entries[low]
                                                                                                    : nullptr;
}

// A new entry at the end: indices are handed out in ascending order.
SEntry* Append(int32_t index, CTimeLine* timeline) {
  Table_GrowForOne(&g_Entries, g_EntryCount, &g_EntryCapacity, STableGrowth{8, 2});
  g_Entries[g_EntryCount] = SEntry{index, timeline, SName{nullptr, false}};
  return &g_Entries[g_EntryCount++];
}

void DropDeleted() {
  // Waits for more than 16 deleted entries that are also more than half: 17 of 34 stay, 17 of 33
  // go.
  if (g_Deleted <= 16 || g_Deleted * 2 <= g_EntryCount) return;
  int32_t kept = 0;
  // Moving the kept entries down in order preserves the ascending indices that Entry searches by.
  for (int32_t i = 0; i < g_EntryCount; ++i)
    if (g_Entries[i].timeline != nullptr) g_Entries[kept++] = g_Entries[i];
  g_EntryCount = kept;
  g_Deleted = 0;
  // Gives memory back only when far too much is held: with 10 kept, a capacity of 64 exceeds 28
  // and shrinks to 18.
  if (g_EntryCapacity > 2 * kept + 8) {
    g_EntryCapacity = kept + 8;
    g_Entries = static_cast<SEntry*>(MEM_REALLOC(g_Entries, sizeof(SEntry) * size_t(g_EntryCapacity)));
  }
}

// Moments running now, and what they cleared or deleted meanwhile: freed when
// the outermost moment ends, since the running code may belong to them.
int32_t g_MomentDepth = 0;
CEvent** g_RetiredEvents = nullptr;
int32_t g_RetiredEventCount = 0;
CTimeLine** g_RetiredTimeLines = nullptr;
int32_t g_RetiredTimeLineCount = 0;

template <typename T>
void Keep(T*** list, int32_t* count, T* item) {
  *list = static_cast<T**>(MEM_REALLOC(*list, sizeof(T*) * (*count + 1)));
  (*list)[(*count)++] = item;
}

// Runs only at moment depth 0. There TimeLine_RetireEvent deletes at once, so destroying the time
// lines adds nothing to the lists being walked.
void FreeRetired() {
  // Deleting a time line retires its events, which are then freed at once.
  for (int32_t i = 0; i < g_RetiredTimeLineCount; ++i) delete g_RetiredTimeLines[i];
  for (int32_t i = 0; i < g_RetiredEventCount; ++i) delete g_RetiredEvents[i];
  MEM_FREE(g_RetiredTimeLines);
  MEM_FREE(g_RetiredEvents);
  g_RetiredTimeLines = nullptr;
  g_RetiredEvents = nullptr;
  g_RetiredTimeLineCount = g_RetiredEventCount = 0;
}

// Expects an entry whose time line is still there, and leaves g_Deleted to the caller. The name
// goes at once even if the time line has to wait, as running code can only belong to the latter's
// events.
void FreeEntry(SEntry* e) {
  if (g_MomentDepth > 0)
    Keep(&g_RetiredTimeLines, &g_RetiredTimeLineCount, e->timeline);
  else
    delete e->timeline;
  e->timeline = nullptr;
  if (e->name.owned) MEM_FREE(e->name.text);
  e->name = SName{nullptr, false};
}
}  // namespace

STARTUP_CODE void TimeLine_FreeAll() {
  for (int32_t i = 0; i < g_EntryCount; ++i)
    if (g_Entries[i].timeline != nullptr) FreeEntry(&g_Entries[i]);
  MEM_FREE(g_Entries);
  g_Entries = nullptr;
  g_EntryCount = g_EntryCapacity = g_Deleted = 0;
  // Indices start again at 0, which cannot clash because no entry is left.
  g_Count = 0;
}

void TimeLine_FreeTables() { TimeLine_FreeAll(); }

STARTUP_CODE void TimeLine_InitTable() { TimeLine_FreeAll(); }

bool TimeLine_LoadChunk(const uint8_t* payload, uint32_t length, const uint8_t* image, uint32_t imageLength) {
  if (length < 4) return false;
  uint32_t n = Form_ReadU32(payload);
  // Dividing the length avoids an overflow in 4 * n: a payload of 12 bytes allows at most 2
  // entries.
  if (n > (length - 4) / 4) return false;
  TimeLine_InitTable();
  // Counts the empty slots too, so the first time line added later gets index n.
  g_Count = int32_t(n);
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t entry = Form_ReadU32(payload + 4 + 4 * i);
    if (entry == 0) continue;
    CTimeLine* t = new CTimeLine();
    if (entry > imageLength || imageLength - entry < 8 || !t->LoadFromChunk(image, imageLength, entry)) {
      delete t;
      return false;
    }
    SEntry* e = Append(int32_t(i), t);
    uint32_t name = Form_ReadU32(image + entry);
    // A name is taken only if its terminating zero lies within the image. The text is not copied,
    // so the image must outlive the table.
    if (name != 0 && name < imageLength && memchr(image + name, 0, imageLength - name) != nullptr)
      e->name = SName{const_cast<char*>(reinterpret_cast<const char*>(image + name)), false};
  }
  return true;
}

bool TimeLine_LoadFormChunk(const uint8_t* payload, uint32_t length, uint8_t* base) {
  const SFormState& form = Form_State();
  // Only the current form's base is accepted, because the image length comes from that form.
  if (base == nullptr || base != form.base) return false;
  return TimeLine_LoadChunk(payload, length, base, form.length);
}

STARTUP_CODE void TimeLine_InstallLoader() {
  Chunk_SetLoader("TMLN", TimeLine_LoadFormChunk);
  Chunk_SetReset(eReset_TimeLine, TimeLine_InitTable);
}

int32_t TimeLine_Count() { return g_Count; }

bool TimeLine_Exists(int32_t index) { return Entry(index) != nullptr; }

CTimeLine* TimeLine_Get(int32_t index) {
  SEntry* e = Entry(index);
  return e ? e->timeline : nullptr;
}

const char* TimeLine_GetName(int32_t index) {
  SEntry* e = Entry(index);
  if (e == nullptr || e->name.text == nullptr) return "<undefined>";
  return e->name.text;
}

// Entries ascend by index, so among equal names the lowest index wins.
int32_t TimeLine_Find(const char* name) {
  if (name == nullptr) return -1;
  for (int32_t i = 0; i < g_EntryCount; ++i) {
    const SEntry& e = g_Entries[i];
    if (e.timeline != nullptr && e.name.text != nullptr && strcmp(e.name.text, name) == 0) return e.index;
  }
  return -1;
}

int32_t TimeLine_Add() {
  int32_t index = g_Count++;
  SEntry* e = Append(index, new CTimeLine());
  char text[32];
  int n = snprintf(text, sizeof text, "__newtimeline%d", int(index));
  // snprintf's count leaves out the terminating zero, hence n + 1. The name is marked as owned so
  // that FreeEntry releases it.
  char* name = static_cast<char*>(MEM_ALLOC_RAW(n + 1));
  memcpy(name, text, n + 1);
  e->name = SName{name, true};
  return index;
}

bool TimeLine_Delete(int32_t index) {
  SEntry* e = Entry(index);
  if (e == nullptr) return false;
  FreeEntry(e);
  ++g_Deleted;
  // This may move or shrink the table, so e must not be used afterwards.
  DropDeleted();
  return true;
}

STARTUP_CODE bool TimeLine_PrepareAll() {
  for (int32_t i = 0; i < g_EntryCount; ++i) {
    if (g_Entries[i].timeline == nullptr) continue;
    // Compiling sees the time line's index here, and PrepareMoments adds the event type and
    // number. The last values stay set afterwards.
    Run_EventObject = g_Entries[i].index;
    if (!g_Entries[i].timeline->PrepareMoments()) return false;
  }
  return true;
}

void TimeLine_PerformMoment(CInstance* self, CInstance* other, int32_t timeline, int32_t moment) {
  // No moment starts while Run_PendingRoomCode differs from -1.
  if (Run_PendingRoomCode != -1) return;
  CTimeLine* t = TimeLine_Get(timeline);
  if (t == nullptr) return;
  const STimeLineMoment* m = t->GetEntry(moment);
  if (m == nullptr || (m->event == nullptr && m->script < 0)) return;
  // Kept in locals because a moment's code may run another moment; each call puts back what it
  // found.
  int32_t savedType = Run_EventType, savedNumber = Run_EventNumber, savedObject = Run_EventObject;
  Run_EventObject = timeline;
  Run_EventType = EVENT_TYPE_TIMELINE_MOMENT;
  // The number is the moment's time, not its place: the third moment, at step 30, runs as 30.
  Run_EventNumber = t->GetTime(moment);
  ++g_MomentDepth;
  if (m->event != nullptr) {
    // The handler may clear the moment or its time line; run from a stable pointer.
    CEvent* handler = m->event;
    handler->Execute(self, other);
  } else {
    ScriptValue result = {};
    Script_Execute(m->script, self, other, 0, &result, nullptr);
    Value_Free(&result);
  }
  // A nested moment only brings the depth from 2 to 1 and frees nothing. From here on t and m may
  // point to freed memory, so neither is read again.
  if (--g_MomentDepth == 0) FreeRetired();
  Run_EventType = savedType;
  Run_EventNumber = savedNumber;
  Run_EventObject = savedObject;
}

// The caller must drop its own pointer to the event, which is deleted either now or when the
// outermost moment ends.
void TimeLine_RetireEvent(CEvent* event) {
  if (event == nullptr) return;
  if (g_MomentDepth > 0) Keep(&g_RetiredEvents, &g_RetiredEventCount, event);
  else delete event;
}
