// Game code that changes what a walk is going over, at the walk's edges: a
// Draw event that moves a particle system or makes an instance across the
// draw walk, requests made inside an asynchronous event (and SIGTERM while a
// game keeps asking), and queued changes made as a room ends.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/EndToEnd.h"

using namespace EndToEnd;

namespace {

// A white square of alpha 0.5 over the silver room (192) reads 223 drawn
// once, 239 drawn twice and 192 not drawn. An instance at depth 0 moves the
// system across itself from its Draw event every frame, from 10 to -10 and
// back, while an empty system stands at -5: each frame draws it once, where
// it stood when the walk began. With `tile`, a tile at depth 1000 sends the
// frame through the walk with tiles.
TEST(EndToEndWalkBoundaries, ParticleSystemMovedFromADrawEventIsDrawnOnce) {
  for (bool tile : {false, true}) {
    for (bool interpreter : {false, true}) {
      SCOPED_TRACE(std::string(tile ? "with a tile, " : "") + (interpreter ? "interpreter" : "virtual machine"));
      SGame g;
      g.rooms[0].colour = 0xC0C0C0;
      int32_t mover = g.AddObject(
          "o_mover",
          {Event(kCreate, 0,
                 "d = 10; ps = part_system_create(); part_system_depth(ps, d); part_system_automatic_update(ps, false);"
                 "pt = part_type_create(); part_type_shape(pt, pt_shape_square); part_type_size(pt, 2, 2, 0, 0);"
                 "part_type_colour1(pt, c_white); part_type_alpha1(pt, 0.5); part_type_life(pt, 1000, 1000);"
                 "part_particles_create(ps, 100, 100, pt, 1); part_system_depth(part_system_create(), -5);" +
                     std::string(tile ? "b = background_create_colour(8, 8, c_black);"
                                        "tile_add(b, 0, 0, 8, 8, 300, 0, 1000);"
                                      : "")),
           Event(kDraw, 0, "d = -d; part_system_depth(ps, d);")});
      g.Place(mover, 0, 0);
      SRunOptions o;
      o.maxFrames = 5;
      if (interpreter) o.args.push_back("-oldexec");
      o.onFrame = [](CFrame& f) {
        if (f.number >= 2 && f.number <= 4) f.Note(std::to_string(f.Pixel(100, 100) & 0xFF));
        return true;
      };
      SRunResult r = RunGame(g, o);
      ASSERT_TRUE(r.exited) << r.Describe();
      EXPECT_EQ(r.notes, (std::vector<std::string>{"223", "223", "223"})) << r.Describe();
    }
  }
}

// A system destroyed from a Draw event before the walk reaches it, and one
// made in its place (the same index: the lowest free one) with a particle,
// every frame: the new system waits for the next walk, where the Draw event
// has destroyed it again, so the particle is never drawn (192); drawn where
// the old one stood, it reads 223.
TEST(EndToEndWalkBoundaries, ParticleSystemMadeInTheSlotADrawEventFreedWaitsForTheNextWalk) {
  for (bool interpreter : {false, true}) {
    SCOPED_TRACE(interpreter ? "interpreter" : "virtual machine");
    SGame g;
    g.rooms[0].colour = 0xC0C0C0;
    const std::string make =
        "a = part_system_create(); part_system_depth(a, -10); part_system_automatic_update(a, false);";
    int32_t o = g.AddObject(
        "o_remake",
        {Event(kCreate, 0,
               make + "pt = part_type_create(); part_type_shape(pt, pt_shape_square); part_type_size(pt, 2, 2, 0, 0);"
                      "part_type_colour1(pt, c_white); part_type_alpha1(pt, 0.5); part_type_life(pt, 1000, 1000);"),
         Event(kDraw, 0, "part_system_destroy(a);" + make + "part_particles_create(a, 100, 100, pt, 1);")});
    g.Place(o, 0, 0);
    SRunOptions opt;
    opt.maxFrames = 5;
    if (interpreter) opt.args.push_back("-oldexec");
    opt.onFrame = [](CFrame& f) {
      if (f.number >= 2 && f.number <= 4) f.Note(std::to_string(f.Pixel(100, 100) & 0xFF));
      return true;
    };
    SRunResult r = RunGame(g, opt);
    ASSERT_TRUE(r.exited) << r.Describe();
    EXPECT_EQ(r.notes, (std::vector<std::string>{"192", "192", "192"})) << r.Describe();
  }
}

// A system given a NaN depth has no place in the walk and is not drawn;
// the systems after it in index order are drawn as usual (223).
TEST(EndToEndWalkBoundaries, ParticleSystemWithANaNDepthHidesNoOther) {
  for (bool interpreter : {false, true}) {
    SCOPED_TRACE(interpreter ? "interpreter" : "virtual machine");
    SGame g;
    g.rooms[0].colour = 0xC0C0C0;
    int32_t o = g.AddObject(
        "o_systems",
        {Event(kCreate, 0,
               "inf = power(10, 400); q = part_system_create(); part_system_depth(q, inf - inf);"
               "ps = part_system_create(); part_system_depth(ps, -10); part_system_automatic_update(ps, false);"
               "pt = part_type_create(); part_type_shape(pt, pt_shape_square); part_type_size(pt, 2, 2, 0, 0);"
               "part_type_colour1(pt, c_white); part_type_alpha1(pt, 0.5); part_type_life(pt, 1000, 1000);"
               "part_particles_create(ps, 100, 100, pt, 1);")});
    g.Place(o, 0, 0);
    SRunOptions opt;
    opt.maxFrames = 4;
    if (interpreter) opt.args.push_back("-oldexec");
    opt.onFrame = [](CFrame& f) {
      if (f.number == 3) f.Note(std::to_string(f.Pixel(100, 100) & 0xFF));
      return true;
    };
    SRunResult r = RunGame(g, opt);
    ASSERT_TRUE(r.exited) << r.Describe();
    EXPECT_EQ(r.notes, (std::vector<std::string>{"223"})) << r.Describe();
  }
}

// The requests a game asks again from their own event: a buffer saved again
// from its Save/Load event (Other 72), and get_string_async asked again from
// the dialog event (Other 63) with no display (the fallback answers at its
// first look). The `ask` line makes one request; `event` is the subtype of
// the Other event that answers it.
struct SAskAgain {
  const char* what;
  const char* ask;
  int32_t event;
};
const SAskAgain kAskAgain[] = {
    {"buffer_save_async", "buffer_save_async(global.b, \"again.bin\", 0, 4);", 72},
    {"get_string_async", "get_string_async(\"Name?\", \"\");", 63},
};

// The game counts steps in Begin Step and notes the step of each answer; it
// asks again while `more` holds.
SGame AskAgainGame(const SAskAgain& a, const std::string& more) {
  SGame g;
  g.Place(g.AddObject("o_ask", {Event(kCreate, 0,
                                      "global.f = 0; global.n = 0; global.log = \"\";"
                                      "global.b = buffer_create(4, buffer_fixed, 1);" + std::string(a.ask)),
                                Event(kStep, 1, "global.f += 1; if (global.f == 6) show_debug_message(\"log\" + global.log);"),
                                Event(kOther, uint32_t(a.event),
                                      "global.n += 1; global.log += \" \" + string(global.f);"
                                      "if (" + more + ") " + a.ask),
                                Event(kOther, 3, "show_debug_message(\"game end ran\");")}),
          0, 0);
  return g;
}

// A request made in the event that answers the one before is served in a
// later step: three answers come in three steps, not all in the first.
TEST(EndToEndWalkBoundaries, RequestAskedAgainInItsAsyncEventIsServedInALaterStep) {
  for (const SAskAgain& a : kAskAgain) {
    for (bool interpreter : {false, true}) {
      SCOPED_TRACE(std::string(a.what) + (interpreter ? " on the interpreter" : " on the virtual machine"));
      SRunOptions o;
      o.pixels = false;
      o.maxFrames = 8;
      o.timeoutSeconds = 30;
      if (interpreter) o.args.push_back("-oldexec");
      SRunResult r = RunGame(AskAgainGame(a, "global.n < 3"), o);
      ASSERT_TRUE(r.exited) << r.Describe();
      EXPECT_TRUE(r.Printed("log 1 2 3")) << r.Describe();
    }
  }
}

// A game that always asks again lets every step end: frames are drawn, and
// SIGTERM (sent at the third frame) ends the game at once, its Game End event
// run, exit code 0.
TEST(EndToEndWalkBoundaries, AlwaysAskingAgainLetsEachStepEndAndSigtermEndsTheGame) {
  for (const SAskAgain& a : kAskAgain) {
    for (bool interpreter : {false, true}) {
      SCOPED_TRACE(std::string(a.what) + (interpreter ? " on the interpreter" : " on the virtual machine"));
      SRunOptions o;
      o.pixels = false;
      o.maxFrames = 1000;
      o.timeoutSeconds = 30;
      if (interpreter) o.args.push_back("-oldexec");
      o.onFrame = [](CFrame& f) {
        if (f.number == 3) kill(getpid(), SIGTERM);
        return true;
      };
      SRunResult r = RunGame(AskAgainGame(a, "true"), o);
      ASSERT_TRUE(r.exited) << r.Describe();
      EXPECT_EQ(r.exitCode, 0) << r.Describe();
      EXPECT_GE(r.frames, 3) << r.Describe();
      EXPECT_LT(r.frames, 10) << r.Describe();
      EXPECT_TRUE(r.Printed("game end ran")) << r.Describe();
    }
  }
}

// Changes queued in the Room End event of a persistent room are made to that
// room as it ends: its instances stay its own (they neither step in the next
// room nor count there), and come back with it as they were left. Each step
// logs "room:instance_count" and the letters of the instances that stepped;
// the game activates every instance at its first step back. A deactivation
// once left the instance hashed twice (a double free at the end).
TEST(EndToEndWalkBoundaries, QueuedChangesInRoomEndOfAPersistentRoomStayWithThatRoom) {
  const struct {
    const char* what;
    const char* roomEnd;
    const char* want;
  } cases[] = {
      {"depth", "depth = -5;", "0:3 ac0:3 1:1 1:1 0:3 ac0:3 |d-5"},
      {"instance_change", "instance_change(o_b, false);", "0:3 ac0:3 1:1 1:1 0:3 bc0:3 |d0"},
      {"instance_deactivate_object", "instance_deactivate_object(o_a);", "0:3 ac0:3 1:1 1:1 0:2 c0:3 |d0"},
      {"instance_activate_all", "instance_activate_all();", "0:2 a0:2 1:1 1:1 0:3 ac0:3 |d0"},
  };
  for (const auto& c : cases) {
    for (bool interpreter : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (interpreter ? " on the interpreter" : " on the virtual machine"));
      SGame g;
      g.rooms[0].persistent = 1;
      AssetWriter::SRoomEntry next = g.rooms[0];
      next.name = "room1";
      next.persistent = 0;
      next.instances.clear();
      g.header.roomOrder = {0, 1};
      const bool activateAll = std::string(c.what) == "instance_activate_all";
      int32_t ctl0 = g.AddObject(
          "o_ctl0",
          {Event(kCreate, 0, std::string("global.t = 0; global.log = \"\";") +
                                 (activateAll ? "instance_deactivate_object(o_c);" : "")),
           Event(kStep, 0,
                 "global.t += 1; global.log += \"0:\" + string(instance_count) + \" \";"
                 "if (global.t == 2) room_goto(room1);"
                 "if (global.t == 3) instance_activate_all();"
                 "if (global.t == 4) show_debug_message(\"log \" + global.log + \"|d\" + string(global.d));")});
      int32_t ctl1 = g.AddObject("o_ctl1", {Event(kCreate, 0, "global.u = 0;"),
                                            Event(kStep, 0,
                                                  "global.u += 1; global.log += \"1:\" + string(instance_count) + \" \";"
                                                  "if (global.u == 2) room_goto(room0);")});
      int32_t a = g.AddObject("o_a", {Event(kCreate, 0, "global.d = 0;"), Event(kStep, 0, "global.log += \"a\"; global.d = depth;"),
                                      Event(kOther, 5, c.roomEnd)});
      g.AddObject("o_b", {Event(kStep, 0, "global.log += \"b\"; global.d = depth;")});
      int32_t cc = g.AddObject("o_c", {Event(kStep, 0, "global.log += \"c\";")});
      g.Place(ctl0, 0, 0);
      g.Place(a, 0, 0);
      g.Place(cc, 0, 0);
      AssetWriter::SRoomInstanceRecord r;
      r.object = ctl1;
      r.id = 100010;
      next.instances.push_back(r);
      g.header.lastInstanceId = 100010;
      g.rooms.push_back(next);
      SRunOptions o;
      o.pixels = false;
      o.maxFrames = 10;
      if (interpreter) o.args.push_back("-oldexec");
      SRunResult r2 = RunGame(g, o);
      EXPECT_EQ(r2.signal, 0) << r2.Describe();
      EXPECT_EQ(r2.exitCode, 0) << r2.Describe();
      EXPECT_TRUE(r2.Printed(std::string("log ") + c.want)) << r2.Describe();
    }
  }
}

