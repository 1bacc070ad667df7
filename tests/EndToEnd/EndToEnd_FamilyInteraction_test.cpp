// The interaction, script, asset and game built-ins as a game uses them:
// message, question and input dialogs (answered at once by a headless run as
// a player pressing Enter would), their asynchronous forms, the clipboard,
// virtual keys, scripts called by index, assets looked up by name, and the
// game saved and loaded.
#include <gtest/gtest.h>

#include "Host/Host_Dialog.h"
#include "support/FamilyRows.h"
#include "support/EndToEnd.h"

using namespace EndToEnd;
using FamilyRows::Do;
using FamilyRows::SRow;

namespace {

TEST(EndToEndFamily, InteractionScriptsAssetsAndGame) {
  SGame g;
  g.sprites.push_back({"spr_face", 16, 16, 0xFFFFFFFFu, 0, 0});
  g.scripts.push_back({"scr_add", "return argument0 + argument1;"});
  g.scripts.push_back({"scr_count", "return string(argument_count) + \" \" + string(argument[14]);"});
  const std::vector<SRow> first = {
      {"show_message(\"Hello#world\")", "1"},
      {"show_message(3)", "1"},
      {"show_message_ext(\"a\", \"b\", \"c\", \"d\")", "1"},
      {"show_question(\"Sure?\")", "1"},
      {"get_string(\"Name?\", \"Bob\")", "Bob"},
      {"get_string(\"Number?\", 7)", "7.00"},
      {"get_integer(\"Number?\", 7)", "7"},
      {"get_integer(\"Number?\", \"12abc\")", "12"},
      {"get_open_filename(\"text|*.txt\", \"a.txt\")", ""},
      {"get_save_filename(\"text|*.txt\", \"a.txt\")", ""},
      {"get_open_filename_ext(\"text|*.txt\", \"a.txt\", \"\", \"Open\")", ""},
      {"get_save_filename_ext(\"text|*.txt\", \"a.txt\", \"\", \"Save\")", ""},
      {"get_open_filename(1, 2)", ""},
      {"get_color(c_red)", "0"},
      {"get_directory(\"\")", ""},
      {"get_directory_alt(\"Pick\", \"\")", ""},
      {"show_menu(\"a|b\", 0)", "0"},
      {"show_menu_pos(0, 0, \"a|b\", 0)", "0"},
      Do("message_background(0); message_button(0); message_alpha(0.5); message_text_font(\"a\", 10, c_white, 0);"
         "message_button_font(\"a\", 10, c_white, 0); message_input_font(\"a\", 10, c_white, 0);"
         "message_mouse_color(c_red); message_input_color(c_red); message_position(0, 0); message_size(10, 10);"
         "message_caption(true, \"c\"); show_info(); show_image(\"x\", false, 0); show_video(\"x\", false, false);"
         "show_text(\"x\", false, false, 0); show_debug_overlay(false);"),
      {"get_login_async(1, 2)", "0"},
      Do("clipboard_set_text(\"copied\");"),
      {"clipboard_has_text()", "1"},
      {"clipboard_get_text()", "copied"},
      {"script_exists(scr_add)", "1"},
      {"script_exists(99)", "0"},
      {"script_get_name(scr_count)", "scr_count"},
      {"script_name(99)", "<undefined>"},
      {"script_get_text(scr_add)", "return argument0 + argument1;"},
      {"script_get_text(99)", ""},
      {"script_execute(scr_add, 2, 3)", "5"},
      {"script_execute(scr_count, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15)", "15 15"},
      {"asset_get_index(\"obj_ctl\")", "0"},
      {"asset_get_index(\"spr_face\")", "0"},
      {"asset_get_index(\"scr_count\")", "1"},
      {"asset_get_index(\"room0\")", "0"},
      {"asset_get_index(\"nothing_here\")", "-1"},
      {"asset_get_index(5)", "-1"},
      {"asset_get_type(\"obj_ctl\")", "0"},
      {"asset_get_type(\"spr_face\")", "1"},
      {"asset_get_type(\"room0\")", "3"},
      {"asset_get_type(\"scr_add\")", "6"},
      {"asset_get_type(\"nothing_here\")", "-1"},
      {"get_timer() > 0", "1"},
      Do("global.key = virtual_key_add(200, 200, 40, 40, vk_enter); virtual_key_show(global.key);"),
      {"global.key", "1"},
      // Saved and loaded back: the load is applied at the next step.
      Do("kept = 10; global.kept = 11;"),
      {"game_save(\"game.sav\")", "-1"},
      Do("kept = 20; global.kept = 21;"),
      {"game_load(\"game.sav\")", "-1"},
      {"kept", "20"},
      {"game_save(1)", "-1"},
  };
  const std::vector<SRow> second = {
      {"string(kept) + \" \" + string(global.kept)", "10 11"},
      {"file_exists(\"game.sav\")", "1"},
      // A buffer that grows, named as games name it: the save is not cut short.
      Do("global.buf = buffer_create(256, buffer_grow, 1); kept = 30; game_save_buffer(global.buf); kept = 40;"),
      {"buffer_get_size(global.buf) > 256", "1"},
      // The saved game is read from the buffer's position.
      Do("buffer_seek(global.buf, buffer_seek_start, 0);"),
      {"game_load_buffer(global.buf)", "-1"},
  };
  // Asked after the loads, which would bring back the globals of before.
  const std::vector<SRow> third = {
      {"kept", "30"},
      Do("global.ids = string(show_message_async(\"Hi\")) + \" \" + string(show_question_async(\"Sure?\")) + \" \" +"
         "string(get_string_async(\"Name?\", \"Ann\")) + \" \" + string(get_integer_async(\"Number?\", 8)) + \" \" +"
         "string(get_login_async(\"user\", \"secret\"));"),
      {"global.ids", "0 1 2 3 4"},
      Do("virtual_key_hide(global.key);"),
  };
  // A virtual key reads as pressed in the step of the touch, held after it.
  const std::vector<SRow> pressed = {
      {"keyboard_check(vk_enter)", "0"},
      Do("global.pressed = step;"),
  };
  const std::vector<SRow> held = {
      {"keyboard_check(vk_enter)", "1"},
      {"keyboard_check_pressed(vk_enter)", "0"},
  };
  const std::vector<SRow> last = {
      {"global.async",
       "0:1:undefined 1:1:1 2:1:Ann 3:1:8 4:5:user/secret "},
      Do("virtual_key_delete(global.key);"),
      // An error report comes last: it ends a headless game.
      Do("show_error(\"Stopped on purpose\", false);"),
  };
  int32_t ctl = g.AddObject(
      "obj_ctl",
      {Event(kCreate, 0, "step = 0; global.async = \"\"; global.pressed = 0;"),
       Event(kOther, 63,
             "var m, t; m = async_load; t = string(ds_map_find_value(m, \"result\"));"
             "if (ds_map_exists(m, \"username\")) t = ds_map_find_value(m, \"username\") + \"/\" + "
             "ds_map_find_value(m, \"password\");"
             "global.async += string(ds_map_find_value(m, \"id\")) + \":\" + "
             "string(ds_map_find_value(m, \"status\")) + \":\" + t + \" \";"),
       Event(kStep, 0,
             "step += 1;\nif (step == 1) {\n" + FamilyRows::Text("first", first) + "}\nif (step == 2) {\n" +
                 FamilyRows::Text("second", second) + "}\nif (step == 3) {\n" + FamilyRows::Text("third", third) +
                 "}\nif (global.pressed == 0 && keyboard_check_pressed(vk_enter)) {\nglobal.pressed = 1;\n" +
                 FamilyRows::Text("pressed", pressed) + "}\nif (global.pressed > 0 && step == global.pressed + 1) {\n" +
                 FamilyRows::Text("held", held) + "}\nif (step == 16) {\n" + FamilyRows::Text("last", last) +
                 "}\n")},
      0);
  g.Place(ctl, 0, 0);
  SRunOptions o;
  o.maxFrames = 24;
  // A touch of the virtual key: the mouse button pressed inside it.
  o.onFrame = [](CFrame& f) {
    if (f.number == 6) f.MouseMove(210, 210);
    if (f.number == 7) f.MouseButton(210, 210, 1, true);
    if (f.number == 10) f.MouseButton(210, 210, 1, false);
    return true;
  };
  SRunResult r = RunGame(g, o);
  if (r.noDisplay) GTEST_SKIP() << "no OpenGL context here: " << r.Describe();
  ASSERT_TRUE(r.exited) << r.Describe();
  FamilyRows::Expect(r, "first", first);
  FamilyRows::Expect(r, "second", second);
  FamilyRows::Expect(r, "third", third);
  FamilyRows::Expect(r, "pressed", pressed);
  FamilyRows::Expect(r, "held", held);
  FamilyRows::Expect(r, "last", last);
  EXPECT_NE(r.output.find("Stopped on purpose"), std::string::npos) << r.Describe();
  EXPECT_LT(r.frames, 20) << "the error report ends the game\n" << r.Describe();
}

// What a player types into get_integer, and the "value" of the asynchronous
// input dialogs, is a finite decimal number: an exponent past a double's
// range reads as 0, as hexadecimal, inf and nan do.
TEST(EndToEndFamily, TypedNumbersOutOfRangeReadAsZero) {
  SGame g;
  g.Place(g.AddObject("obj_ask",
                      {Event(kCreate, 0, "n = 0;"),
                       Event(kOther, 63,
                             "show_debug_message(\"async \" + string(ds_map_find_value(async_load, \"id\")) + \" \" + "
                             "string(ds_map_find_value(async_load, \"value\")));"),
                       Event(kStep, 0,
                             "n += 1; if (n == 3) {\n"
                             "var a, b, c, d; a = get_integer(\"N?\", 0); b = get_integer(\"N?\", 0);"
                             "c = get_integer(\"N?\", 0); d = get_integer(\"N?\", 0);"
                             "show_debug_message(\"sync \" + string(a) + \" \" + string(b) + \" \" + string(c > 100000000000)"
                             " + \" \" + string(d));\n"
                             "get_integer_async(\"N?\", 0); get_string_async(\"S?\", \"\");\n}\n"
                             "if (n == 8) game_end();")}),
          0, 0);
  SRunOptions o;
  o.pixels = false;
  o.maxFrames = 20;
  // In the game's process: the answers a player types, in the order asked.
  o.onFrame = [](CFrame&) {
    static CScriptedDialogProvider typed;
    static bool queued = false;
    if (!queued) {
      queued = true;
      for (const char* text : {"1e999", "-1e999", "1e308", "2.5e3", "1e999", "-1e999"}) typed.QueueDialogAnswer(true, text);
      Host_SetDialogProvider(&typed);
    }
    return true;
  };
  SRunResult r = RunGame(g, o);
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_TRUE(r.Printed("sync 0 0 1 2500")) << r.Describe();
  EXPECT_TRUE(r.Printed("async 0 0")) << r.Describe();
  EXPECT_TRUE(r.Printed("async 1 0")) << r.Describe();
}

}  // namespace
