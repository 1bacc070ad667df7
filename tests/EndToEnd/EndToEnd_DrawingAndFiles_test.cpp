// Drawing and the files a game reads and writes, as a running game sees them:
// the view a surface target hands back keeps its fractions; sizes under one
// pixel make or change no surface; json_encode says where it cut a deep
// container; a game-file sprite's box is used as the entry gives it; the
// game's own temporary folder can be used by the file built-ins; the PNG
// decoder's log lines end their lines.
#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/EndToEnd.h"
#include "support/FamilyRows.h"
#include "support/TempFolder.h"

using namespace EndToEnd;
using FamilyRows::SRow;

namespace {

// The rows on the virtual machine and the interpreter, with a device (surfaces
// need one) and errors reported, not shown.
void ExpectRowsOnBothExecutors(const std::vector<SRow>& rows) {
  SGame g = FamilyRows::Game(rows);
  for (bool interpreter : {false, true}) {
    SCOPED_TRACE(interpreter ? "interpreter" : "virtual machine");
    SRunOptions o;
    o.maxFrames = 2;
    o.args = {"-noerrors"};
    if (interpreter) o.args.push_back("-oldexec");
    FamilyRows::Expect(RunGame(g, o), "row", rows);
  }
}

// One instance draws a red rectangle, sets and resets a surface target; a
// later one draws the same rectangle in green. Both go through the same view,
// so the green covers the red exactly: any red left shows the view came back
// changed. The view is 80 x 60 shown on 320 x 240, so a fraction of a room
// pixel is whole screen pixels.
TEST(EndToEndDrawingAndFiles, ASurfaceTargetHandsTheViewBackWithItsFractions) {
  struct SCase {
    const char* what;
    const char* view;
  };
  const SCase cases[] = {
      {"half a pixel across", "view_xview[0] = 0.5;"},
      {"three quarters down, a fraction taller", "view_yview[0] = 0.75; view_hview[0] = 40.9;"},
      {"a turn of 20.9 degrees", "view_angle[0] = 20.9;"},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.what);
    SGame g;
    g.rooms[0].flags = 1;  // views enabled
    AssetWriter::SRoomViewRecord view;
    view.width = 80;
    view.height = 60;
    view.portWidth = 320;
    view.portHeight = 240;
    g.rooms[0].views.push_back(view);
    const std::string rect = "draw_rectangle(8, 6, 70, 52, false);";
    int32_t red = g.AddObject("obj_red", {Event(kCreate, 0, std::string("s = surface_create(8, 8);") + c.view),
                                          Event(kDraw, 0,
                                                "draw_set_colour(c_red);" + rect +
                                                    "surface_set_target(s); draw_clear(c_blue); surface_reset_target();")});
    int32_t green = g.AddObject("obj_green", {Event(kDraw, 0, "draw_set_colour(c_lime);" + rect)});
    g.objects[size_t(green)].depth = -10;
    g.Place(red, 0, 0);
    g.Place(green, 0, 0);
    SRunOptions o;
    o.maxFrames = 4;
    o.onFrame = [](CFrame& f) {
      if (f.number != 2) return true;
      int32_t reds = 0, greens = 0;
      // Every third row and every other column: each case leaves red two or more pixels wide.
      for (int32_t y = 0; y < 240; y += 3)
        for (int32_t x = 0; x < 320; x += 2) {
          uint32_t p = f.Pixel(x, y) & 0xFFFFFFu;
          reds += p == 0xFF0000u;
          greens += p == 0x00FF00u;
        }
      f.Note("red " + std::to_string(reds) + " green " + std::to_string(greens > 500));
      return true;
    };
    SRunResult r = RunGame(g, o);
    ASSERT_TRUE(r.exited) << r.Describe();
    ASSERT_EQ(r.notes.size(), 1u) << r.Describe();
    EXPECT_EQ(r.notes[0], "red 0 green 1") << r.Describe();
  }
}

