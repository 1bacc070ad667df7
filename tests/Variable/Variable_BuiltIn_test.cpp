/*
 * Checks the table of built-in variables itself: the names and their ids, which entries are
 * writable, how many fit, and what happens when only part of the engine has bound its getters and
 * setters. An id is the position at which a variable was registered, so the golden list fixes both
 * order and access. Each test fills the table in the way it needs, either completely through
 * Runner_RegisterVariables or with the script runtime's part alone through Variable_BuiltIn_Init.
 * The fixture only clears up afterwards.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "Files/Code/Code_VM.h"
#include "Files/Script/Script_Main.h"
#include "Files/Runner/Runner_Main.h"
#include "Files/Variable/Variable_Access.h"
#include "Files/Variable/Variable_BuiltInList.h"
#include "Files/Variable/Variable_Main.h"
#include "support/LeakCheck.h"

namespace {
// Every built-in variable in registration order; * marks the read-only ones.
const char* kGoldenVariables =
    "x y xprevious yprevious xstart ystart hspeed vspeed direction speed friction gravity "
    "gravity_direction object_index* id* alarm solid visible persistent depth bbox_left* bbox_right* "
    "bbox_top* bbox_bottom* sprite_index image_index image_single image_number* sprite_width* "
    "sprite_height* sprite_xoffset* sprite_yoffset* image_xscale image_yscale image_angle image_alpha "
    "image_blend image_speed mask_index path_index* path_position path_positionprevious path_speed "
    "path_scale path_orientation path_endaction timeline_index timeline_position timeline_speed "
    "timeline_running timeline_loop async_load* iap_data* phy_rotation phy_position_x phy_position_y "
    "phy_angular_velocity phy_linear_velocity_x phy_linear_velocity_y phy_speed_x phy_speed_y "
    "phy_angular_damping phy_linear_damping phy_bullet phy_fixed_rotation phy_active phy_mass* "
    "phy_inertia* phy_com_x* phy_com_y* phy_speed* phy_dynamic* phy_kinematic* phy_sleeping* "
    "phy_position_xprevious* phy_position_yprevious* phy_collision_points* phy_collision_x* "
    "phy_collision_y* phy_col_normal_x* phy_col_normal_y* display_aa* delta_time* webgl_enabled* "
    "argument_relative* argument argument0 argument1 argument2 argument3 argument4 argument5 argument6 "
    "argument7 argument8 argument9 argument10 argument11 argument12 argument13 argument14 argument15 "
    "argument_count* debug_mode* pointer_invalid* pointer_null* undefined* room room_first* room_last* "
    "transition_kind transition_steps score lives health game_id* game_guid* game_display_name* "
    "game_project_name* game_save_id* working_directory* temp_directory* program_directory* "
    "instance_count* instance_id* room_width* room_height* room_caption room_speed room_persistent "
    "background_color background_showcolor background_colour background_showcolour background_visible "
    "background_foreground background_index background_x background_y background_width* "
    "background_height* background_htiled background_vtiled background_xscale background_yscale "
    "background_hspeed background_vspeed background_blend background_alpha view_enabled view_current* "
    "view_visible view_xview view_yview view_wview view_hview view_xport view_yport view_wport view_hport "
    "view_angle view_hborder view_vborder view_hspeed view_vspeed view_object view_surface_id mouse_x* "
    "mouse_y* mouse_button mouse_lastbutton keyboard_key keyboard_lastkey keyboard_lastchar "
    "keyboard_string cursor_sprite show_score show_lives show_health caption_score caption_lives "
    "caption_health fps* fps_real* current_time* current_year* current_month* current_day* "
    "current_weekday* current_hour* current_minute* current_second* event_type* event_number* "
    "event_object* event_action* secure_mode* error_occurred error_last application_surface* os_type* "
    "os_device* os_version* os_browser* browser_width* browser_height* ";

class BuiltInVariableTest : public LeakCheckedTest {
 protected:
  // Releases the table and the script arguments before the base class has its turn. There is no
  // matching SetUp, because the tests differ in how they fill the table.
  void TearDown() override {
    Variable_BuiltIn_Free();
    Arguments_FreeAll();
    LeakCheckedTest::TearDown();
  }
};

TEST_F(BuiltInVariableTest, IdsFollowTheRegistrationOrder) {
  // Nothing is freed between the passes, so the second registration has to start the table over.
  // If it appended instead, the count would be 412 and not 206.
  for (int pass = 0; pass < 2; ++pass) {  // a restart registers the same ids again
    Runner_RegisterVariables();
    std::istringstream in(kGoldenVariables);
    std::string item;
    int32_t id = 0;
    while (in >> item) {
      // The star belongs to the list's notation, so it is taken off before the name is compared.
      bool readOnly = item.back() == '*';
      if (readOnly) item.pop_back();
      // Stops the test before it would index past the registered entries, should the table be
      // shorter than the list.
      ASSERT_LT(id, g_BuiltinVariableCount);
      EXPECT_STREQ(Variable_BuiltIn_GetName(id), item.c_str()) << id;
      EXPECT_EQ(g_BuiltinVariables[id].canSet, readOnly ? 0 : 1) << item;
      // Every module bound its entries: a getter each, a setter exactly where writable.
      EXPECT_NE(g_BuiltinVariables[id].getter, nullptr) << item;
      EXPECT_EQ(g_BuiltinVariables[id].setter != nullptr, !readOnly) << item;
      ++id;
    }
    // Both counts are needed. The loop visits just the names in the golden list, so an additional
    // variable at the end of the table would show up only in g_BuiltinVariableCount.
    EXPECT_EQ(id, 206);
    EXPECT_EQ(g_BuiltinVariableCount, 206);
  }
  // Ids count from 0. A variable inserted in the middle would shift those after it, which these
  // fixed numbers catch even if the golden list were changed along with the table.
  EXPECT_EQ(Variable_BuiltIn_Find("x"), 0);
  EXPECT_EQ(Variable_BuiltIn_Find("argument_relative"), 84);
  EXPECT_EQ(Variable_BuiltIn_Find("application_surface"), 199);
  EXPECT_EQ(Variable_BuiltIn_Find("os_type"), 200);
  // Lookup is case-sensitive: x exists, X does not.
  EXPECT_EQ(Variable_BuiltIn_Find("X"), -1);
  // Ids on either side of the table give a placeholder name rather than null, so the result can be
  // printed directly.
  EXPECT_STREQ(Variable_BuiltIn_GetName(500), "<unknown built-in variable>");
  EXPECT_STREQ(Variable_BuiltIn_GetName(-1), "<unknown built-in variable>");
}

// Callbacks with the getter and setter signatures. WriteNothing reports success on purpose: when a
// write through it still fails, the refusal must have come from the table and not from the setter.
bool ReadNothing(CInstance*, int32_t, ScriptValue*) { return false; }
bool WriteNothing(CInstance*, int32_t, const ScriptValue*) { return true; }

TEST_F(BuiltInVariableTest, TheTableHoldsAtMostFiveHundred) {
  Runner_RegisterVariables();
  // Counting starts at the current size, so the number in each name is the id that entry would
  // get. The loop runs three past the limit, and with 500 places extra500 is the first one turned
  // away.
  for (int i = g_BuiltinVariableCount; i < BUILTIN_VARIABLE_MAX + 3; ++i)
    Variable_BuiltIn_Add(("extra" + std::to_string(i)).c_str(), ReadNothing, nullptr);
  EXPECT_EQ(g_BuiltinVariableCount, BUILTIN_VARIABLE_MAX);
  EXPECT_EQ(Variable_BuiltIn_Find("extra500"), -1);
}

// The script runtime alone leaves the later modules' entries unbound: reading
// one fails as an unknown variable, writing is refused, and a module cannot
// make a read-only entry writable.
TEST_F(BuiltInVariableTest, EntriesWithoutTheirModuleReadAsUnknown) {
  // Fills in the names and ids for the whole engine but binds only what the script runtime
  // provides. room_speed can therefore be found by name although it has no getter yet.
  Variable_BuiltIn_Init();
  EXPECT_EQ(g_BuiltinVariableCount, BV_ENGINE_COUNT);
  EXPECT_EQ(Variable_BuiltIn_Find("room_speed"), int32_t(BV_room_speed));
  ScriptValue out;
  Value_SetReal(&out, 7);
  EXPECT_FALSE(Variable_GetValue(nullptr, BV_room_speed, ARRAY_NO_INDEX, &out));
  EXPECT_FALSE(Variable_SetValue(nullptr, BV_room_speed, ARRAY_NO_INDEX, &out));
  // webgl_enabled is bound by this step alone, so it reads as 1 and replaces the 7 put into out
  // above.
  EXPECT_TRUE(Variable_GetValue(nullptr, BV_webgl_enabled, ARRAY_NO_INDEX, &out));
  EXPECT_EQ(out.real, 1);
  // Binding supplies the functions but leaves the access flag as registered. fps stays read-only
  // even though a setter is passed.
  Variable_BuiltIn_Bind(BV_fps, ReadNothing, WriteNothing);
  EXPECT_EQ(g_BuiltinVariables[BV_fps].canSet, 0);
  EXPECT_FALSE(Variable_SetValue(nullptr, BV_fps, ARRAY_NO_INDEX, &out));
  // Each numbered argument variable carries the slot it stands for, and argument_count is told
  // apart by a slot value of its own.
  EXPECT_EQ(g_BuiltinVariables[BV_argument3].argumentSlot, 3);
  EXPECT_EQ(g_BuiltinVariables[BV_argument_count].argumentSlot, VARIABLE_ARGUMENT_COUNT_SLOT);
}

TEST_F(BuiltInVariableTest, ArgumentVariablesReadTheScriptArguments) {
  Runner_RegisterVariables();
  // These are references into the table, and the callbacks are called directly, without the checks
  // of Variable_GetValue and Variable_SetValue.
  auto& arg = g_BuiltinVariables[Variable_BuiltIn_Find("argument")];
  auto& arg1 = g_BuiltinVariables[Variable_BuiltIn_Find("argument1")];
  Value_SetReal(&g_ScriptArguments[1], 12);
  // Two arguments, so slots 0 and 1 are in use. argument[1] and argument1 must both read the 12
  // stored in slot 1.
  VM_ArgumentCount = 2;
  ScriptValue out;
  Value_SetReal(&out, 0);
  EXPECT_TRUE(arg.getter(nullptr, 1, &out));
  EXPECT_EQ(out.real, 12);
  EXPECT_TRUE(arg1.getter(nullptr, ARRAY_NO_INDEX, &out));
  EXPECT_EQ(out.real, 12);
  // argument[20] = 5 writes argument0; argument1[3] makes argument1 an array.
  ScriptValue five;
  Value_SetReal(&five, 5);
  EXPECT_TRUE(arg.setter(nullptr, 20, &five));
  EXPECT_EQ(g_ScriptArguments[0].real, 5);
  // Slot 1 held the plain number 12 until now. Writing element 3 replaces it with an array, and
  // reading argument1[3] gives the 5 back.
  EXPECT_TRUE(arg1.setter(nullptr, 3, &five));
  EXPECT_EQ(g_ScriptArguments[1].Kind(), VALUE_ARRAY);
  EXPECT_TRUE(arg1.getter(nullptr, 3, &out));
  EXPECT_EQ(out.real, 5);
  Value_Free(&out);
  // The count is a global that TearDown does not name, so it is reset here. The array left in slot
  // 1 goes with Arguments_FreeAll.
  VM_ArgumentCount = 0;
}
}  // namespace
