// 3D mode, projections and the world transform; the 3D primitive layer and
// its shapes; the graphics recorder; models and their files; lights and the
// matrix built-ins. All on the recording device.
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "GraphicsTestSupport.h"
#include "Code/Code_Function.h"
#include "Code/Code_Value.h"
#include "Function/Function_3D.h"
#include "Graphics/Graphics_3D.h"
#include "Graphics/Graphics_3DPrimitive.h"
#include "Graphics/Graphics_Model3D.h"
#include "Graphics/Graphics_Recorder.h"
#include "Graphics_API/Graphics_Light.h"

namespace {

// Drives the 3D built-ins by name through Call, and the GR_3D and Model3D functions directly, then
// checks what they leave behind: the globals, the recording device's log, or the vertices caught
// by a GraphicsRecorder. A recorder is hooked in by pointing g_3DPrim.recording at a local object,
// so each test clears that pointer before the object goes out of scope and releases the arrays
// with FreeArrays. Calls by name need the function table, which the fixture fills last in SetUp
// and frees in TearDown. ModelFileTest adds a temporary directory for tests that save and load
// models.
class ThreeDTest : public GraphicsTest {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    GR_3D_ResetModuleState();
    GR_3D_ResetPrimitiveState();
    GR_Light_ResetModuleState();
    Function3D_ResetModuleState();
    Init3DFunctions();
  }
  // The kept result and the models go before the base class tears down, because that shuts the
  // device down, expects no live device objects and then runs the leak check.
  void TearDown() override {
    Value_Free(&result_);
    Model3D_FreeAll();
    Function_FreeTable();
    GR_3D_ResetModuleState();
    GR_3D_ResetPrimitiveState();
    GraphicsTest::TearDown();
  }
  // The reference returned is to result_, which the next Call frees and overwrites, so read the
  // value or copy it with Row first. Arguments of every kind, ids and colours included, are passed
  // as reals.
  const ScriptValue& Call(const char* name, std::initializer_list<double> reals) {
    std::vector<ScriptValue> args = RealArgs(reals);
    CallIntoKeptResult(&result_, name, args);
    return result_;
  }
  // Gives an empty vector when the value is not an array or has no row, so callers assert the size
  // before they index.
  std::vector<double> Row(const ScriptValue& v) {
    std::vector<double> out;
    if (v.Kind() != VALUE_ARRAY || !v.arr || v.arr->rowCount < 1) return out;
    for (int32_t i = 0; i < v.arr->rows[0].length; ++i) out.push_back(v.arr->rows[0].elements[i].real);
    return out;
  }
  // The triangles of a recorder's list as vertex x values, three at a time.
  static std::vector<float> Xs(const GraphicsRecorder& r, int32_t list) {
    // Tests give each vertex its index as x, so this list shows directly which source vertices
    // were used and in what order.
    std::vector<float> out;
    for (int32_t i = 0; i < r.lists[list].count; ++i) out.push_back(r.lists[list].vertices[i].x);
    return out;
  }
  ScriptValue result_ = {};
};

TEST_F(ThreeDTest, ModeDepthAndTheSwitchesItTurns) {
  // Before 3D mode starts, a depth is ignored and g_GR_Depth stays at the 0 set at start-up.
  GR_3D_SetDepth(100);
  EXPECT_EQ(g_GR_Depth, 0.0f);
  EXPECT_EQ(Call("d3d_start", {}).real, 1);
  EXPECT_TRUE(g_DrawSettings.perspective);
  EXPECT_TRUE(g_DrawSettings.hidden);
  // Within 3D mode the depth is clamped to -16000..16000.
  Call("d3d_set_depth", {20000});
  EXPECT_EQ(g_GR_Depth, 16000.0f);
  Call("d3d_set_depth", {-20000});
  EXPECT_EQ(g_GR_Depth, -16000.0f);
  // Ending the mode also drops the depth, here from -16000 to 0, so later 2D drawing does not
  // inherit it.
  Call("d3d_end", {});
  EXPECT_FALSE(g_DrawSettings.perspective);
  EXPECT_FALSE(g_DrawSettings.hidden);
  EXPECT_EQ(g_GR_Depth, 0.0f);
}

