// Batching as a game sees it: vertices of an incomplete primitive (a triangle
// list of two vertices, say) never join the next draw, whatever comes next;
// whole primitives of one kind still go out together and all show.
#include <gtest/gtest.h>

#include <string>

#include "support/EndToEnd.h"
#include "support/PixelNotes.h"

using namespace EndToEnd;

namespace {

const char* const kFormat =
    "vertex_format_begin(); vertex_format_add_position(); vertex_format_add_colour(); f = vertex_format_end();\n";

// A vertex buffer of the position-and-colour format from "x,y" points.
std::string Buffer(const std::string& name, const std::string& colour, std::initializer_list<const char*> points) {
  std::string s = name + " = vertex_create_buffer(); vertex_begin(" + name + ", f);";
  for (const char* p : points)
    s += " vertex_position(" + name + ", " + p + "); vertex_colour(" + name + ", " + colour + ", 1);";
  return s + " vertex_end(" + name + ");\n";
}

// Each case draws its stray vertices at the top (blue, near the origin) and
// then a whole red shape over (40, 40)..(120, 120); a whole blue triangle at
// (200, 40) drawn before them checks that whole primitives still show.
TEST(BatchesEndToEnd, StrayVerticesOfAnIncompletePrimitiveNeverJoinTheNextDraw) {
  struct SCase {
    const char* name;
    std::string create, draw;
  } cases[] = {
      {"two vertices of a vertex buffer, then a whole triangle of the same format",
       Buffer("stray", "c_blue", {"0, 0", "160, 0"}) + Buffer("red", "c_red", {"40, 40", "200, 40", "40, 200"}),
       "vertex_submit(stray, pr_trianglelist, -1); vertex_submit(red, pr_trianglelist, -1);"},
      {"two listed vertices, then a filled rectangle", "",
       "draw_primitive_begin(pr_trianglelist); draw_vertex_colour(0, 0, c_blue, 1);"
       " draw_vertex_colour(160, 0, c_blue, 1); draw_primitive_end();"
       "draw_set_colour(c_red); draw_rectangle(40, 40, 120, 120, false);"},
      {"a whole triangle and one more vertex listed, then a filled rectangle", "",
       "draw_primitive_begin(pr_trianglelist); draw_vertex_colour(300, 200, c_blue, 1);"
       " draw_vertex_colour(310, 200, c_blue, 1); draw_vertex_colour(300, 210, c_blue, 1);"
       " draw_vertex_colour(0, 0, c_blue, 1); draw_primitive_end();"
       "draw_set_colour(c_red); draw_rectangle(40, 40, 120, 120, false);"},
      {"one vertex of a line list, then a filled rectangle", "",
       "draw_primitive_begin(pr_linelist); draw_vertex_colour(0, 0, c_blue, 1); draw_primitive_end();"
       "draw_set_colour(c_red); draw_rectangle(40, 40, 120, 120, false);"},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    SGame g;
    int32_t obj = g.AddObject(
        "obj_strays",
        {Event(kCreate, 0, std::string(kFormat) + Buffer("whole", "c_blue", {"200, 40", "240, 40", "200, 80"}) + c.create),
         Event(kDraw, 0, "vertex_submit(whole, pr_trianglelist, -1);" + c.draw)});
    g.Place(obj, 0, 0);
    // Inside the red shape (two points), where a stray triangle from the origin
    // would lie, and inside the whole blue triangle.
    SRunResult r = RunAndNote(g, {{50, 50}, {100, 100}, {60, 28}, {205, 45}});
    if (r.noDisplay) GTEST_SKIP() << "no OpenGL context here: " << r.Describe();
    ASSERT_TRUE(r.exited) << r.Describe();
    ASSERT_EQ(r.notes.size(), 1u) << r.Describe();
    EXPECT_EQ(r.notes[0], "ff0000 ff0000 000000 0000ff") << r.Describe();
  }
}

}  // namespace
