/*
 * Turns event type and number pairs, and key codes, into readable text. Event_ShortName and
 * Event_LongName switch on the type and pass the number to the lookup for it: the key switch, one
 * of two name tables, the async switch or the object-name service. Fixed names come back as
 * literals, while composed ones are printed into one of two static buffers. Keys and events have
 * separate buffers because an event text can embed a key text, and snprintf must not read from the
 * buffer it is writing.
 */
#include "Files/Code/Code_EventName.h"

#include <cstdio>

#include "Files/Code/Code_Services.h"
#include "Platform/StartupCode.h"

namespace {

// Written by Key_Name alone. Two composed key names used as arguments of one call would both show
// the key formatted last.
char g_keyBuffer[64];
// Shared by the short and long event names, so asking for one can overwrite the other. Longer
// texts are cut at 511 characters.
char g_eventBuffer[512];

// The event number is the index, so null entries must stay to keep later names in place: "Joystick
// 1 Left" is 16 and "Mouse Wheel Up" is 60. With the fixed bound, a dropped entry shifts the names
// after it and leaves a null at the end.
const char* const kMouseNames[62] = {
    "Left Button", "Right Button", "Middle Button", "No Button", "Left Pressed", "Right Pressed",
    "Middle Pressed", "Left Released", "Right Released", "Middle Released", "Mouse Enter", "Mouse Leave",
    nullptr, nullptr, nullptr, nullptr,
    "Joystick 1 Left", "Joystick 1 Right", "Joystick 1 Up", "Joystick 1 Down", nullptr,
    "Joystick 1 Button 1", "Joystick 1 Button 2", "Joystick 1 Button 3", "Joystick 1 Button 4",
    "Joystick 1 Button 5", "Joystick 1 Button 6", "Joystick 1 Button 7", "Joystick 1 Button 8",
    nullptr, nullptr,
    "Joystick 2 Left", "Joystick 2 Right", "Joystick 2 Up", "Joystick 2 Down", nullptr,
    "Joystick 2 Button 1", "Joystick 2 Button 2", "Joystick 2 Button 3", "Joystick 2 Button 4",
    "Joystick 2 Button 5", "Joystick 2 Button 6", "Joystick 2 Button 7", "Joystick 2 Button 8",
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    "Glob Left Button", "Glob Right Button", "Glob Middle Button", "Glob Left Pressed",
    "Glob Right Pressed", "Glob Middle Pressed", "Glob Left Released", "Glob Right Released",
    "Glob Middle Released", nullptr, "Mouse Wheel Up", "Mouse Wheel Down",
};
static_assert(sizeof(kMouseNames) / sizeof(kMouseNames[0]) == 62, "62 mouse event names");

// Indexed by event number like the mouse table. Runs start at fixed places: "User Defined n" sits
// at 10 + n, "Outside View n" at 40 + n and "Boundary View n" at 50 + n.
const char* const kOtherNames[60] = {
    "Outside Room", "Intersect Boundary", "Game Start", "Game End", "Room Start", "Room End",
    "No More Lives", "Animation End", "End Of Path", "No More Health",
    "User Defined 0", "User Defined 1", "User Defined 2", "User Defined 3", "User Defined 4",
    "User Defined 5", "User Defined 6", "User Defined 7", "User Defined 8", "User Defined 9",
    "User Defined 10", "User Defined 11", "User Defined 12", "User Defined 13", "User Defined 14",
    "User Defined 15", nullptr, nullptr, nullptr, nullptr,
    "Close Button", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    "Outside View 0", "Outside View 1", "Outside View 2", "Outside View 3", "Outside View 4",
    "Outside View 5", "Outside View 6", "Outside View 7", nullptr, nullptr,
    "Boundary View 0", "Boundary View 1", "Boundary View 2", "Boundary View 3", "Boundary View 4",
    "Boundary View 5", "Boundary View 6", "Boundary View 7", "Animation Update", nullptr,
};
static_assert(sizeof(kOtherNames) / sizeof(kOtherNames[0]) == 60, "60 other event slots");

// The range test comes first so the table is not read out of bounds; count must therefore match
// the table passed. Gaps in the numbering read as "<unknown>" too.
const char* Named(const char* const* table, int32_t count, int32_t number) {
  if (number < 0 || number >= count || !table[number]) return "<unknown>";
  return table[number];
}

}  // namespace

const char* EventName_ObjectName(int32_t index) {
  // An unset service and a null answer both end in the placeholder, so callers can pass the result
  // straight to "%s".
  const char* name = g_CodeServices.ObjectName ? g_CodeServices.ObjectName(index) : nullptr;
  return name ? name : "<undefined>";
}

