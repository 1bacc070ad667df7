// Input a player can give that used to go astray: a stick read with the
// widest dead zone, characters beyond the basic plane in keyboard_string,
// and a key release arriving behind a flood of mouse motion.
#include <gtest/gtest.h>

#include "Host/Host_Input.h"
#include "support/EndToEnd.h"

using namespace EndToEnd;

namespace {

SRunResult RunStep(const std::string& create, const std::string& step, int32_t frames,
                   std::function<bool(CFrame&)> onFrame) {
  SGame g;
  g.Place(g.AddObject("obj_probe", {Event(kCreate, 0, create), Event(kStep, 0, step)}), 0, 0);
  SRunOptions o;
  o.pixels = false;
  o.maxFrames = frames;
  o.onFrame = std::move(onFrame);
  return RunGame(g, o);
}

// A dead zone of 1 swallows the whole travel: full deflection reads 0, not nan.
TEST(EndToEndInputEdges, PadDeadZoneOfOneReadsZero) {
  SRunResult r = RunStep("", R"(
if (gamepad_is_connected(0)) {
  gamepad_set_axis_deadzone(0, 1);
  show_debug_message("lh " + string(gamepad_axis_value(0, gp_axislh)));
  show_debug_message("lv " + string(gamepad_axis_value(0, gp_axislv)));
  gamepad_set_axis_deadzone(0, 0.5);
  show_debug_message("half " + string(gamepad_axis_value(0, gp_axislh)));
  game_end();
})",
                         20, [](CFrame& f) {
                           if (f.number != 0) return true;
                           int32_t pad = Host_VirtualJoystickAttach(true, 6, 15, 0);
                           if (pad < 0) {
                             f.Note("no virtual joystick");
                             return false;
                           }
                           Host_VirtualJoystickSetAxis(pad, 0, -32768);  // fully left
                           Host_VirtualJoystickSetAxis(pad, 1, -32768);  // fully up
                           return true;
                         });
  if (!r.notes.empty() && r.notes[0] == "no virtual joystick") GTEST_SKIP() << "SDL has no virtual joysticks here";
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_TRUE(r.Printed("lh 0")) << r.output;
  EXPECT_TRUE(r.Printed("lv 0")) << r.output;
  EXPECT_TRUE(r.Printed("half -1")) << r.output;
}

// Typed text keeps a character beyond the basic plane as valid UTF-8 (four
// bytes), also through `keyboard_string = keyboard_string`; half of one left
// by a backspace reads as U+FFFD.
TEST(EndToEndInputEdges, KeyboardStringBeyondBasicPlane) {
  SRunResult r = RunStep("n = 0;", R"(
n += 1;
if (n == 4) {
  show_debug_message("typed " + keyboard_string + " " + string(string_byte_length(keyboard_string)));
  keyboard_string = keyboard_string;
  show_debug_message("again " + keyboard_string + " " + string(string_byte_length(keyboard_string)));
}
if (n == 6) {
  show_debug_message("half " + keyboard_string + " " + string(string_byte_length(keyboard_string)));
  game_end();
})",
                         20, [](CFrame& f) {
                           if (f.number == 2) f.Text("a\xF0\x9F\x98\x80" "b");
                           if (f.number == 4) f.Text("\b\b");
                           return true;
                         });
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_TRUE(r.Printed("typed a\xF0\x9F\x98\x80" "b 6")) << r.output;
  EXPECT_TRUE(r.Printed("again a\xF0\x9F\x98\x80" "b 6")) << r.output;
  EXPECT_TRUE(r.Printed("half a\xEF\xBF\xBD 4")) << r.output;
}

// A long frame gathers more pointer motion than the message queue holds; the
// key released behind it still reaches the game, and the pointer ends where
// the motion did.
TEST(EndToEndInputEdges, KeyReleaseBehindMotionFlood) {
  SRunResult r = RunStep("n = 0;", R"(
n += 1;
if (n == 3) show_debug_message("down " + string(keyboard_check(ord("A"))));
if (n == 6) {
  show_debug_message("after " + string(keyboard_check(ord("A"))) + " " + string(window_mouse_get_x()));
  game_end();
})",
                         20, [](CFrame& f) {
                           if (f.number == 1) f.Key("A", true);
                           if (f.number == 4) {
                             for (int32_t i = 0; i < 3000; ++i) f.MouseMove(i % 200, 10);
                             f.Key("A", false);
                           }
                           return true;
                         });
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_TRUE(r.Printed("down 1")) << r.output;
  EXPECT_TRUE(r.Printed("after 0 199")) << r.output;
}

}  // namespace
