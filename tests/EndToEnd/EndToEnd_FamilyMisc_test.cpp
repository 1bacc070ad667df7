// The remaining built-ins as a running game uses them: colours, the program
// and its command line, the device readings this platform keeps at rest,
// external functions from a library beside the game, the view frustum,
// sleeping, high scores, web pages, and lines and arrows drawn on screen
// (with the view frustum, which needs the drawn game's matrices).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "support/EndToEnd.h"
#include "support/FamilyRows.h"
#include "support/TempFolder.h"

#ifndef TESTEXT_PATH
#define TESTEXT_PATH "libtestext.so"
#endif

using namespace EndToEnd;
using FamilyRows::Do;

namespace {

TEST(EndToEndFamily, Misc) {
  TempFolder bin;
  std::string noted = bin / "opened.txt";
  TempFolder::WriteFile(bin / "xdg-open", "#!/bin/sh\necho \"$1\" >> '" + noted + "'\n");
  chmod((bin / "xdg-open").c_str(), 0755);
  std::ifstream lib((TESTEXT_PATH), std::ios::binary);
  const std::string library((std::istreambuf_iterator<char>(lib)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(library.empty()) << TESTEXT_PATH;

  std::vector<FamilyRows::SRow> rows = {
      // Colours are BGR numbers.
      {"make_color_rgb(255, 128, 1)", "98559"},
      {"make_colour_rgb(1, 2, 3) == make_color_rgb(1, 2, 3)", "1"},
      {"make_color(255, 0, 0)", "255"},
      {"make_colour(0, 255, 0)", "65280"},
      {"make_color(300, 0, 0)", "300"},
      {"make_color_hsv(0, 255, 255)", "255"},
      {"make_colour_hsv(85, 255, 255) == make_color_hsv(85, 255, 255)", "1"},
      {"make_color_hsv(0, 0, 128)", "8421504"},
      {"merge_colour(c_black, c_white, 0.5)", "8421504"},
      {"merge_color(c_red, c_blue, 0)", "255"},
      {"merge_color(c_red, c_blue, 1)", "16711680"},
      // The constants of matrices, each matrix read back by its name.
      {"string(matrix_view) + string(matrix_projection) + string(matrix_world)", "012"},
      {"array_length_1d(matrix_get(matrix_world))", "16"},
      // The program: compiled, its command line and environment.
      {"code_is_compiled()", "1"},
      {"lcl_release_mode(true)", "0"},
      {"lcl_release_mode(false)", "0"},
      {"environment_get_variable(\"TOLVA_FAMILY\")", "misc value"},
      {"environment_get_variable(\"TOLVA_NO_SUCH_VARIABLE\")", ""},
      {"parameter_count() >= 3", "1"},
      {"parameter_string(parameter_count() - 1)", "-noerrors"},
      {"parameter_string(-1) + parameter_string(1000)", ""},
      {"is_string(player_launch_args())", "1"},
      {"os_get_info()", "-1"},
      {"load_info(\"x\")", "0"},
      {"extension_stubfunc_real()", "0"},
      {"extension_stubfunc_string()", ""},
      {"set_application_title(\"Misc family\")", "0"},
      {"set_program_priority(0)", "0"},
      {"application_surface_is_enabled()", "1"},
      {"array_length_1d(application_get_position())", "4"},
      // The device readings stay at rest here.
      {"string(device_get_tilt_x()) + string(device_get_tilt_y()) + string(device_get_tilt_z())", "000"},
      {"device_is_keypad_open()", "0"},
      {"string(device_ios_get_image()) + string(device_ios_get_imagename())", "-1-1"},
      // External functions from the library beside the game.
      Do("e0 = external_define0(\"libtestext.so\", \"t_zero\", 0);"
         "e1 = external_define1(\"libtestext.so\", \"t_echo\", 1, 1);"
         "e2 = external_define2(\"libtestext.so\", \"t_sd\", 1, 0, 0);"
         "e3 = external_define3(\"libtestext.so\", \"t_sum3\", 0, 0, 0, 0);"
         "e4 = external_define4(\"libtestext.so\", \"t_dsds\", 0, 1, 0, 1, 1);"
         "e5 = external_define5(\"libtestext.so\", \"t_sum5\", 0);"
         "e6 = external_define6(\"libtestext.so\", \"t_sum6\", 0);"
         "e7 = external_define7(\"libtestext.so\", \"t_sum7\", 0);"
         "e8 = external_define8(\"libtestext.so\", \"t_sum8\", 0);"
         "ex = external_define(\"libtestext.so\", \"t_ds\", dll_cdecl, ty_real, 2, ty_real, ty_string)"),
      {"external_call0(e0)", "42"},
      {"external_call1(e1, \"hello\")", "hello"},
      {"external_call2(e2, \"abc\", 5)", "3005"},
      {"external_call3(e3, 1, 1, 1)", "6"},
      {"external_call4(e4, 1.5, \"x\", 2, \"y\")", "1.5:x:2:y"},
      {"external_call5(e5, 1, 1, 1, 1, 1)", "15"},
      {"external_call6(e6, 1, 1, 1, 1, 1, 1)", "21"},
      {"external_call7(e7, 1, 1, 1, 1, 1, 1, 1)", "28"},
      {"external_call8(e8, 1, 1, 1, 1, 1, 1, 1, 1)", "36"},
      {"external_call(ex, 5, \"abc\")", "5003"},
      {"external_define0(\"libno_such_library.so\", \"t_zero\", 0)", "-1"},
      {"reported(\"Error defining an external function.\")", "1"},
      // A short sleep returns and the game goes on.
      {"sleep(20)", "0"},
      {"sleep(-5)", "0"},
      // The current score enters the table (headless, the name dialog answers at once).
      Do("highscore_clear(); score = 321; highscore_add_current()"),
      {"highscore_value(1)", "321"},
      // A web page goes to the desktop's opener.
      Do("action_webpage(\"http://example.com/misc\")"),
  };
  SGame g = FamilyRows::Game(rows, "", "game_end();");
  SRunOptions o;
  o.gameFiles = {{"libtestext.so", library}};
  o.environment = {{"TOLVA_FAMILY", "misc value"},
                   {"PATH", bin.Path() + ":" + (getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin")}};
  SRunResult r = FamilyRows::Run(g, o);
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_EQ(FamilyRows::Mismatches(rows, r), "") << r.Describe();
  std::string opened;
  for (int i = 0; i < 600 && opened.find('\n') == std::string::npos; ++i) {
    usleep(50000);
    opened = TempFolder::ReadFile(noted);
  }
  EXPECT_EQ(opened, "http://example.com/misc\n");
}

// Lines, wide lines and arrows drawn in merged and made colours, and a
// surface read back into a buffer.
TEST(EndToEndFamily, MiscDrawn) {
  const std::vector<FamilyRows::SRow> kRows = {
      Do("sf = surface_create(4, 4); surface_set_target(sf); draw_clear_alpha(make_colour_rgb(10, 20, 30), 1);"
         "surface_reset_target(); sb = buffer_create(64, buffer_fixed, 1)"),
      {"buffer_get_surface(sb, sf, 0, 0, 0)", "-1"},
      {"string(buffer_peek(sb, 0, buffer_u8)) + \" \" + string(buffer_peek(sb, 1, buffer_u8)) + \" \""
       " + string(buffer_peek(sb, 2, buffer_u8)) + \" \" + string(buffer_peek(sb, 3, buffer_u8))",
       "30 20 10 255"},
      // The view frustum of an orthographic projection of 0..100 by 0..100.
      Do("d3d_set_projection_ortho(0, 0, 100, 100, 0); frustum_build()"),
      {"frustum_test_sphere(50, 50, 0, 1)", "1"},
      {"frustum_test_sphere(-3, 50, 0, 5)", "1"},
      {"frustum_test_sphere(-10, 50, 0, 5)", "0"},
      {"frustum_test_sphere(50, 110, 0, 5)", "0"},
      // All-zero matrices give planes without a direction: nothing is inside.
      Do("mv = matrix_get(matrix_view); mp = matrix_get(matrix_projection);"
         "for (i = 0; i < 16; i += 1) zero[i] = 0;"
         "matrix_set(matrix_view, zero); matrix_set(matrix_projection, zero); frustum_build();"
         "matrix_set(matrix_view, mv); matrix_set(matrix_projection, mp)"),
      {"frustum_test_sphere(50, 50, 0, 1)", "0"},
      {"frustum_test_sphere(0, 0, 0, 100000)", "0"},
  };
  SGame g;
  g.scripts.push_back({"reported", "return string_pos(argument0, error_last) > 0;"});
  int32_t obj = g.AddObject(
      "obj_draw",
      {Event(kCreate, 0, "frames = 0;"),
       Event(kDraw, 0,
             "draw_set_colour(make_color_rgb(255, 0, 0)); draw_line(10, 20, 100, 20);"
             "draw_set_colour(merge_colour(c_black, c_lime, 1)); draw_line_width(10, 60, 100, 60, 9);"
             "draw_set_colour(make_colour_hsv(170, 255, 255)); draw_arrow(10, 120, 100, 120, 20);"
             "frames += 1; if (frames == 2) {" + FamilyRows::Text("row", kRows) + "}")});
  g.Place(obj, 0, 0);
  SRunOptions o;
  o.maxFrames = 5;
  o.onFrame = [](CFrame& f) {
    if (f.number == 4)
      f.Note(FamilyRows::Pixels(f, {{50, 20}, {50, 50}, {50, 57}, {50, 63}, {50, 70}, {50, 120}, {85, 116},
                                    {50, 110}}));
    return true;
  };
  SRunResult r = RunGame(g, o);
  if (r.noDisplay) GTEST_SKIP() << "no OpenGL here";
  ASSERT_TRUE(r.exited) << r.Describe();
  FamilyRows::Expect(r, "row", kRows);
  ASSERT_FALSE(r.notes.empty()) << r.Describe();
  // Red thin line; nothing between; green over the 9-pixel width; blue arrow
  // shaft and head; nothing beside the head.
  EXPECT_EQ(r.notes.back(), "ffff0000 ff000000 ff00ff00 ff00ff00 ff000000 ff0000ff ff0000ff ff000000 ")
      << r.Describe();
}

// The user's language goes through the language table by its id: a locale
// whose own code the table spells otherwise, or files under another language
// of the same id, answers the table's first code for that id.
TEST(EndToEndFamily, MiscLanguageAnswersTheTablesCode) {
  struct Case {
    const char* locale;
    const char* language;
  } cases[] = {{"km_KH.UTF-8", "kh"}, {"hsb_DE.UTF-8", "dsb"}, {"sr_RS", "hr"}, {"de_DE.UTF-8", "de"}, {"fa_IR", "--"}};
  for (const Case& c : cases) {
    SGame g;
    g.Place(g.AddObject("obj_probe", {Event(kCreate, 0,
                                            "show_debug_message(\"language \" + os_get_language()); game_end();")}),
            0, 0);
    SRunOptions o;
    o.pixels = false;
    o.maxFrames = 3;
    o.environment = {{"LC_ALL", c.locale}};
    SRunResult r = RunGame(g, o);
    ASSERT_TRUE(r.exited) << c.locale << ": " << r.Describe();
    EXPECT_TRUE(r.Printed(std::string("language ") + c.language)) << c.locale << ": " << r.Describe();
  }
}

}  // namespace