// A size under one pixel makes no surface (-1, not the id 0 surfaces are
// given) and leaves a surface being resized whole.
TEST(EndToEndDrawingAndFiles, SurfaceSizesUnderOnePixelAreRefused) {
  ExpectRowsOnBothExecutors({
      {"surface_create(0.4, 10)", "-1"},
      {"reported(\"Invalid surface dimensions\")", "1"},
      {"surface_create(10, 0.2)", "-1"},
      {"surface_create(0, 10)", "-1"},
      {"surface_create(-3, 10)", "-1"},
      FamilyRows::Do("s = surface_create(8, 6)"),
      {"s >= 0", "1"},
      FamilyRows::Do("error_last = \"\"; surface_resize(s, 0.5, 0.7)"),
      {"reported(\"Invalid surface dimensions\")", "1"},
      {"surface_exists(s)", "1"},
      {"string(surface_get_width(s)) + \"x\" + string(surface_get_height(s))", "8x6"},
      {"surface_resize(s, 12.9, 3.2)", "1"},
      {"string(surface_get_width(s)) + \"x\" + string(surface_get_height(s))", "12x3"},
      // The application surface's resize is refused the same way, not made pending.
      {"surface_resize(application_surface, 0.9, 100)", "0"},
  });
}

// json_encode writes containers 63 levels deep whole (what json_decode reads
// back) and says so when it writes deeper ones as null; json_decode keeps
// deeper text whole under "default".
TEST(EndToEndDrawingAndFiles, JsonEncodeLogsTheContainersItCutsAtItsDepth) {
  SGame g;
  // maps(n) / lists(n): a map (list) n levels deep, each holding the next and the number 7.
  g.scripts.push_back({"maps",
                       "var top, cur, n, i; top = ds_map_create(); cur = top;"
                       "for (i = 1; i < argument0; i += 1) { n = ds_map_create(); ds_map_add(cur, \"v\", 7);"
                       "ds_map_add_map(cur, \"a\", n); cur = n; } ds_map_add(cur, \"v\", 7); return top;"});
  g.scripts.push_back({"lists",
                       "var top, cur, n, i; top = ds_map_create(); cur = ds_list_create(); ds_map_add_list(top, \"a\", cur);"
                       "for (i = 2; i < argument0; i += 1) { n = ds_list_create(); ds_list_add(cur, 7, n);"
                       "ds_list_mark_as_list(cur, 1); cur = n; } ds_list_add(cur, 7); return top;"});
  // nest(n): the text of n objects one inside the next.
  g.scripts.push_back({"nest",
                       "var t, i; t = \"1\"; for (i = 0; i < argument0; i += 1) t = \"{\" + chr(34) + \"a\" + chr(34) + \":\" + t + \"}\";"
                       "return t;"});
  int32_t ctl = g.AddObject(
      "obj_ctl",
      {Event(kCreate, 0,
             "t = json_encode(maps(63)); show_debug_message(\"maps63 \" + string(string_count(\"{\", t))"
             "  + \" \" + string(string_count(\"7\", t)) + \" \" + string(string_count(\"null\", t))"
             "  + \" \" + string(ds_map_exists(json_decode(t), \"default\")));"
             "show_debug_message(\"--\");"
             "t = json_encode(maps(100)); show_debug_message(\"maps100 \" + string(string_count(\"{\", t))"
             "  + \" \" + string(string_count(\"7\", t)) + \" \" + string(string_count(\"null\", t)));"
             "t = json_encode(lists(100)); show_debug_message(\"lists100 \" + string(string_count(\"[\", t))"
             "  + \" \" + string(string_count(\"7\", t)) + \" \" + string(string_count(\"null\", t)));"
             "ds_map_secure_save(maps(100), \"deep.dat\");"
             "for (d = 62; d <= 66; d += 1) { m = json_decode(nest(d));"
             "  show_debug_message(\"decode \" + string(d) + \" \" + string(ds_map_exists(m, \"default\"))); }"
             "game_end();")});
  g.Place(ctl, 0, 0);
  for (bool interpreter : {false, true}) {
    SCOPED_TRACE(interpreter ? "interpreter" : "virtual machine");
    SRunResult r = RunOnExecutor(g, interpreter, 3);
    ASSERT_TRUE(r.exited) << r.Describe();
    const std::string cut = "json_encode: containers nested deeper than 63 levels were written as null";
    // 63 levels: whole, read back as a map, nothing logged before the marker.
    EXPECT_TRUE(r.Printed("maps63 63 63 0 0")) << r.Describe();
    size_t marker = r.output.find("--\n");
    ASSERT_NE(marker, std::string::npos) << r.Describe();
    EXPECT_EQ(r.output.substr(0, marker).find(cut), std::string::npos) << r.Describe();
    // 100 levels: 63 written, the 64th null, and the cut logged for each.
    EXPECT_TRUE(r.Printed("maps100 63 63 1")) << r.Describe();
    EXPECT_TRUE(r.Printed("lists100 62 62 1")) << r.Describe();
    size_t first = r.output.find(cut, marker);
    ASSERT_NE(first, std::string::npos) << r.Describe();
    EXPECT_NE(r.output.find(cut, first + 1), std::string::npos) << r.Describe();
    EXPECT_TRUE(r.Printed("ds_map_secure_save: containers nested deeper than 63 levels were written as null"))
        << r.Describe();
    for (const char* line : {"decode 62 0", "decode 63 0", "decode 64 1", "decode 65 1", "decode 66 1"})
      EXPECT_TRUE(r.Printed(line)) << line << "\n" << r.Describe();
  }
}

