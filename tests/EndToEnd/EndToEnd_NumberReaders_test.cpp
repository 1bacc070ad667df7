// Script numbers read as buttons, cells and character codes: NaN names
// nothing, numbers past 32 bits are never turned into a valid choice, on the
// virtual machine and the interpreter (-oldexec).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/EndToEnd.h"
#include "support/FamilyRows.h"
#include "support/ToneWav.h"

using namespace EndToEnd;
using FamilyRows::Do;
using FamilyRows::SRow;

namespace {

// The numbers every reader is probed with, as LCL.
const std::string kNumbers = "inf = power(10, 400); nan = inf - inf; big = 3000000000; low32 = 4294967295;";

void ExpectRowsOnBothExecutors(const std::vector<SRow>& rows, int32_t frames = 2) {
  SGame g = FamilyRows::Game(rows, "", "");
  for (bool interpreter : {false, true}) {
    SCOPED_TRACE(interpreter ? "interpreter" : "virtual machine");
    FamilyRows::Expect(RunOnExecutor(g, interpreter, frames), "row", rows);
  }
}

// With the left button held, only -1 among the odd buttons means "any".
TEST(EndToEndNumberReaders, DeviceMouseButtonsPastTheRangeNameNoButton) {
  std::vector<SRow> rows = {Do(kNumbers)};
  for (const char* form : {"device_mouse_check_button", "device_mouse_check_button_pressed"}) {
    const std::string f = form;
    rows.push_back({f + "(0, -1)", "1"});
    rows.push_back({f + "(0, mb_left)", "1"});
    for (const char* b : {"nan", "big", "-big", "low32", "inf", "-inf", "2147483648", "4294967296"})
      rows.push_back({f + "(0, " + b + ")", "0"});
    rows.push_back({f + "(nan, mb_left)", "0"});
    rows.push_back({f + "(big, mb_left)", "0"});
  }
  for (const char* b : {"nan", "big", "-big", "low32"})
    rows.push_back({std::string("mouse_check_button(") + b + ")", "0"});
  std::vector<SRow> released = {Do(kNumbers), {"device_mouse_check_button_released(0, -1)", "1"}};
  for (const char* b : {"nan", "big", "-big", "low32"})
    released.push_back({std::string("device_mouse_check_button_released(0, ") + b + ")", "0"});

  const std::string step = "if (!global.downDone && mouse_check_button_pressed(mb_left)) { global.downDone = 1;\n" +
                           FamilyRows::Text("row", rows) +
                           "}\nif (!global.upDone && mouse_check_button_released(mb_left)) { global.upDone = 1;\n" +
                           FamilyRows::Text("up", released) + "}\n";
  SGame g;
  int32_t obj = g.AddObject("obj_mouse", {Event(kCreate, 0, "global.downDone = 0; global.upDone = 0;"),
                                          Event(kStep, 0, step)});
  g.Place(obj, 0, 0);
  for (bool interpreter : {false, true}) {
    SCOPED_TRACE(interpreter ? "interpreter" : "virtual machine");
    SRunOptions o;
    o.maxFrames = 14;
    if (interpreter) o.args.push_back("-oldexec");
    o.onFrame = [](CFrame& f) {
      if (f.number == 3) f.MouseButton(40, 40, 1, true);
      if (f.number == 8) f.MouseButton(40, 40, 1, false);
      return true;
    };
    SRunResult r = RunGame(g, o);
    if (r.noDisplay) GTEST_SKIP() << "no OpenGL context here: " << r.Describe();
    FamilyRows::Expect(r, "row", rows);
    FamilyRows::Expect(r, "up", released);
  }
}

// A 3 x 3 grid of 1s: a NaN coordinate, corner or target position names no
// cell, in every cell, region and grid-region form, checked or not, as a NaN
// list index names no entry.
TEST(EndToEndNumberReaders, NaNGridCoordinatesNameNoCell) {
  const std::string reset = "ds_grid_clear(g, 1)";
  const std::string all = "ds_grid_get_sum(g, 0, 0, 2, 2)";
  std::vector<SRow> rows = {Do(kNumbers + "g = ds_grid_create(3, 3); h = ds_grid_create(2, 2); ds_grid_clear(h, 5);"
                               "l = ds_list_create(); ds_list_add(l, 4);"),
                            Do(reset),
                            {"ds_list_find_value(l, nan)", "undefined"}};
  for (const char* write : {"ds_grid_set(g, nan, nan, 7)", "ds_grid_set(g, nan, 0, 7)", "ds_grid_set(g, 0, nan, 7)",
                            "ds_grid_set_pre(g, nan, nan, 7)", "ds_grid_set_post(g, nan, nan, 7)",
                            "ds_grid_add(g, nan, nan, 7)", "ds_grid_multiply(g, nan, nan, 7)",
                            "ds_grid_set_region(g, nan, nan, 2, 2, 7)", "ds_grid_set_region(g, 0, 0, nan, nan, 7)",
                            "ds_grid_add_region(g, nan, 0, 2, 2, 7)", "ds_grid_multiply_region(g, 0, nan, 2, 2, 7)",
                            "ds_grid_set_grid_region(g, h, nan, nan, 1, 1, 0, 0)",
                            "ds_grid_add_grid_region(g, h, 0, 0, nan, 1, 0, 0)",
                            "ds_grid_multiply_grid_region(g, h, 0, 0, 1, 1, nan, 0)",
                            "ds_grid_set_grid_region(g, h, 0, 0, 1, 1, 0, nan)",
                            "ds_grid_set_disk(g, nan, 1, 5, 7)"}) {
    rows.push_back(Do(write));
    rows.push_back({all, "9"});
    rows.push_back(Do(reset));
  }
  for (const SRow& r : std::vector<SRow>{
           {"ds_grid_get(g, nan, nan)", "0"},
           {"ds_grid_get(g, nan, 0)", "0"},
           {"ds_grid_get_sum(g, nan, 0, 2, 2)", "0"},
           {"ds_grid_get_sum(g, 0, 0, 2, nan)", "0"},
           {"ds_grid_get_mean(g, nan, nan, 2, 2)", "0"},
           {"ds_grid_get_max(g, nan, nan, 2, 2)", "0"},
           {"ds_grid_get_min(g, 0, 0, nan, nan)", "0"},
           {"ds_grid_value_exists(g, nan, nan, 2, 2, 1)", "0"},
           {"ds_grid_value_x(g, 0, 0, nan, 2, 1)", "-1"},
           {"ds_grid_value_y(g, 0, nan, 2, 2, 1)", "-1"},
           {"ds_grid_get_disk_sum(g, nan, 1, 5)", "0"},
           // Far but real corners still clip to the grid.
           {"ds_grid_get_sum(g, -big, -big, big, big)", "9"},
           {"ds_grid_get_sum(g, -inf, -inf, inf, inf)", "9"},
           {"ds_grid_get(g, big, 0)", "0"},
           // The release-mode forms refuse the same cells.
           Do("lcl_release_mode(true); ds_grid_set(g, nan, nan, 7)"),
           {"ds_grid_get(g, nan, nan)", "0"},
           Do("lcl_release_mode(false)"),
           {all, "9"},
       })
    rows.push_back(r);
  ExpectRowsOnBothExecutors(rows);
}

}  // namespace

