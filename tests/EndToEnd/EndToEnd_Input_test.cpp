// Input reaching small games through the real start-up: mouse clicks and
// joysticks raise their events, and a game held by an input wait or a long
// script loop keeps its window answering and ends on a close or SIGTERM.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <thread>

#include "Host/Host_Input.h"
#include "support/EndToEnd.h"

using namespace EndToEnd;

namespace {

// Prints what fired with the room position of the mouse.
std::string Say(const std::string& what) {
  return "show_debug_message(\"" + what + " \" + string(mouse_x) + \",\" + string(mouse_y));";
}

// Runs `act` 500 ms from now on a thread of the game's process, while the
// game's main thread is held inside a step.
void In500ms(std::function<void()> act) {
  std::thread([act] {
    usleep(500 * 1000);
    act();
  }).detach();
}

void PressA() { CFrame().Key("A", true); }
// Down and up back to back: both come before the wait looks again.
void TapA() {
  CFrame().Key("A", true);
  CFrame().Key("A", false);
}
void QuickClick() {
  CFrame().MouseButton(40, 30, 1, true);
  CFrame().MouseButton(40, 30, 1, false);
}
void CloseWindow() { CFrame().Quit(); }
void Terminate() { kill(getpid(), SIGTERM); }

TEST(EndToEndInput, MouseEventsFollowTheWindowsButtonsAndPointer) {
  SGame g;
  g.sprites.push_back({"spr_box", 32, 32, 0xFF00FF00u, 0, 0});
  int32_t box = g.AddObject("obj_box",
                            {Event(kCreate, 0, "held = 0;"), Event(kMouse, 4, Say("local press")),
                             Event(kMouse, 7, Say("local release")),
                             Event(kMouse, 0, "if (held == 0) { held = 1; " + Say("local held") + " }"),
                             Event(kMouse, 10, Say("enter")), Event(kMouse, 11, Say("leave")),
                             Event(kMouse, 53, Say("global press")), Event(kMouse, 56, Say("global release")),
                             Event(kMouse, 12, Say("any press")), Event(kMouse, 54, Say("global right press")),
                             Event(kMouse, 60, Say("wheel up")), Event(kMouse, 61, Say("wheel down"))},
                            0);
  g.Place(box, 100, 100);
  SRunOptions o;
  o.pixels = false;
  o.maxFrames = 27;
  // An event pushed at a frame reaches that frame's step.
  o.onFrame = [](CFrame& f) {
    if (f.number == 2) f.MouseMove(10, 10);
    if (f.number == 4) f.MouseMove(110, 120);  // onto the box: enter
    if (f.number == 6) f.Click(111, 121);      // down on the box, up at the next frame
    if (f.number == 10) f.MouseMove(300, 200);  // off it: leave
    if (f.number == 12) f.Click(301, 201);      // a press that only the global events see
    if (f.number == 16) f.Click(20, 30, 3);     // the right button
    if (f.number == 19) f.Wheel(1);
    if (f.number == 21) f.Wheel(-2);
    if (f.number == 23) {  // a tap: down and up before the same step
      f.MouseButton(105, 105, 1, true);
      f.MouseButton(105, 105, 1, false);
    }
    return true;
  };
  SRunResult r = RunGame(g, o);
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  for (const char* line : {"enter 110,120", "local press 111,121", "local held 111,121", "global press 111,121",
                           "any press 111,121", "local release 111,121", "global release 111,121",
                           "leave 300,200", "global press 301,201", "global release 301,201",
                           "global right press 20,30", "wheel up 20,30", "wheel down 20,30", "local press 105,105",
                           "local release 105,105"})
    EXPECT_TRUE(r.Printed(line)) << line << "\n" << r.Describe();
  EXPECT_FALSE(r.Printed("local press 301,201")) << r.Describe();
  EXPECT_EQ(r.output.find("global press 20,30"), std::string::npos) << r.Describe();
}

// Input pushed at a frame reaches that frame's step whether the frame waits
// out its time (the wait pumps the window's events) or has none left, as at
// a room speed no frame can keep: a down and its up one frame later stay
// one step apart.
TEST(EndToEndInput, InputPushedAtAFrameReachesItsStepHoweverLongFramesTake) {
  for (int32_t speed : {60, 1000000}) {
    SCOPED_TRACE("room speed " + std::to_string(speed));
    SGame g;
    g.rooms[0].speed = speed;
    g.Place(g.AddObject("obj_watch",
                        {Event(kCreate, 0, "n = 0;"),
                         Event(kStep, 0,
                               "n += 1;"
                               "if (mouse_check_button_pressed(mb_left)) show_debug_message(\"press \" + string(n));"
                               "if (mouse_check_button_released(mb_left)) show_debug_message(\"release \" + string(n));"
                               "if (keyboard_check_pressed(ord(\"A\"))) show_debug_message(\"key \" + string(n));")}),
            0, 0);
    SRunOptions o;
    o.pixels = false;
    o.maxFrames = 10;
    o.onFrame = [](CFrame& f) {
      if (f.number == 5) {
        f.Click(10, 10);
        f.Tap("A");
      }
      return true;
    };
    SRunResult r = RunGame(g, o);
    ASSERT_TRUE(r.exited) << r.Describe();
    for (const char* line : {"press 6", "release 7", "key 6"}) EXPECT_TRUE(r.Printed(line)) << line << "\n" << r.Describe();
  }
}

TEST(EndToEndInput, JoystickEventsFireForAStickAndItsButtons) {
  SGame g;
  int32_t pad = g.AddObject("obj_pad", {Event(kCreate, 0, "seen = 0;"),
                                        Event(kMouse, 16, "if (seen < 1) { seen = 1; show_debug_message(\"left\"); }"),
                                        Event(kMouse, 19, "show_debug_message(\"down\");"),
                                        Event(kMouse, 23, "show_debug_message(\"button 3\");")});
  g.Place(pad, 0, 0);
  SRunOptions o;
  o.pixels = false;
  o.maxFrames = 4;
  o.onFrame = [](CFrame& f) {
    // Plugged in before the first step, which looks for joysticks.
    if (f.number == 0) {
      int32_t d = Host_VirtualJoystickAttach(false, 2, 8, 0);
      if (d < 0) {
        f.Note("no virtual joystick");
        return false;
      }
      Host_VirtualJoystickSetAxis(d, 0, -32768);
      Host_VirtualJoystickSetButton(d, 2, true);
    }
    return true;
  };
  SRunResult r = RunGame(g, o);
  if (!r.notes.empty() && r.notes[0] == "no virtual joystick") GTEST_SKIP() << "SDL has no virtual joysticks here";
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_TRUE(r.Printed("left")) << r.Describe();
  EXPECT_TRUE(r.Printed("button 3")) << r.Describe();
  EXPECT_FALSE(r.Printed("down")) << "the stick is centred vertically\n" << r.Describe();
}

// A game of one object whose third step runs `held` (with `t` the time it
// began, also in global.t) and `act` 500 ms after that step began; `more` are
// further events of the object.
SRunResult RunHeldStep(const std::string& held, void (*act)(), std::vector<AssetWriter::SObjectEvent> more = {},
                       bool interpreter = false, std::vector<SScript> scripts = {}) {
  SGame g;
  g.scripts = std::move(scripts);
  std::vector<AssetWriter::SObjectEvent> events = {
      Event(kCreate, 0, "n = 0; global.t = 0;"),
      Event(kStep, 0, "n += 1; if (n == 3) { var t; t = current_time; global.t = t; " + held + " }")};
  events.insert(events.end(), more.begin(), more.end());
  g.Place(g.AddObject("obj_holder", events), 0, 0);
  SRunOptions o;
  o.pixels = false;
  o.maxFrames = 8;
  o.timeoutSeconds = 20;
  if (interpreter) o.args.push_back("-oldexec");
  o.onFrame = [act](CFrame& f) {
    if (f.number == 2) In500ms(act);
    return true;
  };
  return RunGame(g, o);
}

// The key comes 500 ms into the wait, through the window's events: only the
// wait's own pump can take it.
TEST(EndToEndInput, KeyboardWaitReturnsOnAKeyPressedWhileItWaits) {
  SRunResult r = RunHeldStep(
      "keyboard_wait(); show_debug_message(\"waited \" + string(current_time - t >= 250));", PressA,
      {Event(kStep, 1, "if (n == 3) show_debug_message(\"lastkey \" + string(keyboard_lastkey));")});
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_TRUE(r.Printed("waited 1")) << r.Describe();
  EXPECT_TRUE(r.Printed("lastkey 65")) << "the next step sees the key\n" << r.Describe();
}

// A key tap or a click whose press and release both fall between two looks
// of the wait still ends it, and the next step sees the press and release.
TEST(EndToEndInput, AWaitEndsOnAQuickTapOrClick) {
  const struct {
    const char* wait;
    void (*act)();
    const char* seen;  // what the next step checks
  } cases[] = {
      {"keyboard_wait();", TapA, "keyboard_check_pressed(ord(\"A\")) && keyboard_check_released(ord(\"A\"))"},
      {"mouse_wait();", QuickClick, "mouse_check_button_pressed(mb_left) && mouse_check_button_released(mb_left)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.wait);
    SRunResult r = RunHeldStep(std::string(c.wait) + " show_debug_message(\"waited \" + string(current_time - t >= 250));",
                               c.act,
                               {Event(kStep, 1, std::string("if (n == 3) show_debug_message(\"seen \" + string(") +
                                                    c.seen + "));")});
    ASSERT_TRUE(r.exited) << r.Describe();
    EXPECT_TRUE(r.Printed("waited 1")) << r.Describe();
    EXPECT_TRUE(r.Printed("seen 1")) << r.Describe();
  }
}

// A game held by a wait, a script loop of three seconds or a long move, in a script
// its Step event calls: the window's close or SIGTERM, 500 ms in, ends it at
// once, with the script and the event that called it. The game-end event
// still runs in full, long loop and all.
TEST(EndToEndInput, AHeldGameEndsPromptlyOnCloseOrSigterm) {
  const struct {
    const char* name;
    void (*act)();
  } acts[] = {{"close", CloseWindow}, {"SIGTERM", Terminate}};
  const char* const holds[] = {"keyboard_wait();", "mouse_wait();", "execute_program(\"sleep\", \"3\", true);",
                               "while (current_time - global.t < 3000) {}", "x = 0; move_contact_solid(0, 1000000000);"};
  for (const char* hold : holds) {
    for (const auto& a : acts) {
      for (bool interpreter : {false, true}) {
        SCOPED_TRACE(std::string(hold) + ", " + a.name + (interpreter ? ", interpreter" : ", virtual machine"));
        SRunResult r = RunHeldStep(
            "hold(); show_debug_message(\"after the hold\");", a.act,
            {Event(kOther, 3,
                   "var s, i; s = 0; for (i = 0; i < 20000; i += 1) s += i;"
                   "show_debug_message(\"game end \" + string(s) + \" \" + string(current_time - global.t < 2000));")},
            interpreter, {{"hold", std::string(hold) + " show_debug_message(\"after the hold in the script\");"}});
        ASSERT_TRUE(r.exited) << r.Describe();
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_LT(r.frames, 5) << r.Describe();
        EXPECT_TRUE(r.Printed("game end 199990000 1")) << r.Describe();
        EXPECT_FALSE(r.Printed("after the hold in the script")) << r.Describe();
        EXPECT_FALSE(r.Printed("after the hold")) << r.Describe();
      }
    }
  }
}

// Both Shift keys held, the right one first: each key reads as itself while
// the other is held, and each release releases its own key.
TEST(EndToEndInput, TheTwoShiftKeysStayApartWhenBothAreHeld) {
  SGame g;
  const std::string state =
      "string(keyboard_check(k)) + string(keyboard_check_pressed(k)) + string(keyboard_check_released(k))";
  g.Place(g.AddObject("obj_shift", {Event(kCreate, 0, "n = 0;"),
                                    Event(kStep, 0,
                                          "n += 1; var k; k = vk_lshift; var l; l = " + state +
                                              "; k = vk_rshift; show_debug_message(string(n) + \" l\" + l + \" r\" + " +
                                              state + ");")}),
          0, 0);
  SRunOptions o;
  o.pixels = false;
  o.maxFrames = 12;
  o.onFrame = [](CFrame& f) {
    if (f.number == 4) f.Key("Right Shift", true);
    if (f.number == 6) f.Key("Left Shift", true);
    if (f.number == 8) f.Key("Right Shift", false);
    if (f.number == 10) f.Key("Left Shift", false);
    return true;
  };
  SRunResult r = RunGame(g, o);
  ASSERT_TRUE(r.exited) << r.Describe();
  // Held, pressed, released of each key, in the steps after each change.
  for (const char* line : {"5 l000 r110", "7 l110 r100", "9 l100 r001", "11 l001 r000"})
    EXPECT_TRUE(r.Printed(line)) << line << "\n" << r.Describe();
}

// A virtual button of options.ini tapped quicker than one frame (down and up
// between two frames, as a touchpad taps): its key is pressed in one step and
// released in a later one, not lost.
TEST(EndToEndInput, AQuickTapOnAVirtualButtonPressesItsKey) {
  SGame g;
  g.Place(g.AddObject("obj_keys", {Event(kCreate, 0, "n = 0;"),
                                   Event(kStep, 0,
                                         "n += 1;"
                                         "if (keyboard_check_pressed(vk_left)) show_debug_message(\"pressed \" + string(n));"
                                         "if (keyboard_check_released(vk_left)) show_debug_message(\"released \" + string(n));")}),
          0, 0);
  SRunOptions o;
  o.pixels = false;
  o.maxFrames = 12;
  o.gameFiles = {{"options.ini", "[IO_VIRTUAL_BUTTONS]\nNUM_BUTTONS=1\n[IO_BUTTON_0]\nX=0\nY=0\nW=50\nH=50\nKEY=VK_LEFT\n"}};
  o.onFrame = [](CFrame& f) {
    if (f.number == 5) {
      f.MouseButton(10, 10, 1, true);
      f.MouseButton(10, 10, 1, false);
    }
    return true;
  };
  SRunResult r = RunGame(g, o);
  ASSERT_TRUE(r.exited) << r.Describe();
  size_t pressed = r.output.find("pressed "), released = r.output.find("released ");
  ASSERT_NE(pressed, std::string::npos) << r.Describe();
  ASSERT_NE(released, std::string::npos) << r.Describe();
  EXPECT_LT(pressed, released) << "released in a later step than pressed\n" << r.Describe();
}

}  // namespace
