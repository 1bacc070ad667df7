// Walks that run a game's code over instances, with the game changing what
// they walk: an instance destroyed, deactivated or made by an event of the
// walk hears no more of that walk's events (also between two events it would
// get in one stage), and an instance is destroyed once.
#include <gtest/gtest.h>

#include <string>

#include "Animation/SkeletonFixture.h"
#include "Files/Graphics_API/Graphics_Image.h"
#include "Platform/MemoryManager.h"
#include "support/EndToEnd.h"
#include "support/LoopbackPeer.h"

using namespace EndToEnd;

namespace {

AssetWriter::SAction Code(const std::string& lcl) {
  AssetWriter::SAction a;
  a.codeText = lcl;
  return a;
}

// A controller placed first: Create starts the log, Begin Step counts the
// steps and prints the log at `printAt`, End Step closes each step's part
// with "|".
int32_t AddLogger(SGame& g, int32_t printAt) {
  return g.AddObject("o_log", {Event(kCreate, 0, "global.f = 0; global.k = 0; global.log = \"\";"),
                               Event(kStep, 1, "global.f += 1; if (global.f == " + std::to_string(printAt) +
                                                   ") show_debug_message(\"log \" + global.log);"),
                               Event(kStep, 2, "global.log += \"|\";")});
}

void ExpectLog(const SGame& g, int32_t frames, const std::string& want) {
  for (bool interpreter : {false, true}) {
    SCOPED_TRACE(interpreter ? "interpreter" : "virtual machine");
    SRunResult r = RunOnExecutor(g, interpreter, frames);
    EXPECT_EQ(r.signal, 0) << r.Describe();
    EXPECT_EQ(r.exitCode, 0) << r.Describe();
    EXPECT_TRUE(r.Printed("log " + want)) << want << "\n" << r.Describe();
  }
}

// Each instance numbers itself k (0, 1, ...) in its Create.
const char* kNumbered = "k = global.k; global.k += 1;";

// Animation End (no sprite: every step). In step 2 the first instance
// deactivates the second and makes a third: neither hears that step's
// Animation End; the third does from the next step on.
TEST(EndToEndWalks, AnimationEndSkipsInstancesDeactivatedOrMadeInTheWalk) {
  SGame g;
  g.Place(AddLogger(g, 3), 0, 0);
  int32_t a = g.AddObject(
      "o_a", {Event(kCreate, 0, std::string(kNumbered) + "if (k == 1) global.second = id;"),
              Event(kOther, 7,
                    "global.log += \"E\" + string(k);"
                    "if (k == 0 && global.f == 1) { instance_deactivate_object(global.second); instance_create(0, 0, o_a); }")});
  g.Place(a, 0, 0);
  g.Place(a, 0, 0);
  ExpectLog(g, 4, "E0E1|E0|E0E2");
}

// Two moments fall in one step (speed 2): a first moment that destroys or
// deactivates its instance ends that instance's moments for the step.
TEST(EndToEndWalks, TimeLineMomentThatTakesItsInstanceOutEndsItsMoments) {
  SGame g;
  AssetWriter::STimeLineEntry tl;
  tl.name = "tl_two";
  tl.moments.push_back({0, {Code("global.log += \"m0-\" + string(k);"
                                 "if (k == 0) instance_destroy(); else instance_deactivate_object(id);")}});
  tl.moments.push_back({1, {Code("global.log += \"m1-\" + string(k);")}});
  g.timelines.push_back(tl);
  g.Place(AddLogger(g, 3), 0, 0);
  int32_t a = g.AddObject("o_a", {Event(kCreate, 0,
                                        std::string(kNumbered) +
                                            "timeline_index = tl_two; timeline_position = 0; timeline_speed = 2;"
                                            "timeline_running = true;"),
                                  Event(kDestroy, 0, "global.log += \"D\" + string(k);")});
  g.Place(a, 0, 0);
  g.Place(a, 0, 0);
  ExpectLog(g, 4, "m0-0D0m0-1||");
}

// instance_change(obj, true) whose Destroy event destroys the instance: one
// Destroy event, no Create of the new object, the instance gone. Without the
// destroy the change goes on as usual.
TEST(EndToEndWalks, InstanceChangeDestroysAnInstanceOnce) {
  struct SCase {
    const char* destroyCode;
    const char* want;
  };
  const SCase cases[] = {
      {"global.log += \"D\"; instance_destroy();", "D|n0 0|"},
      {"global.log += \"D\";", "DC1|n0 1|"},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.destroyCode);
    SGame g;
    g.Place(AddLogger(g, 3), 0, 0);
    int32_t a = g.AddObject("o_a", {Event(kDestroy, 0, c.destroyCode),
                                    Event(kStep, 0, "if (global.f == 1) instance_change(o_b, true);")});
    g.AddObject("o_b", {Event(kCreate, 0, "global.log += \"C\" + string(instance_exists(id));")});
    int32_t count = g.AddObject("o_count", {Event(kStep, 0,
                                  "if (global.f == 2) global.log += \"n\" + string(instance_number(o_a)) + \" \""
                                  " + string(instance_number(o_b));")});
    g.Place(a, 0, 0);
    g.Place(count, 0, 0);
    ExpectLog(g, 4, c.want);
  }
}