TEST_F(ThreeDTest, WorldStackHoldsFiftyOneMatricesAndRefusesWhenEmpty) {
  for (int i = 0; i < 51; ++i) EXPECT_EQ(Call("d3d_transform_stack_push", {}).real, 1) << i;
  // The 52nd push is refused with 0.
  EXPECT_EQ(Call("d3d_transform_stack_push", {}).real, 0);
  Call("d3d_transform_stack_clear", {});
  Call("d3d_transform_set_translation", {4, 5, 6});
  // A pop from the empty stack returns 0 and must leave the world matrix alone, so the translation
  // of 4 is still there.
  EXPECT_EQ(Call("d3d_transform_stack_pop", {}).real, 0);
  EXPECT_EQ(g_View.matrices[MATRIX_WORLD].m[3][0], 4.0f);
  Call("d3d_transform_stack_push", {});
  Call("d3d_transform_set_identity", {});
  // Reading the top restores the pushed matrix over the identity but keeps the entry, which is why
  // the discard after it still succeeds and only then is the stack empty.
  EXPECT_EQ(Call("d3d_transform_stack_top", {}).real, 1);
  EXPECT_EQ(g_View.matrices[MATRIX_WORLD].m[3][1], 5.0f);
  EXPECT_EQ(Call("d3d_transform_stack_discard", {}).real, 1);
  EXPECT_EQ(Call("d3d_transform_stack_empty", {}).real, 1);
}

TEST_F(ThreeDTest, TransformsApplyInOrderAndRotationsAgree) {
  Call("d3d_transform_set_translation", {10, 0, 0});
  Call("d3d_transform_add_rotation_z", {90});
  // The origin first moves to (10, 0, 0), then turns 90 degrees about z to (0, -10, 0). Applied
  // the other way round, the result would be (10, 0, 0).
  std::vector<double> p = Row(Call("d3d_transform_vertex", {0, 0, 0}));
  ASSERT_EQ(p.size(), 3u);
  EXPECT_NEAR(p[0], 0, 1e-4);
  EXPECT_NEAR(p[1], -10, 1e-4);
  Call("d3d_transform_set_rotation_z", {30});
  SMatrix a = g_View.matrices[MATRIX_WORLD];
  // The same 30 degrees given as an axis along +z must produce the same matrix, element by
  // element.
  Call("d3d_transform_set_rotation_axis", {0, 0, 1, 30});
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(a.m[i / 4][i % 4], g_View.matrices[MATRIX_WORLD].m[i / 4][i % 4], 1e-6);
}

TEST_F(ThreeDTest, OrthoProjectionMapsTheRoomRectangleWithYDown) {
  Call("d3d_set_projection_ortho", {0, 0, 640, 480, 0});
  SMatrix vp;
  Matrix_Multiply(&vp, g_View.matrices[MATRIX_VIEW], g_View.matrices[MATRIX_PROJECTION]);
  // Points are row vectors, so the translation sits in row 3. There is no division by w, since an
  // orthographic projection leaves it at 1.
  auto clip = [&](float x, float y, float* cx, float* cy) {
    *cx = x * vp.m[0][0] + y * vp.m[1][0] + vp.m[3][0];
    *cy = x * vp.m[0][1] + y * vp.m[1][1] + vp.m[3][1];
  };
  float cx, cy;
  clip(0, 0, &cx, &cy);
  // The tolerance is slightly more than one pixel in clip units: 2 / 640 is about 0.0031 and 2 /
  // 480 about 0.0042.
  EXPECT_NEAR(cx, -1, 5e-3);
  EXPECT_NEAR(cy, 1, 5e-3);  // the top of the room at the top of the screen
  clip(640, 480, &cx, &cy);
  EXPECT_NEAR(cx, 1, 5e-3);
  EXPECT_NEAR(cy, -1, 5e-3);
  EXPECT_TRUE(g_View.orthographic);
}

