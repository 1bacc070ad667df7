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

namespace {
struct SName {
  char* text;
  bool owned;  // names from the asset file point into it
};
CTimeLine** g_TimeLines = nullptr;
SName* g_Names = nullptr;
int32_t g_Count = 0;

void Resize(int32_t n) {
  g_TimeLines = static_cast<CTimeLine**>(MEM_REALLOC(g_TimeLines, sizeof(CTimeLine*) * (n > 0 ? n : 1)));
  g_Names = static_cast<SName*>(MEM_REALLOC(g_Names, sizeof(SName) * (n > 0 ? n : 1)));
  for (int32_t i = g_Count; i < n; ++i) {
    g_TimeLines[i] = nullptr;
    g_Names[i] = SName{nullptr, false};
  }
  g_Count = n;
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

void FreeSlot(int32_t i) {
  if (g_MomentDepth > 0 && g_TimeLines[i] != nullptr)
    Keep(&g_RetiredTimeLines, &g_RetiredTimeLineCount, g_TimeLines[i]);
  else
    delete g_TimeLines[i];
  g_TimeLines[i] = nullptr;
  if (g_Names[i].owned) MEM_FREE(g_Names[i].text);
  g_Names[i] = SName{nullptr, false};
}
}  // namespace

STARTUP_CODE void TimeLine_FreeAll() {
  for (int32_t i = 0; i < g_Count; ++i) FreeSlot(i);
  MEM_FREE(g_TimeLines);
  MEM_FREE(g_Names);
  g_TimeLines = nullptr;
  g_Names = nullptr;
  g_Count = 0;
}

void TimeLine_FreeTables() { TimeLine_FreeAll(); }

STARTUP_CODE void TimeLine_InitTable() {
  TimeLine_FreeAll();
  Resize(0);
}

bool TimeLine_LoadChunk(const uint8_t* payload, uint32_t length, const uint8_t* image, uint32_t imageLength) {
  if (length < 4) return false;
  uint32_t n = Form_ReadU32(payload);
  if (n > (length - 4) / 4) return false;
  TimeLine_InitTable();
  Resize(int32_t(n));
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t entry = Form_ReadU32(payload + 4 + 4 * i);
    if (entry == 0) continue;
    CTimeLine* t = new CTimeLine();
    if (entry > imageLength || imageLength - entry < 8 || !t->LoadFromChunk(image, imageLength, entry)) {
      delete t;
      return false;
    }
    g_TimeLines[i] = t;
    uint32_t name = Form_ReadU32(image + entry);
    if (name != 0 && name < imageLength && memchr(image + name, 0, imageLength - name) != nullptr)
      g_Names[i] = SName{const_cast<char*>(reinterpret_cast<const char*>(image + name)), false};
  }
  return true;
}

bool TimeLine_LoadFormChunk(const uint8_t* payload, uint32_t length, uint8_t* base) {
  const SFormState& form = Form_State();
  if (base == nullptr || base != form.base) return false;
  return TimeLine_LoadChunk(payload, length, base, form.length);
}

STARTUP_CODE void TimeLine_InstallLoader() {
  Chunk_SetLoader("TMLN", TimeLine_LoadFormChunk);
  Chunk_SetReset(eReset_TimeLine, TimeLine_InitTable);
}

int32_t TimeLine_Count() { return g_Count; }

bool TimeLine_Exists(int32_t index) { return index >= 0 && index < g_Count && g_TimeLines[index] != nullptr; }

CTimeLine* TimeLine_Get(int32_t index) { return TimeLine_Exists(index) ? g_TimeLines[index] : nullptr; }

const char* TimeLine_GetName(int32_t index) {
  if (!TimeLine_Exists(index) || g_Names[index].text == nullptr) return "<undefined>";
  return g_Names[index].text;
}

int32_t TimeLine_Find(const char* name) {
  if (name == nullptr) return -1;
  for (int32_t i = 0; i < g_Count; ++i)
    if (g_TimeLines[i] != nullptr && g_Names[i].text != nullptr && strcmp(g_Names[i].text, name) == 0) return i;
  return -1;
}

int32_t TimeLine_Add() {
  int32_t index = g_Count;
  Resize(g_Count + 1);
  g_TimeLines[index] = new CTimeLine();
  char text[32];
  int n = snprintf(text, sizeof text, "__newtimeline%d", int(index));
  char* name = static_cast<char*>(MEM_ALLOC_RAW(n + 1));
  memcpy(name, text, n + 1);
  g_Names[index] = SName{name, true};
  return index;
}

bool TimeLine_Delete(int32_t index) {
  if (!TimeLine_Exists(index)) return false;
  FreeSlot(index);
  return true;
}

STARTUP_CODE bool TimeLine_PrepareAll() {
  for (int32_t i = 0; i < g_Count; ++i) {
    if (g_TimeLines[i] == nullptr) continue;
    Run_EventObject = i;
    if (!g_TimeLines[i]->PrepareMoments()) return false;
  }
  return true;
}

void TimeLine_PerformMoment(CInstance* self, CInstance* other, int32_t timeline, int32_t moment) {
  if (Run_PendingRoomCode != -1) return;
  CTimeLine* t = TimeLine_Get(timeline);
  if (t == nullptr) return;
  const STimeLineMoment* m = t->GetEntry(moment);
  if (m == nullptr || (m->event == nullptr && m->script < 0)) return;
  int32_t savedType = Run_EventType, savedNumber = Run_EventNumber, savedObject = Run_EventObject;
  Run_EventObject = timeline;
  Run_EventType = EVENT_TYPE_TIMELINE_MOMENT;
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
  if (--g_MomentDepth == 0) FreeRetired();
  Run_EventType = savedType;
  Run_EventNumber = savedNumber;
  Run_EventObject = savedObject;
}

void TimeLine_RetireEvent(CEvent* event) {
  if (event == nullptr) return;
  if (g_MomentDepth > 0) Keep(&g_RetiredEvents, &g_RetiredEventCount, event);
  else delete event;
}