// Nested changes: a's Destroy event (run by its instance_change) changes b,
// and b's Destroy event destroys a. a is still destroyed once and never
// becomes its new object; b becomes its own.
TEST(EndToEndWalks, InstanceChangeNestedInADestroyEventStillDestroysTheOuterInstance) {
  SGame g;
  g.Place(AddLogger(g, 3), 0, 0);
  int32_t a = g.AddObject("o_a", {Event(kDestroy, 0, "global.log += \"Da\"; with (o_b) instance_change(o_d, true);"),
                                  Event(kStep, 0, "if (global.f == 1) instance_change(o_c, true);")});
  int32_t b = g.AddObject("o_b", {Event(kDestroy, 0, "global.log += \"Db\"; with (o_a) instance_destroy();")});
  g.AddObject("o_c", {Event(kCreate, 0, "global.log += \"Cc\";")});
  g.AddObject("o_d", {Event(kCreate, 0, "global.log += \"Cd\";")});
  int32_t count = g.AddObject("o_count", {Event(kStep, 0,
                                "if (global.f == 2) global.log += \"n\" + string(instance_number(o_a)) + \" \""
                                " + string(instance_number(o_c)) + \" \" + string(instance_number(o_d));")});
  g.Place(a, 0, 0);
  g.Place(b, 0, 0);
  g.Place(count, 0, 0);
  ExpectLog(g, 4, "DaDbCd|n0 0 1|");
}

// An instance made during the motion stage (by another's End Of Path, ahead
// of the walk) on a path it finishes in one step: it first moves in the next step's motion
// stage and gets its End Of Path there.
TEST(EndToEndWalks, InstanceMadeInTheMotionStageGetsItsEndOfPath) {
  SGame g;
  g.Place(AddLogger(g, 4), 0, 0);
  const std::string startPath = "path_start(global.p, 100, 0, false);";
  int32_t p = g.AddObject("o_p", {Event(kCreate, 0,
                                        "global.p = path_add(); path_add_point(global.p, 0, 0, 100);"
                                        "path_add_point(global.p, 4, 0, 100);" + startPath),
                                  Event(kOther, 8, "global.log += \"P\"; instance_create(0, 0, o_q);")});
  g.AddObject("o_q", {Event(kCreate, 0, startPath), Event(kOther, 8, "global.log += \"Q\";")});
  g.Place(p, 0, 0);
  // One after P, so that the new one is still ahead of the walk.
  g.Place(g.AddObject("o_after", {}), 0, 0);
  ExpectLog(g, 5, "P|Q||");
}

// Collision stage: an a whose event destroys its b leaves b without its half
// of the pair; an a that destroys itself hears no more collisions that step.
TEST(EndToEndWalks, CollisionEventsStopForInstancesTheirEventsTookOut) {
  struct SCase {
    const char* aCode;
    int32_t bCount;
    const char* want;
  };
  const SCase cases[] = {
      {"global.log += \"a\"; with (other) instance_destroy();", 1, "aD|"},
      {"global.log += \"a\"; instance_destroy();", 2, "aDb|"},
      {"global.log += \"a\"; instance_deactivate_object(other);", 1, "a|"},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.aCode);
    SGame g;
    g.sprites.push_back({"spr_box", 16, 16, 0xFFFFFFFFu, 0, 0});
    g.Place(AddLogger(g, 2), 0, 0);
    int32_t A = g.AddObject("o_a", {Event(kCollision, 2, c.aCode), Event(kDestroy, 0, "global.log += \"D\";")}, 0);
    int32_t B = g.AddObject("o_b", {Event(kCollision, 1, "global.log += \"b\";"),
                                    Event(kDestroy, 0, "global.log += \"D\";")},
                            0);
    g.Place(A, 40, 40);
    for (int32_t i = 0; i < c.bCount; ++i) g.Place(B, 40, 40);
    ExpectLog(g, 3, c.want);
  }
}

