/*
 * Keeps a growing table of named script values and answers name lookups for code being compiled.
 * Two parallel arrays hold names and values, and a name index stores entry numbers that it turns
 * back into names through the table. Entries are only appended, so the order of registration
 * decides which of two equal names wins. RegisterEngineConstants fills in the engine's lists,
 * Code_Constant_Prepare then adds the game's list handed over earlier, and ConstantFind asks the
 * resource lookups before the table. ConstantFreeAll empties everything so that the table can be
 * filled again.
 */
#include "Files/Code/Code_Constant.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Files/Base/Common.h"
#include "Files/Base/VCL.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Services.h"
#include "Platform/MemoryManager.h"
#include "Platform/NameIndex.h"

// The arrays stay null until the first ConstantAdd, which sees capacity 0 and allocates them.
ConstantTable g_Constants = {nullptr, nullptr, 0, 0};
// Must have its final value before RegisterEngineConstants runs; changing it afterwards neither
// adds nor removes the entries it governs.
uint8_t Run_ExternalCallsDisabled = 0;

namespace {

// The newest entry of each name: every name in compiled code is looked up here.
const char* ConstantName(const void*, int32_t entry) { return g_Constants.names[entry]; }
// Holds entry numbers, not text, so an entry's name has to stay in g_Constants.names for as long
// as the index knows that entry.
CNameIndex g_ConstantIndex(ConstantName);

// Borrowed from the caller of Code_Constant_SetUserConstants: the array and its texts must stay
// alive until Code_Constant_Prepare has run.
const SUserConstant* g_UserConstants = nullptr;
int32_t g_UserConstantCount = 0;

// Null stays null, which is how an entry without a name comes about. Otherwise the caller owns the
// copy and releases it with MemoryManager::Free.
char* CopyText(const char* text) {
  if (text == nullptr) return nullptr;
  size_t n = strlen(text) + 1;
  char* p = static_cast<char*>(MemoryManager::Alloc(uint32_t(n), "Code_Constant", __LINE__, false));
  memcpy(p, text, n);
  return p;
}

// Accepts ASCII letters, digits and underscores with no digit in front: "a1" and "_x" pass, while
// "1a", "a b", an empty text and null fail. Bytes above 127 are refused whatever the locale.
bool IsIdentifier(const char* name) {
  if (name == nullptr || name[0] == '\0') return false;
  auto letter = [](unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
  if (!letter(static_cast<unsigned char>(name[0]))) return false;
  for (const char* p = name + 1; *p; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (!letter(c) && !(c >= '0' && c <= '9')) return false;
  }
  return true;
}

// Both texts must be non-null. Only A to Z are folded, so other bytes have to match exactly.
bool SameNoCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    unsigned char ca = static_cast<unsigned char>(*a), cb = static_cast<unsigned char>(*b);
    if (ca >= 'A' && ca <= 'Z') ca = static_cast<unsigned char>(ca + 32);
    if (cb >= 'A' && cb <= 'Z') cb = static_cast<unsigned char>(cb + 32);
    // Texts of different length differ here at the shorter one's terminator, so neither pointer
    // runs past its end: for "ab" and "abc" the third step compares 0 with 'c'.
    if (ca != cb) return false;
    if (ca == 0) return true;
  }
}

// The value of a user constant: a text that is wholly a number becomes that
// real, anything else stays a string holding the text.
void ValueFromText(ScriptValue* out, const char* text) {
  if (text != nullptr && text[0] != '\0') {
    char* end = nullptr;
    double d = String_ToReal(text, &end);
    while (end && *end && static_cast<unsigned char>(*end) <= ' ') ++end;
    // Trailing blanks and control characters have been skipped by now, so "12 " becomes the real
    // 12, while "12px" stops at 'p' and is kept as a string.
    if (end && *end == '\0' && end != text) {
      Value_SetReal(out, d);
      return;
    }
  }
  // The string keeps the text untrimmed, and a null text turns into an empty string.
  Value_SetString(out, text ? text : "");
}
}  // namespace

