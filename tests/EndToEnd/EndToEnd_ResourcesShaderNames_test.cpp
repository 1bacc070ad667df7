// Shaders named in a game's code: the name reads as the shader's index, as
// every other resource name does, in code and through asset_get_index.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>

#include "support/EndToEnd.h"

using namespace EndToEnd;

namespace {

// Two shaders, each filling what it draws with one colour.
SGame TwoShaders(const std::string& create, const std::string& draw) {
  SGame g;
  const std::string vertex =
      "#version 120\nuniform mat4 lc_Matrices[5];\nvoid main() { gl_Position = lc_Matrices[4] * gl_Vertex; }\n";
  for (auto [name, colour] : {std::pair{"sh_a", "1.0, 0.0, 0.0"}, {"sh_b", "0.0, 1.0, 0.0"}}) {
    AssetWriter::SShaderEntry s;
    s.name = name;
    s.vertex = vertex;
    s.fragment = std::string("#version 120\nvoid main() { gl_FragColor = vec4(") + colour + ", 1.0); }\n";
    g.shaders.push_back(s);
  }
  g.Place(g.AddObject("obj_shade", {Event(kCreate, 0, create), Event(kDraw, 0, draw)}), 0, 0);
  return g;
}

TEST(EndToEndResourcesShaderNames, ShaderNamesReadAsTheirIndexOnBothExecutors) {
  SGame g = TwoShaders("show_debug_message(\"names \" + string(sh_a) + \" \" + string(sh_b) + \" \""
                       " + string(asset_get_index(\"sh_b\")) + \" \" + string(asset_get_index(\"sh_c\")));",
                       "");
  for (bool interpreter : {false, true}) {
    SCOPED_TRACE(interpreter ? "interpreter" : "virtual machine");
    SRunResult r = RunOnExecutor(g, interpreter, 2);
    EXPECT_TRUE(r.Printed("names 0 1 1 -1")) << r.Describe();
  }
}

// shader_set(sh_b) draws with the second shader: green, not the first's red.
TEST(EndToEndResourcesShaderNames, ShaderSetByNameDrawsWithThatShader) {
  SGame g = TwoShaders("", "shader_set(sh_b); draw_rectangle(0, 0, 20, 20, false); shader_reset();");
  SRunOptions o;
  o.maxFrames = 4;
  o.onFrame = [](CFrame& f) {
    if (f.number == 2) {
      char text[16];
      snprintf(text, sizeof text, "%06X", f.Pixel(10, 10) & 0xFFFFFFu);
      f.Note(text);
    }
    return true;
  };
  SRunResult r = RunGame(g, o);
  if (r.noDisplay) GTEST_SKIP() << "no OpenGL context here: " << r.Describe();
  ASSERT_TRUE(r.exited) << r.Describe();
  ASSERT_EQ(r.notes.size(), 1u) << r.Describe();
  EXPECT_EQ(r.notes[0], "00FF00") << r.Describe();
}

}  // namespace
