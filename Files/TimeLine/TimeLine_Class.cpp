#include "Files/TimeLine/TimeLine_Class.h"

#include <cstring>

#include "Files/Object/Event_Class.h"
#include "Files/Run/Run_CurrentEvent.h"
#include "Files/Runner/Runner_FormCheck.h"
#include "Files/TimeLine/TimeLine_Main.h"

CTimeLine::CTimeLine()
    : count(0), capacity(0), head(0), momentStore(nullptr), timeStore(nullptr), moments(nullptr), times(nullptr) {}

CTimeLine::~CTimeLine() {
  Clear();
  MEM_FREE(momentStore);
  MEM_FREE(timeStore);
}

void CTimeLine::Clear() {
  for (int32_t i = 0; i < count; ++i) TimeLine_RetireEvent(moments[i].event);
  count = 0;
}

void CTimeLine::Respace(int32_t size, int32_t front) {
  if (front == head) {  // the moments stay where they are in the blocks
    momentStore = static_cast<STimeLineMoment*>(MEM_REALLOC(momentStore, sizeof(STimeLineMoment) * size));
    timeStore = static_cast<int32_t*>(MEM_REALLOC(timeStore, sizeof(int32_t) * size));
    capacity = size;
    moments = momentStore + head;
    times = timeStore + head;
    return;
  }
  auto* m = static_cast<STimeLineMoment*>(MEM_ALLOC(sizeof(STimeLineMoment) * size));
  auto* t = static_cast<int32_t*>(MEM_ALLOC(sizeof(int32_t) * size));
  if (count > 0) {
    memcpy(m + front, moments, sizeof(STimeLineMoment) * count);
    memcpy(t + front, times, sizeof(int32_t) * count);
  }
  MEM_FREE(momentStore);
  MEM_FREE(timeStore);
  momentStore = m;
  timeStore = t;
  capacity = size;
  head = front;
  moments = m + front;
  times = t + front;
}

STimeLineMoment* CTimeLine::InsertAt(int32_t at, int32_t time) {
  // The shorter side moves: the moments before go down one, or those after up.
  bool front = at < count - at;
  if (front ? head == 0 : head + count == capacity) {
    // A block at most half full is re-centred, so that changes alternating
    // between the ends do not move the moments each time; a grown block
    // gives all its new room to the end that ran out.
    if (count + 1 <= capacity / 2) {
      Respace(capacity, (capacity - count) / 2);
    } else {
      int32_t size = capacity == 0 ? 4 : capacity * 2;
      int32_t backFree = capacity - head - count;
      Respace(size, front ? size - count - backFree : head);
    }
  }
  if (front && head > 0) {
    memmove(moments - 1, moments, sizeof(STimeLineMoment) * at);
    memmove(times - 1, times, sizeof(int32_t) * at);
    --head;
    --moments;
    --times;
  } else {
    memmove(moments + at + 1, moments + at, sizeof(STimeLineMoment) * (count - at));
    memmove(times + at + 1, times + at, sizeof(int32_t) * (count - at));
  }
  ++count;
  moments[at] = STimeLineMoment{nullptr, -1};
  times[at] = time;
  return &moments[at];
}

bool CTimeLine::LoadFromChunk(const uint8_t* image, uint32_t imageLength, uint32_t entryOffset) {
  Clear();
  if (entryOffset > imageLength || imageLength - entryOffset < 8) return false;
  const uint8_t* e = image + entryOffset;
  uint32_t n = Form_ReadU32(e + 4);
  if (n > (imageLength - entryOffset - 8) / 8) return false;
  for (uint32_t i = 0; i < n; ++i) {
    int32_t time = static_cast<int32_t>(Form_ReadU32(e + 8 + 8 * i));
    // Moments are kept in ascending order with no two equal; a file that
    // breaks the order cannot be searched.
    if (count > 0 && time <= times[count - 1]) return false;
    CEvent* handler = new CEvent();
    if (!handler->LoadFromEntry(image, imageLength, Form_ReadU32(e + 12 + 8 * i))) {
      delete handler;
      return false;
    }
    InsertAt(count, time)->event = handler;
  }
  return true;
}

bool CTimeLine::PrepareMoments() {
  Run_EventType = EVENT_TYPE_TIMELINE_MOMENT;
  for (int32_t i = 0; i < count; ++i) {
    Run_EventNumber = times[i];
    if (moments[i].event != nullptr && !moments[i].event->Compile()) return false;
  }
  return true;
}

const STimeLineMoment* CTimeLine::GetEntry(int32_t i) const {
  return (i >= 0 && i < count) ? &moments[i] : nullptr;
}

int32_t CTimeLine::GetTime(int32_t i) const { return (i >= 0 && i < count) ? times[i] : 0; }

// The times ascend with no two equal: moments are found by halving.
int32_t CTimeLine::FirstAtOrAfter(double x) const {
  if (x != x) return count;  // no time is at or after NaN
  int32_t low = 0, high = count;
  while (low < high) {
    int32_t mid = low + (high - low) / 2;
    if (times[mid] < x) low = mid + 1;
    else high = mid;
  }
  return low;
}

int32_t CTimeLine::FindMoment(int32_t time) const {
  int32_t i = FirstAtOrAfter(time);
  return i < count && times[i] == time ? i : -1;
}

int32_t CTimeLine::LastAtOrBefore(double x) const {
  int32_t low = 0, high = count;  // the first index whose time is > x
  while (low < high) {
    int32_t mid = low + (high - low) / 2;
    if (times[mid] <= x) low = mid + 1;
    else high = mid;
  }
  return low - 1;
}

void CTimeLine::AddMomentScript(int32_t time, int32_t script) {
  int32_t at = FirstAtOrAfter(time);
  if (at < count && times[at] == time) return;
  InsertAt(at, time)->script = script;
}

void CTimeLine::SetMomentScript(int32_t time, int32_t script) {
  int32_t i = FindMoment(time);
  if (i < 0) return;
  TimeLine_RetireEvent(moments[i].event);
  moments[i] = STimeLineMoment{nullptr, script};
}

void CTimeLine::DeleteMoment(int32_t time) {
  int32_t i = FindMoment(time);
  if (i < 0) return;
  TimeLine_RetireEvent(moments[i].event);
  // Both arrays lose the moment together, so entries and times stay aligned.
  if (i < count - 1 - i) {
    memmove(moments + 1, moments, sizeof(STimeLineMoment) * i);
    memmove(times + 1, times, sizeof(int32_t) * i);
    ++head;
    ++moments;
    ++times;
  } else {
    memmove(moments + i, moments + i + 1, sizeof(STimeLineMoment) * (count - i - 1));
    memmove(times + i, times + i + 1, sizeof(int32_t) * (count - i - 1));
  }
  --count;
}