// Appends without looking for an existing entry of that name; the older one stays in the arrays
// but loses the lookup. The value must not point into the table itself, because growing may move
// the array it lies in.
STARTUP_CODE void ConstantAdd(const char* name, const ScriptValue* value) {
  int32_t n = g_Constants.count + 1;
  if (n > g_Constants.capacity) {
    // Room goes 256, 512, 1024 and so on: adding entry 257 grows both arrays to 512. They share
    // one capacity, so they must be resized together.
    int32_t c = g_Constants.capacity < 256 ? 256 : g_Constants.capacity * 2;
    MemoryManager::ReAllocRef(g_Constants.names, uint32_t(sizeof(char*) * c), "Code_Constant", __LINE__);
    MemoryManager::ReAllocRef(g_Constants.values, uint32_t(sizeof(ScriptValue) * c), "Code_Constant", __LINE__);
    g_Constants.capacity = c;
  }
  g_Constants.names[n - 1] = CopyText(name);
  ScriptValue* slot = &g_Constants.values[n - 1];
  // The new slot has never held a value, so it is made a plain real first; Value_Copy then
  // overwrites something well formed instead of leftover memory.
  Value_SetReal(slot, 0.0);
  Value_Copy(slot, value);
  g_Constants.count = n;
  // Comes last because the index reads the name back through the table, so names[n - 1] must
  // already be set.
  g_ConstantIndex.Add(n - 1, true);
}

// The local value is a plain real that owns nothing, so unlike in ConstantAddUser there is nothing
// to release afterwards.
STARTUP_CODE void ConstantAddReal(const char* name, double value) {
  ScriptValue v;
  Value_SetReal(&v, value);
  ConstantAdd(name, &v);
}

// The out value must already be initialised, since its old content is released first. When nothing
// is found it is left as the real 0.
bool ConstantFind(const char* name, ScriptValue* out) {
  Value_Free(out);
  Value_SetReal(out, 0.0);
  if (name == nullptr) return false;
  for (int32_t k = 0; k < CONSTANT_RES_COUNT; ++k) {
    // A resource kind whose module has set no lookup is passed over.
    if (g_CodeServices.ResourceFind[k] == nullptr) continue;
    int32_t index = g_CodeServices.ResourceFind[k](name);
    // Index 0 is a valid resource, so a hit can yield the real 0 just as a miss does; callers have
    // to test the returned bool, not the value.
    if (index >= 0) {
      // Setting the number alone is enough, because the out value was made a real at the top.
      out->real = double(index);
      return true;
    }
  }
  int32_t i = g_ConstantIndex.Find(name);
  if (i < 0) return false;
  Value_Copy(out, &g_Constants.values[i]);
  return true;
}

// Walks the whole table from the newest entry back, so later entries win here too, but resource
// names are not considered. The pointer is good only until the next ConstantAdd, which may move
// the array, or ConstantFreeAll.
const ScriptValue* ConstantFindNoCase(const char* name) {
  if (name == nullptr) return nullptr;
  for (int32_t i = g_Constants.count - 1; i >= 0; --i) {
    const char* entry = g_Constants.names[i];
    // Nameless entries have to be skipped before SameNoCase, which reads both texts.
    if (entry != nullptr && SameNoCase(entry, name)) return &g_Constants.values[i];
  }
  return nullptr;
}

bool ConstantAddUser(const char* name, const char* valueText) {
  VCLText trimmed;
  VCL_Trim(&trimmed, name);
  const char* text = trimmed.text ? trimmed.text : "";
  bool ok = IsIdentifier(text);
  if (ok) {
    ScriptValue v;
    ValueFromText(&v, valueText);
    ConstantAdd(text, &v);
    // The value may be a string, and the table has taken its own through Value_Copy, so the local
    // one is released here.
    Value_Free(&v);
  } else {
    // The name is cut at 256 characters; with 14 characters before it, 15 after and the
    // terminator, the longest message takes 286 bytes.
    char message[300];
    snprintf(message, sizeof message, "Constant name %.256s  is not valid.", text);
    Error_ShowMessage(message);
  }
  // Freed only now because text points into it, both for the table entry and for the message.
  VCL_Free(&trimmed);
  return ok;
}

