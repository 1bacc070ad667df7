// The drag-and-drop action built-ins as a game made of actions uses them:
// motion with the relative flag, instances, sprites, timing, timelines,
// paths, planners, questions, score, lives and health, particles, rooms, and
// the drawing actions read back as pixels.
#include <gtest/gtest.h>

#include "Host/Host_Dialog.h"
#include "support/FamilyRows.h"
#include "support/EndToEnd.h"

using namespace EndToEnd;
using FamilyRows::Do;
using FamilyRows::SRow;

namespace {

// Each stage is a list of rows that FamilyRows::Text turns into step code under a tag, and
// FamilyRows::Expect later checks the output under the same tag. The stages run at global.step 1,
// 3 and 4. The load in the third puts the counter back to 1, so the next step counts 2 again and,
// with loaded.txt now there, runs the fourth.
TEST(EndToEndFamily, DragAndDropActions) {
  SGame g;
  // The order of the sprites fixes their indexes, and the rows print them: sprite_index is 0 for
  // spr_block and 1 for spr_big. A sprite put in front would break those rows.
  g.sprites.push_back({"spr_block", 16, 16, 0xFF00FF00u, 0, 0});
  g.sprites.push_back({"spr_big", 32, 32, 0xFF0000FFu, 0, 0});
  // Adding up all five arguments shows that action_execute_script passes each one on: 1 + 2 + 3 +
  // 4 + 5 gives the 15 its row expects.
  g.scripts.push_back({"scr_sum", "return argument0 + argument1 + argument2 + argument3 + argument4;"});
  int32_t wall = g.AddObject("obj_wall", {}, 0);
  // The rows that pass 0 as the last argument of action_move_contact, action_bounce and
  // action_if_empty look at solid instances only. Without this flag the actor would neither stop
  // at 144 nor turn round at the wall.
  g.objects[size_t(wall)].solid = true;
  // global.made is written in the create event alone, so the row expecting "3 90" proves that
  // action_create_object_motion sets speed and direction before that event runs, not after it.
  g.AddObject(
      "obj_thing", {Event(kCreate, 0, "global.made = string(speed) + \" \" + string(direction);")});
  // Event 10 of kOther is user event 0. The actor's own version does nothing but call
  // action_inherited, so "base " in the log can only come from this parent.
  int32_t base = g.AddObject("obj_base", {Event(kOther, 10, "global.log += \"base \";")});
  // The actor (16 by 16 at (100, 100)) runs the rows; the wall's box is 160..175.
  const std::string home = "x = 100; y = 100; speed = 0;";
  // The rows share one instance and build on each other, so their order matters. The relative flag
  // stays set until cleared, which is why each use ends with action_set_relative(0): 50,60 plus
  // 5,5 gives 55,65, and an alarm of 5 plus 3 gives 8. The potential step turns 30 degrees and
  // moves 5, so y becomes 100 - 5 * sin(30) = 97.5. The save stands last, to hold the score of 15
  // and the 0 lives that the fourth stage looks for.
  const std::vector<SRow> first = {
      Do("action_move_to(50, 60);"),
      {"string(x) + \",\" + string(y)", "50,60"},
      Do("action_set_relative(1); action_move_to(5, 5); action_set_relative(0);"),
      {"string(x) + \",\" + string(y)", "55,65"},
      Do("action_move_start();"),
      {"string(x) + \",\" + string(y)", "100,100"},
      Do("action_set_motion(0, 3); action_set_relative(1); action_set_hspeed(2); action_set_relative(0);"),
      {"hspeed", "5"},
      Do("action_set_vspeed(-4); action_reverse_xdir(); action_reverse_ydir();"),
      {"string(hspeed) + \" \" + string(vspeed)", "-5 4"},
      Do("action_set_gravity(270, 0.5); action_set_friction(0.25);"),
      {"string(gravity_direction) + \" \" + string(gravity) + \" \" + string(friction)", "270 0.50 0.25"},
      Do("gravity = 0; friction = 0; action_move_point(100, 50, 3);"),
      {"string(direction) + \" \" + string(speed)", "90 3"},
      // Only the middle cell: the instance stops whatever the speed.
      Do("action_move(\"000010000\", 5);"),
      {"string(direction) + \" \" + string(speed)", "0 0"},
      Do("action_move(\"000001000\", 4);"),
      {"string(direction) + \" \" + string(speed)", "0 4"},
      Do(home + "action_snap(32, 32);"),
      {"string(x) + \",\" + string(y)", "96,96"},
      // Moving left past the edge: the room width plus the sprite's width on.
      Do("x = -1; y = 100; hspeed = -1; action_wrap(0);"),
      {"x", "335"},
      Do(home + "action_move_contact(0, 100, 0);"),
      {"x", "144"},
      Do("x = 142; hspeed = 4; vspeed = 0; action_bounce(0, 0);"),
      {"hspeed", "-4"},
      Do(home + "action_move_random(32, 32);"),
      {"x mod 32 == 0 && y mod 32 == 0", "1"},
      Do(home),
      {"action_if_empty(150, 100, 0)", "0"},
      {"action_if_collision(150, 100, 0)", "1"},
      {"action_if_empty(130, 100, 1)", "1"},
      {"action_if_object(obj_wall, 150, 100)", "1"},
      {"action_if_number(obj_wall, 1, 0)", "1"},
      {"action_if_number(obj_wall, 2, 1)", "1"},
      {"action_if_number(obj_wall, 1, 2)", "0"},
      {"action_if(0)", "0"},
      {"action_if(1)", "1"},
      {"action_if_dice(1)", "1"},
      {"action_if_aligned(10, 20)", "1"},
      {"action_if_aligned(16, 0)", "0"},
      {"action_if_variable(\"abc\", \"abd\", 1)", "1"},
      {"action_if_variable(5, 3, 2)", "1"},
      {"action_if_variable(3, 3, 0)", "1"},
      {"action_if_mouse(0)", "1"},
      {"action_if_previous_room()", "0"},
      {"action_if_next_room()", "0"},
      {"action_if_question(\"Sure?\")", "1"},
      {"action_message(\"Hello#there\")", "1"},
      {"action_execute_script(scr_sum, 1, 2, 3, 4, 5)", "15"},
      Do("global.log = \"\"; event_user(0);"),
      {"global.log", "base "},
      Do("action_create_object(obj_wall, 200, 200);"),
      {"instance_number(obj_wall)", "2"},
      Do("action_create_object_motion(obj_thing, 10, 10, 3, 90);"),
      {"global.made", "3 90"},
      Do("action_create_object_random(obj_thing, -1, -1, -1, 50, 50);"),
      {"instance_number(obj_thing)", "2"},
      Do("action_kill_position(205, 205);"),
      {"instance_number(obj_wall)", "1"},
      // The object lists change after the stage; the pending change counts.
      Do("with (instance_find(obj_thing, 0)) action_change_object(obj_wall, 0);"),
      {"instance_number(obj_wall)", "2"},
      Do("with (instance_find(obj_thing, 1)) action_kill_object();"),
      {"instance_number(obj_thing)", "1"},
      Do("action_set_alarm(5, 0); action_set_relative(1); action_set_alarm(3, 0); action_set_relative(0);"),
      {"alarm[0]", "8"},
      Do("alarm[0] = -1; t = timeline_add(); action_set_timeline(t, 2);"),
      {"string(timeline_index == t) + \" \" + string(timeline_position) + \" \" + string(timeline_running)", "1 2 1"},
      Do("action_set_timeline_position(4); action_set_timeline_speed(2); action_timeline_pause();"),
      {"string(timeline_position) + \" \" + string(timeline_speed) + \" \" + string(timeline_running)", "4 2 0"},
      Do("action_timeline_start();"),
      {"timeline_running", "1"},
      Do("action_timeline_stop();"),
      {"string(timeline_position) + \" \" + string(timeline_running)", "0 0"},
      // A start argument of 1 leaves it stopped; loop 1 loops.
      Do("action_timeline_set(t, 3, 1, 1);"),
      {"string(timeline_position) + \" \" + string(timeline_running) + \" \" + string(timeline_loop)", "3 0 1"},
      Do("p = path_add(); path_add_point(p, 0, 0, 100); path_add_point(p, 100, 0, 100); action_path(p, 2, 0, 1);"),
      {"string(path_index == p) + \" \" + string(x) + \",\" + string(y)", "1 0,0"},
      Do("action_path_position(0.5); action_path_speed(4);"),
      {"string(path_position) + \" \" + string(path_speed)", "0.50 4"},
      Do("action_path_end();"),
      {"path_index", "-1"},
      Do(home),
      {"action_linear_step(200, 100, 10, 0)", "0"},
      {"x", "110"},
      // Facing right, it may turn at most 30 degrees towards the goal above.
      {"action_potential_step(110, 50, 5, 0)", "0"},
      {"string(direction) + \" \" + string(y)", "30 97.50"},
      Do(home + "direction = 0;"),
      Do("action_set_score(10); action_set_relative(1); action_set_score(5); action_set_relative(0);"),
      {"score", "15"},
      {"action_if_score(15, 0)", "1"},
      Do("action_set_life(3); action_set_health(50);"),
      {"string(lives) + \" \" + string(health)", "3 50"},
      {"action_if_life(2, 2)", "1"},
      {"action_if_health(100, 1)", "1"},
      Do("global.log = \"\"; action_set_life(0); action_set_health(0);"),
      {"global.log", "no lives no health "},
      Do("action_set_caption(1, \"S: \", 1, \"L: \", 0, \"\"); action_highscore_clear();"),
      {"string(show_score) + \" \" + caption_score + \" \" + string(show_health)", "1 S:  0"},
      Do("action_set_sprite(spr_big, 2);"),
      {"string(sprite_index) + \" \" + string(image_xscale)", "1 2"},
      Do("action_sprite_set(spr_block, 0, 0.5); action_sprite_transform(2, 3, 45, 1);"),
      {"string(sprite_index) + \" \" + string(image_speed) + \" \" + string(image_xscale) + \" \" + "
       "string(image_yscale) + \" \" + string(image_angle)",
       "0 0.50 -2 3 45"},
      Do("action_sprite_color(c_red, 0.5);"),
      {"string(image_blend) + \" \" + string(image_alpha)", "255 0.50"},
      Do("action_sprite_colour(c_white, 1); image_xscale = 1; image_yscale = 1; image_angle = 0;"),
      Do("action_partsyst_create(0); action_parttype_create(0, 0, -1, 1, 1, 0);"
         "action_parttype_create_old(1, 0, 1, 2, c_red, c_blue);"
         "action_parttype_color(0, 1, c_red, c_blue, 1, 0); action_parttype_colour(1, 0, c_red, c_blue, 1, 1);"
         "action_parttype_life(0, 10, 20); action_parttype_speed(0, 1, 2, 0, 360, 0);"
         "action_parttype_gravity(0, 0.1, 270); action_parttype_secondary(0, 1, 1, 1, 1);"
         "action_partemit_create(0, 0, 0, 10, 0, 10); action_partemit_burst(0, 0, 5);"
         "action_partemit_stream(0, 0, 1); action_partemit_destroy(0); action_partsyst_clear();"
         "action_partsyst_destroy();"),
      {"string(action_cd_present()) + \" \" + string(action_cd_playing())", "0 0"},
      Do("action_cd_play(1, 2); action_cd_pause(); action_cd_resume(); action_cd_stop();"),
      {"action_if_sound(0)", "0"},
      Do("action_set_cursor(-1, 1);"),
      {"cursor_sprite", "-1"},
      Do("action_color(c_red); action_colour(c_red); action_font(-1, 0);"),
      {"draw_get_colour()", "255"},
      Do("action_effect(0, 10, 10, 1, c_white, 0); action_show_info(); action_show_video(\"none.avi\", 0, 0);"
         "action_sleep(1, 0); action_fullscreen(1);"
         "action_path_old(0, 0, 0); action_draw_font(0); action_draw_font_old(0, 0, 0, 0, 0, 0);"
         "action_fill_color(0); action_fill_colour(0); action_line_color(0); action_line_colour(0);"
         "action_highscore();"),
      Do("action_save_game(\"act.sav\");"),
      {"file_exists(\"act.sav\")", "1"},
  };
  // global.starts is cleared just before the room is restarted, so the 1 that the third stage
  // expects counts that restart alone and not the room start at the beginning of the game. The
  // restart makes a new actor, but the globals carry the step count over.
  const std::vector<SRow> second = {
      Do("action_snapshot(\"shot.png\");"),
      {"file_exists(\"shot.png\")", "1"},
      Do("global.starts = 0; action_current_room(0);"),
  };
  // The load brings back the step count of the save too: a file marks it.
  const std::vector<SRow> third = {
      {"global.starts", "1"},
      Do("score = 99; action_load_game(\"act.sav\"); file_text_close(file_text_open_write(\"loaded.txt\"));"),
  };
  // This stage is skipped the first time global.step is 2, as loaded.txt is not written until the
  // third stage. The file lies outside the saved state, so the load does not take it away again.
  const std::vector<SRow> fourth = {
      // Back as saved: score 15, no lives left.
      {"string(score) + \" \" + string(lives)", "15 0"},
      Do("action_end_game();"),
  };
  // The counters are globals because the restart of the room replaces the instance. None is given
  // a first value, so the stages rely on an unset global counting as 0. Events 4, 6 and 9 of
  // kOther are room start, no more lives and no more health. The last two must run inside
  // action_set_life and action_set_health, since the very next row reads what they logged.
  int32_t actor = g.AddObject(
      "obj_actor",
      {Event(kCreate, 0, "global.n += 1;"), Event(kOther, 4, "global.starts += 1;"),
       Event(kOther, 6, "global.log += \"no lives \";"), Event(kOther, 9, "global.log += \"no health \";"),
       Event(kOther, 10, "action_inherited();"),
       Event(kStep, 0,
             "global.step += 1;\nif (global.step == 1) {\n" + FamilyRows::Text("first", first) +
                 "}\nif (global.step == 3) {\n" + FamilyRows::Text("second", second) +
                 "}\nif (global.step == 4) {\n" + FamilyRows::Text("third", third) +
                 "}\nif (global.step == 2 && file_exists(\"loaded.txt\")) {\n" +
                 FamilyRows::Text("fourth", fourth) + "}\n")},
      0);
  // This link is what action_inherited follows from the actor's user event to the one of obj_base.
  g.objects[size_t(actor)].parent = base;
  // The painter draws with actions over a black room.
  int32_t painter = g.AddObject(
      "obj_painter",
      {Event(kDraw, 0,
             "action_color(c_red); action_draw_rectangle(0, 0, 20, 20, 0);"
             "action_draw_sprite(spr_block, 40, 0, 0);"
             "action_draw_gradient_hor(60, 0, 80, 20, c_blue, c_blue);"
             "action_draw_gradient_vert(90, 0, 110, 20, c_yellow, c_yellow);"
             "action_color(c_white); action_draw_ellipse(120, 0, 140, 20, 0);"
             "action_draw_ellipse_gradient(150, 0, 170, 20, c_white, c_white);"
             "action_draw_line(0, 40, 100, 40); action_draw_arrow(0, 50, 100, 50, 5);"
             "action_draw_text(\"hi\", 0, 60); action_draw_text_transformed(\"hi\", 40, 60, 1, 1, 0);"
             "action_draw_variable(score, 80, 60); action_draw_score(0, 80, \"Score: \");"
             "action_draw_life(0, 100, \"Lives: \"); action_draw_life_images(0, 120, spr_block);"
             "action_draw_health(0, 140, 100, 150, c_black, c_lime);"
             "action_draw_background(global.bg, 200, 200, 0);"
             "action_highscore_show(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);")});
  // The rows' distances come from this place. The actor is 16 wide, so contact stops it at 160 -
  // 16 = 144. Tried at x 150 it would cover 150 to 165 and hit the wall, while at 130 it would
  // cover 130 to 145 and be free.
  g.Place(wall, 160, 100);    // 100001
  g.Place(actor, 100, 100);   // 100002
  g.Place(painter, 0, 0);     // 100003
  // The painter's draw event hands global.bg to action_draw_background, so the background has to
  // exist before the first frame is drawn. Room creation code runs early enough, and runs again
  // when the room is restarted.
  g.rooms[0].creationText = "global.bg = background_create_colour(16, 16, c_white);";
  SRunOptions o;
  // The stages need about five steps: 1 to 4, then the step after the load. The limit leaves room
  // beyond that, so a game that fails to end runs into it and is told apart by the frame count
  // checked at the end.
  o.maxFrames = 12;
  o.onFrame = [](CFrame& f) {
    // One frame is enough, as the painter draws the same shapes each time. The four points lie
    // inside the rectangle (0 to 20), the sprite (40 to 55), the horizontal gradient (60 to 80)
    // and the vertical one (90 to 110).
    if (f.number == 2) {
      char text[96];
      snprintf(text, sizeof text, "pixels %08X %08X %08X %08X", f.Pixel(5, 5), f.Pixel(45, 5), f.Pixel(65, 5),
               f.Pixel(95, 5));
      f.Note(text);
    }
    return true;
  };
  SRunResult r = RunGame(g, o);
  // This has to come before the check of r.exited, so that a machine without an OpenGL context
  // skips the test and does not fail it.
  if (r.noDisplay) GTEST_SKIP() << "no OpenGL context here: " << r.Describe();
  ASSERT_TRUE(r.exited) << r.Describe();
  FamilyRows::Expect(r, "first", first);
  FamilyRows::Expect(r, "second", second);
  FamilyRows::Expect(r, "third", third);
  FamilyRows::Expect(r, "fourth", fourth);
  // Without a note, reading notes[0] below would go past the end of an empty vector, so the test
  // has to stop here.
  ASSERT_FALSE(r.notes.empty()) << r.Describe();
  // Pixels read as alpha, red, green, blue, while GML colours keep red in the low byte: c_red is
  // 255 in the rows but FFFF0000 here. Both ends of each gradient have the same colour, so the
  // exact point within it does not matter.
  EXPECT_EQ(r.notes[0], "pixels FFFF0000 FF00FF00 FF0000FF FFFFFF00") << r.Describe();
  EXPECT_LT(r.frames, 11) << "action_end_game ends the game\n" << r.Describe();
}

}  // namespace