TEST_F(ThreeDTest, MatrixBuiltinsAndTheirChecks) {
  std::vector<double> m = Row(Call("matrix_build", {5, 6, 7, 0, 0, 0, 2, 2, 2}));
  // The scale of 2 is on the diagonal and the position 5, 6, 7 in the last row is not doubled, so
  // scaling comes before translation.
  const double want[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 5, 6, 7, 1};
  ASSERT_EQ(m.size(), 16u);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(m[i], want[i], 1e-6) << i;
  Call("matrix_get", {3});
  EXPECT_NE(strstr(Error_GetLastMessage(), "Illegal matrix type"), nullptr);
}

TEST_F(ThreeDTest, FrustumTestKeepsSpheresThatReachIntoTheView) {
  Call("d3d_set_projection_ortho", {0, 0, 640, 480, 0});
  // Takes no arguments, so it has to follow the projection whose planes it is to use.
  Call("frustum_build", {});
  // The sphere centred at -5 with radius 10 reaches x = 5, inside the left edge at 0. The next
  // one, at -20, ends at -10 and is outside.
  EXPECT_EQ(Call("frustum_test_sphere", {-5, 240, 100, 10}).real, 1);
  EXPECT_EQ(Call("frustum_test_sphere", {-20, 240, 100, 10}).real, 0);
  EXPECT_EQ(Call("frustum_test_sphere", {320, 240, 100, 1}).real, 1);
}

TEST_F(ThreeDTest, LightsReachTheDeviceAndTheShaderCopy) {
  Call("d3d_light_define_direction", {0, 0, 0, -1, 0x0000FF});
  // The shader copy holds the direction negated, so z = -1 becomes 1, while the device light keeps
  // -1.
  EXPECT_EQ(g_ShaderLights.direction[0][2], 1.0f);
  EXPECT_EQ(g_ShaderLights.direction[0][3], 1.0f);
  EXPECT_EQ(g_ShaderLights.colour[0][0], 1.0f);
  EXPECT_EQ(g_ShaderLights.colour[0][3], 1.0f);
  EXPECT_EQ(device_->Light(0).type, HLIGHT_DIRECTIONAL);
  EXPECT_EQ(device_->Light(0).direction[2], -1.0f);
  // A range of 0 must give an attenuation of 0 and not a division by zero; a range of 50 gives 1 /
  // 50 = 0.02.
  Call("d3d_light_define_point", {1, 1, 2, 3, 0, 0xFFFFFF});
  EXPECT_EQ(device_->Light(1).attenuation1, 0.0f);
  Call("d3d_light_define_point", {1, 1, 2, 3, 50, 0xFFFFFF});
  EXPECT_FLOAT_EQ(device_->Light(1).attenuation1, 0.02f);
  EXPECT_EQ(g_ShaderLights.posRange[1][3], 50.0f);
  Call("d3d_light_enable", {1, 1});
  EXPECT_TRUE(device_->LightEnabled(1));
  EXPECT_EQ(g_ShaderLights.enabled[1], 1.0f);
  // Clears earlier errors so that the message found below comes from light index 8.
  Error_ResetState();
  Call("d3d_light_define_direction", {8, 0, 0, 1, 0});
  EXPECT_NE(strstr(Error_GetLastMessage(), "Light index out of range - must be between 0 and 7 (inclusive)"), nullptr);
  // Script colours hold red in the low byte and the device wants it in the high one, so 0x112233
  // arrives as 0x332211.
  Call("d3d_light_define_ambient", {0x112233});
  EXPECT_EQ(device_->RenderState(HRS_AMBIENT), 0x332211);
  EXPECT_EQ(device_->Material().diffuse[0], 1.0f);
}

