// A time line: moments (step numbers in ascending order, no two equal), each
// with an event handler or a script to run when an instance's time-line
// position passes it.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Platform/MemoryManager.h"

class CEvent;

// A moment's code: an owned handler, or a script (index 0 or above).
struct STimeLineMoment {
  CEvent* event;
  int32_t script;  // -1 when the moment runs its event
};

class CTimeLine {
 public:
  CTimeLine();
  virtual ~CTimeLine();

  static void* operator new(size_t n) { return MEM_ALLOC(n); }
  static void operator delete(void* p) { MEM_FREE(p); }

  // Fills from a TMLN entry at entryOffset; false when it does not fit.
  bool LoadFromChunk(const uint8_t* image, uint32_t imageLength, uint32_t entryOffset);
  // Text mode: compiles every moment's event; false at the first failure.
  bool PrepareMoments();

  int32_t GetCount() const { return count; }
  // Null when i is out of range.
  const STimeLineMoment* GetEntry(int32_t i) const;
  // 0 when i is out of range.
  int32_t GetTime(int32_t i) const;
  int32_t FindMoment(int32_t time) const;
  // First index whose time is >= x (the count when none); last index whose
  // time is <= x (-1 when none).
  int32_t FirstAtOrAfter(double x) const;
  int32_t LastAtOrBefore(double x) const;
  void AddMomentScript(int32_t time, int32_t script);
  void SetMomentScript(int32_t time, int32_t script);
  void DeleteMoment(int32_t time);
  void Clear();

 private:
  // Opens a slot at `at` with the given time; returns it.
  STimeLineMoment* InsertAt(int32_t at, int32_t time);
  // Moves both arrays to blocks of `size` with `front` free slots before them.
  void Respace(int32_t size, int32_t front);

  int32_t count;
  // The moments are slots [head, head + count) of blocks of `capacity`;
  // `moments` and `times` point at slot head. Free slots kept before them let
  // a moment go in at the front without moving the rest.
  int32_t capacity;
  int32_t head;
  STimeLineMoment* momentStore;
  int32_t* timeStore;
  STimeLineMoment* moments;
  int32_t* times;
};
