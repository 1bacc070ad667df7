// Ids the engine hands a game and ids a game hands the engine: once the game
// has freed one and a new resource of its own has taken the slot, the engine
// never frees, reads or writes that new resource.
#include <gtest/gtest.h>

#include <string>

#include "support/EndToEnd.h"
#include "support/LoopbackPeer.h"
#include "support/TempFolder.h"

using namespace EndToEnd;

namespace {

// The HTTP event's header map, destroyed by the game, whose own map takes
// the slot: the request's clean-up after the event leaves that map alone.
TEST(EndToEndOwnership, AMapInTheSlotOfTheFreedHeaderMapOutlivesTheHttpEvent) {
  for (bool interpreter : {false, true}) {
    CLoopbackPeer server([](int peer) {
      CLoopbackPeer::ReadRequest(peer);
      CLoopbackPeer::SendAll(peer, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nX-Tag: t\r\nConnection: close\r\n\r\nok");
    });
    SGame g;
    g.Place(g.AddObject(
                "obj_headers",
                {Event(kCreate, 0, "req = http_get(\"" + server.Http() + "/h\"); wait = -1;"),
                 Event(kOther, 62,
                       "if (ds_map_find_value(async_load, \"id\") == req && ds_map_find_value(async_load, \"status\") != 1) {\n"
                       "  var hm; hm = ds_map_find_value(async_load, \"response_headers\");\n"
                       "  show_debug_message(\"tag \" + ds_map_find_value(hm, \"X-Tag\"));\n"
                       "  ds_map_destroy(hm);\n"
                       "  global.mine = ds_map_create(); ds_map_add(global.mine, \"k\", 7);\n"
                       "  show_debug_message(\"took the slot \" + string(global.mine == hm));\n"
                       "  wait = 2;\n"
                       "}\n"),
                 Event(kStep, 0,
                       "if (wait > 0) { wait -= 1; if (wait == 0) {\n"
                       "  show_debug_message(\"mine \" + string(ds_exists(global.mine, ds_type_map)) + \" \""
                       " + string(ds_map_find_value(global.mine, \"k\")));\n"
                       "  game_end(); } }\n")}),
            0, 0);
    SRunResult r = RunOnExecutor(g, interpreter, 100000);  // the game ends itself; the run's timeout guards it
    ASSERT_TRUE(r.exited) << r.Describe();
    EXPECT_TRUE(r.Printed("tag t")) << r.Describe();
    EXPECT_TRUE(r.Printed("took the slot 1")) << r.Describe();
    EXPECT_TRUE(r.Printed("mine 1 7")) << "interpreter " << interpreter << "\n" << r.Describe();
  }
}

// A recording event's buffer, deleted by the game, whose own buffer takes
// the slot: the clean-up after the event leaves that buffer alone. OpenAL
// records from ALSA's null device, which hands over silence at once.
TEST(EndToEndOwnership, ABufferInTheSlotOfTheFreedRecordingBufferOutlivesTheEvent) {
  TempFolder conf;
  TempFolder::WriteFile(conf / "alsoft.conf", "[general]\ndrivers=alsa\n[alsa]\ndevice=null\ncapture=null\n");
  SGame g;
  g.optionFlags = 0x4;  // the audio engine
  g.Place(g.AddObject(
              "obj_recorder",
              {Event(kCreate, 0,
                     "wait = -1; show_debug_message(\"recorders \" + string(audio_get_recorder_count()));\n"
                     "rec = audio_start_recording(0); show_debug_message(\"recording \" + string(rec));\n"
                     "if (rec < 0) game_end();\n"),
               Event(kOther, 73,
                     "if (wait == -1) {\n"
                     "  var b; b = ds_map_find_value(async_load, \"buffer_id\");\n"
                     "  buffer_delete(b);\n"
                     "  mine = buffer_create(4, buffer_fixed, 1); buffer_poke(mine, 0, buffer_u32, 77);\n"
                     "  show_debug_message(\"took the slot \" + string(mine == b));\n"
                     "  audio_stop_recording(rec); wait = 2;\n"
                     "}\n"),
               Event(kStep, 0,
                     "if (wait > 0) { wait -= 1; if (wait == 0) {\n"
                     "  show_debug_message(\"mine \" + string(buffer_get_size(mine)) + \" \" + string(buffer_peek(mine, 0, buffer_u32)));\n"
                     "  game_end(); } }\n")}),
          0, 0);
  SRunOptions o;
  o.pixels = false;
  o.maxFrames = 100000;  // the game ends itself; the run's timeout guards it
  o.environment = {{"ALSOFT_CONF", conf / "alsoft.conf"}};
  SRunResult r = RunGame(g, o);
  ASSERT_TRUE(r.exited) << r.Describe();
  if (r.Printed("recording -1")) GTEST_SKIP() << "no capture device through ALSA's null device here\n" << r.Describe();
  EXPECT_TRUE(r.Printed("took the slot 1")) << r.Describe();
  EXPECT_TRUE(r.Printed("mine 4 77")) << r.Describe();
}

// A surface bound as a further target (index 1) and freed while another is
// the drawing target: that target stays, so what is drawn next reaches it,
// and the game's own reset is the one that ends it.
TEST(EndToEndOwnership, FreeingASurfaceBoundAtAFurtherIndexKeepsTheDrawingTarget) {
  SGame g;
  g.Place(g.AddObject(
              "obj_targets",
              {Event(kCreate, 0, "n = 0;"),
               Event(kDraw, 0,
                     "n += 1; if (n == 2) {\n"
                     "  a = surface_create(32, 32); c = surface_create(32, 32);\n"
                     "  surface_set_target(a); surface_set_target_ext(1, c); draw_clear(c_black);\n"
                     "  surface_free(c); draw_set_colour(c_red); draw_rectangle(0, 0, 31, 31, false);\n"
                     "  show_debug_message(\"reset \" + string(surface_reset_target()));\n"
                     "  show_debug_message(\"pixel \" + string(surface_getpixel(a, 5, 5)));\n"
                     "  surface_free(a);\n"
                     "}\n"
                     "if (n == 4) game_end();\n")}),
          0, 0);
  SRunOptions o;
  o.maxFrames = 30;
  SRunResult r = RunGame(g, o);
  if (r.noDisplay) GTEST_SKIP() << "no OpenGL device";
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_TRUE(r.Printed("reset 1")) << r.Describe();
  EXPECT_TRUE(r.Printed("pixel 255")) << r.Describe();
}

}  // namespace

// A view drawing into its surface whose surface the game frees (or resizes)
// during that view's pass: the room's drawing ends that view's target once,
// so the views after it still land on the application surface. View 1 draws
// red over (0, 0)-(50, 50) of the window in the frame of the free only (the
// application surface keeps what earlier frames drew there).
TEST(EndToEndOwnership, AViewSurfaceFreedDuringItsPassLeavesTheLaterViewsOnTheApplicationSurface) {
  // Run in view 0's pass. The application surface as a view's surface is
  // already the target: setting it pushes nothing, so nothing is to be ended.
  for (const char* release : {"if (n == 3) surface_free(view_surface_id[0])",
                              "if (n == 3) surface_resize(view_surface_id[0], 32, 32)",
                              "if (n == 2) view_surface_id[0] = application_surface"}) {
    SGame g;
    g.Place(g.AddObject(
                "obj_views",
                {Event(kCreate, 0,
                       "n = 0; view_enabled = true;\n"
                       "view_visible[0] = true; view_wview[0] = 320; view_hview[0] = 240;"
                       " view_wport[0] = 320; view_hport[0] = 240; view_surface_id[0] = surface_create(64, 64);\n"
                       "view_visible[1] = true; view_wview[1] = 50; view_hview[1] = 50;"
                       " view_wport[1] = 50; view_hport[1] = 50;\n"),
                 Event(kStep, 0, "n += 1; if (n == 8) game_end();"),
                 Event(kDraw, 0,
                       "if (view_current == 0) { " + std::string(release) + "; }\n"
                       "if (view_current == 1 && n == 3) { draw_set_colour(c_red); draw_rectangle(0, 0, 50, 50, false); }\n")}),
            0, 0);
    SRunOptions o;
    o.maxFrames = 30;
    o.onFrame = [](CFrame& frame) {
      if (frame.number >= 2) frame.Note("frame " + std::to_string(frame.number) + " " + std::to_string(frame.Pixel(10, 10)));
      return true;
    };
    SRunResult r = RunGame(g, o);
    if (r.noDisplay) GTEST_SKIP() << "no OpenGL device";
    ASSERT_TRUE(r.exited) << r.Describe();
    int32_t red = 0;
    for (const std::string& note : r.notes) red += note.substr(note.rfind(' ') + 1) == std::to_string(0xFFFF0000u);
    EXPECT_EQ(red, 1) << release << "\n" << r.Describe();
    EXPECT_FALSE(r.Printed("Unbalanced surface stack. You MUST use surface_reset_target() for each set.")) << r.Describe();
  }
}
