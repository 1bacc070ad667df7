// Game code that changes what a walk is going over, at the walk's edges: a
// Draw event that moves a particle system across the draw walk, requests
// made inside an asynchronous event, and queued changes made as a room ends.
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
// it stood when the walk began. With
// `tile`, a tile at depth 1000 sends the frame through the walk with tiles.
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

// The requests a game asks again from their own event: a buffer saved again
// from its Save/Load event (Other 72), and get_string_async asked again from
// the dialog event (Other 63) with no display (the fallback answers at its
// first look). The `ask` line makes a request; `asks` is how often it is asked.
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

}  // namespace
