// A game stored as text (the asset writer's default: each code word holds the
// file offset of the code's LCL text, and there is no code chunk) runs every
// kind of code it carries, on both executors: scripts, object events,
// time-line moments, room creation code and the creation code of placed
// instances, in the first room and in one entered later. An instance
// placed without code runs none.
#include <gtest/gtest.h>

#include <string>

#include "support/EndToEnd.h"

using namespace EndToEnd;

namespace {

SGame EveryKindOfCode() {
  SGame g;
  g.scripts.push_back({"scr_say", "show_debug_message(\"script \" + argument0);"});
  AssetWriter::STimeLineEntry tl;
  tl.name = "tl_moment";
  AssetWriter::SAction act;
  act.codeText = "show_debug_message(\"moment ran\");";
  tl.moments.push_back({1, {act}});
  g.timelines.push_back(tl);
  int32_t obj = g.AddObject(
      "obj_thing", {Event(kCreate, 0, "tag = \"none\"; scr_say(\"from create\");"),
                    Event(kStep, 0,
                          "if (!told) { told = true; show_debug_message(\"room \" + string(room) + \" instance \" + "
                          "string(id) + \" tag \" + tag); }"),
                    Event(kOther, 4, "told = false;")});
  int32_t controller = g.AddObject(
      "obj_controller", {Event(kCreate, 0, "timeline_index = tl_moment; timeline_position = 0; timeline_running = true;"),
                         Event(kStep, 0, "n += 1; if (n == 3 && room == 0) room_goto(1);")});
  g.Place(obj, 0, 0);
  g.Place(obj, 32, 0);
  g.Place(controller, 0, 0);
  g.rooms[0].instances[0].creationText = "tag = \"first\"; scr_say(\"from instance code\");";
  g.rooms[0].creationText = "show_debug_message(\"room code 0\");";
  AssetWriter::SRoomEntry second = g.rooms[0];
  second.name = "room_two";
  second.creationText = "show_debug_message(\"room code 1\");";
  second.instances.clear();
  AssetWriter::SRoomInstanceRecord later;
  later.object = obj;
  later.id = 100010;
  later.creationText = "tag = \"later\";";
  second.instances.push_back(later);
  g.rooms.push_back(second);
  g.header.lastInstanceId = 100010;
  // The controller counts its steps from its Create event.
  g.objects[size_t(controller)].persistent = true;
  g.objects[size_t(controller)].events[0].actions[0].codeText += " n = 0;";
  return g;
}

TEST(EndToEndTextGameCode, EveryKindOfCodeRunsInAGameStoredAsText) {
  const SGame g = EveryKindOfCode();
  for (bool interpreter : {false, true}) {
    SCOPED_TRACE(interpreter ? "interpreter" : "virtual machine");
    SRunResult r = RunOnExecutor(g, interpreter, 12);
    for (const char* line : {"script from create", "script from instance code", "moment ran", "room code 0",
                             "room code 1", "room 0 instance 100001 tag first", "room 0 instance 100002 tag none",
                             "room 1 instance 100010 tag later"})
      EXPECT_TRUE(r.Printed(line)) << line << "\n" << r.Describe();
  }
}

}  // namespace
