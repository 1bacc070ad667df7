// The input built-ins as a game uses them: keys and mouse buttons pressed at
// the window, read through the keyboard, mouse and pointer-device built-ins;
// remapped and injected keys; clearing; and gamepads and joysticks through
// SDL's virtual joystick.
#include <gtest/gtest.h>

#include <unistd.h>

#include <thread>

#include "support/FamilyRows.h"
#include "Host/Host_Input.h"
#include "support/EndToEnd.h"

using namespace EndToEnd;
using FamilyRows::Do;
using FamilyRows::SRow;

namespace {

// One batch of rows, run once in the first step where `when` holds (a
// global never set reads 0).
struct SBatch {
  // The tag serves twice: it names the flag global.done_<tag> in the generated code, and it labels
  // the batch's rows for FamilyRows::Text and Expect. It must therefore be unique within a list
  // and usable inside a variable name.
  std::string tag, when;
  std::vector<SRow> rows;
};

// Turns the batches into the code of one Step event. The blocks are separate ifs in list order, so
// several batches can run in the same step, and what one batch's rows change is already visible to
// the conditions after it.
std::string StepText(const std::vector<SBatch>& batches) {
  // Counting comes before the batches, so the first step is 1 and a done flag that holds a step
  // number can't be 0, the value that means not yet run.
  std::string lcl = "global.step += 1;\n";
  // The flag keeps the step number and not just 1, so another batch can ask for the step right
  // after: if kdown runs in step 3, done_kdown is 3 and kheld runs in step 4.
  for (const SBatch& b : batches)
    lcl += "if (global.done_" + b.tag + " == 0 && (" + b.when + ")) {\nglobal.done_" + b.tag +
           " = global.step;\n" + FamilyRows::Text(b.tag, b.rows) + "}\n";
  return lcl;
}

// Two schedules meet here: the frame callback pushes input at fixed frames, while the game checks
// each batch when it notices that input. Rows that change state, such as setting a key map,
// prepare the batches after them, so the order of the batches and of the frames must be kept in
// line.
TEST(EndToEndFamily, KeyboardAndMouse) {
  // Most conditions wait for the input itself, because the step it arrives in can vary by one. The
  // mapped batch also needs done_kup, since the first real press of A would otherwise satisfy it.
  // Only wait, waited and last are tied to step numbers.
  const std::vector<SBatch> batches = {
      {"kdown",
       "keyboard_check_pressed(ord(\"A\"))",
       {
           {"keyboard_check(ord(\"A\"))", "1"},
           {"keyboard_check_released(ord(\"A\"))", "0"},
           {"keyboard_check(vk_anykey)", "1"},
           {"keyboard_check(vk_nokey)", "0"},
           {"keyboard_check_pressed(vk_anykey)", "1"},
           {"keyboard_check_pressed(vk_nokey)", "0"},
           {"keyboard_check(256)", "0"},
           {"keyboard_check_direct(ord(\"A\"))", "1"},
           {"string(keyboard_lastkey) + \" \" + string(keyboard_key)", "65 65"},
           {"global.keyevent", "press 65"},
       }},
      {"kheld",
       "global.done_kdown > 0 && global.step == global.done_kdown + 1",
       {
           {"keyboard_check_pressed(ord(\"A\"))", "0"},
           {"keyboard_check(ord(\"A\"))", "1"},
       }},
      {"kup",
       "keyboard_check_released(ord(\"A\"))",
       {
           {"keyboard_check(ord(\"A\"))", "0"},
           {"keyboard_check(vk_nokey)", "1"},
           {"keyboard_check_pressed(vk_nokey)", "1"},
           {"global.keyevent", "release 65"},
           // From now on B reaches the game as A.
           Do("keyboard_set_map(ord(\"B\"), ord(\"A\"));"),
           {"keyboard_get_map(ord(\"B\"))", "65"},
       }},
      {"mapped",
       "global.done_kup > 0 && keyboard_check_pressed(ord(\"A\"))",
       {
           {"keyboard_check(ord(\"B\"))", "0"},
           {"keyboard_lastkey", "65"},
           Do("keyboard_unset_map();"),
           {"keyboard_get_map(ord(\"B\"))", "66"},
           // An injected key reaches the next step as a typed one would.
           Do("keyboard_key_press(vk_space);"),
       }},
      {"injected",
       "keyboard_check_pressed(vk_space)",
       {
           {"keyboard_check(vk_space)", "1"},
           Do("keyboard_key_release(vk_space);"),
       }},
      {"injectedup",
       "keyboard_check_released(vk_space)",
       {
           {"keyboard_check(vk_space)", "0"},
       }},
      {"cleared",
       "keyboard_check_pressed(vk_left)",
       {
           Do("keyboard_clear(vk_left);"),
           {"keyboard_check(vk_left)", "0"},
           {"keyboard_check_pressed(vk_left)", "0"},
       }},
      {"mdown",
       "mouse_check_button_pressed(mb_left)",
       {
           {"string(mouse_x) + \",\" + string(mouse_y)", "100,80"},
           {"mouse_check_button(mb_left)", "1"},
           {"mouse_check_button(mb_right)", "0"},
           {"mouse_check_button(mb_any)", "1"},
           {"mouse_check_button(mb_none)", "0"},
           {"mouse_check_button_released(mb_left)", "0"},
           {"string(mouse_button) + \" \" + string(mouse_lastbutton)", "1 1"},
           {"device_mouse_check_button(0, mb_left)", "1"},
           {"device_mouse_check_button_pressed(0, mb_left)", "1"},
           {"device_mouse_check_button(1, mb_left)", "0"},
           {"string(device_mouse_x(0)) + \",\" + string(device_mouse_y(0))", "100,80"},
           {"string(device_mouse_raw_x(0)) + \",\" + string(device_mouse_raw_y(0))", "100,80"},
           {"string(device_mouse_x_to_gui(0)) + \",\" + string(device_mouse_y_to_gui(0))", "100,80"},
           {"string(window_mouse_get_x()) + \",\" + string(window_mouse_get_y())", "100,80"},
       }},
      {"mheld",
       "global.done_mdown > 0 && global.step == global.done_mdown + 1",
       {
           {"mouse_check_button_pressed(mb_left)", "0"},
           {"mouse_check_button(mb_left)", "1"},
           Do("mouse_clear(mb_left);"),
           {"mouse_check_button(mb_left)", "0"},
       }},
      {"rdown",
       "mouse_check_button_pressed(mb_right)",
       {
           {"string(mouse_x) + \",\" + string(mouse_y)", "30,40"},
           {"mouse_button", "2"},
           Do("mouse_clear(-1);"),
           {"mouse_check_button(mb_any)", "0"},
       }},
      {"mup",
       "device_mouse_check_button_released(0, mb_middle)",
       {
           {"mouse_check_button_released(mb_middle)", "1"},
           {"mouse_check_button(mb_middle)", "0"},
       }},
      {"wheelup", "mouse_wheel_up()", {{"mouse_wheel_down()", "0"}}},
      {"wheeldown", "mouse_wheel_down()", {{"mouse_wheel_up()", "0"}}},
      // The test presses the left button two seconds into the wait: the step
      // that waits comes within them even on a loaded machine.
      {"wait", "global.step == 42", {{"mouse_wait()", "0"}}},
      {"waited", "global.step == 43", {{"mouse_check_button_pressed(mb_left)", "1"}}},
      {"last",
       "global.step == 44",
       {
           Do("io_handle(); io_clear(); device_mouse_dbclick_enable();"),
           {"keyboard_check(vk_anykey)", "0"},
           Do("keyboard_string = \"typed\";"),
           {"keyboard_string", "typed"},
           Do("io_clear();"),
           {"keyboard_string", ""},
           Do("keyboard_string = string_repeat(\"ab\", 1000);"),
           {"string_length(keyboard_string)", "1024"},
           Do("keyboard_key = 70; keyboard_key = 300;"),
           {"keyboard_key", "70"},
           {"keyboard_set_numlock(keyboard_get_numlock())", "0"},
       }},
  };
  SGame g;
  // The key events for code 65, the letter A, leave their text in global.keyevent. The kdown and
  // kup batches read it in the same step, so those rows also check that key events run before the
  // Step event.
  int32_t ctl = g.AddObject("obj_ctl", {Event(kCreate, 0, "global.step = 0; global.keyevent = \"\";"),
                                        Event(kKeyPress, 65, "global.keyevent = \"press \" + string(keyboard_key);"),
                                        Event(kKeyRelease, 65, "global.keyevent = \"release 65\";"),
                                        Event(kStep, 0, StepText(batches))});
  g.Place(ctl, 0, 0);
  // Drawn (offscreen): the GUI layer scales by the back buffer's size.
  SRunOptions o;
  // The last batch waits for step 44, so a lower limit must still leave room for that step, and a
  // longer schedule needs a higher one.
  o.maxFrames = 48;
  // Two frames or more between changes: an event pushed at a frame reaches
  // that frame's step or the next.
  o.onFrame = [](CFrame& f) {
    switch (f.number) {
      // A stays down until frame 6. The press is seen at frame 2 or 3, and kheld runs one step
      // later, at frame 4 at the latest, while the key is still held.
      case 2: f.Key("A", true); break;
      case 6: f.Key("A", false); break;
      // B comes after the release of A, because it is the kup batch that maps B to A. The pause up
      // to frame 16 leaves time for mapped, injected and injectedup, each of which waits for a key
      // change made by the one before.
      case 9: f.Tap("B"); break;
      case 16: f.Key("Left", true); break;
      case 19: f.Key("Left", false); break;
      // The pointer moves ahead of the press, so the mdown rows find every position built-in
      // already at 100,80.
      case 21: f.MouseMove(100, 80); break;
      case 23: f.MouseButton(100, 80, 1, true); break;
      case 27: f.MouseButton(100, 80, 1, false); break;
      // The window numbers its buttons differently from the game: 3 here is the right button,
      // which the rdown rows read as mouse_button 2, and the 2 clicked at frame 33 is mb_middle.
      case 29: f.MouseMove(30, 40); f.MouseButton(30, 40, 3, true); break;
      case 31: f.MouseButton(30, 40, 3, false); break;
      case 33: f.Click(50, 50, 2); break;
      // A positive amount is a turn up and a negative one a turn down. The frames between the two
      // turns keep them out of the same step, where the opposite direction has to read 0.
      case 36: f.Wheel(1); break;
      case 39: f.Wheel(-1); break;
      case 41:
        // The press has to come from another thread, since no frame callback can deliver it while
        // the step sits in mouse_wait. The thread is detached because joining it would hold up
        // this frame until the press was already made, before the wait began.
        std::thread([] {
          usleep(2000 * 1000);
          // A new CFrame is used and f is not captured: f is a reference that belongs to this
          // callback, which has long returned after two seconds.
          CFrame().MouseButton(60, 60, 1, true);
        }).detach();
        break;
      default: break;
    }
    return true;
  };
  SRunResult r = RunGame(g, o);
  // The missing display is tested before the exit, so a machine without OpenGL skips the test and
  // doesn't fail it.
  if (r.noDisplay) GTEST_SKIP() << "no OpenGL context here: " << r.Describe();
  ASSERT_TRUE(r.exited) << r.Describe();
  // The list that generated the game's code also supplies the expected values, so a new batch
  // needs no further entry here.
  for (const SBatch& b : batches) FamilyRows::Expect(r, b.tag, b.rows);
}

}  // namespace