TEST_F(ThreeDTest, ColourMarkingSeparatesDrawColourFromExplicitColours) {
  // An explicit colour has bit 0x10000, the lowest bit of red, set. Even black carries it, which
  // is how it is told from the draw colour.
  EXPECT_EQ(GR_3D_ExplicitColour(0, 1), 0xFF010000u);
  GR_SetColour(0x0000FE);
  GraphicsRecorder r;
  r.Init();
  g_3DPrim.recording = &r;
  GR_3D_PrimitiveBegin(4, -1);
  GR_3D_AddVertex(0, 0, 0);
  GR_3D_AddVertexColour(1, 0, 0, 0x0000FE, 1);
  GR_3D_AddVertex(2, 0, 0);
  GR_3D_PrimitiveEnd();
  // Unhooked before the assertion, which leaves the test at once on failure and would otherwise
  // leave the pointer on a dead local.
  g_3DPrim.recording = nullptr;
  ASSERT_EQ(r.lists[0].count, 3);
  EXPECT_EQ(r.lists[0].vertices[0].colour, 0xFFFE0000u);
  EXPECT_EQ(r.lists[0].vertices[1].colour, 0xFFFF0000u);
  // The two vertices differ only in the marking bit, 0xFFFE0000 against 0xFFFF0000, and
  // recolouring must change the first and not the second.
  r.recordedColour = int32_t(0xFFFE0000u);
  r.Recolour(0xFF00FF00u);
  EXPECT_EQ(r.lists[0].vertices[0].colour, 0xFF00FF00u);
  EXPECT_NE(r.lists[0].vertices[1].colour, 0xFF00FF00u);
  r.FreeArrays();
}

TEST_F(ThreeDTest, RecorderExpandsStripsFansAndLineStrips) {
  SVertexNormalTextured v[5] = {};
  for (int i = 0; i < 5; ++i) v[i].x = float(i);
  GraphicsRecorder r;
  r.Init();
  r.AddPrimitive(5, 5, v);
  // Every second triangle of a strip winds the other way, so 1, 2, 3 is stored as 3, 2, 1 to keep
  // its facing.
  EXPECT_EQ(Xs(r, 0), (std::vector<float>{0, 1, 2, 3, 2, 1, 2, 3, 4}));
  r.FreeArrays();
  r.AddPrimitive(6, 5, v);
  EXPECT_EQ(Xs(r, 0), (std::vector<float>{0, 1, 2, 0, 2, 3, 0, 3, 4}));
  // Line strips go to list 1 as separate pairs, which leaves the triangles in list 0 untouched.
  r.AddPrimitive(3, 4, v);
  EXPECT_EQ(Xs(r, 1), (std::vector<float>{0, 1, 1, 2, 2, 3}));
  r.AddPrimitive(6, 2, v);  // too short: nothing
  EXPECT_EQ(r.lists[0].count, 9);
  r.FreeArrays();
}

// Long primitives are emitted in pieces; together the pieces hold exactly the
// triangles of the whole primitive, each with its facing.
TEST_F(ThreeDTest, LongPrimitivesContinueSeamlessly) {
  for (int32_t kind : {4, 5, 6}) {
    // The list length is one more than a multiple of 3, so a stray vertex is left over as well:
    // 2500 = 833 x 3 + 1.
    const int32_t n = kind == 4 ? 2500 : 1500;
    std::vector<SVertexNormalTextured> all(n);
    for (int i = 0; i < n; ++i) all[i] = SVertexNormalTextured{float(i), 0, 0, 0, 0, 0, g_DrawState.colour & ~1u, 0, 0};
    GraphicsRecorder whole, pieces;
    whole.Init();
    pieces.Init();
    // The reference takes the whole primitive in a single call and so never has to continue across
    // pieces.
    whole.AddPrimitive(kind, n, all.data());
    g_3DPrim.recording = &pieces;
    GR_3D_PrimitiveBegin(kind, -1);
    for (int i = 0; i < n; ++i) GR_3D_AddVertex(float(i), 0, 0);
    GR_3D_PrimitiveEnd();
    g_3DPrim.recording = nullptr;
    std::vector<float> a = Xs(whole, 0), b = Xs(pieces, 0);
    if (kind == 5) {
      // The odd-length refill adds degenerate triangles; drop them.
      std::vector<float> kept;
      // Each vertex has its own x, so two equal values in a triangle mean a repeated vertex and no
      // area.
      for (size_t i = 0; i + 2 < b.size(); i += 3)
        if (b[i] != b[i + 1] && b[i + 1] != b[i + 2] && b[i] != b[i + 2]) kept.insert(kept.end(), {b[i], b[i + 1], b[i + 2]});
      b = kept;
    }
    EXPECT_EQ(a, b) << "kind " << kind;
    whole.FreeArrays();
    pieces.FreeArrays();
  }
}

