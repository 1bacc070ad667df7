// What a game sees when its window or its room changes under a held or
// moving pointer: virtual buttons across a room change, and every window
// change (the player's resizes, maximising, sizes the game sets, larger and
// smaller than the desktop) probed for the picture's size, where a click
// lands and the GUI layer's size. The window games run on an Xvfb display of
// 1280 x 1024 with openbox; the screen's own pixels are read back.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/EndToEnd.h"
#include "support/GameOnDisplay.h"
#include "support/TempFolder.h"
#include "support/XWindows.h"

using namespace EndToEnd;

namespace {

// --- Virtual buttons across a room change

// Prints every change of the space and A keys with its step, and ends after
// 40 steps; at step 10 it goes to the next room (when there is one).
int32_t AddKeyWatcher(SGame& g) {
  return g.AddObject(
      "obj_watch",
      {Event(kCreate, 0, "persistent = true; n = 0;"),
       Event(kStep, 0,
             "n += 1;"
             "if (keyboard_check_pressed(vk_space)) show_debug_message(\"space pressed \" + string(n));"
             "if (keyboard_check_released(vk_space)) show_debug_message(\"space released \" + string(n));"
             "if (keyboard_check_pressed(ord(\"A\"))) show_debug_message(\"A pressed \" + string(n));"
             "if (keyboard_check(ord(\"A\"))) show_debug_message(\"A held \" + string(n));"
             "if (keyboard_check_released(ord(\"A\"))) show_debug_message(\"A released \" + string(n));"
             "if (n == 10 && room_exists(room_next(room))) room_goto_next();"
             "if (n == 40) game_end();")});
}

// Two rooms; the second one's creation code is `nextCreation`.
SGame TwoRooms(const std::string& nextCreation) {
  SGame g;
  g.header.roomOrder = {0, 1};
  AssetWriter::SRoomEntry next = g.rooms[0];
  next.name = "room1";
  next.instances.clear();
  next.creationText = nextCreation;
  g.rooms.push_back(next);
  g.Place(AddKeyWatcher(g), 0, 0);
  return g;
}

// The changes printed, in order, without their step numbers; "A held" once
// for a run of steps.
std::vector<std::string> KeyChanges(const std::string& output) {
  std::vector<std::string> seen;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) {
    for (const char* what : {"space pressed", "space released", "A pressed", "A held", "A released"}) {
      if (line.rfind(what, 0) != 0) continue;
      if (!(std::string(what) == "A held" && !seen.empty() && seen.back() == what)) seen.push_back(what);
    }
  }
  return seen;
}

// The left button goes down inside (100, 100, 50, 50) at frame 5 and up at 20.
SRunResult HoldAcrossTheChange(const SGame& g, bool interpreter, const std::string& options = "") {
  SRunOptions o;
  o.pixels = false;
  o.maxFrames = 60;
  if (interpreter) o.args.push_back("-oldexec");
  if (!options.empty()) o.gameFiles = {{"options.ini", options}};
  o.onFrame = [](CFrame& f) {
    if (f.number == 5) f.MouseButton(120, 120, 1, true);
    if (f.number == 20) f.MouseButton(120, 120, 1, false);
    return true;
  };
  return RunGame(g, o);
}

// The first room's key (space) is held by the pointer when the room ends; the
// next room adds a key (A) in the same record at its start. The space key
// gets its release, and A is pressed before it is held and released (it was
// held and released without a press, and space never let go).
TEST(EndToEndWindowChanges, AHeldVirtualKeyIsReleasedAtTheRoomsEndAndTheNextRoomsKeyIsPressed) {
  SGame g = TwoRooms("virtual_key_add(100, 100, 50, 50, ord(\"A\"));");
  g.Place(g.AddObject("obj_keys", {Event(kCreate, 0, "virtual_key_add(100, 100, 50, 50, vk_space);")}), 0, 0);
  for (bool interpreter : {false, true}) {
    SCOPED_TRACE(interpreter ? "interpreter" : "virtual machine");
    SRunResult r = HoldAcrossTheChange(g, interpreter);
    ASSERT_TRUE(r.exited) << r.Describe();
    EXPECT_EQ(r.exitCode, 0) << r.Describe();
    std::vector<std::string> expected = {"space pressed", "space released", "A pressed", "A held", "A released"};
    EXPECT_EQ(KeyChanges(r.output), expected) << r.Describe();
  }
}

// A button of options.ini works in every room, not the first one only; the
// game's own keys still go at the room's end.
TEST(EndToEndWindowChanges, VirtualButtonsFromOptionsIniOutliveARoomChange) {
  const char* options =
      "[IO_VIRTUAL_BUTTONS]\nNUM_BUTTONS=1\n"
      "[IO_BUTTON_0]\nX=100\nY=100\nW=50\nH=50\nKEY=VK_SPACE\n";
  SGame g = TwoRooms("");
  // A game's key beside the button, over the same place: gone in the next room.
  g.Place(g.AddObject("obj_keys", {Event(kCreate, 0, "virtual_key_add(100, 100, 50, 50, ord(\"A\"));")}), 0, 0);
  for (bool interpreter : {false, true}) {
    SCOPED_TRACE(interpreter ? "interpreter" : "virtual machine");
    SRunOptions o;
    o.pixels = false;
    o.maxFrames = 60;
    if (interpreter) o.args.push_back("-oldexec");
    o.gameFiles = {{"options.ini", options}};
    o.onFrame = [](CFrame& f) {
      if (f.number == 5) f.MouseButton(120, 120, 1, true);
      if (f.number == 7) f.MouseButton(120, 120, 1, false);
      if (f.number == 25) f.MouseButton(120, 120, 1, true);  // in the next room
      if (f.number == 27) f.MouseButton(120, 120, 1, false);
      return true;
    };
    SRunResult r = RunGame(g, o);
    ASSERT_TRUE(r.exited) << r.Describe();
    EXPECT_EQ(r.exitCode, 0) << r.Describe();
    std::vector<std::string> expected = {"space pressed", "A pressed", "A held", "space released", "A released",
                                         "space pressed", "space released"};
    EXPECT_EQ(KeyChanges(r.output), expected) << r.Describe();
  }
}

}  // namespace