// A game-file sprite's box is used as the entry gives it, beyond its frame
// too: a box-only sprite collides over all of it; a precise one only where
// its mask (inside the frame) is solid.
TEST(EndToEndDrawingAndFiles, AGameFileSpritesBoxIsUsedAsTheEntryGivesIt) {
  SGame g;
  g.sprites.push_back({"spr_box", 16, 16, 0xFF00FF00u, 0, 0});
  g.sprites.push_back({"spr_precise", 16, 16, 0xFF0000FFu, 0, 0});
  g.sprites.push_back({"spr_vast", 16, 16, 0xFFFF0000u, 0, 0});
  g.adjustSprite = [](size_t index, AssetWriter::SSpriteEntryRecord& r) {
    r.bboxMode = 2;
    r.left = -5, r.top = -5, r.right = 40, r.bottom = 40;
    // A precise box of two million pixels a side: the tests look only where the frame is.
    if (index == 2) r.left = r.top = -1000000, r.right = r.bottom = 1000000;
    r.precise = index >= 1;
    // The precise ones have a solid mask over their frame; the other none.
    if (index >= 1) r.masks = {std::vector<uint8_t>(16 * 16, 1)};
  };
  int32_t box = g.AddObject("obj_box", {}, 0);
  int32_t precise = g.AddObject("obj_precise", {}, 1);
  int32_t ctl = g.AddObject(
      "obj_ctl",
      {Event(kStep, 0,
             "show_debug_message(\"box \" + string(sprite_get_bbox_left(spr_box)) + \",\""
             "  + string(sprite_get_bbox_top(spr_box)) + \",\" + string(sprite_get_bbox_right(spr_box)) + \",\""
             "  + string(sprite_get_bbox_bottom(spr_box)) + \" inst \" + string(obj_box.bbox_left) + \",\""
             "  + string(obj_box.bbox_right));"
             "show_debug_message(\"point \" + string(collision_point(130, 130, obj_box, false, false) == obj_box.id)"
             "  + string(collision_point(130, 130, obj_box, true, false) == obj_box.id)"
             "  + string(collision_point(141, 100, obj_box, true, false) == noone));"
             // The precise one: solid in its frame, nothing in the rest of its box.
             "show_debug_message(\"precise \""
             "  + string(collision_point(208, 108, obj_precise, true, false) == obj_precise.id)"
             "  + string(collision_point(230, 130, obj_precise, true, false) == noone)"
             "  + string(collision_point(230, 130, obj_precise, false, false) == obj_precise.id)"
             "  + string(collision_rectangle(196, 96, 240, 140, obj_precise, true, false) == obj_precise.id)"
             "  + string(collision_rectangle(220, 120, 240, 140, obj_precise, true, false) == noone)"
             "  + string(collision_line(170, 130, 240, 130, obj_precise, true, false) == noone));"
             // Boxes that overlap outside both frames only: box-only ones meet, precise ones do not.
             "with (100002) show_debug_message(\"meet \" + string(place_meeting(100, 170, obj_box)));"
             "with (100003) show_debug_message(\"precise meet \" + string(place_meeting(256, 100, obj_precise))"
             "  + string(place_meeting(290, 100, obj_precise)));"
             "with (100006) show_debug_message(\"vast \" + string(place_meeting(x, y, obj_vast))"
             "  + string(place_meeting(x + 30, y + 30, obj_vast)) + string(collision_rectangle(-900000, -900000,"
             "  900000, 900000, obj_vast, true, true) == 100007) + string(collision_line(-900000, 520, 900000, 520,"
             "  obj_vast, true, true) == 100007) + string(collision_ellipse(-900000, -900000, 900000, 900000,"
             "  obj_vast, true, true) == 100007));"
             "game_end();")});
  int32_t vast = g.AddObject("obj_vast", {}, 2);
  g.Place(ctl, 0, 0);        // 100001
  g.Place(box, 100, 100);    // 100002
  g.Place(precise, 200, 100);  // 100003
  g.Place(box, 100, 200);    // 100004
  g.Place(precise, 300, 100);  // 100005
  g.Place(vast, 500, 500);   // 100006
  g.Place(vast, 520, 520);   // 100007
  SRunOptions o;
  o.pixels = false;
  o.maxFrames = 5;
  SRunResult r = RunGame(g, o);
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  EXPECT_TRUE(r.Printed("box -5,-5,40,40 inst 95,140")) << r.Describe();
  EXPECT_TRUE(r.Printed("point 111")) << r.Describe();
  EXPECT_TRUE(r.Printed("precise 111111")) << r.Describe();
  EXPECT_TRUE(r.Printed("meet 1")) << r.Describe();
  EXPECT_TRUE(r.Printed("precise meet 01")) << r.Describe();
  EXPECT_TRUE(r.Printed("vast 01111")) << r.Describe();
}