TEST_F(ThreeDTest, TriangleListsAreEmittedInWholeTriangles) {
  GR_3D_PrimitiveBegin(4, -1);
  for (int i = 0; i < 2500; ++i) GR_3D_AddVertex(float(i), 0, 0);
  // 1998 vertices, 666 whole triangles, have already gone out; 2500 - 1998 = 502 are still
  // waiting.
  EXPECT_EQ(g_3DPrim.count, 502);
  GR_3D_PrimitiveEnd();
  GraphicsFlush();
  int32_t vertices = 0;
  for (const HostRecordedCall* c : Calls(HREC_DRAW)) {
    // The stride is 36 bytes: position, normal and texture coordinates make eight floats, and the
    // colour adds four bytes.
    EXPECT_EQ(c->a[3], 36);
    vertices += int32_t(c->dataSize / 36);
  }
  EXPECT_EQ(vertices, 2499);  // 833 whole triangles; the last vertex is no triangle
}

TEST_F(ThreeDTest, ShapesBuildTheirMeshesAndRestoreTextureRepeat) {
  GraphicsRecorder r;
  r.Init();
  g_3DPrim.recording = &r;
  GR_3D_DrawBlock(0, 0, 0, 1, 1, 1, -1, 2, 3);
  // Six faces of two triangles each give 36 vertices.
  EXPECT_EQ(r.lists[0].count, 36);
  EXPECT_EQ(r.lists[0].vertices[2].u, 2.0f);
  EXPECT_EQ(r.lists[0].vertices[2].v, 3.0f);
  r.FreeArrays();
  // Two steps are raised to the minimum of 3.
  GR_3D_DrawCylinder(0, 0, 0, 2, 2, 1, -1, 1, 1, false, 2);
  EXPECT_EQ(r.lists[0].count, 3 * 6);  // a strip of 2 x (3 + 1) vertices
  r.FreeArrays();
  GR_3D_DrawCylinder(0, 0, 0, 2, 2, 1, -1, 1, 1, true, 500);
  // 500 steps are cut to 128. The side is a strip of 2 x 129 vertices, or 256 triangles, and the
  // two caps add 128 triangles each: 768 + 768 = 1536 vertices.
  EXPECT_EQ(r.lists[0].count, 3 * (2 * 129 - 2) + 2 * 3 * 128);
  r.FreeArrays();
  // Repeat is switched off first so that a shape which turned it on and failed to restore it would
  // show.
  GR_SetTextureRepeat(false);
  // Both ends of the wall are at (1, 1), so it has no length and nothing is emitted; the repeat
  // setting must survive this case too.
  GR_3D_DrawWall(1, 1, 0, 1, 1, 5, -1, 1, 1);
  EXPECT_EQ(r.lists[0].count, 0);
  EXPECT_FALSE(GR_GetTextureRepeat());
  GR_3D_DrawFloor(0, 0, 0, 4, 4, 0, -1, 1, 1);
  EXPECT_EQ(r.lists[0].count, 6);
  EXPECT_EQ(r.lists[0].vertices[0].nz, 1.0f);
  EXPECT_FALSE(GR_GetTextureRepeat());
  g_3DPrim.recording = nullptr;
  r.FreeArrays();
}

class ModelFileTest : public ThreeDTest {
 protected:
  void SetUp() override {
    ThreeDTest::SetUp();
    char dir[] = "/tmp/tolva_model_XXXXXX";
    // mkdtemp writes the final name over the X characters, so the path has to be a writable array
    // and not a literal.
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
  }
  void TearDown() override {
    std::string cmd = "rm -rf '" + dir_ + "'";
    (void)system(cmd.c_str());
    ThreeDTest::TearDown();
  }
  // Binary mode keeps line ends exactly as given, which the CR LF case relies on. An existing file
  // of the same name is replaced.
  std::string Write(const char* name, const std::string& text) {
    std::string p = dir_ + "/" + name;
    FILE* f = fopen(p.c_str(), "wb");
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
    return p;
  }
  std::string Read(const std::string& p) {
    std::string out;
    FILE* f = fopen(p.c_str(), "rb");
    if (!f) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    fclose(f);
    return out;
  }
  std::string dir_;
};