namespace {

// An 8 x 8 red sprite of one frame.
const std::string kOneFrame =
    "s = surface_create(8, 8); surface_set_target(s); draw_clear(c_red); surface_reset_target();"
    "spr = sprite_create_from_surface(s, 0, 0, 8, 8, false, false, 0, 0); surface_free(s);";

// Fonts hold 16-bit characters: a first character past 65535 (or below 0)
// gives no character by either sprite form, never one wrapped onto "A". The
// font of a one-frame sprite from 35 holds "#" (and the added space: first
// 32, last first + glyph count), measures it and draws it where the text asks
// for it ("\#"; a plain "#" is a line break).
TEST(EndToEndNumberReaders, SpriteFontFirstCharactersFollowOneRule) {
  std::vector<SRow> rows = {
      Do(kOneFrame + "f = font_add_sprite(spr, 35, false, 0); draw_set_font(f);"),
      {"font_get_first(f)", "32"},
      {"font_get_last(f)", "34"},
      {"string_width(\"\\#\")", "8"},
      {"string_width(\" \")", "8"},
  };
  for (const char* first : {"65601", "-65471", "4294967361", "nan"}) {
    const std::string n = first;
    rows.push_back(Do("a = font_add_sprite(spr, " + n + ", false, 0); draw_set_font(a);"));
    rows.push_back({"string_width(\"A\")", "0"});
    rows.push_back(Do("r = font_add_sprite_ext(spr, \"Z\", false, 0); font_replace_sprite(r, spr, " + n +
                      ", false, 0); draw_set_font(r);"));
    rows.push_back({"string_width(\"A\") + string_width(\"Z\")", "0"});
  }
  // In range both forms give the character itself (the identity code map).
  rows.push_back(Do("a = font_add_sprite(spr, 65, false, 0); draw_set_font(a);"));
  rows.push_back({"string_width(\"A\")", "8"});
  rows.push_back(Do("font_replace_sprite(a, spr, 66, false, 0);"));
  rows.push_back({"string_width(\"A\") + string_width(\"B\")", "8"});
  SGame g;
  int32_t obj = g.AddObject("obj_font", {Event(kCreate, 0, "inf = power(10, 400); nan = inf - inf;" +
                                                               FamilyRows::Text("row", rows)),
                                         Event(kDraw, 0, "draw_set_colour(c_white); draw_set_font(f);"
                                                         "draw_text(10, 10, \"\\#\"); draw_text(30, 10, \"#\");")});
  g.Place(obj, 0, 0);
  const std::vector<FamilyRows::SPixel> pixels = {{13, 13, 0xFF0000, "the # drawn from its frame"},
                                                  {33, 13, 0x000000, "a plain # is a line break"}};
  for (bool interpreter : {false, true}) {
    SCOPED_TRACE(interpreter ? "interpreter" : "virtual machine");
    SRunOptions o;
    o.maxFrames = 3;
    if (interpreter) o.args.push_back("-oldexec");
    o.onFrame = FamilyRows::NotePixels(pixels, 2);
    SRunResult r = RunGame(g, o);
    if (r.noDisplay) GTEST_SKIP() << "no OpenGL context here: " << r.Describe();
    FamilyRows::Expect(r, "row", rows);
    FamilyRows::ExpectPixels(r, pixels);
  }
}

}  // namespace