// A change queued in the Create event that also asks for a load (a restarted
// room's) is made to the room the load leaves, before its instances go: the
// first stage after the load finds nothing of them in the queues.
TEST(EndToEndWalkBoundaries, ChangeQueuedBeforeALoadIsMadeToTheRoomItLeaves) {
  SGame g;
  g.Place(g.AddObject(
              "o_p", {Event(kCreate, 0,
                            "if (file_exists(\"s.sav\") && !file_exists(\"loaded\")) {"
                            "file_text_close(file_text_open_write(\"loaded\")); depth = 5; instance_deactivate_object(o_p);"
                            "game_load(\"s.sav\"); }"),
                      Event(kStep, 0,
                            "if (!variable_global_exists(\"t\")) global.t = 0; global.t += 1;"
                            "if (global.t == 2) { game_save(\"s.sav\"); room_restart(); }"
                            "if (global.t == 4) { show_debug_message(\"depth \" + string(depth) + \" \" + string(instance_count)); game_end(); }")}),
          0, 0);
  for (bool interpreter : {false, true}) {
    SCOPED_TRACE(interpreter ? "interpreter" : "virtual machine");
    SRunResult r = RunOnExecutor(g, interpreter, 10);
    EXPECT_EQ(r.signal, 0) << r.Describe();
    EXPECT_EQ(r.exitCode, 0) << r.Describe();
    EXPECT_TRUE(r.Printed("depth 0 1")) << r.Describe();
  }
}