// The game's temporary folder (temp_directory) is the game's to use: files
// and folders are written, read, found and deleted there. A link in it that
// leads out, and ../ out of it, stay refused.
TEST(EndToEndDrawingAndFiles, TheGamesTemporaryFolderCanBeUsed) {
  TempFolder base;
  ::mkdir((base / "outside").c_str(), 0700);
  TempFolder::WriteFile(base / "outside/secret.txt", "kept\n");
  TempFolder::WriteFile(base / "beside.txt", "kept\n");
  SGame g;
  int32_t ctl = g.AddObject(
      "obj_ctl",
      {Event(kCreate, 0,
             "t = temp_directory;"
             "f = file_text_open_write(t + \"/a.txt\"); file_text_write_string(f, \"hello\"); file_text_close(f);"
             "f = file_text_open_read(t + \"/a.txt\"); s = file_text_read_string(f); file_text_close(f);"
             "b = buffer_create(4, buffer_fixed, 1); buffer_write(b, buffer_u32, 77); buffer_save(b, t + \"/b.bin\");"
             "c = buffer_load(t + \"/b.bin\");"
             "directory_create(t + \"/sub\");"
             "show_debug_message(\"temp \" + string(f >= 0) + s + string(directory_exists(t))"
             "  + string(file_exists(t + \"/a.txt\")) + string(buffer_peek(c, 0, buffer_u32))"
             "  + string(directory_exists(t + \"/sub\")) + \" \" + file_find_first(t + \"/*.txt\", 0));"
             "file_find_close(); file_delete(t + \"/a.txt\");"
             "show_debug_message(\"deleted \" + string(file_exists(t + \"/a.txt\")));"
             // The other families map their names the same way.
             "ini_open(t + \"/c.ini\"); ini_write_real(\"s\", \"k\", 5); ini_close();"
             "ini_open(t + \"/c.ini\"); k = ini_read_real(\"s\", \"k\", 0); ini_close();"
             "file_copy(t + \"/b.bin\", t + \"/b2.bin\"); file_rename(t + \"/b2.bin\", t + \"/b3.bin\");"
             "m = ds_map_create(); ds_map_add(m, \"v\", 8); ds_map_secure_save(m, t + \"/m.dat\");"
             "n = ds_map_secure_load(t + \"/m.dat\"); directory_destroy(t + \"/sub\");"
             "show_debug_message(\"families \" + string(k) + string(file_exists(t + \"/b3.bin\"))"
             "  + string(ds_map_find_value(n, \"v\")) + string(directory_exists(t + \"/sub\")));"
             // Out of it by ../: refused as before.
             "show_debug_message(\"dotdot \" + string(file_exists(t + \"/../beside.txt\"))"
             "  + string(file_text_open_write(t + \"/../made.txt\")));"),
       Event(kStep, 0,
             // The test puts a link to a folder outside in the temporary folder, then "ready".
             "if (file_exists(temp_directory + \"/ready\")) {"
             "  show_debug_message(\"link \" + string(file_exists(temp_directory + \"/link/secret.txt\"))"
             "    + string(file_text_open_write(temp_directory + \"/link/made.txt\")));"
             "  game_end(); }")});
  g.Place(ctl, 0, 0);
  SRunOptions o;
  o.pixels = false;
  o.maxFrames = 300;
  o.environment = {{"TMPDIR", base.Path()}};
  std::string basePath = base.Path();
  o.onFrame = [basePath](CFrame& f) {
    if (f.number != 2) return true;
    // The folder the engine made: the one folder of the base but "outside".
    std::string temp;
    if (DIR* d = opendir(basePath.c_str())) {
      while (dirent* e = readdir(d))
        if (std::string(e->d_name).rfind("lc_ttt_", 0) == 0) temp = basePath + "/" + e->d_name;
      closedir(d);
    }
    f.Note(temp.empty() ? "no temporary folder" : "found");
    if (temp.empty()) return false;
    if (symlink((basePath + "/outside").c_str(), (temp + "/link").c_str()) != 0) f.Note("no link");
    TempFolder::WriteFile(temp + "/ready", "");
    return true;
  };
  SRunResult r = RunGame(g, o);
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  EXPECT_TRUE(r.Printed("temp 1hello11771 a.txt")) << r.Describe();
  EXPECT_TRUE(r.Printed("deleted 0")) << r.Describe();
  EXPECT_TRUE(r.Printed("families 5180")) << r.Describe();
  EXPECT_TRUE(r.Printed("dotdot 0-1")) << r.Describe();
  EXPECT_TRUE(r.Printed("link 0-1")) << r.Describe();
  EXPECT_FALSE(access((base / "outside/made.txt").c_str(), F_OK) == 0);
  EXPECT_FALSE(access((base / "made.txt").c_str(), F_OK) == 0);
  // The engine removes its folder at the end.
  std::vector<std::string> left;
  if (DIR* d = opendir(base.Path().c_str())) {
    while (dirent* e = readdir(d))
      if (std::string(e->d_name).rfind("lc_ttt_", 0) == 0) left.push_back(e->d_name);
    closedir(d);
  }
  EXPECT_TRUE(left.empty()) << r.Describe();
}

