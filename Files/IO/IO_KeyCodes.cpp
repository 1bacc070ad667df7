/*
 * Holds the one table that ties script names of keys and mouse buttons to their numbers. One
 * function hands out the whole table for walking, the other searches it by name, and both read the
 * same constant array, so no set-up call is needed.
 */
#include "Files/IO/IO_KeyCodes.h"

#include <strings.h>

namespace {
// Names may share a number: vk_enter and vk_return are both 13, vk_nokey and mb_none both 0. A
// number alone therefore does not lead back to one name.
const KeyCodeName kNames[] = {
    {"vk_nokey", 0}, {"vk_anykey", 1}, {"vk_enter", 13}, {"vk_return", 13}, {"vk_shift", 16},
    {"vk_control", 17}, {"vk_alt", 18}, {"vk_escape", 27}, {"vk_space", 32}, {"vk_backspace", 8},
    {"vk_tab", 9}, {"vk_pause", 19}, {"vk_printscreen", 44}, {"vk_left", 37}, {"vk_right", 39},
    {"vk_up", 38}, {"vk_down", 40}, {"vk_home", 36}, {"vk_end", 35}, {"vk_delete", 46},
    {"vk_insert", 45}, {"vk_pageup", 33}, {"vk_pagedown", 34}, {"vk_f1", 112}, {"vk_f2", 113},
    {"vk_f3", 114}, {"vk_f4", 115}, {"vk_f5", 116}, {"vk_f6", 117}, {"vk_f7", 118}, {"vk_f8", 119},
    {"vk_f9", 120}, {"vk_f10", 121}, {"vk_f11", 122}, {"vk_f12", 123}, {"vk_numpad0", 96},
    {"vk_numpad1", 97}, {"vk_numpad2", 98}, {"vk_numpad3", 99}, {"vk_numpad4", 100},
    {"vk_numpad5", 101}, {"vk_numpad6", 102}, {"vk_numpad7", 103}, {"vk_numpad8", 104},
    {"vk_numpad9", 105}, {"vk_divide", 111}, {"vk_multiply", 106}, {"vk_subtract", 109},
    {"vk_add", 107}, {"vk_decimal", 110}, {"vk_lshift", 160}, {"vk_lcontrol", 162},
    {"vk_lalt", 164}, {"vk_rshift", 161}, {"vk_rcontrol", 163}, {"vk_ralt", 165},
    {"mb_any", -1}, {"mb_none", 0}, {"mb_left", 1}, {"mb_right", 2}, {"mb_middle", 3},
};
}  // namespace

const KeyCodeName* KeyCode_Table(int32_t* count) {
  if (count) *count = static_cast<int32_t>(sizeof(kNames) / sizeof(kNames[0]));
  return kNames;
}

// Scans in table order. On failure *value is left untouched, so a caller that ignores the result
// must preset it, as IO_ReadVirtualButtons does with 0.
bool KeyCode_FindNoCase(const char* name, int32_t* value) {
  if (!name) return false;
  for (const KeyCodeName& k : kNames) {
    if (!strcasecmp(k.name, name)) {
      if (value) *value = k.value;
      return true;
    }
  }
  return false;
}