// An instance made by a Draw event is drawn from the next pass on, whether
// it lands in front of the walk's place or behind it: each pass of the frame
// (the room's walk, Draw End, Draw GUI) draws only what stood when it began.
// o_maker makes o_front (depth -10) and o_back (10) in its Draw event, and
// o_late (-10) in its Draw End, in the first frame. The room's walk is each
// of its three kinds: instances only, with a particle system, with a tile.
TEST(EndToEndWalkBoundaries, InstanceMadeInADrawEventIsDrawnFromTheNextPass) {
  const char* const walks[] = {"", "part_system_create();",
                               "tile_add(background_create_colour(8, 8, c_black), 0, 0, 8, 8, 300, 0, 1000);"};
  for (const char* walk : walks) {
    SGame g;
    g.Place(g.AddObject("o_log", {Event(kCreate, 0, std::string("global.f = 0; global.log = \"\";") + walk),
                                  Event(kStep, 1, "global.f += 1; if (global.f == 4) show_debug_message(\"log \" + global.log);"),
                                  Event(kStep, 2, "global.log += \"|\";")}),
            0, 0);
    int32_t front = g.AddObject("o_front", {Event(kDraw, 0, "global.log += \"F\";"),
                                            Event(kDraw, 73, "global.log += \"e\";"), Event(kDraw, 64, "global.log += \"g\";")});
    int32_t back = g.AddObject("o_back", {Event(kDraw, 0, "global.log += \"B\";")});
    int32_t late = g.AddObject("o_late", {Event(kDraw, 73, "global.log += \"L\";")});
    g.objects[size_t(front)].depth = -10;
    g.objects[size_t(back)].depth = 10;
    g.objects[size_t(late)].depth = -10;
    g.Place(g.AddObject("o_maker", {Event(kDraw, 0,
                                          "global.log += \"M\"; if (global.f == 1) { instance_create(0, 0, o_front);"
                                          "instance_create(0, 0, o_back); }"),
                                    Event(kDraw, 73, "if (global.f == 1) instance_create(0, 0, o_late);")}),
            0, 0);
    for (bool interpreter : {false, true}) {
      SCOPED_TRACE(std::string(walk) + (interpreter ? " on the interpreter" : " on the virtual machine"));
      SRunResult r = RunOnExecutor(g, interpreter, 6);
      EXPECT_EQ(r.exitCode, 0) << r.Describe();
      EXPECT_TRUE(r.Printed("log |Meg|BMFLeg|BMFLeg")) << r.Describe();
    }
  }
}