namespace {

// The numbers of the sweep, in the order of every expected row below.
const std::vector<std::string> kSweep = {"nan",        "inf",        "-inf",       "-0",        "1.5",
                                         "2147483648", "4294967296", "3000000000", "-3000000000"};

struct SReader {
  std::string lcl;                    // X stands for the number
  std::vector<std::string> expected;  // one per number of kSweep
};

// One game asks every reader about every number: ids and indices name
// nothing for NaN and never wrap or fall to 0 past 32 bits, on both executors.
// Sound 0 (snd_tone), list L (7, 8, 9), grid G (3 x 3 of 5s), buffer B (four
// 9s) and binary file F (4 bytes, at position 2) exist, so a number read as
// 0 shows.
TEST(EndToEndNumberReaders, EveryKindOfReaderAnswersTheSweepNumbers) {
  const std::vector<SReader> readers = {
      // Buttons and keys: only -1 (any) and 0 (none) are special.
      {"device_mouse_check_button(0, X)", {"0", "0", "0", "1", "0", "0", "0", "0", "0"}},
      // A device that does not exist holds no button.
      {"device_mouse_check_button(X, mb_none)", {"1", "1", "1", "1", "1", "1", "1", "1", "1"}},
      {"mouse_check_button(X)", {"0", "0", "0", "1", "0", "0", "0", "0", "0"}},
      {"keyboard_check(X)", {"0", "0", "0", "1", "0", "0", "0", "0", "0"}},
      // Sound and voice ids: NaN is no sound, never sound 0.
      {"audio_get_name(X)",
       {"<undefined>", "<undefined>", "<undefined>", "snd_tone", "<undefined>", "<undefined>", "<undefined>",
        "<undefined>", "<undefined>"}},
      {"audio_exists(X)", {"0", "0", "0", "1", "0", "0", "0", "0", "0"}},
      {"audio_sound_length(X) > 0", {"0", "0", "0", "1", "0", "0", "0", "0", "0"}},
      // Container ids and list indices.
      {"ds_exists(X, ds_type_list)", {"0", "0", "0", "1", "0", "0", "0", "0", "0"}},
      {"ds_list_find_value(L, X)",
       {"undefined", "undefined", "undefined", "7", "9", "undefined", "undefined", "undefined", "undefined"}},
      {"ds_list_find_value(X, 0)", {"0", "0", "0", "7", "0", "0", "0", "0", "0"}},
      // Grid cells: NaN names none, far numbers are outside or clip to the edge.
      {"ds_grid_get(G, X, 0) + ds_grid_get(G, 0, X)", {"0", "0", "0", "10", "10", "0", "0", "0", "0"}},
      {"ds_grid_get_sum(G, X, 0, 2, 2)", {"0", "15", "45", "45", "15", "15", "15", "15", "45"}},
      // Buffer offsets and ids.
      {"buffer_peek(B, X, buffer_u8)", {"0", "0", "0", "9", "9", "0", "0", "0", "0"}},
      {"buffer_get_size(X)", {"-1", "-1", "-1", "4", "-1", "-1", "-1", "-1", "-1"}},
      // Resource and instance ids (scripts 0 to 2 exist).
      {"script_exists(X)", {"0", "0", "0", "1", "1", "0", "0", "0", "0"}},
      {"object_exists(X)", {"0", "0", "0", "1", "0", "0", "0", "0", "0"}},
      {"instance_exists(X)", {"0", "0", "0", "1", "0", "0", "0", "0", "0"}},
      // A binary file position: held at the 32-bit limits, NaN moves nothing.
      {"file_bin_seek(F, 2) + file_bin_seek(F, X) + file_bin_position(F)",
       {"2", "2147483647", "0", "0", "1", "2147483647", "2147483647", "2147483647", "0"}},
  };
  std::vector<SRow> rows = {
      Do("inf = power(10, 400); nan = inf - inf;"
         "L = ds_list_create(); ds_list_add(L, 7, 8, 9); G = ds_grid_create(3, 3); ds_grid_clear(G, 5);"
         "B = buffer_create(4, buffer_fixed, 1); buffer_fill(B, 0, buffer_u8, 9, 4);"
         "F = file_bin_open(\"probe.bin\", 1); repeat (4) file_bin_write_byte(F, 1);"
         // ds_exists(0, ...) and instance_exists(0) need list 0 and object 0.
         "if (L != 0) show_error(\"list 0 expected\", true);")};
  for (const SReader& r : readers)
    for (size_t i = 0; i < kSweep.size(); ++i) {
      std::string e = r.lcl;
      for (size_t p; (p = e.find('X')) != std::string::npos;) e.replace(p, 1, "(" + kSweep[i] + ")");
      rows.push_back({e, r.expected[i]});
    }
  SGame g = FamilyRows::Game(rows);
  AssetWriter::SSoundEntry tone;
  tone.name = "snd_tone";
  g.sounds = {tone};
  g.audio = {ToneWav(0.25)};
  g.scripts.push_back({"scr_probe", "return 0;"});
  for (bool interpreter : {false, true}) {
    SCOPED_TRACE(interpreter ? "interpreter" : "virtual machine");
    FamilyRows::Expect(RunOnExecutor(g, interpreter, 2), "row", rows);
  }
}

}  // namespace