// The physics room's path walk: an End Of Path that destroys a later
// instance on a path and makes a new one; the destroyed one hears nothing
// more, the new one ends its path in the next step.
TEST(EndToEndWalks, PhysicsRoomPathWalkSkipsInstancesTakenOutOrMade) {
  SGame g;
  g.rooms[0].physics = 1;
  g.rooms[0].pixelsToMetres = 0.1f;
  g.Place(AddLogger(g, 3), 0, 0);
  int32_t p = g.AddObject(
      "o_p", {Event(kCreate, 0,
                    std::string(kNumbered) +
                        "if (k == 0) { global.p = path_add(); path_add_point(global.p, 0, 0, 100);"
                        "path_add_point(global.p, 4, 0, 100); global.done = false; }"
                        "path_start(global.p, 100, 0, false);"),
              Event(kOther, 8,
                    "global.log += \"P\" + string(k); if (k == 0 && !global.done) { global.done = true;"
                    "with (o_p) if (k == 1) instance_destroy(); instance_create(0, 0, o_p); }"),
              Event(kDestroy, 0, "global.log += \"D\" + string(k);")});
  g.Place(p, 0, 0);
  g.Place(p, 0, 0);
  ExpectLog(g, 4, "P0D1|P2|");
}

// with over an object: targets its body destroyed or deactivated before
// their turn are passed by (on both executors).
TEST(EndToEndWalks, WithPassesByTargetsItsBodyTookOut) {
  struct SCase {
    const char* takeOut;
    int32_t count;  // two targets and three take different paths on the virtual machine
    const char* want;
  };
  const SCase cases[] = {
      {"instance_destroy();", 3, "v2D1D0|"},
      {"instance_deactivate_object(id);", 3, "v2|"},
      {"instance_destroy();", 2, "v1D0|"},
      {"instance_deactivate_object(id);", 2, "v1|"},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.takeOut);
    SGame g;
    g.Place(AddLogger(g, 2), 0, 0);
    int32_t x = g.AddObject("o_x", {Event(kCreate, 0, kNumbered), Event(kDestroy, 0, "global.log += \"D\" + string(k);")});
    int32_t ctl = g.AddObject(
        "o_ctl", {Event(kStep, 0,
                        "if (global.f == 1) with (o_x) { global.log += \"v\" + string(k); var me; me = id;"
                        "with (o_x) if (id != me) " + std::string(c.takeOut) + " }")});
    for (int32_t i = 0; i < c.count; ++i) g.Place(x, 0, 0);
    g.Place(ctl, 0, 0);
    ExpectLog(g, 3, c.want);
  }
}

// position_destroy walks the instances at the point: debris that a Destroy
// event leaves there was made during the walk and stays.
TEST(EndToEndWalks, PositionDestroyLeavesWhatItsDestroyEventsMade) {
  SGame g;
  g.sprites.push_back({"spr_box", 16, 16, 0xFFFFFFFFu, 0, 0});
  g.Place(AddLogger(g, 3), 0, 0);
  int32_t a = g.AddObject("o_a", {Event(kDestroy, 0, "global.log += \"D\"; instance_create(x, y, o_debris);")}, 0);
  g.AddObject("o_debris", {Event(kDestroy, 0, "global.log += \"d\";")}, 0);
  int32_t ctl = g.AddObject("o_ctl", {Event(kStep, 0,
                                            "if (global.f == 1) position_destroy(45, 45);"
                                            "if (global.f == 2) global.log += string(instance_number(o_debris));")});
  g.Place(a, 40, 40);
  g.Place(ctl, 0, 0);
  ExpectLog(g, 4, "D|1|");
}

