// Game code that changes what the step is walking while the walk runs:
// objects deleted, handlers cleared and parents changed from inside an
// event. Each walk goes on over what it started with, runs no freed code
// and visits nothing twice; the change counts from the next stage.
#include <gtest/gtest.h>

#include <string>

#include "support/EndToEnd.h"
#include "support/LoopbackPeer.h"

using namespace EndToEnd;

namespace {

// A controller (Begin Step counts the frames and prints the log at `printAt`,
// End Step closes each frame's part of it with "|").
int32_t AddLogger(SGame& g, int32_t printAt) {
  return g.AddObject("o_log", {Event(kCreate, 0, "global.f = 0; global.log = \"\"; global.done = false;"),
                               Event(kStep, 1, "global.f += 1; if (global.f == " + std::to_string(printAt) +
                                                   ") show_debug_message(\"log \" + global.log);"),
                               Event(kStep, 2, "global.log += \"|\";")});
}

void ExpectLog(const SGame& g, int32_t frames, const std::string& want, int32_t runs = 1) {
  for (bool interpreter : {false, true}) {
    SCOPED_TRACE(interpreter ? "interpreter" : "virtual machine");
    // Freed memory reads differently from run to run.
    for (int32_t run = 0; run < runs; ++run) {
      SRunResult r = RunOnExecutor(g, interpreter, frames);
      EXPECT_EQ(r.signal, 0) << r.Describe();
      EXPECT_EQ(r.exitCode, 0) << r.Describe();
      EXPECT_TRUE(r.Printed("log " + want)) << want << "\n" << r.Describe();
    }
  }
}

// The second of three instances deletes its own object in its Step: the rest
// of its code runs, the third instance (no longer the object's) gets no
// Step, and the object is gone from then on.
TEST(EndToEndReentry, ObjectDeletedFromItsOwnRunningStep) {
  SGame g;
  g.Place(AddLogger(g, 4), 0, 0);
  int32_t a = g.AddObject(
      "o_a", {Event(kCreate, 0, "global.n = 0;"),
              Event(kStep, 0,
                    "global.n += 1; global.log += \"a\" + string(global.n);"
                    "if (global.n == 2) { object_delete(o_a); var s; s = \"x\"; s = s + \"y\"; global.log += s;"
                    "global.log += string(object_exists(o_a)); }")});
  for (int32_t i = 0; i < 3; ++i) g.Place(a, 10 * i, 0);
  ExpectLog(g, 5, "a1a2xy0|||", 3);
}

// Handlers cleared from a Step: the first object clears its own Step in
// frame 2 while the second of its two instances is still to come.
TEST(EndToEndReentry, StepHandlerClearedWhileTheStepListIsWalked) {
  SGame g;
  int32_t s1 = g.AddObject("o_s1", {Event(kStep, 0,
                                          "global.log += \"1\"; if (global.f == 2 && !global.done) {"
                                          "global.done = true; object_event_clear(o_s1, ev_step, ev_step_normal); }")});
  int32_t s2 = g.AddObject("o_s2", {Event(kStep, 0, "global.log += \"2\";")});
  int32_t s3 = g.AddObject("o_s3", {Event(kStep, 0, "global.log += \"3\";")});
  g.Place(AddLogger(g, 4), 0, 0);
  for (int32_t o : {s1, s1, s2, s3}) g.Place(o, 0, 0);
  ExpectLog(g, 5, "1123|123|23|");
}

// A parent change from a Step gives an object a Step handler: the list the
// stage walks (five entries, so the new one needs a larger block) stays as
// it was until the stage ends.
TEST(EndToEndReentry, ParentChangedWhileTheStepListIsWalked) {
  SGame g;
  int32_t ctl = g.AddObject("o_ctl", {Event(kStep, 0,
                                            "global.log += \"c\"; if (global.f == 2 && !global.done) {"
                                            "global.done = true; object_set_parent(o_late, o_p); }")});
  int32_t b = g.AddObject("o_b", {Event(kStep, 0, "global.log += \"b\";")});
  int32_t late = g.AddObject("o_late", {});
  int32_t d = g.AddObject("o_d", {Event(kStep, 0, "global.log += \"d\";")});
  int32_t e = g.AddObject("o_e", {Event(kStep, 0, "global.log += \"e\";")});
  int32_t p = g.AddObject("o_p", {Event(kStep, 0, "if (object_index == o_p) global.log += \"p\"; else global.log += \"L\";")});
  g.Place(AddLogger(g, 4), 0, 0);
  for (int32_t o : {ctl, b, late, d, e, p}) g.Place(o, 0, 0);
  ExpectLog(g, 5, "cbdep|cbdep|cbLdep|");
}

// A collision handler cleared from inside the collision stage: every other
// pair gets its events once.
TEST(EndToEndReentry, CollisionHandlerClearedWhileThePairsAreWalked) {
  SGame g;
  g.sprites.push_back({"spr_box", 16, 16, 0xFFFFFFFFu, 0, 0});
  int32_t A = g.AddObject("o_a", {Event(kCollision, 1,
                                        "global.log += \"A\"; if (!global.done) { global.done = true;"
                                        "object_event_clear(o_a, ev_collision, o_b); }")},
                          0);
  int32_t B = g.AddObject("o_b", {}, 0);
  int32_t C = g.AddObject("o_c", {Event(kCollision, 3, "global.log += \"C\";")}, 0);
  int32_t D = g.AddObject("o_d", {}, 0);
  int32_t E = g.AddObject("o_e", {Event(kCollision, 5, "global.log += \"E\";")}, 0);
  int32_t F = g.AddObject("o_f", {}, 0);
  g.Place(AddLogger(g, 4), 0, 0);
  for (int32_t o : {A, B}) g.Place(o, 0, 40);
  for (int32_t o : {C, D}) g.Place(o, 40, 40);
  for (int32_t o : {E, F}) g.Place(o, 80, 40);
  ExpectLog(g, 5, "ACE|CE|CE|");
}

// An instance destroyed before a connection reaches its server hears nothing
// of it: its Destroy event has run.
TEST(EndToEndReentry, DestroyedInstanceGetsNoNetworkingEvent) {
  SGame g;
  const std::string port = std::to_string(FreePort());
  int32_t net = g.AddObject(
      "o_net", {Event(kCreate, 0, "global.k += 1; k = global.k;"),
                Event(kDestroy, 0, "global.log += \"D\" + string(k);"),
                Event(kOther, 68, "global.log += \"N\" + string(k);")});
  int32_t ctl = g.AddObject(
      "o_ctl", {Event(kCreate, 0,
                      "with (o_net) if (k == 2) instance_destroy();"
                      "network_create_server(network_socket_tcp, " + port + ", 4);"
                      "network_connect(network_create_socket(network_socket_tcp), \"127.0.0.1\", " + port + ");")});
  int32_t log = g.AddObject("o_log", {Event(kCreate, 0, "global.k = 0; global.log = \"\";"),
                                      Event(kStep, 0, "show_debug_message(\"log \" + global.log);")});
  g.Place(log, 0, 0);
  for (int32_t o : {net, net, ctl}) g.Place(o, 0, 0);
  for (bool interpreter : {false, true}) {
    SCOPED_TRACE(interpreter ? "interpreter" : "virtual machine");
    SRunResult r = RunOnExecutor(g, interpreter, 3);
    EXPECT_NE(r.output.find("log D2N1"), std::string::npos) << r.Describe();
    EXPECT_EQ(r.output.find("N2"), std::string::npos) << r.Describe();
  }
}

// A data event's handler connects to the game's own server, whose
// connection event runs inside the call: when it returns, the data event
// still reads its own map and entries, and async_load is -1 after the stage.
TEST(EndToEndReentry, NestedNetworkingEventLeavesTheOuterAsyncLoad) {
  SGame g;
  const std::string port = std::to_string(FreePort());
  const std::string connect =
      "network_connect(network_create_socket(network_socket_tcp), \"127.0.0.1\", " + port + ");";
  int32_t net = g.AddObject(
      "o_net",
      {Event(kCreate, 0,
             "network_create_server(network_socket_tcp, " + port + ", 4); var c; c = network_create_socket("
             "network_socket_tcp); network_connect(c, \"127.0.0.1\", " + port + ");"
             "var b; b = buffer_create(8, buffer_fixed, 1); buffer_write(b, buffer_u8, 7);"
             "network_send_packet(c, b, 3);"),
       Event(kOther, 68,
             "var m, t; m = async_load; t = ds_map_find_value(async_load, \"type\");"
             "if (t == 3 && !global.nested) { global.nested = true; " + connect +
                 "global.log += \"[\" + string(async_load == m) + string(ds_map_find_value(async_load, \"type\"))"
                 " + string(ds_map_find_value(async_load, \"size\")) + \"]\"; }"
                 "else global.log += \"n\" + string(t);")});
  int32_t log = g.AddObject(
      "o_log", {Event(kCreate, 0, "global.nested = false; global.log = \"\";"),
                Event(kStep, 2, "global.log += \"|\"; if (async_load != -1) global.log += \"!\";"
                                "show_debug_message(\"log \" + global.log);")});
  g.Place(log, 0, 0);
  g.Place(net, 0, 0);
  for (bool interpreter : {false, true}) {
    SCOPED_TRACE(interpreter ? "interpreter" : "virtual machine");
    SRunResult r = RunOnExecutor(g, interpreter, 3);
    EXPECT_TRUE(r.Printed("log n1n1[133]|")) << r.Describe();
    EXPECT_EQ(r.output.find("does not exist"), std::string::npos) << r.Describe();
  }
}

// A Save-Load event's handler connects to the game's own server: after the
// connection event the handler still reads its own map, and the stage then
// destroys that map.
TEST(EndToEndReentry, NetworkingEventInsideAnAsyncEventLeavesItsAsyncLoad) {
  SGame g;
  const std::string port = std::to_string(FreePort());
  int32_t net = g.AddObject(
      "o_net",
      {Event(kCreate, 0,
             "global.m = -1; network_create_server(network_socket_tcp, " + port + ", 4);"
             "var b; b = buffer_create(4, buffer_fixed, 1); buffer_save_async(b, \"a.bin\", 0, 4);"),
       Event(kOther, 68, "global.log += \"n\" + string(ds_map_find_value(async_load, \"type\"));"),
       Event(kOther, 72,
             "global.m = async_load; network_connect(network_create_socket(network_socket_tcp), \"127.0.0.1\", " +
                 port + "); global.log += \"[\" + string(async_load == global.m) + string(ds_map_find_value("
                 "async_load, \"status\")) + \"]\";")});
  int32_t log = g.AddObject(
      "o_log", {Event(kCreate, 0, "global.log = \"\";"),
                Event(kStep, 2, "if (global.m >= 0) global.log += \"|\" + string(ds_exists(global.m, ds_type_map));"
                                "show_debug_message(\"log \" + global.log);")});
  g.Place(log, 0, 0);
  g.Place(net, 0, 0);
  for (bool interpreter : {false, true}) {
    SCOPED_TRACE(interpreter ? "interpreter" : "virtual machine");
    SRunResult r = RunOnExecutor(g, interpreter, 3);
    EXPECT_TRUE(r.Printed("log n1[11]|0")) << r.Describe();
    EXPECT_EQ(r.output.find("does not exist"), std::string::npos) << r.Describe();
  }
}

// A Draw event deletes a tile the room has already drawn this frame: the
// tiles after it are still drawn, that frame too.
TEST(EndToEndReentry, TileDeletedFromADrawEventLeavesTheLaterTilesDrawn) {
  SGame g;
  int32_t d = g.AddObject(
      "o_d", {Event(kCreate, 0,
                    "f = 0; var b; b = background_create_colour(8, 8, c_red);"
                    "global.t1 = tile_add(b, 0, 0, 8, 8, 0, 0, 100); tile_add(b, 0, 0, 8, 8, 40, 0, -100);"),
              Event(kStep, 0, "f += 1;"), Event(kDraw, 0, "if (f == 3) tile_delete(global.t1);")});
  g.Place(d, 100, 100);
  SRunOptions o;
  o.maxFrames = 6;
  o.onFrame = [](CFrame& f) {
    if (f.number >= 2) f.Note(f.Pixel(44, 4) == 0xFFFF0000u ? "tile" : "none");
    return true;
  };
  SRunResult r = RunGame(g, o);
  if (r.noDisplay) GTEST_SKIP() << "no OpenGL context here: " << r.Describe();
  ASSERT_TRUE(r.exited) << r.Describe();
  std::string seen;
  for (const std::string& n : r.notes) seen += n + " ";
  EXPECT_EQ(seen, "tile tile tile tile ") << r.Describe();
}

// A moment that puts its instance on another time line: the old line's later
// moments of that step do not run, and the new one starts where the moment
// set it.
TEST(EndToEndReentry, MomentSwitchingTheTimeLineEndsTheOldOnesMoments) {
  SGame g;
  AssetWriter::SAction act;
  AssetWriter::STimeLineEntry first, second;
  first.name = "tl_first";
  act.codeText = "global.log += \"s\"; timeline_index = tl_second; timeline_position = 0;";
  first.moments.push_back({0, {act}});
  act.codeText = "global.log += \"old\";";
  first.moments.push_back({1, {act}});
  second.name = "tl_second";
  act.codeText = "global.log += \"n0\";";
  second.moments.push_back({0, {act}});
  act.codeText = "global.log += \"n1\";";
  second.moments.push_back({1, {act}});
  g.timelines = {first, second};
  g.Place(AddLogger(g, 4), 0, 0);
  g.Place(g.AddObject("o_t", {Event(kCreate, 0,
                                    "timeline_index = tl_first; timeline_running = true; timeline_speed = 2;")}),
          0, 0);
  ExpectLog(g, 5, "s|n0n1||");
}

}  // namespace
