// An event handler: the code an object (or a time-line moment) runs for one
// event type and subtype.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Platform/MemoryManager.h"

class CCode;
class CCodeBatch;
class CInstance;

constexpr int32_t EVENT_TYPE_COUNT = 12;
constexpr int32_t EV_CREATE = 0;
constexpr int32_t EV_DESTROY = 1;
constexpr int32_t EV_ALARM = 2;
constexpr int32_t EV_STEP = 3;
constexpr int32_t EV_COLLISION = 4;
constexpr int32_t EV_KEYBOARD = 5;
constexpr int32_t EV_MOUSE = 6;
constexpr int32_t EV_OTHER = 7;
constexpr int32_t EV_DRAW = 8;
constexpr int32_t EV_KEYPRESS = 9;
constexpr int32_t EV_KEYRELEASE = 10;

// Size of an action record as read: the code index sits in word 8, the
// offset of the code text in word 15.
constexpr uint32_t EVENT_ACTION_RECORD_SIZE = 64;

// Games stored as bytecode or native code name their code by index; others
// carry code text.
bool Event_CodeByIndex();

class CEvent {
 public:
  CEvent() : code(nullptr), sourceText("") {}
  virtual ~CEvent();

  static void* operator new(size_t n) { return MEM_ALLOC(n); }
  static void operator delete(void* p) { MEM_FREE(p); }

  // Binds the handler to the first action of an event's action list at
  // `actionsOffset` ({action count, action offsets...}). False when the list
  // or its first action does not fit in the image; an empty list binds nothing.
  bool LoadFromEntry(const uint8_t* image, uint32_t imageLength, uint32_t actionsOffset);
  // Text mode only: compiles under "Object.<object>.<event>.<action>".
  bool Compile();
  // Runs the code with the drag-and-drop relative flag cleared; through
  // `batch` (made for this code) when given.
  bool Execute(CInstance* self, CInstance* other, CCodeBatch* batch = nullptr);
  // Called on a handler removed by object_event_clear; nothing to release.
  void Release() {}
  // Replaces the code object (owned).
  void SetCode(CCode* newCode);

  CCode* code;             // owned
  const char* sourceText;  // into the asset image, or ""
};