// The PNG decoder's log lines end their lines: what the game prints next
// starts a line of its own.
TEST(EndToEndDrawingAndFiles, ThePngDecodersLogLinesEndTheirLines) {
  SGame g;
  int32_t ctl = g.AddObject(
      "obj_ctl", {Event(kCreate, 0,
                        "s = sprite_add(\"bad.png\", 1, false, false, 0, 0);"
                        "show_debug_message(\"after \" + string(s));"
                        "b = background_add(\"cut.png\", false, false);"
                        "show_debug_message(\"after \" + string(b)); game_end();")});
  g.Place(ctl, 0, 0);
  TempFolder logs;
  SRunOptions o;
  o.pixels = false;
  o.maxFrames = 3;
  o.args = {"-debugoutput", logs / "debug.txt"};
  // Not a PNG at all; a PNG cut short after its header.
  o.gameFiles = {{"bad.png", "hello, not an image"},
                 {"cut.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16)}};
  SRunResult r = RunGame(g, o);
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_TRUE(r.Printed("after -1")) << r.Describe();
  SRunResult debug;
  debug.output = TempFolder::ReadFile(logs / "debug.txt");
  EXPECT_TRUE(debug.Printed("Not a PNG")) << debug.output;
  EXPECT_TRUE(debug.Printed("ReadPNG :: a PNG error occured")) << debug.output;
  EXPECT_EQ(debug.output.find("occuredReadPNG"), std::string::npos) << debug.output;
  EXPECT_EQ(debug.output.find("PNGReadPNG"), std::string::npos) << debug.output;
}

}  // namespace