STARTUP_CODE void ConstantFreeAll() {
  // The index goes first, as it refers to names that the loop below frees.
  g_ConstantIndex.Clear();
  for (int32_t i = 0; i < g_Constants.count; ++i) {
    MemoryManager::Free(g_Constants.names[i]);
    Value_Free(&g_Constants.values[i]);
  }
  MemoryManager::Free(g_Constants.names);
  MemoryManager::Free(g_Constants.values);
  // Null arrays with zero count and capacity let the next ConstantAdd start afresh. The user
  // constant list is left alone, so Code_Constant_Prepare can define it again.
  g_Constants.names = nullptr;
  g_Constants.values = nullptr;
  g_Constants.count = 0;
  g_Constants.capacity = 0;
}

// Only remembers the list and replaces any earlier one. A null list counts as empty, which makes
// Code_Constant_Prepare succeed without adding anything.
STARTUP_CODE void Code_Constant_SetUserConstants(const SUserConstant* constants, int32_t count) {
  g_UserConstants = constants;
  g_UserConstantCount = constants ? count : 0;
}

// Stops at the first invalid name; the constants before it stay defined. Has to run after
// RegisterEngineConstants for a game's own c_red to win over the engine's 255.
STARTUP_CODE bool Code_Constant_Prepare() {
  for (int32_t i = 0; i < g_UserConstantCount; ++i) {
    if (!ConstantAddUser(g_UserConstants[i].name, g_UserConstants[i].value)) return false;
  }
  return true;
}

