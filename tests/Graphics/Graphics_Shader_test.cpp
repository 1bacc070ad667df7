// Shaders: the SHDR chunk, compiling through the device, uniform lookup,
// selecting and applying with the engine's own uniforms, and the uniform
// built-ins. The recording device answers compiles as the test sets it;
// one test compiles real GLSL on the OpenGL device when a context exists.
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "GraphicsTestSupport.h"
#include "Code/Code_Function.h"
#include "Code/Code_Value.h"
#include "Function/Function_3D.h"
#include "Function/Function_Shader.h"
#include "Graphics_API/Graphics_Light.h"
#include "Host/Host_RenderDeviceGL.h"
#include "Shader/Shader_Main.h"
#include "support/NoDevice.h"

namespace {

// An asset-file image holding a SHDR body, its entries and their texts.
struct ShaderImage {
  std::vector<uint8_t> bytes = std::vector<uint8_t>(16, 0);  // offset 0 never names anything
  // Appends a word, lowest byte first, and returns its offset, which is how other parts of the
  // image refer to it.
  uint32_t Put32(uint32_t v) {
    uint32_t at = uint32_t(bytes.size());
    for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(v >> (8 * i)));
    return at;
  }
  // Overwrites a word already written, so a test can damage one field of a finished entry.
  void Set32(uint32_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = uint8_t(v >> (8 * i));
  }
  uint32_t Text(const char* s) {
    // A null text becomes offset 0, meaning absent.
    if (!s) return 0;
    uint32_t at = uint32_t(bytes.size());
    bytes.insert(bytes.end(), s, s + strlen(s) + 1);
    return at;
  }
  // An entry with the pair-2 sources given; the other pairs absent.
  uint32_t Entry(const char* name, const char* vs, const char* fs) {
    // The texts are written first so that the entry's own words stay consecutive. The entry then
    // has the name at +0, a word at +4, eight source offsets from +8 and the attribute count at
    // +40.
    uint32_t n = Text(name), v = Text(vs), f = Text(fs);
    uint32_t at = uint32_t(bytes.size());
    Put32(n);
    Put32(1);
    for (int i = 0; i < 8; ++i) Put32(i == 4 ? v : i == 5 ? f : 0);
    Put32(0);  // no attributes
    return at;
  }
  // The chunk body; its offset in the image.
  uint32_t Body(std::initializer_list<uint32_t> entries) {
    // The entries must already be in the image, since the body lists their offsets after the
    // count.
    uint32_t at = Put32(uint32_t(entries.size()));
    for (uint32_t e : entries) Put32(e);
    return at;
  }
};

HostShaderConstant Constant(const char* name, int32_t reg, int32_t count, int32_t cls, int32_t type, int32_t cols,
                            int32_t rows, int32_t elements = 1) {
  HostShaderConstant c = {};
  snprintf(c.name, sizeof c.name, "%s", name);
  c.registerIndex = reg;
  c.registerCount = count;
  c.constantClass = cls;
  c.type = type;
  c.columns = cols;
  c.rows = rows;
  c.elements = elements;
  // Four bytes a component: five 4 x 4 matrices take 4 * 4 * 4 * 5 = 320 bytes. The size does not
  // follow from the registers, as three 2-component vectors take 24 bytes but occupy three
  // registers.
  c.bytes = 4 * cols * rows * elements;
  return c;
}