namespace {

// Built-in variables and settings of a 32-bit or 0..1 range: a far number is
// held at the limit (an alarm set far ahead stays far ahead; a key past 255 is
// refused as 300 is), NaN names no path position.
TEST(EndToEndNumberReaders, BuiltinVariablesHoldFarNumbers) {
  std::vector<SRow> rows = {Do("inf = power(10, 400); nan = inf - inf;")};
  for (const char* n : {"3000000000", "2147483648", "4294967296", "inf"}) {
    const std::string far = n;
    rows.push_back(Do("alarm[0] = " + far));
    rows.push_back({"alarm[0]", "2147483647"});
    rows.push_back(Do("alarm[0] = -" + far));
    rows.push_back({"alarm[0]", "-2147483648"});
    rows.push_back(Do("keyboard_key = 70; keyboard_key = " + far));
    rows.push_back({"keyboard_key", "70"});
    rows.push_back(Do("keyboard_lastkey = " + far));
    rows.push_back({"keyboard_lastkey", "2147483647"});
  }
  for (const SRow& r : std::vector<SRow>{
           Do("alarm[0] = -1; keyboard_key = 0;"),
           Do("path_position = 0.5; path_position = nan"), {"path_position", "0.50"},
           Do("path_positionprevious = 0.25; path_positionprevious = nan"), {"path_positionprevious", "0.25"},
           Do("path_position = inf"), {"path_position", "1"},
           Do("path_position = -inf"), {"path_position", "0"},
           // A GUI size past 32 bits is held, never taken for -1 (the back buffer's size).
           Do("display_set_gui_size(3000000000, 4294967296)"), {"display_get_gui_width()", "2147483647"},
           {"display_get_gui_height()", "2147483647"},
           Do("display_set_gui_size(-1, -1)"),
       })
    rows.push_back(r);
  ExpectRowsOnBothExecutors(rows);
}

}  // namespace