// Codes with a name of their own are matched first, then the ranges whose names can be computed.
// Only the ranges use g_keyBuffer.
const char* Key_Name(int32_t key) {
  switch (key) {
    case 0: return "<no key>";
    case 1: return "<any key>";
    case 8: return "<Backspace>";
    case 9: return "<Tab>";
    case 13: return "<Enter>";
    case 16: return "<Shift>";
    case 17: return "<Ctrl>";
    case 18: return "<Alt>";
    case 27: return "<Escape>";
    case 32: return "<Space>";
    case 33: return "<Page Up>";
    case 34: return "<Page Down>";
    case 35: return "<End>";
    case 36: return "<Home>";
    case 37: return "<Left>";
    case 38: return "<Up>";
    case 39: return "<Right>";
    case 40: return "<Down>";
    case 45: return "<Insert>";
    case 46: return "<Delete>";
    case 106: return "Keypad *";
    case 107: return "Keypad +";
    case 109: return "Keypad -";
    case 110: return "Keypad .";
    case 111: return "Keypad /";
    default: break;
  }
  // These codes equal the ASCII digits and capital letters, so the code itself is printed: 65
  // gives "A-key". Lowercase codes are not letters here; 97 falls in the keypad range below.
  if ((key >= 48 && key <= 57) || (key >= 65 && key <= 90)) {
    std::snprintf(g_keyBuffer, sizeof(g_keyBuffer), "%c-key", char(key));
    return g_keyBuffer;
  }
  // 96 gives "Keypad-0" and 105 gives "Keypad-9".
  if (key >= 96 && key <= 105) {
    std::snprintf(g_keyBuffer, sizeof(g_keyBuffer), "Keypad-%d", key - 96);
    return g_keyBuffer;
  }
  // 112 gives "F1" and 123 gives "F12".
  if (key >= 112 && key <= 123) {
    std::snprintf(g_keyBuffer, sizeof(g_keyBuffer), "F%d", key - 111);
    return g_keyBuffer;
  }
  return "<unknown>";
}

const char* Mouse_EventName(int32_t number) { return Named(kMouseNames, 62, number); }

const char* Other_EventName(int32_t number) { return Named(kOtherNames, 60, number); }

// Starts where kOtherNames ends. Numbers 64 and 65 lie inside the range but have no name.
const char* Async_EventName(int32_t number) {
  switch (number) {
    case 60: return "Image Loaded";
    case 61: return "Sound Loaded";
    case 62: return "HTTP";
    case 63: return "Dialog";
    case 66: return "IAP";
    case 67: return "Cloud";
    case 68: return "Networking";
    case 69: return "Steam";
    case 70: return "Social";
    case 71: return "Push";
    case 72: return "Save-Load";
    case 73: return "Audio Recording";
    case 74: return "Audio Playback";
    case 75: return "System Event";
    default: return "<unknown>";
  }
}

// The empty answer for other numbers lets Event_ShortName join it to "Step" without a special
// case: 0 gives plain "Step".
const char* Step_KindName(int32_t number) {
  if (number == 1) return "Begin";
  if (number == 2) return "End";
  return "";
}

const char* Event_ShortName(int32_t type, int32_t number) {
  switch (type) {
    case 0: return "Create";
    case 1: return "Destroy";
    case 2:
      std::snprintf(g_eventBuffer, sizeof(g_eventBuffer), "Alarm %d", number);
      return g_eventBuffer;
    case 3:
      std::snprintf(g_eventBuffer, sizeof(g_eventBuffer), "%s%s", Step_KindName(number), "Step");
      return g_eventBuffer;
    case 4: return EventName_ObjectName(number);
    case 5: return Key_Name(number);
    case 6: return Mouse_EventName(number);
    // kOtherNames has 60 slots, so numbers from 60 on must go to the async names: 62 is "HTTP",
    // where the table would give "<unknown>".
    case 7: return number > 59 ? Async_EventName(number) : Other_EventName(number);
    case 8: return "Draw";
    case 9:
      std::snprintf(g_eventBuffer, sizeof(g_eventBuffer), "%s%s", "press ", Key_Name(number));
      // Key_Name has finished before snprintf starts, and its text lies in the other buffer or in
      // a literal, so the copy does not overlap.
      return g_eventBuffer;
    case 10:
      std::snprintf(g_eventBuffer, sizeof(g_eventBuffer), "%s%s", "release ", Key_Name(number));
      return g_eventBuffer;
    default: return "<Unknown Event>";
  }
}

const char* Event_LongName(int32_t type, int32_t number) {
  switch (type) {
    case 0: return "Create Event";
    case 1: return "Destroy Event";
    case 2:
      std::snprintf(g_eventBuffer, sizeof(g_eventBuffer), "Alarm Event for alarm %d", number);
      return g_eventBuffer;
    case 3:
      std::snprintf(g_eventBuffer, sizeof(g_eventBuffer), " Step Event%d", number);
      return g_eventBuffer;
    case 4:
      // The prefix takes 28 characters, which leaves room for 483 of the object's name.
      std::snprintf(g_eventBuffer, sizeof(g_eventBuffer), "%s%s", "Collision Event with object ",
                    EventName_ObjectName(number));
      return g_eventBuffer;
    case 5:
      std::snprintf(g_eventBuffer, sizeof(g_eventBuffer), "%s%s%s", "Keyboard Event for ", Key_Name(number),
                    " Key");
      return g_eventBuffer;
    case 6:
      std::snprintf(g_eventBuffer, sizeof(g_eventBuffer), "%s%s", "Mouse Event for ", Mouse_EventName(number));
      return g_eventBuffer;
    case 7:
      // Splits at the same number as Event_ShortName: 62 gives "Async Event: HTTP", 4 gives "Other
      // Event: Room Start".
      if (number >= 60)
        std::snprintf(g_eventBuffer, sizeof(g_eventBuffer), "Async Event: %s", Async_EventName(number));
      else
        std::snprintf(g_eventBuffer, sizeof(g_eventBuffer), "%s%s", "Other Event: ", Other_EventName(number));
      return g_eventBuffer;
    case 8: return "Draw Event";
    case 9:
      std::snprintf(g_eventBuffer, sizeof(g_eventBuffer), "%s%s%s", "Key Press Event for ", Key_Name(number),
                    " Key");
      return g_eventBuffer;
    case 10:
      std::snprintf(g_eventBuffer, sizeof(g_eventBuffer), "%s%s%s", "Key Release Event for ", Key_Name(number),
                    " Key");
      return g_eventBuffer;
    default: return "<Unknown Event>";
  }
}