// Fixture that makes the recording device answer each compile with the fixed uniform tables below,
// so that uniform handles and registers are known in advance.
class ShaderTest : public GraphicsTest {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    GR_Light_ResetModuleState();
    InitShaderFunctions();
    Init3DFunctions();
    // A uniform's position in this list is the handle the tests pass: 2 is tint, 3 is _tint, 4 is
    // offsets. Adding entries in the middle would shift those numbers.
    vertex_ = {Constant("lc_Matrices", 0, 20, HPC_MATRIX_ROWS, HPARAM_FLOAT, 4, 4, 5),
               Constant("lc_LightingEnabled", 0, 1, HPC_SCALAR, HPARAM_BOOL, 1, 1),
               Constant("tint", 20, 1, HPC_VECTOR, HPARAM_FLOAT, 4, 1), Constant("_tint", 21, 1, HPC_VECTOR, HPARAM_FLOAT, 4, 1),
               Constant("offsets", 22, 3, HPC_VECTOR, HPARAM_FLOAT, 2, 1, 3),
               Constant("lc_AmbientColour", 25, 1, HPC_VECTOR, HPARAM_FLOAT, 4, 1)};
    pixel_ = {Constant("tint", 0, 1, HPC_VECTOR, HPARAM_FLOAT, 4, 1),
              Constant("lc_BaseTexture", 2, 1, HPC_OBJECT, HPARAM_SAMPLER2D, 1, 1)};
    // The device gets pointers into the two vectors, so they must not be resized or reassigned
    // while shaders can still be compiled.
    device_->nextVertexConstants = vertex_.data();
    device_->nextVertexConstantCount = int32_t(vertex_.size());
    device_->nextPixelConstants = pixel_.data();
    device_->nextPixelConstantCount = int32_t(pixel_.size());
  }
  void TearDown() override {
    Value_Free(&result_);
    // Shaders are freed before the base class teardown, the reverse of the order in which they
    // were set up.
    Shader_FreeAll();
    Function_FreeTable();
    GraphicsTest::TearDown();
  }
  bool Load(ShaderImage& img, std::initializer_list<uint32_t> entries) {
    uint32_t body = img.Body(entries);
    // The copy lives in the fixture, so the addresses handed to the loader stay valid after the
    // test's local image goes away, until another Load replaces it. The body is built first, as it
    // has to be part of the copy.
    image_ = img.bytes;
    return Shader_LoadChunk(image_.data() + body, uint32_t(image_.size() - body), image_.data(), uint32_t(image_.size()));
  }
  double Call(const char* name, std::vector<ScriptValue> args) {
    // Clearing the old error first means ErrorHas sees only what this call reports.
    Error_ResetState();
    CallIntoKeptResult(&result_, name, args);
    // Call frees its arguments, so a value handed to it must not be freed or used again by the
    // test. The result stays in result_ until the next call or TearDown.
    for (ScriptValue& v : args) Value_Free(&v);
    return result_.real;
  }
  static ScriptValue R(double d) {
    ScriptValue v;
    Value_SetReal(&v, d);
    return v;
  }
  static ScriptValue S(const char* s) {
    ScriptValue v = {};
    Value_SetString(&v, s);
    return v;
  }
  static ScriptValue A(std::initializer_list<double> values) {
    ScriptValue v;
    // The value is made a valid real first, because Value_SetElement works on an existing value.
    Value_SetReal(&v, 0);
    int32_t i = 0;
    for (double d : values) {
      ScriptValue e = R(d);
      Value_SetElement(&v, &e, i++);
    }
    return v;
  }
  bool ErrorHas(const char* text) const {
    // No message at all counts as not containing the text.
    return Error_GetLastMessage() && strstr(Error_GetLastMessage(), text) != nullptr;
  }
  std::vector<HostShaderConstant> vertex_, pixel_;
  std::vector<uint8_t> image_;
  ScriptValue result_ = {};
};

TEST_F(ShaderTest, ChunkEntriesBecomeShadersAndEmptySourcesAreInvalid) {
  ShaderImage img;
  uint32_t a = img.Entry("sh_ok", "void main(){}", "void main(){}");
  uint32_t b = img.Entry("sh_empty", "void main(){}", "");
  // The middle offset is 0, so sh_empty gets handle 1 although it is third in the list.
  ASSERT_TRUE(Load(img, {a, 0, b}));
  ASSERT_EQ(Shader_Count(), 2);  // the empty offset makes no shader
  EXPECT_STREQ(Shader_Get(1)->name, "sh_empty");
  EXPECT_EQ(Call("shader_is_compiled", {R(0)}), 1);
  EXPECT_EQ(Call("shader_is_compiled", {R(1)}), 0);
  EXPECT_STREQ(Shader_Get(1)->error, "Invalid shader");
  // Using the shader reports the error stored when it was loaded.
  Call("shader_set", {R(1)});
  EXPECT_TRUE(ErrorHas("Invalid shader"));
  EXPECT_TRUE(ErrorHas("Vertex Shader compilation"));
  // Handle 2 is one past the last shader.
  Call("shader_is_compiled", {R(2)});
  EXPECT_TRUE(ErrorHas("Illegal shader handle"));
}

