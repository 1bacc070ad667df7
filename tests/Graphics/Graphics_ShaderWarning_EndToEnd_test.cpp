// A shader the compiler only warns about counts as not compiled, and the
// warning is reported as a compile error is: the game keeps running after a
// vertex program's message, and stops on a fragment program's. A second
// run of the same source (one a compiler's cache has seen) warns again.
#include <gtest/gtest.h>

#include <string>

#include "support/EndToEnd.h"
#include "support/TempFolder.h"

using namespace EndToEnd;

namespace {

// Mesa warns about an unknown extension asked for with "enable" and compiles on.
const char* const kWarning = "#extension GL_ARB_tolva_missing : enable\n";

AssetWriter::SShaderEntry Shader(const std::string& name, const std::string& vertexExtra,
                                 const std::string& fragmentExtra) {
  AssetWriter::SShaderEntry s;
  s.name = name;
  s.vertex = "#version 120\n" + vertexExtra +
             "uniform mat4 lc_Matrices[5];\n"
             "void main() { gl_FrontColor = gl_Color; gl_Position = lc_Matrices[4] * gl_Vertex; }\n";
  s.fragment = "#version 120\n" + fragmentExtra + "void main() { gl_FragColor = gl_Color; }\n";
  return s;
}

TEST(ShaderWarningEndToEnd, AWarningMarksTheShaderFailedAndIsReported) {
  struct SCase {
    const char* stage;
    bool fragment;
  } cases[] = {{"vertex", false}, {"vertex again, a source the compiler has seen", false}, {"fragment", true}};
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.stage);
    SGame g;
    g.shaders.push_back(Shader("sh_clean", "", ""));
    g.shaders.push_back(Shader("sh_warned", c.fragment ? "" : kWarning, c.fragment ? kWarning : ""));
    int32_t obj = g.AddObject(
        "obj_check",
        {Event(kCreate, 0,
               "show_debug_message(\"compiled \" + string(shader_is_compiled(0)) + string(shader_is_compiled(1)));"),
         // The clean shader still draws: a green square at the window's corner.
         Event(kDraw, 0, "shader_set(0); draw_set_colour(c_lime); draw_rectangle(0, 0, 15, 15, false); shader_reset();")});
    g.Place(obj, 0, 0);
    TempFolder logs;
    SRunOptions o;
    o.maxFrames = 6;
    o.args = {"-debugoutput", logs / "debug.txt"};
    o.onFrame = [](CFrame& f) {
      if (f.number == 4) f.Note((f.Pixel(8, 8) & 0xFFFFFF) == 0x00FF00 ? "green" : "not green");
      return true;
    };
    SRunResult r = RunGame(g, o);
    if (r.noDisplay) GTEST_SKIP() << "no OpenGL context here: " << r.Describe();
    ASSERT_TRUE(r.exited) << r.Describe();
    std::string log = TempFolder::ReadFile(logs / "debug.txt");
    const std::string warning = "warning: extension `GL_ARB_tolva_missing' unsupported";
    if (!c.fragment) {
      EXPECT_TRUE(r.Printed("compiled 10")) << r.Describe();
      EXPECT_NE(log.find("Error in vertex shader \"sh_warned\":\n\n 0:2("), std::string::npos) << log;
      EXPECT_NE(log.find(warning), std::string::npos) << log;
      ASSERT_EQ(r.notes.size(), 1u) << r.Describe();
      EXPECT_EQ(r.notes[0], "green") << r.Describe();
    } else {
      // A fragment program's message is fatal while the game loads.
      EXPECT_NE(log.find("Error in fragment shader \"sh_warned\"\n\n 0:2("), std::string::npos) << log;
      EXPECT_NE(r.output.find("FATAL ERROR in Fragment Shader compilation"), std::string::npos) << r.Describe();
      EXPECT_NE(r.output.find("ShaderName: sh_warned"), std::string::npos) << r.Describe();
      EXPECT_NE(r.output.find(warning), std::string::npos) << r.Describe();
    }
    EXPECT_EQ(log.find("sh_clean"), std::string::npos) << log;
  }
}

}  // namespace