// Two games that start each other with player_run for ever: SIGTERM, sent
// in the third frame the process shows, ends the process with that pass,
// where the next game used to start as if the pass had ended by itself.
TEST(EndToEndWalkBoundaries, SigtermEndsGamesThatStartEachOtherForEver) {
  SGame other;
  other.header.gameName = "Other";
  other.Place(other.AddObject("o_other", {Event(kCreate, 0, "show_debug_message(\"other\");"),
                                          Event(kStep, 0, "player_run(\"main.dat\", \"slot\", \"\", \"\");")}),
              0, 0);
  SGame main;
  main.Place(main.AddObject("o_main", {Event(kCreate, 0, "show_debug_message(\"main\");"),
                                       Event(kStep, 0, "player_run(\"other.dat\", \"slot\", \"\", \"\");")}),
             0, 0);
  SRunOptions o;
  o.pixels = false;
  o.timeoutSeconds = 30;
  o.gameFiles = {{"other.dat", std::string(reinterpret_cast<const char*>(Build(other).data()), Build(other).size())},
                 {"main.dat", std::string(reinterpret_cast<const char*>(Build(main).data()), Build(main).size())}};
  // Frames are counted per pass: the child counts them across its passes.
  o.onFrame = [](CFrame& f) {
    static int frames = 0;
    if (++frames == 3) {
      f.Note("signalled");
      kill(getpid(), SIGTERM);
    }
    return true;
  };
  SRunResult r = RunGame(main, o);
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  EXPECT_EQ(r.notes, std::vector<std::string>{"signalled"}) << r.Describe();
}

}  // namespace
