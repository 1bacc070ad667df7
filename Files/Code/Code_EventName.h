// Readable names of events and keys, for error headings and the names under
// which event code is compiled. Composed names live in shared buffers: a text
// stays valid until the next call that writes the same buffer.
#pragma once
#include <cstdint>

const char* Key_Name(int32_t key);
const char* Mouse_EventName(int32_t number);
const char* Other_EventName(int32_t number);
const char* Async_EventName(int32_t number);
const char* Step_KindName(int32_t number);

// "Create", "BeginStep", "Alarm 3", "press <Left>", ...
const char* Event_ShortName(int32_t type, int32_t number);
// "Create Event", "Keyboard Event for <Left> Key", ...
const char* Event_LongName(int32_t type, int32_t number);

// Object names come from the object table once it exists; without one every
// index is "<undefined>".
const char* EventName_ObjectName(int32_t index);