// Animation Update, a skeleton instance's second event of its draw: an
// instance whose Draw event destroys or deactivates it before draw_self is
// drawn without it.
TEST(EndToEndWalks, SkeletonAnimationUpdateSkipsAnInstanceItsDrawTookOut) {
  std::vector<uint8_t> px = skeleton_fixture::PagePixels();
  uint32_t size = 0;
  uint8_t* png = PNG_EncodeToMemory(px.data(), 24, 8, &size);
  const std::string page(reinterpret_cast<const char*>(png), size);
  MEM_FREE(png);
  struct SCase {
    const char* takeOut;
    const char* want;
  };
  // Each step's draws follow its "|".
  const SCase cases[] = {{"", "|U1U0|U1U0"}, {"instance_destroy();", "|U1U0|U0"}, {"instance_deactivate_object(id);", "|U1U0|U0"}};
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.takeOut);
    SGame g;
    g.Place(AddLogger(g, 3), 0, 0);
    int32_t hero = g.AddObject(
        "o_hero", {Event(kCreate, 0, std::string(kNumbered) + "sprite_index = global.spr;"),
                   Event(kDraw, 0, std::string("if (k == 1 && global.f == 2) { ") + c.takeOut + " } draw_self();"),
                   Event(kOther, 58, "global.log += \"U\" + string(k);")});
    int32_t ctl = g.AddObject("o_ctl", {Event(kCreate, 0,
                                              "global.spr = sprite_add(\"hero.json\", 0, false, false, 0, 0);"
                                              "instance_create(60, 120, o_hero); instance_create(160, 120, o_hero);")});
    (void)hero;
    g.Place(ctl, 0, 0);
    for (bool interpreter : {false, true}) {
      SCOPED_TRACE(interpreter ? "interpreter" : "virtual machine");
      SRunOptions o;
      o.maxFrames = 4;
      if (interpreter) o.args.push_back("-oldexec");
      o.gameFiles = {{"hero.json", skeleton_fixture::kJson}, {"hero.atlas", skeleton_fixture::kAtlas}, {"page.png", page}};
      SRunResult r = RunGame(g, o);
      if (r.noDisplay) GTEST_SKIP() << "no OpenGL context here: " << r.Describe();
      EXPECT_EQ(r.exitCode, 0) << r.Describe();
      EXPECT_TRUE(r.Printed(std::string("log ") + c.want)) << c.want << "\n" << r.Describe();
    }
  }
}

// A networking event makes an instance of an object that handles it: the
// new one hears the next event, not the one that made it.
TEST(EndToEndWalks, NetworkingEventSkipsTheInstanceItMade) {
  SGame g;
  const std::string port = std::to_string(FreePort());
  g.Place(AddLogger(g, 4), 0, 0);
  int32_t net = g.AddObject(
      "o_net", {Event(kCreate, 0, kNumbered),
                Event(kOther, 68,
                      "global.log += \"N\" + string(k) + \"-\" + string(ds_map_find_value(async_load, \"type\"));"
                      "if (k == 0 && instance_number(o_net) == 2) instance_create(0, 0, o_net);")});
  int32_t ctl = g.AddObject(
      "o_ctl", {Event(kCreate, 0,
                      "network_create_server(network_socket_tcp, " + port + ", 4);"
                      "network_connect(network_create_socket(network_socket_tcp), \"127.0.0.1\", " + port + ");")});
  g.Place(net, 0, 0);
  g.Place(net, 0, 0);
  g.Place(ctl, 0, 0);
  ExpectLog(g, 5, "N0-1N1-1|||");
}

// No More Lives runs on every instance through PerformEvent_All: one made by
// an earlier instance's handler is not among them.
TEST(EndToEndWalks, NoMoreLivesSkipsTheInstanceItsHandlerMade) {
  SGame g;
  g.Place(AddLogger(g, 3), 0, 0);
  int32_t a = g.AddObject("o_a", {Event(kCreate, 0, std::string(kNumbered) + "if (k == 1) global.second = id;"),
                                  Event(kOther, 6,
                                        "global.log += \"L\" + string(k);"
                                        "if (k == 0) { instance_create(0, 0, o_a); instance_deactivate_object(global.second); }"),
                                  Event(kStep, 0, "if (k == 0 && global.f == 1) { lives = 1; lives = 0; }")});
  g.Place(a, 0, 0);
  g.Place(a, 0, 0);
  g.Place(a, 0, 0);
  ExpectLog(g, 4, "L0L2||");
}

}  // namespace