TEST_F(ShaderTest, DamagedChunksAreRefusedAndBadTextsAreAbsent) {
  ShaderImage img;
  uint32_t a = img.Entry("x", "v", "f");
  // Offset 24 is 8 bytes of name and type plus four source offsets of 4 bytes. A bad text offset
  // costs that source alone, and the chunk still loads.
  img.Set32(a + 24, 0xFFFFFF00u);  // the pair-2 vertex text outside the file
  uint32_t body = img.Body({a});
  image_ = img.bytes;
  ASSERT_TRUE(Shader_LoadChunk(image_.data() + body, uint32_t(image_.size() - body), image_.data(),
                               uint32_t(image_.size())));
  EXPECT_EQ(Shader_Get(0)->sources[4], nullptr);
  EXPECT_STREQ(Shader_Get(0)->error, "Invalid shader");
  // A count of 200 would need 800 bytes of offsets, but the chunk has 4 bytes left.
  const uint8_t tooMany[8] = {200, 0, 0, 0, 1, 0, 0, 0};
  EXPECT_FALSE(Shader_LoadChunk(tooMany, 8, image_.data(), uint32_t(image_.size())));
  // The count fits here, but its entry offset, 0xFFF0, lies beyond the end of the image.
  const uint8_t outside[8] = {1, 0, 0, 0, 0xF0, 0xFF, 0, 0};
  EXPECT_FALSE(Shader_LoadChunk(outside, 8, image_.data(), uint32_t(image_.size())));
  ShaderImage huge;
  uint32_t h = huge.Entry("h", "v", "f");
  // Multiplied by 4 this count is 2^32, which is 0 in 32 bits, so a size check done in 32 bits
  // could miss it.
  huge.Set32(h + 40, 0x40000000u);  // attribute count past the file
  EXPECT_FALSE(Load(huge, {h}));
}

TEST_F(ShaderTest, CompilerMessagesMarkTheShaderFailed) {
  ShaderImage img;
  uint32_t a = img.Entry("warn", "v", "f");
  uint32_t b = img.Entry("frag", "v", "f");
  // Any message from the device marks the shader failed, even one that calls itself a warning. It
  // stays set for the second load too.
  device_->nextShaderError = "warning: nothing wrong";
  ASSERT_TRUE(Load(img, {a}));
  EXPECT_EQ(Shader_Get(0)->errorStage, 0);
  device_->nextShaderErrorStage = 1;
  ShaderImage img2;
  uint32_t c = img2.Entry("frag", "v", "f");
  (void)b;
  // Loading still succeeds, and the new shader is added after the first one, as number 1.
  ASSERT_TRUE(Load(img2, {c}));
  EXPECT_EQ(Shader_Get(1)->errorStage, 1);
  EXPECT_TRUE(ErrorHas("Fragment Shader compilation"));  // raised at load time
  // A failed shader has no uniforms to find, so the lookup gives -1.
  EXPECT_EQ(Call("shader_get_uniform", {R(1), S("tint")}), -1);
}

TEST_F(ShaderTest, UniformLookupPrefersTheUnderscoredNameAndTheVertexTable) {
  ShaderImage img;
  ASSERT_TRUE(Load(img, {img.Entry("s", "v", "f")}));
  // Three tables entries could match: tint at 2 and _tint at 3 for the vertex program, and tint
  // for the pixel program. The answer 3 is _tint.
  EXPECT_EQ(Call("shader_get_uniform", {R(0), S("tint")}), 3);
  EXPECT_EQ(Call("shader_get_uniform", {R(0), S("missing")}), -1);
  // A sampler lookup returns the register, 2, and not the position in the pixel table, 1.
  EXPECT_EQ(Call("shader_get_sampler_index", {R(0), S("lc_BaseTexture")}), 2);
  EXPECT_EQ(Shader_Get(0)->baseSampler, 2);
  EXPECT_EQ(Shader_Get(0)->uniforms[SHADER_U_MATRICES], 0);
  Call("shader_get_uniform", {R(0), R(1)});
  EXPECT_TRUE(ErrorHas("Illegal argument type"));
}