namespace {

// The room actions move a persistent traveller through two rooms and restart
// the game; the failing actions come last, as an error report ends a
// headless game.
TEST(EndToEndFamily, DragAndDropRoomActions) {
  SGame g;
  g.sprites.push_back({"spr_block", 16, 16, 0xFF00FF00u, 0, 0});
  // The fresh flag lets each room start trigger one action in the following step. The visits run
  // through rooms 0, 1, 0, 1, and the restart makes the fifth visit in room 0 again, which gives
  // the log "0 1 0 1 0 ". The log is emptied only at the first creation, or the restart would wipe
  // the four entries before it.
  int32_t traveller = g.AddObject(
      "obj_traveller",
      {Event(kCreate, 0, "if (global.creates == 0) global.log = \"\"; global.creates += 1;"),
       Event(kOther, 4, "global.visits += 1; global.log += string(room) + \" \"; fresh = true;"),
       Event(kStep, 0,
             "if (fresh) { fresh = false;\n"
             "if (global.visits == 1) action_next_room(0);\n"
             "if (global.visits == 2) action_previous_room(0);\n"
             "if (global.visits == 3) action_another_room(room1, 0);\n"
             "if (global.visits == 4) action_restart_game();\n"
             "if (global.visits == 5) {\n"
             "show_debug_message(\"log \" + global.log + \"creates \" + string(global.creates));\n"
             "show_debug_message(\"sound \" + string(action_if_sound(0)));\n"
             "action_sound(0, 0); action_end_sound(0);\n"
             "action_replace_sprite(spr_block, \"missing.png\", 1); action_replace_sound(0, \"missing.wav\");"
             "action_replace_background(0, \"missing.png\");\n"
             "show_debug_message(\"after the failing actions\");\n"
             "}}\n")});
  // room1 holds no instances of its own, so the traveller must be carried into it for the sequence
  // to go on. It also keeps the create count at 2: one for the first start and one for the
  // restart, with none for the return to room 0 on the third visit.
  g.objects[size_t(traveller)].persistent = true;
  g.Place(traveller, 0, 0);
  // This is a copy, so emptying its instance list leaves the traveller placed in room 0. The other
  // settings of the room are shared by both.
  AssetWriter::SRoomEntry room1 = g.rooms[0];
  room1.name = "room1";
  room1.instances.clear();
  g.rooms.push_back(room1);
  // action_next_room and action_previous_room follow this order, not the names. Room 1 has to come
  // after room 0 for the first two moves to work.
  g.header.roomOrder = {0, 1};
  SRunOptions o;
  o.pixels = false;
  o.maxFrames = 20;
  SRunResult r = RunGame(g, o);
  ASSERT_TRUE(r.exited) << r.Describe();
  // Restarted: the globals stay, the traveller is made again in room 0.
  EXPECT_TRUE(r.Printed("log 0 1 0 1 0 creates 2")) << r.Describe();
  // No sound of that index: not playing, and playing it is reported.
  EXPECT_TRUE(r.Printed("sound 0")) << r.Describe();
  EXPECT_NE(r.output.find("Trying to play non-existing sound."), std::string::npos) << r.Describe();
  // The line is printed by the same event after the failing calls, so it shows that a reported
  // error lets the running code finish and that the game ends only afterwards.
  EXPECT_TRUE(r.Printed("after the failing actions")) << r.Describe();
  EXPECT_LT(r.frames, 19) << "the error report ends the game\n" << r.Describe();
}

// The message action shows a number in exponent form and a text with its
// '#' turned into a line break, each in its own box.
TEST(EndToEndFamily, TheMessageActionShowsNumbersInExponentForm) {
  SGame g;
  // Each message gets a step of its own, because the provider is asked only for its latest text.
  // Ending at 6 leaves time for the third text to be read before the game is gone.
  g.Place(g.AddObject("obj_say", {Event(kCreate, 0, "n = 0;"),
                                  Event(kStep, 0,
                                        "n += 1;\n"
                                        "if (n == 2) action_message(3);\n"
                                        "if (n == 3) action_message(-2.5);\n"
                                        "if (n == 4) action_message(\"a#b\");\n"
                                        "if (n == 6) game_end();")}),
          0, 0);
  SRunOptions o;
  o.pixels = false;
  o.maxFrames = 20;
  // In the game's process: the text of the box the step before showed.
  o.onFrame = [](CFrame& f) {
    // The host is handed a pointer to this object and uses it in later steps, so it must outlive
    // the single call of the callback; a plain local would be gone by the first message.
    static CScriptedDialogProvider boxes;
    // Set at frame 0, the provider is in place before n reaches 2 and the first box is shown.
    if (f.number == 0) Host_SetDialogProvider(&boxes);
    if (f.number >= 2 && f.number <= 4) f.Note(boxes.LastText() ? boxes.LastText() : "(none)");
    return true;
  };
  SRunResult r = RunGame(g, o);
  ASSERT_TRUE(r.exited) << r.Describe();
  // Comparing the whole vector checks the number and order of the notes as well as their text. The
  // numbers come out with six decimals and a two-digit exponent, and the '#' arrives as a carriage
  // return, not a line feed.
  EXPECT_EQ(r.notes, (std::vector<std::string>{"3.000000e+00", "-2.500000e+00", "a\rb"})) << r.Describe();
}

}  // namespace