namespace {

// Buffer integer fields of every buffer class: the 8, 16 and unsigned 32-bit
// types keep the low bits past 32 bits as within them (3000000001 is
// $B2D05E01), never falling to 0; signed 32-bit is held at its limits.
TEST(EndToEndNumberReaders, BufferIntegerFieldsPastThirtyTwoBits) {
  std::vector<SRow> rows = {Do("inf = power(10, 400); nan = inf - inf;")};
  const std::vector<std::pair<std::string, std::vector<std::string>>> types = {
      // type: 3000000001, -3000000001, 4294967296 + 5, nan, -1
      {"buffer_u8", {"1", "255", "5", "0", "255"}},
      {"buffer_s8", {"1", "-1", "5", "0", "-1"}},
      {"buffer_u16", {"24065", "41471", "5", "0", "65535"}},
      {"buffer_s16", {"24065", "-24065", "5", "0", "-1"}},
      {"buffer_u32", {"3000000001", "1294967295", "5", "0", "4294967295"}},
      {"buffer_s32", {"2147483647", "-2147483648", "2147483647", "-2147483648", "-1"}},
  };
  const std::vector<std::string> numbers = {"3000000001", "-3000000001", "4294967301", "nan", "-1"};
  for (const char* kind : {"buffer_fixed", "buffer_fast", "buffer_network"})
    for (const auto& t : types) {
      if (std::string(kind) == "buffer_fast" && t.first != "buffer_u8") continue;
      for (size_t i = 0; i < numbers.size(); ++i) {
        rows.push_back(Do(std::string("b = buffer_create(8, ") + kind + ", 1); buffer_poke(b, 0, " + t.first + ", " +
                          numbers[i] + ")"));
        rows.push_back({"buffer_peek(b, 0, " + t.first + ")", t.second[i]});
        rows.push_back(Do("buffer_delete(b)"));
      }
    }
  ExpectRowsOnBothExecutors(rows);
}

}  // namespace