TEST_F(ShaderTest, ApplyingUploadsMatricesLightsAndSetsTheBaseStage) {
  ShaderImage img;
  ASSERT_TRUE(Load(img, {img.Entry("s", "v", "f")}));
  Call("d3d_set_lighting", {R(1)});
  Call("d3d_light_define_ambient", {R(0x336699)});
  device_->ClearLog();
  Call("shader_set", {R(0)});
  Call("shader_set", {R(0)});
  // Selecting the shader that is already current does not reach the device again.
  EXPECT_EQ(device_->Count(HREC_SETSHADER), 1);
  // The batch draws its texture on the stage where the shader has lc_BaseTexture, which is
  // register 2.
  EXPECT_EQ(g_Batch.baseStage, 2);
  bool matrices = false, lighting = false, ambient = false;
  // a[1] is the first register and a[2] the register count, so 0 and 20 identify the upload of all
  // five matrices.
  for (const HostRecordedCall* c : Calls(HREC_SHADERCONSTF))
    if (c->a[1] == 0 && c->a[2] == 20) {
      matrices = true;
      float first[16];
      memcpy(first, device_->CallData(*c), 64);
      // The first 64 bytes are one matrix of 16 floats, compared bit for bit with the current
      // view's.
      EXPECT_EQ(0, memcmp(first, &g_View.matrices[0].m[0][0], 64));
    } else if (c->a[1] == 25) {
      const float* f = reinterpret_cast<const float*>(device_->CallData(*c));
      // Script colours hold red in the low byte, so 0x336699 gives a red of 0x99 / 255 = 0.6.
      EXPECT_FLOAT_EQ(f[0], 0x99 / 255.0f);
      ambient = true;
    }
  for (const HostRecordedCall* c : Calls(HREC_SHADERCONSTB))
    lighting = lighting || (c->a[1] == 0 && *reinterpret_cast<const int32_t*>(device_->CallData(*c)) == 1);
  EXPECT_TRUE(matrices);
  EXPECT_TRUE(lighting);
  EXPECT_TRUE(ambient);
  // A matrix change reaches the applied shader at once.
  device_->ClearLog();
  // No shader_set follows, so the upload must come from the transform call itself.
  Call("d3d_transform_set_translation", {R(1), R(2), R(3)});
  ASSERT_GE(device_->Count(HREC_SHADERCONSTF), 1);
  Call("shader_reset", {});
  EXPECT_EQ(device_->CurrentShader(), nullptr);
  EXPECT_EQ(g_Batch.baseStage, 0);
}

TEST_F(ShaderTest, UniformBuiltinsCheckAndPackTheirValues) {
  ShaderImage img;
  ASSERT_TRUE(Load(img, {img.Entry("s", "v", "f")}));
  Call("shader_set", {R(0)});
  device_->ClearLog();
  // Five values after the handle are one more than a uniform can take.
  Call("shader_set_uniform_f", {R(2), R(1), R(2), R(3), R(4), R(5)});
  EXPECT_TRUE(ErrorHas("shader_set_uniform_f: Illegal argument count"));
  Call("shader_set_uniform_f", {R(2), S("a")});
  EXPECT_TRUE(ErrorHas("Illegal argument type"));
  // Neither rejected call may have sent part of its values.
  EXPECT_EQ(device_->Count(HREC_SHADERCONSTF), 0);
  Call("shader_set_uniform_f_array", {R(2), A({1, 2, 3})});
  const HostRecordedCall* c = device_->Last(HREC_SHADERCONSTF);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->a[2], 1);
  const float* f = reinterpret_cast<const float*>(device_->CallData(*c));
  EXPECT_EQ(f[2], 3.0f);
  // Three values for a four-component uniform still fill one register, with the missing component
  // sent as 0.
  EXPECT_EQ(f[3], 0.0f);
  // A float2 array: one group of two per register, cut to the entry's registers.
  Call("shader_set_uniform_f_array", {R(4), A({1, 2, 3, 4, 5, 6, 7, 8})});
  c = device_->Last(HREC_SHADERCONSTF);
  EXPECT_EQ(c->a[1], 22);
  EXPECT_EQ(c->a[2], 3);
  f = reinterpret_cast<const float*>(device_->CallData(*c));
  // Each pair gets its own register of four floats: 1 2 0 0, then 3 4 0 0, then 5 6 0 0. The
  // fourth pair, 7 8, is dropped because the uniform has three registers.
  EXPECT_EQ(f[4], 3.0f);
  EXPECT_EQ(f[6], 0.0f);
  // Fifteen values do not make up a single 4 x 4 matrix, so the call is refused.
  Call("shader_set_uniform_matrix_array", {R(0), A({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15})});
  EXPECT_TRUE(ErrorHas("Illegal array count"));
  std::vector<double> twenty(20, 1.0);
  ScriptValue arr = R(0);
  for (int i = 0; i < 20; ++i) {
    ScriptValue e = R(twenty[i]);
    Value_SetElement(&arr, &e, i);
  }
  Call("shader_set_uniform_matrix_array", {R(0), arr});
  // Twenty values hold one whole matrix, sent as four registers, and the four left over are
  // ignored.
  EXPECT_EQ(device_->Last(HREC_SHADERCONSTF)->a[2], 4);
  Call("shader_set_uniform_i", {R(-1), R(1)});  // no such uniform: nothing, no report
  // A null message and an empty one both count as no report.
  EXPECT_EQ(Error_GetLastMessage() ? std::string(Error_GetLastMessage()) : std::string(), std::string());
}

