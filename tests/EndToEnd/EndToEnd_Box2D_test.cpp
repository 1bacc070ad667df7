// Box2D is opened on first use: a game without physics never maps the Box2D
// module (libtolvabox2d.so beside the executable) nor libbox2d; a game that
// makes a world and binds fixtures from its scripts opens them then and runs
// as before, in the forked shell and in the runner executable (which carries
// its own C++ runtime in release builds); a module or libbox2d that cannot be
// loaded is named once and refuses the world. Built with TOLVA_LINK_LIBRARIES,
// Box2D is linked and only the games' runs are checked.
#include <gtest/gtest.h>

#include <string>

#include "Tools/AssetWriter/AssetWriter.h"
#include "support/Command.h"
#include "support/EndToEnd.h"
#include "support/MappedLibraries.h"
#include "support/TempFolder.h"

using namespace EndToEnd;

namespace {

// A room without physics whose first instance makes a world, a static ground
// and a ball that falls onto it: the ball reports its fall and the collision.
// `first` is the code of an instance created before that one.
SGame ScriptedPhysicsGame(const std::string& first = "") {
  SGame g;
  int32_t ground = g.AddObject(
      "obj_ground", {Event(kCreate, 0,
                           "f = physics_fixture_create(); physics_fixture_set_box_shape(f, 100, 10);"
                           " physics_fixture_set_density(f, 0); physics_fixture_bind(f, id);"
                           " physics_fixture_delete(f);")});
  int32_t ball = g.AddObject(
      "obj_ball",
      {Event(kCreate, 0,
             "start = y; fell = false; hit = false; f = physics_fixture_create();"
             " physics_fixture_set_circle_shape(f, 8); physics_fixture_set_density(f, 1);"
             " physics_fixture_bind(f, id); physics_fixture_delete(f);"),
       Event(kStep, 0, "if (!fell && y > start + 40) { fell = true; show_debug_message(\"ball falls\"); }"),
       Event(kCollision, uint32_t(ground),
             "if (!hit) { hit = true; show_debug_message(\"ball hits ground\"); game_end(); }")});
  int32_t world = g.AddObject(
      "obj_world", {Event(kCreate, 0,
                          "physics_world_create(0.1); physics_world_gravity(0, 10);"
                          " instance_create(100, 200, " +
                              std::to_string(ground) + "); instance_create(100, 100, " + std::to_string(ball) + ");")});
  if (!first.empty()) g.Place(g.AddObject("obj_first", {Event(kCreate, 0, first)}), 0, 0);
  g.Place(world, 0, 0);
  return g;
}

// Runs the runner executable (or `runner`) on the game with extra environment; its output.
std::string RunRunner(const SGame& g, const TempFolder& dir, const std::string& environment, int* exitCode,
                      const std::string& runner = RunnerExecutable()) {
  std::string game = dir / "game.dat";
  if (!AssetWriter::SaveFile(game, Build(g))) return "could not save the game";
  std::string command = environment + " SDL_VIDEODRIVER=dummy TOLVA_MAX_FRAMES=300 '" + runner +
                        "' -game '" + game + "' 2>&1";
  return RunCommand(command, exitCode);
}

TEST(EndToEndBox2D, AGameWithoutPhysicsNeverMapsBox2D) {
#ifdef TOLVA_LINK_LIBRARIES
  GTEST_SKIP() << "built with TOLVA_LINK_LIBRARIES: Box2D is linked";
#endif
  SGame g;
  g.Place(g.AddObject("obj_tick", {Event(kStep, 0, "x += 1; if (x == 10) { show_debug_message(\"ticked\"); game_end(); }")}),
          0, 0);
  TempFolder dir;
  ASSERT_TRUE(AssetWriter::SaveFile(dir / "game.dat", Build(g)));
  int exitCode = -1;
  std::string out = RunnerLoaderRecord(dir / "game.dat", "SDL_VIDEODRIVER=dummy", &exitCode);
  ASSERT_FALSE(out.empty()) << "the loader kept no record";
  EXPECT_EQ(exitCode, 0) << out;
  EXPECT_NE(out.find("ticked"), std::string::npos) << out;
  EXPECT_EQ(out.find("box2d"), std::string::npos) << out;
}

TEST(EndToEndBox2D, AWorldMadeByAScriptOpensBox2DAndBodiesFallAndCollide) {
  SRunOptions o;
  o.pixels = false;
  o.maxFrames = 300;
  o.onFrame = [](CFrame& frame) {
    if (frame.number == 2) {
      frame.Note(MappedNote("libtolvabox2d"));
      frame.Note(MappedNote("libbox2d"));
    }
    return true;
  };
  SRunResult r = RunGame(ScriptedPhysicsGame(), o);
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  EXPECT_TRUE(r.Printed("ball falls")) << r.Describe();
  EXPECT_TRUE(r.Printed("ball hits ground")) << r.Describe();
  ASSERT_EQ(r.notes.size(), 2u) << r.Describe();
#ifndef TOLVA_LINK_LIBRARIES
  EXPECT_EQ(r.notes[0], "libtolvabox2d mapped");
#endif
  EXPECT_EQ(r.notes[1], "libbox2d mapped");
}

// The runner executable: in release builds it carries its own C++ runtime
// while the module brings the shared one.
TEST(EndToEndBox2D, TheRunnerExecutableRunsAPhysicsGame) {
  TempFolder dir;
  int exitCode = -1;
  std::string out = RunRunner(ScriptedPhysicsGame(), dir, "", &exitCode);
  EXPECT_EQ(exitCode, 0) << out;
  EXPECT_NE(out.find("ball falls"), std::string::npos) << out;
  EXPECT_NE(out.find("ball hits ground"), std::string::npos) << out;
  EXPECT_EQ(out.find("Cannot load"), std::string::npos) << out;
}

// A libbox2d the loader cannot use (found first through LD_LIBRARY_PATH), or
// a runner without the module beside it: one message naming the module and
// the loader's reason, no world, no crash.
TEST(EndToEndBox2D, AnUnloadableBox2DRefusesTheWorldWithOneMessage) {
#ifdef TOLVA_LINK_LIBRARIES
  GTEST_SKIP() << "built with TOLVA_LINK_LIBRARIES: Box2D is linked";
#endif
  struct SCase {
    const char* what;
    bool runnerAlone;    // the runner copied into a folder without the module
    const char* reason;  // in the loader's reason
  } cases[] = {{"a broken libbox2d", false, "libbox2d.so.2"},
               {"no module beside the runner", true, "libtolvabox2d.so: "}};
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder dir;
    std::string environment, runner = RunnerExecutable();
    if (c.runnerAlone) {
      runner = dir / "runner";
      int copied = -1;
      RunCommand("cp '" + RunnerExecutable() + "' '" + runner + "'", &copied);
      ASSERT_EQ(copied, 0);
    } else {
      TempFolder::WriteFile(dir / "libbox2d.so.2", "not a library");
      environment = "LD_LIBRARY_PATH='" + dir.Path() + "'";
    }
    // A world and a fixture asked for first; then the game's own world (which
    // reports that the room has none when given gravity): still one message.
    SGame g = ScriptedPhysicsGame(
        "physics_world_create(0.1); f = physics_fixture_create(); physics_fixture_set_circle_shape(f, 4);"
        " physics_fixture_delete(f); show_debug_message(\"still running\");");
    int exitCode = -1;
    std::string out = RunRunner(g, dir, environment, &exitCode, runner);
    EXPECT_EQ(exitCode, 0) << out;
    size_t at = out.find("Cannot load libtolvabox2d.so for physics (Box2D): ");
    ASSERT_NE(at, std::string::npos) << out;
    EXPECT_NE(out.find(c.reason, at), std::string::npos) << out;
    EXPECT_EQ(out.find("Cannot load", at + 1), std::string::npos) << "the message comes once\n" << out;
    EXPECT_NE(out.find("still running"), std::string::npos) << out;
    EXPECT_EQ(out.find("ball falls"), std::string::npos) << out;
  }
}

}  // namespace
