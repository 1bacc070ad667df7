// Texture handles are pointer values: every operator a game may put them in,
// on both executors. A handle compares with a handle on both; the rest is
// refused, each executor with its own message (fatal on the machine, the
// running code ended on the interpreter).
#include <gtest/gtest.h>

#include <string>

#include "support/EndToEnd.h"

using namespace EndToEnd;

namespace {

// What a row prints: "=value" for the expression's text, "!message" for an error.
struct SRow {
  const char* setup;
  const char* expr;
  const char* vm;
  const char* tree;
};

const SRow kRows[] = {
    // A handle with a handle, stored in a variable, an array or a container.
    {"", "sprite_get_texture(spr_a, 0) == h", "=1", "=1"},
    {"", "h != h2", "=1", "=1"},
    {"", "h == h2", "=0", "=0"},
    {"a[0] = h; a[1] = h2;", "string(sprite_get_texture(spr_a, 0) != a[0]) + string(sprite_get_texture(spr_b, 0) == a[1])",
     "=01", "=01"},
    {"", "string(h <= h) + string(h >= h) + string(h < h) + string(h > h)", "=1100", "=1100"},
    {"", "(h < h2) + (h2 < h) + (h > h2) + (h2 > h)", "=2", "=2"},
    {"", "surface_get_texture(application_surface) == surface_get_texture(application_surface)", "=1", "=1"},
    {"k = 0; switch (h) { case h2: k = 2; break; case h: k = 1; break; default: k = 9; }", "k", "=1", "=1"},
    {"k = 0; switch (h) { case 0: k = 2; break; default: k = 9; }", "k", "=9", "=9"},
    {"l = ds_list_create(); ds_list_add(l, h2, h);", "ds_list_find_value(l, 1) == h", "=1", "=1"},
    // The containers' own comparison takes no pointer as equal.
    {"l = ds_list_create(); ds_list_add(l, h2, h);", "ds_list_find_index(l, h)", "=-1", "=-1"},
    {"m = ds_map_create(); ds_map_add(m, h, 5);", "string(ds_map_find_value(m, h)) + string(ds_map_exists(m, h2))", "=50",
     "=50"},
    // The compare action reads a handle as the comparisons do.
    {"", "string(action_if_variable(h, h2, 0)) + string(action_if_variable(h, h, 0))", "=01", "=01"},
    // Kinds and text.
    {"", "is_ptr(h) + 10 * is_real(h) + 100 * is_string(h)", "=1", "=1"},
    {"", "string(string(h) == string(sprite_get_texture(spr_a, 0))) + string(string(h) == string(h2))", "=10", "=10"},
    // A handle with another kind: the machine reads it as a whole number.
    {"", "h == 0", "=0", "!Cannot compare arguments."},
    {"", "h != 0", "=1", "!Cannot compare arguments."},
    {"", "h == \"a\"", "!DoSet :: Invalid comparison type", "!Cannot compare arguments."},
    // Arithmetic and truth are refused.
    {"", "h + h", "!illegal pointer use", "!Wrong type of arguments to +."},
    {"", "h - 1", "!illegal pointer use", "!Wrong type of arguments to -."},
    {"", "\"a\" + h", "!illegal pointer use", "!Wrong type of arguments to +."},
    {"s = \"\"; s += h;", "s", "!illegal pointer use", "!Wrong type of arguments to +."},
    {"", "-h", "!illegal pointer use", "!Wrong type of arguments to unary operator."},
    {"if (h) k = 1;", "k", "!DoConv :: Execution Error", "!Expression expected"},
    {"", "!h", "!DoConv :: Execution Error", "!Wrong type of arguments to unary operator."},
    {"", "h && 1", "!DoConv :: Execution Error", "!Wrong type of arguments for &&."},
    {"", "h | 0", "!DoConv :: Execution Error", "!Wrong type of arguments for |."},
    {"", "h div 2", "!illegal pointer use", "!Wrong type of arguments to div."},
};

TEST(EndToEndPointerValues, OperatorsOnTextureHandles) {
  for (const SRow& row : kRows) {
    for (bool interpreter : {false, true}) {
      SCOPED_TRACE(std::string(interpreter ? "interpreter: " : "virtual machine: ") + row.setup + row.expr);
      SGame g;
      g.sprites.push_back({"spr_a", 8, 8, 0xFFFFFFFFu, 0, 0});
      g.sprites.push_back({"spr_b", 8, 8, 0xFF0000FFu, 0, 0});
      g.Place(g.AddObject("o", {Event(kCreate, 0,
                                      std::string("h = sprite_get_texture(spr_a, 0); h2 = sprite_get_texture(spr_b, 0);") +
                                          row.setup + "show_debug_message(\"R \" + string(" + row.expr +
                                          ")); show_debug_message(\"after\");")}),
              0, 0);
      SRunResult r = RunOnExecutor(g, interpreter, 2);
      const std::string want = interpreter ? row.tree : row.vm;
      EXPECT_EQ(r.signal, 0) << r.Describe();
      if (want[0] == '=') {
        EXPECT_EQ(r.exitCode, 0) << r.Describe();
        EXPECT_TRUE(r.Printed("R " + want.substr(1))) << want << "\n" << r.Describe();
        EXPECT_TRUE(r.Printed("after")) << r.Describe();
      } else {
        // Fatal on the machine; the interpreter ends the event and goes on.
        EXPECT_EQ(r.exitCode, interpreter ? 0 : -1) << r.Describe();
        EXPECT_NE(r.output.find(want.substr(1)), std::string::npos) << want << "\n" << r.Describe();
        EXPECT_FALSE(r.Printed("after")) << r.Describe();
      }
    }
  }
}

}  // namespace