namespace {
struct SEngineConstant {
  const char* name;
  double value;
};

// Registration order is the table order; do not sort.
const SEngineConstant kBeforeCalls[] = {
    {"self", -1}, {"other", -2}, {"all", -3}, {"noone", -4}, {"global", -5}, {"local", -7},
    {"true", 1}, {"false", 0}, {"pi", double(3.14159265358979323846f)},
    {"pr_pointlist", 1}, {"pr_linelist", 2}, {"pr_linestrip", 3}, {"pr_trianglelist", 4},
    {"pr_trianglestrip", 5}, {"pr_trianglefan", 6},
    {"c_aqua", 16776960}, {"c_black", 0}, {"c_blue", 16711680}, {"c_dkgray", 4210752},
    {"c_fuchsia", 16711935}, {"c_gray", 8421504}, {"c_green", 32768}, {"c_lime", 65280},
    {"c_ltgray", 12632256}, {"c_maroon", 128}, {"c_navy", 8388608}, {"c_olive", 32896},
    {"c_purple", 8388736}, {"c_red", 255}, {"c_silver", 12632256}, {"c_teal", 8421376},
    {"c_white", 16777215}, {"c_yellow", 65535}, {"c_orange", 4235519},
    {"bm_normal", 0}, {"bm_add", 1}, {"bm_max", 2}, {"bm_subtract", 3}, {"bm_zero", 1}, {"bm_one", 2},
    {"bm_src_color", 3}, {"bm_src_colour", 3}, {"bm_inv_src_color", 4}, {"bm_inv_src_colour", 4},
    {"bm_src_alpha", 5}, {"bm_inv_src_alpha", 6}, {"bm_dest_alpha", 7}, {"bm_inv_dest_alpha", 8},
    {"bm_dest_color", 9}, {"bm_dest_colour", 9}, {"bm_inv_dest_colour", 10}, {"bm_src_alpha_sat", 11},
    {"se_none", 0}, {"se_chorus", 1}, {"se_echo", 2}, {"se_flanger", 4}, {"se_gargle", 8},
    {"se_reverb", 16}, {"se_compressor", 32}, {"se_equalizer", 64},
    {"fa_left", 0}, {"fa_center", 1}, {"fa_right", 2}, {"fa_top", 0}, {"fa_middle", 1}, {"fa_bottom", 2},
    {"mb_any", -1}, {"mb_none", 0}, {"mb_left", 1}, {"mb_right", 2}, {"mb_middle", 3},
    {"vk_nokey", 0}, {"vk_anykey", 1}, {"vk_enter", 13}, {"vk_return", 13}, {"vk_shift", 16},
    {"vk_control", 17}, {"vk_alt", 18}, {"vk_escape", 27}, {"vk_space", 32}, {"vk_backspace", 8},
    {"vk_tab", 9}, {"vk_pause", 19}, {"vk_printscreen", 44}, {"vk_left", 37}, {"vk_right", 39},
    {"vk_up", 38}, {"vk_down", 40}, {"vk_home", 36}, {"vk_end", 35}, {"vk_delete", 46},
    {"vk_insert", 45}, {"vk_pageup", 33}, {"vk_pagedown", 34},
    {"vk_f1", 112}, {"vk_f2", 113}, {"vk_f3", 114}, {"vk_f4", 115}, {"vk_f5", 116}, {"vk_f6", 117},
    {"vk_f7", 118}, {"vk_f8", 119}, {"vk_f9", 120}, {"vk_f10", 121}, {"vk_f11", 122}, {"vk_f12", 123},
    {"vk_numpad0", 96}, {"vk_numpad1", 97}, {"vk_numpad2", 98}, {"vk_numpad3", 99}, {"vk_numpad4", 100},
    {"vk_numpad5", 101}, {"vk_numpad6", 102}, {"vk_numpad7", 103}, {"vk_numpad8", 104},
    {"vk_numpad9", 105}, {"vk_divide", 111}, {"vk_multiply", 106}, {"vk_subtract", 109},
    {"vk_add", 107}, {"vk_decimal", 110}, {"vk_lshift", 160}, {"vk_lcontrol", 162}, {"vk_lalt", 164},
    {"vk_rshift", 161}, {"vk_rcontrol", 163}, {"vk_ralt", 165},
    {"gp_face1", 32769}, {"gp_face2", 32770}, {"gp_face3", 32771}, {"gp_face4", 32772},
    {"gp_shoulderl", 32773}, {"gp_shoulderr", 32774}, {"gp_shoulderlb", 32775}, {"gp_shoulderrb", 32776},
    {"gp_select", 32777}, {"gp_start", 32778}, {"gp_stickl", 32779}, {"gp_stickr", 32780},
    {"gp_padu", 32781}, {"gp_padd", 32782}, {"gp_padl", 32783}, {"gp_padr", 32784},
    {"gp_axislh", 32785}, {"gp_axislv", 32786}, {"gp_axisrh", 32787}, {"gp_axisrv", 32788},
    {"ev_create", 0}, {"ev_destroy", 1}, {"ev_step", 3}, {"ev_alarm", 2}, {"ev_keyboard", 5},
    {"ev_mouse", 6}, {"ev_collision", 4}, {"ev_other", 7}, {"ev_draw", 8}, {"ev_keypress", 9},
    {"ev_keyrelease", 10},
    {"ev_left_button", 0}, {"ev_right_button", 1}, {"ev_middle_button", 2}, {"ev_no_button", 3},
    {"ev_left_press", 4}, {"ev_right_press", 5}, {"ev_middle_press", 6}, {"ev_left_release", 7},
    {"ev_right_release", 8}, {"ev_middle_release", 9}, {"ev_mouse_enter", 10}, {"ev_mouse_leave", 11},
    {"ev_global_press", 12}, {"ev_global_release", 13},
    {"ev_joystick1_left", 16}, {"ev_joystick1_right", 17}, {"ev_joystick1_up", 18},
    {"ev_joystick1_down", 19}, {"ev_joystick1_button1", 21}, {"ev_joystick1_button2", 22},
    {"ev_joystick1_button3", 23}, {"ev_joystick1_button4", 24}, {"ev_joystick1_button5", 25},
    {"ev_joystick1_button6", 26}, {"ev_joystick1_button7", 27}, {"ev_joystick1_button8", 28},
    {"ev_joystick2_left", 31}, {"ev_joystick2_right", 32}, {"ev_joystick2_up", 33},
    {"ev_joystick2_down", 34}, {"ev_joystick2_button1", 36}, {"ev_joystick2_button2", 37},
    {"ev_joystick2_button3", 38}, {"ev_joystick2_button4", 39}, {"ev_joystick2_button5", 40},
    {"ev_joystick2_button6", 41}, {"ev_joystick2_button7", 42}, {"ev_joystick2_button8", 43},
    {"ev_global_left_button", 50}, {"ev_global_right_button", 51}, {"ev_global_middle_button", 52},
    {"ev_global_left_press", 53}, {"ev_global_right_press", 54}, {"ev_global_middle_press", 55},
    {"ev_global_left_release", 56}, {"ev_global_right_release", 57}, {"ev_global_middle_release", 58},
    {"ev_mouse_wheel_up", 60}, {"ev_mouse_wheel_down", 61},
    {"ev_outside", 0}, {"ev_boundary", 1}, {"ev_game_start", 2}, {"ev_game_end", 3},
    {"ev_room_start", 4}, {"ev_room_end", 5}, {"ev_no_more_lives", 6}, {"ev_animation_end", 7},
    {"ev_end_of_path", 8}, {"ev_no_more_health", 9},
    {"ev_user0", 10}, {"ev_user1", 11}, {"ev_user2", 12}, {"ev_user3", 13}, {"ev_user4", 14},
    {"ev_user5", 15}, {"ev_user6", 16}, {"ev_user7", 17}, {"ev_user8", 18}, {"ev_user9", 19},
    {"ev_user10", 20}, {"ev_user11", 21}, {"ev_user12", 22}, {"ev_user13", 23}, {"ev_user14", 24},
    {"ev_user15", 25}, {"ev_close_button", 30},
    {"ev_step_normal", 0}, {"ev_step_begin", 1}, {"ev_step_end", 2}, {"ev_gui", 64},
    {"ty_real", 0}, {"ty_string", 1},
};

// A list of its own so that it can be left out without disturbing the order of the lists around
// it.
const SEngineConstant kCallingConventions[] = {{"dll_cdecl", 0}, {"dll_stdcall", 1}};

// Values repeat between families, as fa_hidden and fa_right are both 2, which is harmless because
// lookup goes by name. Position does not follow value either: phy_joint_angle (8) stands before
// phy_joint_motor_speed (7).
const SEngineConstant kAfterCalls[] = {
    {"fa_readonly", 1}, {"fa_hidden", 2}, {"fa_sysfile", 4}, {"fa_volumeid", 8}, {"fa_directory", 16},
    {"fa_archive", 32},
    {"cr_default", 0}, {"cr_none", -1}, {"cr_arrow", -2}, {"cr_cross", -3}, {"cr_beam", -4},
    {"cr_size_nesw", -6}, {"cr_size_ns", -7}, {"cr_size_nwse", -8}, {"cr_size_we", -9},
    {"cr_uparrow", -10}, {"cr_hourglass", -11}, {"cr_drag", -12}, {"cr_nodrop", -13}, {"cr_hsplit", -14},
    {"cr_vsplit", -15}, {"cr_multidrag", -16}, {"cr_sqlwait", -17}, {"cr_no", -18},
    {"cr_appstart", -19}, {"cr_help", -20}, {"cr_handpoint", -21}, {"cr_size_all", -22},
    {"pt_shape_pixel", 0}, {"pt_shape_disk", 1}, {"pt_shape_square", 2}, {"pt_shape_line", 3},
    {"pt_shape_star", 4}, {"pt_shape_circle", 5}, {"pt_shape_ring", 6}, {"pt_shape_sphere", 7},
    {"pt_shape_flare", 8}, {"pt_shape_spark", 9}, {"pt_shape_explosion", 10}, {"pt_shape_cloud", 11},
    {"pt_shape_smoke", 12}, {"pt_shape_snow", 13},
    {"ps_distr_linear", 0}, {"ps_distr_gaussian", 1}, {"ps_distr_invgaussian", 2},
    {"ps_shape_rectangle", 0}, {"ps_shape_ellipse", 1}, {"ps_shape_diamond", 2}, {"ps_shape_line", 3},
    {"ps_force_constant", 0}, {"ps_force_linear", 1}, {"ps_force_quadratic", 2},
    {"ps_deflect_vertical", 0}, {"ps_deflect_horizontal", 1},
    {"ps_change_all", 0}, {"ps_change_shape", 1}, {"ps_change_motion", 2},
    {"ef_explosion", 0}, {"ef_ring", 1}, {"ef_ellipse", 2}, {"ef_firework", 3}, {"ef_smoke", 4},
    {"ef_smokeup", 5}, {"ef_star", 6}, {"ef_spark", 7}, {"ef_flare", 8}, {"ef_cloud", 9},
    {"ef_rain", 10}, {"ef_snow", 11},
    {"display_landscape", 0}, {"display_portrait", 1}, {"display_landscape_flipped", 2},
    {"display_portrait_flipped", 3},
    {"phy_joint_anchor_1_x", 0}, {"phy_joint_anchor_1_y", 1}, {"phy_joint_anchor_2_x", 2},
    {"phy_joint_anchor_2_y", 3}, {"phy_joint_reaction_force_x", 4}, {"phy_joint_reaction_force_y", 5},
    {"phy_joint_reaction_torque", 6}, {"phy_joint_angle", 8}, {"phy_joint_motor_speed", 7},
    {"phy_joint_motor_torque", 9}, {"phy_joint_max_motor_torque", 10}, {"phy_joint_translation", 11},
    {"phy_joint_speed", 12}, {"phy_joint_motor_force", 13}, {"phy_joint_max_motor_force", 14},
    {"phy_joint_length_1", 15}, {"phy_joint_length_2", 16}, {"phy_joint_damping_ratio", 17},
    {"phy_joint_frequency", 18},
    {"phy_debug_render_shapes", 1}, {"phy_debug_render_joints", 2}, {"phy_debug_render_coms", 4},
    {"phy_debug_render_aabb", 8}, {"phy_debug_render_obb", 16}, {"phy_debug_render_core_shapes", 32},
    {"phy_debug_render_collision_pairs", 64},
    {"audio_falloff_none", 0}, {"audio_falloff_inverse_distance", 1},
    {"audio_falloff_inverse_distance_clamped", 2}, {"audio_falloff_linear_distance", 3},
    {"audio_falloff_linear_distance_clamped", 4}, {"audio_falloff_exponent_distance", 5},
    {"audio_falloff_exponent_distance_clamped", 6}, {"audio_old_system", 0}, {"audio_new_system", 1},
    {"audio_mono", 0}, {"audio_stereo", 1}, {"audio_3D", 2},
    {"ov_friends", 0}, {"ov_community", 1}, {"ov_players", 2}, {"ov_settings", 3}, {"ov_gamegroup", 4},
    {"ov_achievements", 5}, {"lb_sort_none", 0}, {"lb_sort_ascending", 1}, {"lb_sort_descending", 2},
    {"lb_disp_none", 0}, {"lb_disp_numeric", 1}, {"lb_disp_time_sec", 2}, {"lb_disp_time_ms", 3},
    {"timezone_local", 0}, {"timezone_utc", 1},
};

// Kinds, types and seek bases of buffers, path end actions and matrix types:
// registered after the platform's constants, so the order above stays whole.
const SEngineConstant kAreaConstants[] = {
    {"buffer_fixed", 0}, {"buffer_grow", 1}, {"buffer_wrap", 2}, {"buffer_fast", 3}, {"buffer_network", 5},
    {"buffer_u8", 1}, {"buffer_s8", 2}, {"buffer_u16", 3}, {"buffer_s16", 4}, {"buffer_u32", 5},
    {"buffer_s32", 6}, {"buffer_f16", 7}, {"buffer_f32", 8}, {"buffer_f64", 9}, {"buffer_bool", 10},
    {"buffer_string", 11}, {"buffer_u64", 12},
    {"buffer_seek_start", 0}, {"buffer_seek_relative", 1}, {"buffer_seek_end", 2},
    {"path_action_stop", 0}, {"path_action_restart", 1}, {"path_action_continue", 2},
    {"path_action_reverse", 3},
    {"matrix_view", 0}, {"matrix_projection", 1}, {"matrix_world", 2},
};

// Takes the array by reference so that its length comes from the type; a list can grow without a
// count or end marker to maintain.
template <size_t N>
void AddAll(const SEngineConstant (&list)[N]) {
  for (const SEngineConstant& c : list) ConstantAddReal(c.name, c.value);
}
}  // namespace

// Meant for an empty table: a second call without ConstantFreeAll would append every entry again.
// Leaving out the calling conventions moves all later entries down by two positions.
STARTUP_CODE void RegisterEngineConstants() {
  AddAll(kBeforeCalls);
  if (!Run_ExternalCallsDisabled) AddAll(kCallingConventions);
  AddAll(kAfterCalls);
  // The platform's hook is optional. Its entries precede kAreaConstants, so a name found in both
  // would resolve to the one from kAreaConstants.
  if (Code_Services().AddPlatformConstants) Code_Services().AddPlatformConstants();
  AddAll(kAreaConstants);
}