TEST_F(ShaderTest, ManualClearsDrawWithoutTheShaderAndPutItBack) {
  ShaderImage img;
  ASSERT_TRUE(Load(img, {img.Entry("s", "v", "f")}));
  Call("shader_set", {R(0)});
  HostShader* program = device_->CurrentShader();
  ASSERT_NE(program, nullptr);
  g_Graphics.manualClears = true;
  device_->ClearLog();
  GR_D3D_Clear(0, 1, 0, 1);
  std::vector<const HostRecordedCall*> sets = Calls(HREC_SETSHADER);
  // The first call unbinds the shader so that the clear is drawn without it, and the second binds
  // the same program again.
  ASSERT_EQ(sets.size(), 2u);
  EXPECT_EQ(sets[0]->a[0], 0);
  EXPECT_EQ(device_->CurrentShader(), program);
  // The flag is a global, so it is turned off again for later tests.
  g_Graphics.manualClears = false;
}

TEST_F(ShaderTest, TextureStagesAndTexelSizes) {
  uint32_t texels[256 * 4] = {};
  int32_t slot = GR_Texture_CreateFromData(256, 4, reinterpret_cast<uint8_t*>(texels), sizeof texels);
  ASSERT_GE(slot, 0);
  // A texel is 1 / 256 of the width and 1 / 4 of the height. Without a texture the size is 1.
  EXPECT_EQ(Call("texture_get_texel_width", {R(slot)}), 0.00390625);
  EXPECT_EQ(Call("texture_get_texel_height", {R(slot)}), 0.25);
  EXPECT_EQ(Call("texture_get_texel_width", {R(-1)}), 1);
  device_->ClearLog();
  Call("texture_set_stage", {R(9), R(slot)});
  Call("texture_set_stage", {R(-1), R(slot)});
  // Stages 9 and -1 are out of range and must not reach the device.
  EXPECT_EQ(device_->Count(HREC_SETTEXTURE), 0);
  Call("texture_set_stage", {R(1), R(slot)});
  EXPECT_NE(device_->BoundTexture(1), nullptr);
  // Texture -1 clears the stage.
  Call("texture_set_stage", {R(1), R(-1)});
  EXPECT_EQ(device_->BoundTexture(1), nullptr);
}

// --- the OpenGL device, in a child process (the driver keeps memory of its own)

struct SGLShaderResult {
  // The parent receives this struct as raw bytes through a pipe, so its fields hold their data
  // inline. A pointer would mean nothing in the other process.
  int32_t status;  // 0 ran, 1 no context
  char message[200];
  int32_t compiled;
  int32_t matricesFound;
  int32_t badFailed;
  int32_t badStage;
  int32_t badHasMessage;
};