namespace {

// A plain joystick (6 axes, 8 buttons, a hat) and a gamepad, plugged in
// before the first step; the test moves their sticks and presses buttons.
TEST(EndToEndFamily, GamepadsAndJoysticks) {
  // The batches form a chain. The found batch sets the dead zone that the pressed rows depend on,
  // and lost requires done_released, because a pad that is not yet connected would otherwise
  // satisfy it in an early step.
  const std::vector<SBatch> batches = {
      {"found",
       "gamepad_is_connected(0)",
       {
           {"gamepad_is_supported()", "1"},
           {"gamepad_get_device_count()", "4"},
           {"gamepad_get_description(0) != \"\"", "1"},
           {"gamepad_is_connected(1)", "0"},
           {"gamepad_get_description(1)", ""},
           {"gamepad_button_count(0)", "16"},
           {"gamepad_axis_count(0)", "4"},
           {"gamepad_get_button_threshold(0)", "0.50"},
           {"gamepad_get_axis_deadzone(0)", "0"},
           Do("gamepad_set_button_threshold(0, 0.3); gamepad_set_axis_deadzone(0, 0.2);"
              "gamepad_set_vibration(0, 0.5, 0.5); gamepad_set_colour(0, c_red); gamepad_set_color(0, c_blue);"),
           {"gamepad_get_button_threshold(0)", "0.30"},
           {"gamepad_get_axis_deadzone(0)", "0.20"},
           {"joystick_exists(1)", "1"},
           // The gamepad is the second joystick.
           {"joystick_exists(2)", "1"},
           {"joystick_exists(3)", "1"},
           {"joystick_name(1) != \"\"", "1"},
           {"string(joystick_axes(1)) + \" \" + string(joystick_buttons(1)) + \" \" + string(joystick_has_pov(1))",
            "6 8 1"},
           {"joystick_direction(1)", "101"},
           {"joystick_pov(1)", "-1"},
           {"joystick_check_button(1, 3)", "0"},
       }},
      {"pressed",
       "gamepad_button_check_pressed(0, gp_face1)",
       {
           // The System event came in the stage after the step that saw the pad.
           {"global.system", "gamepad discovered 0"},
           {"gamepad_button_check(0, gp_face1)", "1"},
           {"gamepad_button_check(0, gp_face2)", "0"},
           {"gamepad_button_value(0, gp_face1)", "1"},
           {"gamepad_button_check_released(0, gp_face1)", "0"},
           // Up reads negative; past the dead zone of 0.2 the travel is rescaled.
           {"gamepad_axis_value(0, gp_axislv) < -0.99", "1"},
           {"gamepad_axis_value(0, gp_axislh)", "0"},
           {"joystick_check_button(1, 3)", "1"},
           {"joystick_xpos(1)", "-1"},
           {"joystick_direction(1)", "100"},
           {"joystick_pov(1)", "90"},
           {"round(joystick_zpos(1) + joystick_rpos(1) + joystick_upos(1) + joystick_vpos(1) + joystick_ypos(1))",
            "0"},
       }},
      {"held",
       "global.done_pressed > 0 && global.step == global.done_pressed + 1",
       {
           {"gamepad_button_check_pressed(0, gp_face1)", "0"},
           {"gamepad_button_check(0, gp_face1)", "1"},
       }},
      {"released", "gamepad_button_check_released(0, gp_face1)", {{"gamepad_button_check(0, gp_face1)", "0"}}},
      {"lost",
       "global.done_released > 0 && !gamepad_is_connected(0)",
       {{"gamepad_get_description(0)", ""}, {"gamepad_button_check(0, gp_face1)", "0"}}},
      {"after", "global.done_lost > 0 && global.step == global.done_lost + 1", {{"global.system", "gamepad lost 0"}}},
  };
  SGame g;
  // The handler for event 75 joins the event type and pad index from async_load into one text,
  // such as "gamepad discovered 0". Each new event overwrites it, so the pressed batch reads the
  // discovery and the after batch the loss.
  int32_t ctl = g.AddObject(
      "obj_ctl",
      {Event(kCreate, 0, "global.step = 0; global.system = \"\";"),
       Event(kOther, 75,
             "global.system = ds_map_find_value(async_load, \"event_type\") + \" \" + "
             "string(ds_map_find_value(async_load, \"pad_index\"));"),
       Event(kStep, 0, StepText(batches))});
  g.Place(ctl, 0, 0);
  SRunOptions o;
  // No row looks at drawn pixels, which is why this test has no skip for a missing OpenGL context.
  o.pixels = false;
  // The last change is made at frame 16; the frames after it let the lost and after batches run.
  o.maxFrames = 24;
  o.onFrame = [](CFrame& f) {
    // Static, because the handles obtained at frame 0 are needed again in the calls for frames 6,
    // 12 and 16.
    static int32_t stick = -1, pad = -1;
    switch (f.number) {
      case 0:
        // Attached first, so it is joystick 1 in the joystick rows, and its 6 axes, 8 buttons and
        // one hat give the expected "6 8 1". The pad becomes joystick 2, yet it is gamepad 0,
        // since the plain stick doesn't count as a gamepad.
        stick = Host_VirtualJoystickAttach(false, 6, 8, 1);
        pad = Host_VirtualJoystickAttach(true, 6, 15, 0);
        if (stick < 0 || pad < 0) {
          // The check after the run compares this text exactly, so both must change together.
          f.Note("no virtual joystick");
          return false;
        }
        // The lowest axis value means released. At 0, the middle of the range, a trigger would
        // count as half pulled.
        Host_VirtualJoystickSetAxis(pad, 4, -32768);  // triggers at rest
        Host_VirtualJoystickSetAxis(pad, 5, -32768);
        break;
      case 6:
        // All inputs change in the same frame, so the single pressed batch can check the pad and
        // the stick together.
        Host_VirtualJoystickSetButton(pad, 0, true);  // A
        Host_VirtualJoystickSetAxis(pad, 1, -32768);  // left stick up
        // Buttons count from 0 here but from 1 in the joystick built-ins, so index 2 is the button
        // read by joystick_check_button(1, 3).
        Host_VirtualJoystickSetButton(stick, 2, true);
        Host_VirtualJoystickSetAxis(stick, 0, -32768);  // left, centred vertically
        Host_VirtualJoystickSetHat(stick, 0, 2);        // right
        break;
      case 12: Host_VirtualJoystickSetButton(pad, 0, false); break;
      // Only the pad is unplugged, and only after the release at frame 12 has had time to be seen,
      // since the lost batch waits for it.
      case 16: Host_VirtualJoystickDetach(pad); break;
      default: break;
    }
    return true;
  };
  SRunResult r = RunGame(g, o);
  // This comes before the exit check because the callback stopped the run early in that case, and
  // none of the batches could be expected to have run.
  if (!r.notes.empty() && r.notes[0] == "no virtual joystick") GTEST_SKIP() << "SDL has no virtual joysticks here";
  ASSERT_TRUE(r.exited) << r.Describe();
  for (const SBatch& b : batches) FamilyRows::Expect(r, b.tag, b.rows);
}

}  // namespace
