// The event being performed: set around every handler (and time-line moment),
// read by the event built-in variables, event_inherited and the error report.
#pragma once
#include <cstdint>

// EVENT_TYPE_SHADER_FAILED and EVENT_TYPE_TIMELINE_MOMENT.
#include "Files/Code/Code_Services.h"

extern int32_t Run_EventType;    // event type, 100000 for a time-line moment, -1 for a failed shader
extern int32_t Run_EventNumber;  // subtype, or the moment's time
extern int32_t Run_EventObject;  // object index, or the time line's index
extern int32_t Run_EventAction;  // always 0
