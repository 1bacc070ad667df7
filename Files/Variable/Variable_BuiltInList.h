// The engine's built-in variables in their fixed registration order: an
// entry's position is its id, which compiled code, bytecode and syntax trees
// keep. W marks a variable that can be set, R a read-only one. The platform
// service registers six more after these.
#pragma once
#include <cstdint>

// Ids count from 0 in this order: x is 0, y is 1, object_index is 13 and alarm is 15. A name put
// in or taken out shifts the id of each name after it. argument0 to argument15 have to stay side
// by side, because their ids are computed from the first one. The two spellings background_color
// and background_colour are separate entries with their own ids, so each needs its own binding. W
// only permits a setter; the variable stays unsettable until one is bound.
#define VARIABLE_BUILTIN_LIST(W, R) \
  W(x) W(y) W(xprevious) W(yprevious) W(xstart) W(ystart) W(hspeed) W(vspeed) W(direction) W(speed) \
  W(friction) W(gravity) W(gravity_direction) R(object_index) R(id) W(alarm) W(solid) W(visible) \
  W(persistent) W(depth) R(bbox_left) R(bbox_right) R(bbox_top) R(bbox_bottom) W(sprite_index) \
  W(image_index) W(image_single) R(image_number) R(sprite_width) R(sprite_height) R(sprite_xoffset) \
  R(sprite_yoffset) W(image_xscale) W(image_yscale) W(image_angle) W(image_alpha) W(image_blend) \
  W(image_speed) W(mask_index) R(path_index) W(path_position) W(path_positionprevious) \
  W(path_speed) W(path_scale) W(path_orientation) W(path_endaction) W(timeline_index) \
  W(timeline_position) W(timeline_speed) W(timeline_running) W(timeline_loop) R(async_load) \
  R(iap_data) W(phy_rotation) W(phy_position_x) W(phy_position_y) W(phy_angular_velocity) \
  W(phy_linear_velocity_x) W(phy_linear_velocity_y) W(phy_speed_x) W(phy_speed_y) \
  W(phy_angular_damping) W(phy_linear_damping) W(phy_bullet) W(phy_fixed_rotation) W(phy_active) \
  R(phy_mass) R(phy_inertia) R(phy_com_x) R(phy_com_y) R(phy_speed) R(phy_dynamic) R(phy_kinematic) \
  R(phy_sleeping) R(phy_position_xprevious) R(phy_position_yprevious) R(phy_collision_points) \
  R(phy_collision_x) R(phy_collision_y) R(phy_col_normal_x) R(phy_col_normal_y) R(display_aa) \
  R(delta_time) R(webgl_enabled) R(argument_relative) W(argument) W(argument0) W(argument1) \
  W(argument2) W(argument3) W(argument4) W(argument5) W(argument6) W(argument7) W(argument8) \
  W(argument9) W(argument10) W(argument11) W(argument12) W(argument13) W(argument14) W(argument15) \
  R(argument_count) R(debug_mode) R(pointer_invalid) R(pointer_null) R(undefined) W(room) \
  R(room_first) R(room_last) W(transition_kind) W(transition_steps) W(score) W(lives) W(health) \
  R(game_id) R(game_guid) R(game_display_name) R(game_project_name) R(game_save_id) \
  R(working_directory) R(temp_directory) R(program_directory) R(instance_count) R(instance_id) \
  R(room_width) R(room_height) W(room_caption) W(room_speed) W(room_persistent) W(background_color) \
  W(background_showcolor) W(background_colour) W(background_showcolour) W(background_visible) \
  W(background_foreground) W(background_index) W(background_x) W(background_y) R(background_width) \
  R(background_height) W(background_htiled) W(background_vtiled) W(background_xscale) \
  W(background_yscale) W(background_hspeed) W(background_vspeed) W(background_blend) \
  W(background_alpha) W(view_enabled) R(view_current) W(view_visible) W(view_xview) W(view_yview) \
  W(view_wview) W(view_hview) W(view_xport) W(view_yport) W(view_wport) W(view_hport) W(view_angle) \
  W(view_hborder) W(view_vborder) W(view_hspeed) W(view_vspeed) W(view_object) W(view_surface_id) \
  R(mouse_x) R(mouse_y) W(mouse_button) W(mouse_lastbutton) W(keyboard_key) W(keyboard_lastkey) \
  W(keyboard_lastchar) W(keyboard_string) W(cursor_sprite) W(show_score) W(show_lives) \
  W(show_health) W(caption_score) W(caption_lives) W(caption_health) R(fps) R(fps_real) \
  R(current_time) R(current_year) R(current_month) R(current_day) R(current_weekday) \
  R(current_hour) R(current_minute) R(current_second) R(event_type) R(event_number) R(event_object) \
  R(event_action) R(secure_mode) W(error_occurred) W(error_last) R(application_surface)

// BV_ENGINE_COUNT comes after the last name, so it equals the number of names in the list. It
// sizes the name table, and it is also the first id free for entries registered later.
enum EBuiltinVariable : int32_t {
// The prefix keeps short names such as x, y, id and room from clashing with ordinary identifiers.
#define VARIABLE_BUILTIN_ENUM(n) BV_##n,
  // The same macro serves for both W and R, since an id does not depend on whether the variable
  // can be set. Moving a name from W to R without changing its place therefore leaves the ids as
  // they are.
  VARIABLE_BUILTIN_LIST(VARIABLE_BUILTIN_ENUM, VARIABLE_BUILTIN_ENUM)
#undef VARIABLE_BUILTIN_ENUM
  BV_ENGINE_COUNT
};
