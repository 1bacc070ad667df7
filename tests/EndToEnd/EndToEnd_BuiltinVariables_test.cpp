// The engine's own variables written by a game with values a 32-bit integer
// cannot hold, on both executors.
#include <gtest/gtest.h>

#include <string>

#include "support/EndToEnd.h"

using namespace EndToEnd;

namespace {

// A flag is set by any whole value of 1 or more, however large: 3e9 and 1e20
// set it, -3e9 clears it (they once rounded to the lowest 32-bit integer and
// cleared every flag).
TEST(EndToEndBuiltinVariables, FlagsPastThirtyTwoBitsFollowTheirSign) {
  const char* flags[] = {"show_score",         "show_lives",         "show_health",
                         "room_persistent",    "background_showcolor", "background_showcolour",
                         "view_enabled",       "background_visible[1]", "background_foreground[1]",
                         "background_htiled[1]", "background_vtiled[1]", "view_visible[1]"};
  std::string code;
  for (const char* f : flags) {
    const std::string v = f;
    code += v + " = 0; " + v + " = 3000000000; a = " + v + "; " + v + " = 0; " + v + " = power(10, 20); b = " + v +
            "; " + v + " = -3000000000; show_debug_message(\"" + v + " \" + string(a) + \" \" + string(b) + \" \" + "
            "string(" + v + "));";
  }
  SGame g;
  g.Place(g.AddObject("obj_flags", {Event(kCreate, 0, code)}), 0, 0);
  for (bool interpreter : {false, true}) {
    SCOPED_TRACE(interpreter ? "interpreter" : "virtual machine");
    SRunResult r = RunOnExecutor(g, interpreter, 2);
    for (const char* f : flags) {
      const std::string want = std::string(f) + " 1 1 0";
      EXPECT_TRUE(r.Printed(want)) << want << "\n" << r.Describe();
    }
  }
}

// The colours read as unsigned numbers take back what they give: a colour
// at or past the sign bit written back unchanged (it once became 2147483648).
TEST(EndToEndBuiltinVariables, ColoursTakeBackTheUnsignedValueTheyGive) {
  SGame g;
  g.Place(g.AddObject("obj_colours",
                      {Event(kCreate, 0,
                             "background_color = -1; c = background_color; background_color = c;"
                             "show_debug_message(\"room \" + string(c) + \" \" + string(background_color));"
                             "background_colour = 4278190335; show_debug_message(\"alpha \" + "
                             "string(background_colour));"
                             "image_blend = -1; c = image_blend; image_blend = c;"
                             "show_debug_message(\"blend \" + string(c) + \" \" + string(image_blend));"
                             "image_blend = 4278190335; show_debug_message(\"blend alpha \" + string(image_blend));")}),
          0, 0);
  for (bool interpreter : {false, true}) {
    SCOPED_TRACE(interpreter ? "interpreter" : "virtual machine");
    SRunResult r = RunOnExecutor(g, interpreter, 2);
    for (const char* want :
         {"room 4294967295 4294967295", "alpha 4278190335", "blend 4294967295 4294967295", "blend alpha 4278190335"})
      EXPECT_TRUE(r.Printed(want)) << want << "\n" << r.Describe();
  }
}

// View ports far out (their sums past 32 bits) are drawn on and the mouse is
// mapped through them: the frame's port bounds, the next room's window size
// and the mouse position once overflowed and stopped the game.
TEST(EndToEndBuiltinVariables, ViewPortsPastThirtyTwoBitsKeepTheGameRunning) {
  SGame g;
  int32_t obj = g.AddObject(
      "obj_ports",
      {Event(kCreate, 0, "n = 0; view_enabled = 1; view_visible[0] = 1;"),
       Event(kStep, 0,
             "n += 1;"
             "if (n == 2) { view_xport[0] = 2000000000; view_wport[0] = 2000000000;"
             "  view_yport[0] = -2000000000; view_hport[0] = -2000000000; }"
             "if (n == 3) { view_xport[0] = -2147483648; view_yport[0] = -2147483648; }"
             "if (n == 4) { m = mouse_x + mouse_y; show_debug_message(\"mouse read\"); }"
             "if (n == 5) { show_debug_message(\"drawn \" + string(view_xport[0]));"
             "  next = room_add(); room_set_view_enabled(next, true);"
             "  room_set_view(next, 0, true, 0, 0, 320, 240, 2000000000, 2000000000, 2000000000, 2000000000,"
             "  0, 0, -1, -1, -1); room_goto(next); }"
             "if (n == 8) show_debug_message(\"next room \" + string(room == next));")});
  g.objects[size_t(obj)].persistent = true;
  g.Place(obj, 0, 0);
  SRunOptions o;
  o.maxFrames = 10;
  SRunResult r = RunGame(g, o);
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  EXPECT_TRUE(r.Printed("mouse read")) << r.Describe();
  EXPECT_TRUE(r.Printed("drawn -2147483648")) << r.Describe();
  EXPECT_TRUE(r.Printed("next room 1")) << r.Describe();
}

// keyboard_lastchar takes the first character of the text, not its first
// byte: "é" reads back as "é" (it once became "Ã").
TEST(EndToEndBuiltinVariables, LastCharTakesTheFirstCharacterOfItsText) {
  SGame g;
  g.Place(g.AddObject("obj_lastchar",
                      {Event(kCreate, 0,
                             "keyboard_lastchar = \"\u00e9t\u00e9\";"
                             "show_debug_message(\"two [\" + keyboard_lastchar + \"]\");"
                             "keyboard_lastchar = \"\u20acx\";"
                             "show_debug_message(\"three [\" + keyboard_lastchar + \"]\");"
                             "keyboard_lastchar = \"qz\";"
                             "show_debug_message(\"one [\" + keyboard_lastchar + \"]\");")}),
          0, 0);
  for (bool interpreter : {false, true}) {
    SCOPED_TRACE(interpreter ? "interpreter" : "virtual machine");
    SRunResult r = RunOnExecutor(g, interpreter, 2);
    for (const char* want : {"two [\u00e9]", "three [\u20ac]", "one [q]"})
      EXPECT_TRUE(r.Printed(want)) << want << "\n" << r.Describe();
  }
}

}  // namespace
