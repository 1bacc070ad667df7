// The particle and effect families in a running game: types, systems,
// emitters, attractors, destroyers, deflectors and changers stepped by hand
// and counted, particles of each colour form read back from the frame, and
// the built-in effects drawn and cleared.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/FamilyRows.h"
#include "support/EndToEnd.h"
#include "support/TempFolder.h"

using namespace EndToEnd;
using FamilyRows::SRow;

namespace {

// `ps` draws by itself and is stepped only by hand; `pt` is a still red
// square 16 pixels wide that lives 1000 steps. `q` is stepped by hand and
// not drawn; `still` lives 1000 steps and does not move.
const std::vector<SRow> kRows = {
    FamilyRows::Do("ps = part_system_create();"), {"part_system_exists(ps)", "1"},
    {"part_system_exists(-1)", "0"},
    FamilyRows::Do("pt = part_type_create();"), {"part_type_exists(pt)", "1"},
    FamilyRows::Do("part_type_shape(pt, pt_shape_square); part_type_size(pt, 0.25, 0.25, 0, 0); part_type_scale(pt, 1, 1);part_type_life(pt, 1000, 1000); part_type_speed(pt, 0, 0, 0, 0); part_type_direction(pt, 0, 0, 0, 0);part_type_orientation(pt, 0, 0, 0, 0, false); part_type_gravity(pt, 0, 270); part_type_colour1(pt, c_red);part_type_alpha1(pt, 1); part_type_blend(pt, false); part_system_automatic_update(ps, false);part_system_depth(ps, -10); part_system_draw_order(ps, true);part_particles_create(ps, 40, 40, pt, 1);"), {"part_particles_count(ps)", "1"},
    FamilyRows::Do("part_particles_create_colour(ps, 80, 40, pt, c_lime, 1);"), {"part_particles_count(ps)", "2"},
    FamilyRows::Do("part_particles_create_color(ps, 120, 40, pt, c_blue, 2);"), {"part_particles_count(ps)", "4"},
    // Colour and alpha forms, each on a type of its own drawn in a row at y = 80.
    FamilyRows::Do("t = mk(); part_type_color_rgb(t, 255, 255, 0, 0, 0, 0); part_particles_create(ps, 20, 80, t, 1);t = mk(); part_type_colour_rgb(t, 0, 0, 255, 255, 0, 0); part_particles_create(ps, 50, 80, t, 1);t = mk(); part_type_color_mix(t, c_blue, c_blue); part_particles_create(ps, 80, 80, t, 1);t = mk(); part_type_colour_mix(t, c_red, c_red); part_particles_create(ps, 110, 80, t, 1);t = mk(); part_type_color1(t, c_lime); part_particles_create(ps, 140, 80, t, 1);t = mk(); part_type_color2(t, c_blue, c_red); part_particles_create(ps, 170, 80, t, 1);t = mk(); part_type_colour2(t, c_red, c_blue); part_particles_create(ps, 200, 80, t, 1);t = mk(); part_type_color3(t, c_lime, c_red, c_red); part_particles_create(ps, 230, 80, t, 1);t = mk(); part_type_colour3(t, c_blue, c_red, c_red); part_particles_create(ps, 260, 80, t, 1);t = mk(); part_type_color(t, c_red, c_lime, c_lime); part_particles_create(ps, 290, 80, t, 1);t = mk(); part_type_colour(t, c_lime, c_red, c_red); part_type_alpha2(t, 1, 0);part_particles_create(ps, 20, 110, t, 1);t = mk(); part_type_color_hsv(t, 0, 0, 255, 255, 255, 255); part_type_alpha3(t, 1, 0, 0);part_particles_create(ps, 50, 110, t, 1);t = mk(); part_type_colour_hsv(t, 0, 0, 0, 0, 255, 255); part_type_alpha(t, 1, 1, 1);part_particles_create(ps, 80, 110, t, 1);"), {"part_particles_count(ps)", "17"},
    // Additive particles add up: red and lime make yellow.
    FamilyRows::Do("t = mk(); part_type_blend(t, true); part_particles_create_colour(ps, 230, 110, t, c_red, 1);part_particles_create_colour(ps, 230, 110, t, c_lime, 1);"), {"part_particles_count(ps)", "19"},
    // A sprite particle: the sprite's frame, scaled by the size.
    FamilyRows::Do("t = mk(); part_type_sprite(t, spr_lime, 0.5, 0.49, 1); part_type_colour1(t, c_white);part_particles_create(ps, 110, 110, t, 1);"), {"part_particles_count(ps)", "20"},
    // Oldest first: the lime one made after the red one is on top.
    FamilyRows::Do("part_particles_create(ps, 140, 110, pt, 1); part_particles_create_colour(ps, 140, 110, pt, c_lime, 1);ps2 = part_system_create(); part_system_automatic_draw(ps2, false); part_system_position(ps2, 200, 100);part_particles_create(ps2, -30, 10, pt, 1);"), {"part_particles_count(ps2)", "1"},
    // Stepping by hand: ageing, death and step emission.
    FamilyRows::Do("q = part_system_create(); part_system_automatic_draw(q, false); part_system_automatic_update(q, false);still = mk(); part_type_life(still, 1000, 1000);short = mk(); part_type_life(short, 3, 3); part_particles_create(q, 0, 0, short, 5);part_system_update(q); part_system_update(q);"), {"part_particles_count(q)", "5"},
    FamilyRows::Do("part_system_update(q);"), {"part_particles_count(q)", "0"},
    FamilyRows::Do("part_type_life(short, 1, 1); part_type_death(short, 2, still); part_particles_create(q, 0, 0, short, 5);part_system_update(q);"), {"part_particles_count(q)", "10"},
    FamilyRows::Do("part_particles_clear(q);"), {"part_particles_count(q)", "0"},
    FamilyRows::Do("part_type_life(short, 100, 100); part_type_death(short, 0, still); part_type_step(short, 1, still);part_particles_create(q, 0, 0, short, 2); part_system_update(q);"), {"part_particles_count(q)", "4"},
    FamilyRows::Do("part_type_clear(short);"), {"part_type_exists(short)", "1"},
    FamilyRows::Do("part_type_destroy(short);"), {"part_type_exists(short)", "0"},
    FamilyRows::Do("part_particles_clear(q); em = part_emitter_create(q);"), {"part_emitter_exists(q, em)", "1"},
    FamilyRows::Do("part_emitter_region(q, em, 0, 10, 0, 10, ps_shape_rectangle, ps_distr_linear);part_emitter_burst(q, em, still, 7);"), {"part_particles_count(q)", "7"},
    FamilyRows::Do("part_emitter_stream(q, em, still, 3); part_system_update(q); part_system_update(q);"), {"part_particles_count(q)", "13"},
    FamilyRows::Do("part_emitter_clear(q, em); part_system_update(q);"), {"part_particles_count(q)", "13"},
    FamilyRows::Do("part_emitter_destroy(q, em);"), {"part_emitter_exists(q, em)", "0"},
    FamilyRows::Do("em = part_emitter_create(q); part_emitter_destroy_all(q);"), {"part_emitter_exists(q, em)", "0"},
    // A destroyer over the particles' square removes them all.
    FamilyRows::Do("d = part_destroyer_create(q);"), {"part_destroyer_exists(q, d)", "1"},
    FamilyRows::Do("part_destroyer_region(q, d, -5, 15, -5, 15, ps_shape_rectangle); part_system_update(q);"), {"part_particles_count(q)", "0"},
    FamilyRows::Do("part_destroyer_clear(q, d); part_particles_create(q, 0, 0, still, 1); part_system_update(q);"), {"part_particles_count(q)", "1"},
    FamilyRows::Do("part_destroyer_destroy(q, d);"), {"part_destroyer_exists(q, d)", "0"},
    // An attractor at (100, 0) pulls a still particle at (0, 0) 5 pixels into a destroyer at x 3 to 7.
    FamilyRows::Do("part_particles_clear(q); part_particles_create(q, 0, 0, still, 1);d = part_destroyer_create(q); part_destroyer_region(q, d, 3, 7, -2, 2, ps_shape_rectangle);a = part_attractor_create(q); part_attractor_position(q, a, 100, 0);part_attractor_force(q, a, 5, 200, ps_force_constant, true);"), {"part_attractor_exists(q, a)", "1"},
    FamilyRows::Do("part_system_update(q);"), {"part_particles_count(q)", "0"},
    FamilyRows::Do("part_attractor_clear(q, a); part_particles_create(q, 0, 0, still, 1); part_system_update(q);"), {"part_particles_count(q)", "1"},
    FamilyRows::Do("part_attractor_destroy(q, a);"), {"part_attractor_exists(q, a)", "0"},
    FamilyRows::Do("a = part_attractor_create(q); part_attractor_destroy_all(q);"), {"part_attractor_exists(q, a)", "0"},
    // A deflector in the same place turns a particle moving right back before the destroyer sees it.
    FamilyRows::Do("part_particles_clear(q); moving = mk(); part_type_speed(moving, 5, 5, 0, 0); part_type_life(moving, 100, 100);part_particles_create(q, 0, 0, moving, 1); part_system_update(q);"), {"part_particles_count(q)", "0"},
    FamilyRows::Do("f = part_deflector_create(q); part_deflector_region(q, f, 3, 7, -2, 2);part_deflector_kind(q, f, ps_deflect_horizontal); part_deflector_friction(q, f, 0);part_particles_create(q, 0, 0, moving, 1); part_system_update(q);"), {"part_particles_count(q)", "1"},
    {"part_deflector_exists(q, f)", "1"},
    FamilyRows::Do("part_deflector_clear(q, f); part_deflector_destroy(q, f);"), {"part_deflector_exists(q, f)", "0"},
    FamilyRows::Do("f = part_deflector_create(q); part_deflector_destroy_all(q);"), {"part_deflector_exists(q, f)", "0"},
    FamilyRows::Do("part_destroyer_destroy_all(q);"), {"part_destroyer_exists(q, d)", "0"},
    // A changer turns still particles into ones that live one step.
    FamilyRows::Do("part_particles_clear(q); once = mk(); part_type_life(once, 1, 1); c = part_changer_create(q);part_changer_region(q, c, -5, 5, -5, 5, ps_shape_rectangle); part_changer_kind(q, c, ps_change_all);part_changer_types(q, c, still, once); part_particles_create(q, 0, 0, still, 3);part_particles_create(q, 50, 50, still, 2); part_system_update(q);"), {"part_particles_count(q)", "5"},
    FamilyRows::Do("part_system_update(q);"), {"part_particles_count(q)", "2"},
    {"part_changer_exists(q, c)", "1"},
    FamilyRows::Do("part_changer_clear(q, c); part_changer_destroy(q, c);"), {"part_changer_exists(q, c)", "0"},
    FamilyRows::Do("c = part_changer_create(q); part_changer_destroy_all(q);"), {"part_changer_exists(q, c)", "0"},
    FamilyRows::Do("part_system_clear(q);"), {"part_particles_count(q)", "0"},
    FamilyRows::Do("part_system_destroy(q);"), {"part_system_exists(q)", "0"},
    {"part_emitter_create(q)", "-1"},
    // Effects on both sides of the instances.
    FamilyRows::Do("effect_create_above(ef_ring, 250, 180, 1, c_white); effect_create_below(ef_explosion, 250, 180, 1, c_white);"), {"1", "1"},
};

TEST(EndToEndFamily, ParticlesAndEffects) {
  SGame g;
  g.sprites.push_back({"spr_lime", 16, 16, 0xFF00FF00u, 8, 8});
  // A still red square type, with the colour forms' rows changing its colour.
  g.scripts.push_back({"mk",
                       "var t; t = part_type_create(); part_type_shape(t, pt_shape_square);"
                       "part_type_size(t, 0.25, 0.25, 0, 0); part_type_life(t, 1000, 1000);"
                       "part_type_colour1(t, c_red);"
                       "return t;"});
  int32_t ctl = g.AddObject(
      "obj_ctl", {Event(kCreate, 0, FamilyRows::Text("row", kRows) + "frames = 0;"),
                  Event(kStep, 0, "frames += 1; if (frames == 4) effect_clear();"),
                  Event(kDraw, 0, "part_system_drawit(ps2);")});
  g.Place(ctl, 0, 0);
  SRunOptions o;
  o.maxFrames = 12;
  o.onFrame = [](CFrame& f) {
    auto lit = [&f]() {
      int32_t n = 0;
      for (int32_t y = 150; y < 210; y += 2)
        for (int32_t x = 220; x < 280; x += 2)
          if ((f.Pixel(x, y) & 0xFFFFFFu) != 0) ++n;
      return std::to_string(n);
    };
    if (f.number == 2) {
      f.Note(FamilyRows::Pixels(f, {{40, 40}, {80, 40}, {120, 40}, {60, 40},
                                     {20, 80}, {50, 80}, {80, 80}, {110, 80}, {140, 80}, {170, 80}, {200, 80},
                                     {230, 80}, {260, 80}, {290, 80}, {20, 110}, {50, 110}, {80, 110},
                                     {110, 110}, {105, 110}, {140, 110}, {170, 110}, {230, 110}}));
      f.Note(lit());
    }
    if (f.number == 10) f.Note(lit());
    return true;
  };
  SRunResult r = RunGame(g, o);
  if (r.noDisplay) GTEST_SKIP() << "no OpenGL context here: " << r.Describe();
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  FamilyRows::Expect(r, "row", kRows);
  ASSERT_EQ(r.notes.size(), 3u) << r.Describe();
  // Red, lime, blue and black between; the colour forms' first colours; the
  // lime sprite at the type's quarter size (4 wide: 5 left of its centre is black); the newer
  // lime drawn over the red; the second system drawn by hand at its position;
  // red and lime added to yellow.
  EXPECT_EQ(r.notes[0],
            "ffff0000 ff00ff00 ff0000ff ff000000 "
            "ffff0000 ff00ff00 ff0000ff ffff0000 ff00ff00 ff0000ff ffff0000 ff00ff00 ff0000ff ffff0000 "
            "ff00ff00 ffff0000 ffffffff ff00ff00 ff000000 ff00ff00 ffff0000 ffffff00 ")
      << r.Describe();
  EXPECT_GT(std::stoi(r.notes[1]), 10) << "the effects drew nothing: " << r.Describe();
  EXPECT_EQ(r.notes[2], "0") << "effect_clear left effects drawn: " << r.Describe();
}

// The particle actions' emitters on a type slot that no action has set: the
// slot's type is made then, with the defaults (a white pixel living 100
// steps), and the burst and the stream emit it. The action system is the
// game's only one, system 0.
TEST(EndToEndFamily, ActionEmittersMakeTheTypeOfAnUnsetSlot) {
  SGame g;
  g.Place(g.AddObject("obj_emit",
                      {Event(kCreate, 0,
                             "n = 0; action_partemit_create(0, 0, 10, 20, 10, 20); action_partemit_burst(0, 5, 12);"
                             "show_debug_message(\"burst \" + string(part_particles_count(0)));"
                             "action_partemit_create(1, 0, 30, 40, 30, 40); action_partemit_stream(1, 6, 3);"),
                       Event(kStep, 0,
                             "n += 1; if (n == 3) show_debug_message(\"streamed \" + string(part_particles_count(0)));")}),
          0, 0);
  SRunOptions o;
  o.pixels = false;
  o.maxFrames = 4;
  SRunResult r = RunGame(g, o);
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_TRUE(r.Printed("burst 12")) << r.Describe();
  EXPECT_TRUE(r.Printed("streamed 18")) << r.Describe();
}

// A type whose particles each leave two of their own kind when they die
// fills its system to the limit within one update, and every further death
// is refused: the log says so once per filling, not once per refused
// particle (which was 250,001 lines an update). The second update fills the
// system again after it has drained, and says so once more.
TEST(EndToEndFamily, AFullParticleSystemIsLoggedOncePerFilling) {
  SGame g;
  g.Place(g.AddObject("obj_chain",
                      {Event(kCreate, 0,
                             "ps = part_system_create(); part_system_automatic_update(ps, false);"
                             "t = part_type_create(); part_type_life(t, 1, 1); part_type_death(t, 2, t);"
                             "part_particles_create(ps, 10, 10, t, 1); part_system_update(ps);"
                             "part_particles_create(ps, 10, 10, t, 1); part_system_update(ps);"
                             "show_debug_message(\"left \" + string(part_particles_count(ps))); game_end();")}),
          0, 0);
  TempFolder logs;
  SRunOptions o;
  o.pixels = false;
  o.maxFrames = 3;
  o.args = {"-debugoutput", logs / "debug.txt"};
  SRunResult r = RunGame(g, o);
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_TRUE(r.Printed("left 0")) << r.Describe();
  const std::string log = TempFolder::ReadFile(logs / "debug.txt");
  size_t lines = 0;
  for (size_t at = log.find("particle system is full"); at != std::string::npos;
       at = log.find("particle system is full", at + 1))
    ++lines;
  EXPECT_EQ(lines, 2u);
}

}  // namespace