TEST_F(ModelFileTest, SaveWritesTheTextFormAndLoadReadsItBack) {
  int32_t m = int32_t(Call("d3d_model_create", {}).real);
  Call("d3d_model_vertex", {double(m), 1, 2, 3});
  Call("d3d_model_cylinder", {double(m), 0, 0, 0, 10, 10, 5, 1, 1, 1, 24});
  Call("d3d_model_vertex_colour", {double(m), 1, 1, 1, 255.4, 0.5});
  std::string path = dir_ + "/m.d3d";
  ASSERT_TRUE(Model3D_Save(Model3D_Get(m), path.c_str()));
  std::string text = Read(path);
  // The file opens with the version, 100, and then the number of commands, 3.
  EXPECT_EQ(text.substr(0, 6), "100\n3\n");
  EXPECT_NE(text.find("2     1.0000     2.0000     3.0000     0.0000"), std::string::npos) << text;
  // Loading into a second model ensures that what is checked came from the file.
  int32_t other = Model3D_Create();
  Model3D* o = Model3D_Get(other);
  // CR LF line ends read the same.
  std::string crlf;
  for (char c : text) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  ASSERT_TRUE(Model3D_Load(o, Write("crlf.d3d", crlf).c_str()));
  ASSERT_EQ(o->count, 3);
  EXPECT_EQ(o->commands[1]->kind, 11);
  // Words 8 and 9 of a cylinder, its closed flag and step count, are stored as integers and not as
  // float bits.
  EXPECT_EQ(o->commands[1]->words[8], 1u);
  EXPECT_EQ(o->commands[1]->words[9], 24u);
  // The colour given as 255.4 is kept as the integer 255.
  EXPECT_EQ(o->commands[2]->words[3], 255u);
  // Model3D_WordFloat counts words from 1 while the words array counts from 0, so word 3 is
  // words[2], the z value.
  EXPECT_EQ(Model3D_WordFloat(*o->commands[0], 3), 3.0f);
}

TEST_F(ModelFileTest, DamagedFilesAreRefusedAndKeepTheModel) {
  const char* kBad[] = {
      "101\n1\n2 1 2 3 0 0 0 0 0 0 0\n",                     // wrong version
      "100\n3\n2 1 2 3 0 0 0 0 0 0 0\n",                     // fewer commands than counted
      "100\n-1\n",                                            // negative count
      "100\n99999999999\n",                                   // count out of range
      "100\nlots\n",                                          // no number
      "100\n1\n2 1 2 3 0 0 0 0 0 0 0 7\n",                   // a word too many
      "100\n1\n16 1 2 3 0 0 0 0 0 0 0\n",                    // unknown kind
      "100\n1\n2 nan 2 3 0 0 0 0 0 0 0\n",                   // not finite
      "100\n1\n11 0 0 0 1 1 1 1 1 1 1e39\n",                 // beyond a float
  };
  int32_t m = Model3D_Create();
  Model3D* model = Model3D_Get(m);
  float w[10] = {7};
  // This single command, with 7 as its first word, shows whether a refused load has touched the
  // model.
  Model3D_AddCommand(model, 2, w);
  for (const char* text : kBad) {
    EXPECT_FALSE(Model3D_Load(model, Write("bad.d3d", text).c_str())) << text;
    ASSERT_EQ(model->count, 1) << text;
    EXPECT_EQ(Model3D_WordFloat(*model->commands[0], 1), 7.0f) << text;
  }
  EXPECT_FALSE(Model3D_Load(model, (dir_ + "/missing.d3d").c_str()));
  EXPECT_EQ(model->count, 1);
  // Blank lines before a command and a missing final line end are accepted. A successful load
  // replaces the old command and does not append, so the count stays 1 while the first word goes
  // from 7 to 1.
  EXPECT_TRUE(Model3D_Load(model, Write("ok.d3d", "100\n1\n\n\n2 1 2 3 0 0 0 0 0 0 0").c_str()));
  EXPECT_EQ(model->count, 1);
  EXPECT_EQ(Model3D_WordFloat(*model->commands[0], 1), 1.0f);
}