// Runs in the forked child and records what happened instead of asserting, since the checks are
// made by the parent. The device is made on the context, so it is destroyed first.
void CompileInChild(SGLShaderResult* r) {
  const char* error = "unknown";
  IHostGLContext* context = HostGL_CreateOffscreen(16, 16, &error);
  if (!context) {
    r->status = 1;
    snprintf(r->message, sizeof r->message, "no OpenGL context could be made: %s", error);
    return;
  }
  IHostRenderDevice* d = HostRender_CreateGLDevice(context, &error);
  if (!d) {
    r->status = 1;
    snprintf(r->message, sizeof r->message, "the OpenGL device could not start: %s", error);
    HostGL_Destroy(context);
    return;
  }
  const char* vs =
      "#version 120\nuniform mat4 lc_Matrices[5];\nvoid main(){ gl_FrontColor = gl_Color;"
      " gl_Position = lc_Matrices[4] * gl_Vertex; }\n";
  const char* fs = "#version 120\nuniform sampler2D lc_BaseTexture;\nuniform vec4 tint;\n"
                   "void main(){ gl_FragColor = gl_Color * tint * texture2D(lc_BaseTexture, vec2(0.5)); }\n";
  char message[512];
  int32_t stage = -1;
  HostShader* s = d->CreateShader(vs, fs, nullptr, 0, message, sizeof message, &stage);
  r->compiled = s != nullptr;
  if (s) {
    for (int32_t i = 0; i < d->GetShaderConstantCount(s, true); ++i) {
      HostShaderConstant c;
      // Five matrices of four rows each must be reported as 20 registers, the layout the engine
      // uploads.
      if (d->GetShaderConstant(s, true, i, &c) && strcmp(c.name, "lc_Matrices") == 0)
        r->matricesFound = c.registerCount == 20 && c.constantClass == HPC_MATRIX_ROWS;
    }
    d->ReleaseShader(s);
  }
  // The vertex source is the one that compiled above, so the failure must be blamed on stage 1,
  // the fragment program.
  HostShader* bad = d->CreateShader(vs, "void main(){ this is not glsl }", nullptr, 0, message, sizeof message, &stage);
  r->badFailed = bad == nullptr;
  r->badStage = stage;
  r->badHasMessage = message[0] != 0;
  if (bad) d->ReleaseShader(bad);
  HostRender_DestroyDevice(d);
  HostGL_Destroy(context);
}

TEST(GLShaderTest, GlslPairsCompileAndFailuresCarryTheirStage) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(fds[0]);
    // Static storage starts out zeroed, so fields the child does not reach are sent as 0.
    static SGLShaderResult result;
    CompileInChild(&result);
    ssize_t n = write(fds[1], &result, sizeof result);
    // _exit skips the exit handlers and buffered output copied from the parent, so the child
    // cannot repeat the test program's own shutdown.
    _exit(n == ssize_t(sizeof result) ? 0 : 1);
  }
  // The parent must close its copy of the write end, or read would wait forever if the child died
  // without writing.
  close(fds[1]);
  static SGLShaderResult r;
  memset(&r, 0, sizeof r);
  size_t got = 0;
  // A pipe read may deliver fewer bytes than asked for, so reading goes on until the struct is
  // complete or the pipe ends.
  while (got < sizeof r) {
    ssize_t n = read(fds[0], reinterpret_cast<uint8_t*>(&r) + got, sizeof r - got);
    if (n <= 0) break;
    got += size_t(n);
  }
  close(fds[0]);
  int status = 0;
  // Collects the finished child, and its status goes into the message below if the result came up
  // short.
  waitpid(child, &status, 0);
  ASSERT_EQ(got, sizeof r) << "the compiling process ended early (status " << status << ")";
  // Having no context is kept apart from a failed compile, so this case is handled before any
  // shader result is checked.
  if (r.status == 1) NO_DEVICE_SKIP_OR_FAIL(r.message);
  EXPECT_TRUE(r.compiled);
  EXPECT_TRUE(r.matricesFound);
  EXPECT_TRUE(r.badFailed);
  EXPECT_EQ(r.badStage, 1);
  EXPECT_TRUE(r.badHasMessage);
}

}  // namespace
