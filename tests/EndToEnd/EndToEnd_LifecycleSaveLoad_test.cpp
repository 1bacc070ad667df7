// Games that cross the saved-game boundary with state the rooms keep aside:
// a persistent room left holding a deactivated instance, then a saved game
// loaded from another room; on both executors, from a file and a buffer.
#include <gtest/gtest.h>

#include <string>

#include "support/EndToEnd.h"

using namespace EndToEnd;

namespace {

// Room 0 saves (score 7) as it starts, then turns persistent, makes an
// instance, deactivates it and goes to room 1, whose instance loads the save.
// Back in room 0 the game runs a few steps and says where it is.
SGame PersistentRoomWithDeactivatedInstance(const std::string& save, const std::string& load, bool deactivate) {
  SGame g;
  int32_t ctl = g.AddObject(
      "obj_ctl",
      {Event(kCreate, 0, "score = 7; global.after = 0; global.phase = 2; " + save + " global.phase = 1;"),
       Event(kStep, 0,
             "if (global.phase == 1) {"
             "  global.phase = 3; score = 1; room_persistent = true;"
             "  instance_create(0, 0, obj_thing);" +
                 std::string(deactivate ? " instance_deactivate_object(obj_thing);" : "") +
                 "  room_goto(room1);"
                 "} else if (global.phase == 2) {"
                 "  global.after += 1;"
                 "  if (global.after == 3) {"
                 "    show_debug_message(\"room \" + string(room) + \" score \" + string(score)"
                 "      + \" things \" + string(instance_number(obj_thing)));"
                 "    game_end();"
                 "  }"
                 "}")});
  g.AddObject("obj_thing", {});
  int32_t loader = g.AddObject("obj_loader", {Event(kCreate, 0, load)});
  g.Place(ctl, 0, 0);
  AssetWriter::SRoomEntry room1 = g.rooms[0];
  room1.name = "room1";
  room1.instances.clear();
  AssetWriter::SRoomInstanceRecord r;
  r.object = loader;
  r.id = 100002;
  room1.instances.push_back(r);
  g.header.lastInstanceId = 100002;
  g.rooms.push_back(room1);
  g.header.roomOrder = {0, 1};
  return g;
}

TEST(EndToEndLifecycle, ASavedGameLoadsOverAPersistentRoomHoldingADeactivatedInstance) {
  struct Case {
    const char* name;
    const char* save;
    const char* load;
  } cases[] = {
      {"file", "game_save(\"s1.sav\");", "game_load(\"s1.sav\");"},
      {"buffer", "global.buf = buffer_create(16, buffer_grow, 1); game_save_buffer(global.buf);",
       "buffer_seek(global.buf, buffer_seek_start, 0); game_load_buffer(global.buf);"},
  };
  for (const Case& c : cases) {
    for (bool deactivate : {true, false}) {
      SGame g = PersistentRoomWithDeactivatedInstance(c.save, c.load, deactivate);
      for (bool interpreter : {false, true}) {
        SCOPED_TRACE(std::string(c.name) + (deactivate ? ", deactivated" : ", active") +
                     (interpreter ? ", on the interpreter" : ", on the virtual machine"));
        SRunResult r = RunOnExecutor(g, interpreter, 12);
        EXPECT_TRUE(r.exited) << r.Describe();
        EXPECT_EQ(r.exitCode, 0) << r.Describe();
        // The instance made after the save is gone with the room that held it.
        EXPECT_TRUE(r.Printed("room 0 score 7 things 0")) << r.Describe();
      }
    }
  }
}


// A saved game made in room 1 while persistent room 0 holds a deactivated
// instance: once loaded, going back to room 0 and activating it finds the
// instance by its id again, as it does when no saved game came between.
// The step count lives in a list (lists are not part of a saved game).
TEST(EndToEndLifecycle, ADeactivatedInstanceOfALoadedPersistentRoomIsFoundByIdOnceActivated) {
  for (bool load : {false, true}) {
    SGame g;
    int32_t ctl = g.AddObject(
        "obj_ctl",
        {Event(kCreate, 0, "if (!ds_exists(0, ds_type_list)) ds_list_add(ds_list_create(), 0);"),
         Event(kStep, 0,
               "var n; n = ds_list_find_value(0, 0) + 1; ds_list_replace(0, 0, n);"
               "if (n == 2) { global.t = instance_create(5, 5, obj_thing); global.t.tag = 9;"
               "  instance_deactivate_object(global.t); room_persistent = true; room_goto(room1); }"
               "if (n == 4) { " +
                   std::string(load ? "game_save(\"x.sav\"); game_load(\"x.sav\");" : "") +
                   " }"
                   "if (n == 6) room_goto(room0);"
                   "if (n == 8) instance_activate_all();"
                   "if (n == 10) { show_debug_message(\"things \" + string(instance_number(obj_thing)) + \" found \""
                   "  + string(instance_exists(global.t))); with (global.t) show_debug_message(\"tag \" + string(tag));"
                   "  game_end(); }")});
    g.objects[size_t(ctl)].persistent = true;
    g.AddObject("obj_thing", {});
    g.Place(ctl, 0, 0);
    AssetWriter::SRoomEntry room1 = g.rooms[0];
    room1.name = "room1";
    room1.instances.clear();
    g.rooms.push_back(room1);
    g.header.roomOrder = {0, 1};
    for (bool interpreter : {false, true}) {
      SCOPED_TRACE(std::string(load ? "loaded" : "not saved") + (interpreter ? ", on the interpreter" : ", on the virtual machine"));
      SRunResult r = RunOnExecutor(g, interpreter, 20);
      EXPECT_TRUE(r.exited) << r.Describe();
      EXPECT_EQ(r.exitCode, 0) << r.Describe();
      EXPECT_TRUE(r.Printed("things 1 found 1")) << r.Describe();
      EXPECT_TRUE(r.Printed("tag 9")) << r.Describe();
    }
  }
}

}  // namespace