// Numbers missing at the end of a command line read as 0; the integer words
// of the kind are still integers.
TEST_F(ModelFileTest, ShortCommandLinesReadTheMissingNumbersAsZero) {
  int32_t m = Model3D_Create();
  Model3D* model = Model3D_Get(m);
  ASSERT_TRUE(Model3D_Load(model, Write("short.d3d", "100\n3\n2 1 2 3\n1\n11 0 0 0 1 1 1 1 1 1 \t\n").c_str()));
  ASSERT_EQ(model->count, 3);
  EXPECT_EQ(model->commands[0]->kind, 2);
  EXPECT_EQ(Model3D_WordFloat(*model->commands[0], 3), 3.0f);
  for (int32_t word = 4; word <= 10; ++word) EXPECT_EQ(Model3D_WordFloat(*model->commands[0], word), 0.0f) << word;
  EXPECT_EQ(model->commands[1]->kind, 1);
  for (int32_t word = 1; word <= 10; ++word) EXPECT_EQ(model->commands[1]->words[word - 1], 0u) << word;
  // Nine numbers follow the kind, so the ninth is read as the integer 1 and the missing tenth as
  // 0; the trailing space and tab do not count as a number.
  EXPECT_EQ(model->commands[2]->words[8], 1u);
  EXPECT_EQ(model->commands[2]->words[9], 0u);
}

TEST_F(ThreeDTest, ModelsDrawThroughOneBatchPerTextureAndRecolourOnce) {
  int32_t m = int32_t(Call("d3d_model_create", {}).real);
  Call("d3d_model_primitive_begin", {double(m), 4});
  Call("d3d_model_vertex", {double(m), 0, 0, 0});
  Call("d3d_model_vertex", {double(m), 1, 0, 0});
  Call("d3d_model_vertex_colour", {double(m), 1, 1, 0, 0xFF, 1});
  Call("d3d_model_primitive_end", {double(m)});
  GR_SetColour(0x00FF00);
  Call("d3d_model_draw", {double(m), 5, 0, 0, -1});
  Call("d3d_model_draw", {double(m), 5, 0, 0, -1});
  // Counts vertex buffers of exactly three 36-byte vertices in the model format, which leaves out
  // the larger shared batch buffers.
  auto created = [&] {
    int n = 0;
    for (const HostRecordedCall* c : Calls(HREC_CREATEVB))
      if (c->a[2] == GR_FVF_NORMAL_TEXTURED && c->a[0] == 3 * 36) ++n;
    return n;
  };
  // The second draw uses the same colour and reuses the buffer made by the first.
  EXPECT_EQ(created(), 1);
  std::vector<const HostRecordedCall*> draws = Calls(HREC_DRAW);
  ASSERT_EQ(draws.size(), 2u);
  std::vector<SVertexNormalTextured> v = Vertices<SVertexNormalTextured>(*draws[0]);
  ASSERT_EQ(v.size(), 3u);
  EXPECT_EQ(v[0].colour, 0xFF00FF00u);
  // The vertex with its own colour keeps the marking bit and is not painted green.
  EXPECT_EQ(v[2].colour & 0x10000u, 0x10000u);
  EXPECT_EQ(g_View.matrices[MATRIX_WORLD].m[3][0], 0.0f);  // the offset is undone
  GR_SetColour(0x0000FF);
  Call("d3d_model_draw", {double(m), 0, 0, 0, -1});
  // A new draw colour needs one rebuilt buffer. The batch count below stays at 1, so the batch is
  // updated and no second one is added.
  EXPECT_EQ(created(), 2);
  v = Vertices<SVertexNormalTextured>(*Calls(HREC_DRAW).back());
  EXPECT_EQ(v[0].colour, 0xFFFF0000u);
  EXPECT_EQ(v[2].colour & 0x10000u, 0x10000u);
  EXPECT_EQ(Model3D_Get(m)->batchCount, 1);
  Call("d3d_model_destroy", {double(m)});
  // The id of a destroyed model is handed out again.
  EXPECT_EQ(Call("d3d_model_create", {}).real, m);
}

}  // namespace
