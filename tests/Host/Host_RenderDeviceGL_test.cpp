// Device conformance: each family of what the device interface promises,
// drawn through the OpenGL device on the offscreen driver and read back.
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "HostGLScene.h"
#include "Host/Host_RenderDeviceRecording.h"

namespace {

// Render states are 32-bit words, so a float setting travels as its bit pattern, not as a
// converted number: 1.0f becomes 0x3F800000, not 1. memcpy does this without breaking the aliasing
// rules.
uint32_t Bits(float f) {
  uint32_t v;
  memcpy(&v, &f, 4);
  return v;
}

// The pitch is in bytes and may be larger than w * 4, so each pixel is addressed from its row's
// start: x 3, y 2 lies at 2 * pitch + 12. Bytes between rows stay untouched.
void Fill32(uint8_t* bits, int32_t pitch, int32_t w, int32_t h, uint32_t value) {
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) memcpy(bits + y * pitch + x * 4, &value, 4);
}

// --- fog

struct SFogCase {
  const char* name;
  // The table and vertex fog modes. The cases set at most one of them, so a result can be traced
  // to one of the two paths.
  uint32_t table, vertex;
  float start, end, density, z;
  uint32_t want;  // white under red fog
};

// White under red fog keeps red at 255, so green and blue show how much of the white is left.
// Linear at depth 0.5 gives (1 - 0.5) / (1 - 0) = 0.5, or 0x80. Exp gives e^-0.5 = 0.607, or 0x9B;
// exp2 gives e^-0.25 = 0.779, about 0xC6. The vertex exp row has density 2, so e^-1 = 0.368, or
// 0x5E.
TEST(GLDeviceFog, EachModeMixesTheFogColourByDepth) {
  const SFogCase cases[] = {
      {"table linear", HFOG_LINEAR, HFOG_NONE, 0, 1, 1, 0.5f, 0xFF8080},
      {"table exp", HFOG_EXP, HFOG_NONE, 0, 1, 1, 0.5f, 0xFF9B9B},
      {"table exp2", HFOG_EXP2, HFOG_NONE, 0, 1, 1, 0.5f, 0xFFC6C6},
      {"vertex linear", HFOG_NONE, HFOG_LINEAR, 0, 1, 1, 0.25f, 0xFFBFBF},
      {"vertex exp", HFOG_NONE, HFOG_EXP, 0, 1, 2, 0.5f, 0xFF5E5E},
      {"no mode set", HFOG_NONE, HFOG_NONE, 0, 1, 1, 0.5f, 0xFFFFFF},
  };
  for (const SFogCase& c : cases) {
    SCOPED_TRACE(c.name);
    SGLScene r;
    // The extra parentheses around the lambda are needed: the preprocessor would otherwise split
    // the macro's arguments at the commas inside its body.
    SCENE_RUN(([&](IHostRenderDevice* d, SGLScene*) {
                d->SetRenderState(HRS_FOGENABLE, 1);
                d->SetRenderState(HRS_FOGCOLOR, 0xFFFF0000u);
                d->SetRenderState(HRS_FOGTABLEMODE, c.table);
                d->SetRenderState(HRS_FOGVERTEXMODE, c.vertex);
                d->SetRenderState(HRS_FOGSTART, Bits(c.start));
                d->SetRenderState(HRS_FOGEND, Bits(c.end));
                d->SetRenderState(HRS_FOGDENSITY, Bits(c.density));
                bool ok = Scene_Quad(d, 0, 0, 16, 32, c.z, 0xFFFFFFFFu);
                // The fog state changes between two draws of one frame. The right half must come
                // out white, so a switched-off state has to reach the very next draw.
                d->SetRenderState(HRS_FOGENABLE, 0);
                return ok && Scene_Quad(d, 16, 0, 32, 32, c.z, 0xFFFFFFFFu);
              }),
              r);
    EXPECT_TRUE(Scene_Near(r.At(8, 16), c.want));
    EXPECT_EQ(r.At(24, 16), 0xFFFFFFu) << "fog switched off again";
  }
}

// The same quad at depth 0 is drawn twice, and only the range state differs. By depth, linear fog
// gives (64 - 0) / 64 = 1, pure white. By distance from the origin, the corner (8, 8) is 11.3 away
// and keeps 0.82 of its white, while (24, 24) is 33.9 away and keeps 0.47.
TEST(GLDeviceFog, RangeFogMeasuresTheDistanceNotTheDepth) {
  uint32_t got[2];
  for (int32_t range = 0; range < 2; ++range) {
    SGLScene r;
    SCENE_RUN(([&](IHostRenderDevice* d, SGLScene*) {
                d->SetRenderState(HRS_FOGENABLE, 1);
                d->SetRenderState(HRS_FOGCOLOR, 0xFFFF0000u);
                d->SetRenderState(HRS_FOGTABLEMODE, HFOG_NONE);
                d->SetRenderState(HRS_FOGVERTEXMODE, HFOG_LINEAR);
                d->SetRenderState(HRS_RANGEFOGENABLE, uint32_t(range));
                d->SetRenderState(HRS_FOGSTART, Bits(0));
                d->SetRenderState(HRS_FOGEND, Bits(64));
                return Scene_Quad(d, 8, 8, 24, 24, 0, 0xFFFFFFFFu);
              }),
              r);
    got[range] = r.At(16, 16);
  }
  EXPECT_EQ(got[0], 0xFFFFFFu) << "depth 0 is clear of fog";
  // Red fog over white leaves red at 255, so green carries the measurement. The bounds are wide
  // because the centre's value depends on how the corner values are interpolated: at about 25
  // units, 0.6 * 255 is roughly 154.
  uint32_t green = got[1] >> 8 & 0xFF;
  EXPECT_LT(green, 235u) << "points 11 to 34 pixels away are fogged";
  EXPECT_GT(green, 60u);
}

struct SProgramFogCase {
  const char* name;
  const char* fragment;
  // Whether the device is expected to mix its fog into what the program writes.
  bool fogged;
};

// A program that writes gl_FragColor or gl_FragData is fogged by the device's render states, while
// one that declares its own output keeps its colour. The last row shows that the name inside a
// comment must not count as a use. Fogged pixels are white at depth 0.5 in linear fog from 0 to 1,
// so half the white stays: 0xFF8080.
TEST(GLDeviceFog, ProgramsAreFoggedLikeFixedFunctionDrawing) {
  const SProgramFogCase cases[] = {
      {"gl_FragColor", "void main() { gl_FragColor = vec4(1.0); }", true},
      {"gl_FragData, #version 120", "#version 120\nvoid main(void) { gl_FragData[0] = vec4(1.0); }", true},
      {"an output of its own", "#version 130\nout vec4 colour;\nvoid main() { colour = vec4(1.0); }", false},
      {"the word only in a comment", "#version 130\n// not gl_FragColor\nout vec4 colour;\nvoid main() { colour = vec4(1.0); }",
       false},
  };
  for (const SProgramFogCase& c : cases) {
    SCOPED_TRACE(c.name);
    SGLScene r;
    SCENE_RUN(([&](IHostRenderDevice* d, SGLScene* out) {
                char message[512];
                int32_t stage = 0;
                HostShader* s = d->CreateShader("void main() { gl_Position = ftransform(); }", c.fragment, nullptr, 0,
                                                message, sizeof message, &stage);
                if (!s) {
                  // The compiler's text is in a local buffer of the lambda, so it is copied to the
                  // scene before the failure is returned.
                  snprintf(out->message, sizeof out->message, "%.150s", message);
                  return false;
                }
                // The program does not see the device's fog settings among its constants.
                HostShaderConstant k;
                // strstr matches anywhere in a name, so a constant that merely contains "Fog"
                // makes the run fail.
                for (int32_t i = 0; i < d->GetShaderConstantCount(s, true); ++i)
                  if (d->GetShaderConstant(s, true, i, &k) && strstr(k.name, "Fog")) return false;
                d->SetShader(s);
                d->SetRenderState(HRS_FOGENABLE, 1);
                d->SetRenderState(HRS_FOGCOLOR, 0xFFFF0000u);
                d->SetRenderState(HRS_FOGTABLEMODE, HFOG_LINEAR);
                d->SetRenderState(HRS_FOGSTART, Bits(0));
                d->SetRenderState(HRS_FOGEND, Bits(1));
                bool ok = Scene_Quad(d, 0, 0, 16, 32, 0.5f, 0xFFFFFFFFu);
                d->SetRenderState(HRS_FOGENABLE, 0);
                ok = ok && Scene_Quad(d, 16, 0, 32, 32, 0.5f, 0xFFFFFFFFu);
                // The program is taken off the device before its release, so the device is not
                // left with a released program bound.
                d->SetShader(nullptr);
                d->ReleaseShader(s);
                return ok;
              }),
              r);
    EXPECT_TRUE(Scene_Near(r.At(8, 16), c.fogged ? 0xFF8080u : 0xFFFFFFu));
    EXPECT_EQ(r.At(24, 16), 0xFFFFFFu) << "fog switched off again";
  }
}

// Creation must fail, and in stage 1, the fragment program, since the vertex program is valid. The
// reported line has to be the one in the source as given, whether that source has no #version
// line, an old one or a compatibility one.
TEST(GLDeviceFog, ProgramMessagesKeepTheProgramsLineNumbers) {
  const char* programs[] = {"void main() {\n  gl_FragColor = vec4(1.0);\n  nonsense;\n}\n",
                            "#version 120\nvoid main() {\n  gl_FragColor = vec4(1.0);\n  nonsense;\n}\n",
                            "#version 330 compatibility\nvoid main() {\n  gl_FragColor = vec4(1.0);\n  nonsense;\n}\n"};
  for (const char* fragment : programs) {
    SCOPED_TRACE(fragment);
    SGLScene r;
    SCENE_RUN(([&](IHostRenderDevice* d, SGLScene* out) {
                int32_t stage = 0;
                HostShader* s = d->CreateShader("void main() { gl_Position = ftransform(); }", fragment, nullptr, 0,
                                                out->message, sizeof out->message, &stage);
                return !s && stage == 1;
              }),
              r);
    int32_t line = strncmp(fragment, "#version", 8) == 0 ? 4 : 3;
    EXPECT_NE(strstr(r.message, (":" + std::to_string(line) + "(").c_str()), nullptr) << r.message;
  }
}

// --- stencil

struct SStencilStep {
  // The rectangle in pixels whose stencil values this step changes.
  float x0, y0, x1, y1;
  // The stencil states of the step. The cases use func 8, which lets every pixel pass, so `pass`
  // is the operation that decides what is stored.
  uint32_t func, ref, pass, writeMask;
};
struct SStencilCase {
  const char* name;
  // Steps drawn in order into the same stencil buffer, each building on the values the earlier
  // ones left.
  std::vector<SStencilStep> masks;
  // The test applied to the final green quad.
  uint32_t func, ref;
  uint32_t inside, outside;  // pixel (8, 16) and (24, 16) after a green full-frame quad
};

// The steps shape the stencil, then a green quad over the whole frame shows which values pass. In
// "two increments meet" the left half counts 0, 1, 2 and the right half 0, 1, so equal to 2 passes
// on the left alone. Decrementing 0 wraps to 255, while the saturating form stays at 0, which
// leaves both halves at 0 and both green. Inverting 0 gives 255.
TEST(GLDeviceStencil, MasksClipLaterDrawing) {
  const SStencilCase cases[] = {
      {"replace then equal", {{0, 0, 16, 32, 8, 1, HSTENCILOP_REPLACE, 0xFF}}, 3, 1, 0x00FF00, 0},
      {"two increments meet", {{0, 0, 16, 32, 8, 0, HSTENCILOP_INCR, 0xFF}, {0, 0, 16, 32, 8, 0, HSTENCILOP_INCRSAT, 0xFF},
                                {16, 0, 32, 32, 8, 0, HSTENCILOP_INCR, 0xFF}}, 3, 2, 0x00FF00, 0},
      {"decrement wraps", {{0, 0, 16, 32, 8, 0, HSTENCILOP_DECR, 0xFF}}, 3, 255, 0x00FF00, 0},
      {"saturating decrement stops at 0", {{0, 0, 16, 32, 8, 0, HSTENCILOP_DECRSAT, 0xFF}}, 3, 0, 0x00FF00, 0x00FF00},
      {"invert", {{0, 0, 16, 32, 8, 0, HSTENCILOP_INVERT, 0xFF}}, 6, 0, 0x00FF00, 0},
      {"write mask keeps the buffer", {{0, 0, 16, 32, 8, 1, HSTENCILOP_REPLACE, 0}}, 3, 1, 0, 0},
      {"zero clears", {{0, 0, 32, 32, 8, 5, HSTENCILOP_REPLACE, 0xFF}, {0, 0, 16, 32, 8, 0, HSTENCILOP_ZERO, 0xFF}},
       3, 5, 0, 0x00FF00},
  };
  for (const SStencilCase& c : cases) {
    SCOPED_TRACE(c.name);
    SGLScene r;
    SCENE_RUN(([&](IHostRenderDevice* d, SGLScene*) {
                bool ok = true;
                d->SetRenderState(HRS_STENCILENABLE, 1);
                // The steps draw red quads for their effect on the stencil. With colour writes off
                // they leave the frame black, so a pixel the final test rejects reads 0.
                d->SetRenderState(HRS_COLORWRITEENABLE, 0);
                for (const SStencilStep& m : c.masks) {
                  d->SetRenderState(HRS_STENCILFUNC, m.func);
                  d->SetRenderState(HRS_STENCILREF, m.ref);
                  d->SetRenderState(HRS_STENCILPASS, m.pass);
                  d->SetRenderState(HRS_STENCILWRITEMASK, m.writeMask);
                  ok = ok && Scene_Quad(d, m.x0, m.y0, m.x1, m.y1, 0, 0xFFFF0000u);
                }
                // Colour writes must be back on before the final quad, or it would pass the
                // stencil test without showing.
                d->SetRenderState(HRS_COLORWRITEENABLE, 15);
                // The final quad must only test the stencil, so the operation left over from the
                // last step is replaced.
                d->SetRenderState(HRS_STENCILPASS, HSTENCILOP_KEEP);
                d->SetRenderState(HRS_STENCILFUNC, c.func);
                d->SetRenderState(HRS_STENCILREF, c.ref);
                // Compares all eight bits; a narrower mask would let 255 look equal to smaller
                // values.
                d->SetRenderState(HRS_STENCILMASK, 0xFF);
                return ok && Scene_Quad(d, 0, 0, 32, 32, 0, 0xFF00FF00u);
              }),
              r);
    EXPECT_EQ(r.At(8, 16), c.inside);
    EXPECT_EQ(r.At(24, 16), c.outside);
  }
}

// --- depth and stencil clears

// A clear of depth and stencil nothing wrote since the last one may be left
// out; one after drawing that wrote them must still reach the buffer.
TEST(GLDeviceClears, DepthAndStencilWrittenBetweenClearsAreClearedAgain) {
  struct Case {
    const char* name;
    bool depth, stencil;  // what the drawing between the two clears writes
  } cases[] = {{"nothing written", false, false}, {"depth written", true, false}, {"stencil written", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SGLScene r;
    SCENE_RUN(([&](IHostRenderDevice* d, SGLScene*) {
                // With the depth test off a draw writes no depth either, so this state alone
                // decides whether the quad below leaves 0.2 behind.
                d->SetRenderState(HRS_ZENABLE, c.depth ? 1 : 0);
                d->SetRenderState(HRS_ZFUNC, 8);  // always
                d->SetRenderState(HRS_STENCILENABLE, c.stencil ? 1 : 0);
                d->SetRenderState(HRS_STENCILFUNC, 8);
                d->SetRenderState(HRS_STENCILREF, 1);
                d->SetRenderState(HRS_STENCILPASS, HSTENCILOP_REPLACE);
                bool ok = Scene_Quad(d, 0, 0, 32, 32, 0.2f, 0xFFFF0000u);
                // Resets depth to 1 and stencil to 0. If the device wrongly left this out after
                // depth was written, the green quad at 0.5 would meet the old 0.2 and fail "less";
                // after stencil was written it would meet 1 and fail "equal to 0". Either way the
                // pixel would stay black. With nothing written, leaving it out changes nothing.
                ok = ok && d->Clear(HCLEAR_TARGET | HCLEAR_ZBUFFER | HCLEAR_STENCIL, 0xFF000000u, 1, 0);
                // Behind 0.2 but in front of a cleared 1.0, where the stencil is back at 0.
                d->SetRenderState(HRS_ZENABLE, 1);
                d->SetRenderState(HRS_ZFUNC, 2);  // less
                d->SetRenderState(HRS_STENCILENABLE, 1);
                d->SetRenderState(HRS_STENCILFUNC, 3);  // equal
                d->SetRenderState(HRS_STENCILREF, 0);
                d->SetRenderState(HRS_STENCILPASS, HSTENCILOP_KEEP);
                return ok && Scene_Quad(d, 0, 0, 32, 32, 0.5f, 0xFF00FF00u);
              }),
              r);
    EXPECT_EQ(r.At(16, 16), 0x00FF00u);
  }
}

// --- render targets

TEST(GLDeviceTargets, TwoTargetsAreWrittenInOnePass) {
  SGLScene r;
  SCENE_RUN(([](IHostRenderDevice* d, SGLScene* out) {
              HostCaps caps;
              d->GetCaps(&caps);
              // A device with a single target fails the test here rather than skipping it.
              if (caps.numSimultaneousRTs < 2) return false;
              char message[256];
              int32_t stage = 0;
              HostShader* s = d->CreateShader(
                  "void main() { gl_Position = ftransform(); }",
                  "void main() { gl_FragData[0] = vec4(1.0, 0.0, 0.0, 1.0); gl_FragData[1] = vec4(0.0, 0.0, 1.0, 1.0); }",
                  nullptr, 0, message, sizeof message, &stage);
              HostSurface* a = d->CreateRenderTarget(kSceneSide, kSceneSide, HFMT_A8R8G8B8, 0, false);
              HostSurface* b = d->CreateRenderTarget(kSceneSide, kSceneSide, HFMT_A8R8G8B8, 0, false);
              bool ok = s && a && b && d->SetRenderTarget(0, a) && d->SetRenderTarget(1, b);
              // An index the device has not got is refused and leaves the others alone.
              ok = ok && !d->SetRenderTarget(caps.numSimultaneousRTs, a) && !d->GetRenderTarget(caps.numSimultaneousRTs);
              // Both targets are bound at this point, so one clear must fill both with green.
              ok = ok && d->Clear(HCLEAR_TARGET, 0xFF00FF00u, 1, 0);
              ok = ok && d->SetShader(s) && Scene_Quad(d, 0, 0, 16, 32, 0, 0xFFFFFFFFu);
              d->SetShader(nullptr);
              // With the second target gone, the yellow quad may reach the first one alone; the
              // second keeps its green at the same place.
              ok = ok && d->SetRenderTarget(1, nullptr) && Scene_Quad(d, 16, 0, 32, 16, 0, 0xFFFFFF00u);
              ok = ok && Scene_Read(d, a, out, 0) && Scene_Read(d, b, out, 1);
              // Set because the lambda has filled the scene's images itself, from the two targets
              // rather than the window.
              out->readOwn = true;
              HostSurface* back = d->GetBackBuffer();
              // The window goes back into slot 0 before the two targets are released, so no
              // released surface stays bound.
              d->SetRenderTarget(0, back);
              d->ReleaseSurface(back);
              d->ReleaseSurface(a);
              d->ReleaseSurface(b);
              d->ReleaseShader(s);
              return ok;
            }),
            r);
  EXPECT_EQ(r.At(8, 8, 0), 0xFF0000u) << "first target";
  EXPECT_EQ(r.At(8, 8, 1), 0x0000FFu) << "second target, same pass";
  EXPECT_EQ(r.At(24, 24, 0), 0x00FF00u) << "both targets cleared";
  EXPECT_EQ(r.At(24, 24, 1), 0x00FF00u);
  EXPECT_EQ(r.At(24, 8, 0), 0xFFFF00u) << "drawn after the second target was taken away";
  EXPECT_EQ(r.At(24, 8, 1), 0x00FF00u);
}

// --- a surface that holds one cleared colour

// A whole clear of a surface may wait until the surface is drawn into or
// read; every way in or out of it must then see the cleared colour.
struct SOwedCase {
  const char* name;
  // Runs after surface `s` (the level of texture `t`) was cleared whole to
  // kOwed; `other` is a second surface cleared to kGreen with a red quad
  // over its top left; `back` is the window. Image 0 is read from `s`,
  // image 1 from the surface the case names.
  // `then` may let go of `s` (and set it to null) or make `second` a surface of its own.
  std::function<bool(IHostRenderDevice*, HostTexture* t, HostSurface*& s, HostSurface* other, HostSurface* back,
                     HostSurface** second)>
      then;
  struct SWant {
    // Image 0 is the texture's level and image 1 the second surface; x and y are in pixels from
    // the top left.
    int32_t image, x, y;
    uint32_t argb;  // the whole pixel, alpha too
  };
  std::vector<SWant> want;
};

// The four bytes of kOwed all differ and its alpha is not full, so a swapped channel or a lost
// alpha shows up in an exact comparison.
constexpr uint32_t kOwed = 0x80336699u, kGreen = 0xFF00FF00u, kRed = 0xFFFF0000u, kBlack = 0xFF000000u,
                   kBlue = 0xFF0000FFu;

// Prepares the surfaces, lets the case act and reads both images back. The cleared surface is
// prepared last, so nothing but the case's own action comes between its whole clear and the
// checks. Every path releases what it acquired through the references still held at the end.
void ExpectOwed(const SOwedCase& c) {
  SCOPED_TRACE(c.name);
  SGLScene r;
  SCENE_RUN(([&](IHostRenderDevice* d, SGLScene* out) {
              // A texture with render target usage, so that one surface can be cleared, drawn
              // into, locked and sampled by the cases.
              HostTexture* t = d->CreateTexture(kSceneSide, kSceneSide, 1, HUSAGE_RENDERTARGET, HFMT_A8R8G8B8,
                                                HPOOL_DEFAULT);
              HostSurface* s = t ? d->GetSurfaceLevel(t, 0) : nullptr;
              HostSurface* other = d->CreateRenderTarget(kSceneSide, kSceneSide, HFMT_A8R8G8B8, 0, false);
              HostSurface* back = d->GetBackBuffer();
              // The order matters: `other` is finished first, then `s` is bound and cleared. `s`
              // is therefore still target 0 when the case starts, and cases can draw or clear
              // straight into it.
              bool ok = s && other && d->SetRenderTarget(0, other) &&
                        d->Clear(HCLEAR_TARGET, kGreen, 1, 0) && Scene_Quad(d, 0, 0, 16, 16, 0, kRed) &&
                        d->SetRenderTarget(0, s) && d->Clear(HCLEAR_TARGET, kOwed, 1, 0);
              // A case that names no second surface gets the window as image 1.
              HostSurface* second = back;
              ok = ok && c.then(d, t, s, other, back, &second);
              // The texture and the targets are unbound before the reads and releases, whatever
              // bindings the case left behind.
              d->SetTexture(0, nullptr);
              d->SetRenderTarget(1, nullptr);
              d->SetRenderTarget(0, back);
              // `then` may have let go of the texture's level: read the texture through a new one.
              HostSurface* level = t ? d->GetSurfaceLevel(t, 0) : nullptr;
              ok = ok && Scene_Read(d, level, out, 0) && Scene_Read(d, second, out, 1);
              out->readOwn = true;
              d->ReleaseSurface(level);
              // A surface the case created belongs to this function. `back` and `other` are
              // released below in their own right, so releasing them here as well would drop one
              // reference too many.
              if (second != back && second != other) d->ReleaseSurface(second);
              // Null when the case has already released the surface.
              if (s) d->ReleaseSurface(s);
              d->ReleaseSurface(other);
              d->ReleaseSurface(back);
              d->ReleaseTexture(t);
              return ok;
            }),
            r);
  // Compares the raw pixels, indexed as y * kSceneSide + x, because At() returns the colour
  // without its alpha.
  for (const auto& w : c.want)
    EXPECT_EQ(r.pixels[w.image][w.y * kSceneSide + w.x], w.argb)
        << "image " << w.image << " at " << w.x << "," << w.y;
}

TEST(GLDeviceOwedClear, EveryWayInOrOutOfTheSurfaceSeesTheClearedColour) {
  using H = IHostRenderDevice;
  const SOwedCase cases[] = {
      {"drawn into in part",
       [](H* d, HostTexture*, HostSurface*&, HostSurface*, HostSurface*, HostSurface**) {
         // The left half is drawn over, so the right half can be right only if the waiting clear
         // reached the surface first.
         return Scene_Quad(d, 0, 0, 16, 32, 0, kRed);
       },
       {{0, 8, 8, kRed}, {0, 24, 8, kOwed}}},
      {"cleared again in part",
       [](H* d, HostTexture*, HostSurface*&, HostSurface*, HostSurface*, HostSurface**) {
         // The viewport limits this clear to pixels 8 to 23 in both directions. It must not be
         // taken for a whole clear that replaces the waiting colour, so the corners still show
         // kOwed.
         return d->SetViewport(HostViewport{8, 8, 16, 16, 0, 1}) && d->Clear(HCLEAR_TARGET, kBlue, 1, 0);
       },
       {{0, 2, 2, kOwed}, {0, 16, 16, kBlue}, {0, 30, 30, kOwed}}},
      {"cleared again whole",
       [](H* d, HostTexture*, HostSurface*&, HostSurface*, HostSurface*, HostSurface**) {
         // A second whole clear replaces the first, and the older colour must not come back later.
         return d->Clear(HCLEAR_TARGET, kBlue, 1, 0);
       },
       {{0, 2, 2, kBlue}}},
      {"sampled into the window",
       [](H* d, HostTexture* t, HostSurface*&, HostSurface*, HostSurface* back, HostSurface**) {
         d->SetTexture(0, t);
         // Selecting the texture argument for both colour and alpha passes the texel through
         // unchanged, so the window must hold kOwed including its alpha of 0x80.
         d->SetTextureStageState(0, HTSS_COLOROP, HTOP_SELECTARG1);
         d->SetTextureStageState(0, HTSS_ALPHAOP, HTOP_SELECTARG1);
         return d->SetRenderTarget(0, back) && Scene_Quad(d, 0, 0, 32, 32, 0, 0xFFFFFFFFu);
       },
       {{1, 16, 16, kOwed}}},
      {"copied whole into the window",
       [](H* d, HostTexture*, HostSurface*& s, HostSurface*, HostSurface* back, HostSurface**) {
         // No rectangles means the whole surface. Opposite corners are checked, so a copy that
         // covers just part of the window fails.
         return d->SetRenderTarget(0, back) && d->StretchRect(s, nullptr, back, nullptr, HTEXF_POINT);
       },
       {{1, 0, 0, kOwed}, {1, 31, 31, kOwed}}},
      {"copied in part into the window's top right",
       [](H* d, HostTexture*, HostSurface*& s, HostSurface*, HostSurface* back, HostSurface**) {
         // The source quarter lands at x 16 to 31, y 0 to 15. The black checks to its left and
         // below catch a partial copy handled as a whole one.
         HostRect from{0, 0, 16, 16}, to{16, 0, 32, 16};
         return d->SetRenderTarget(0, back) && d->StretchRect(s, &from, back, &to, HTEXF_LINEAR);
       },
       {{1, 24, 8, kOwed}, {1, 8, 8, kBlack}, {1, 24, 24, kBlack}}},
      {"copied in part onto a drawn surface",
       [](H* d, HostTexture*, HostSurface*& s, HostSurface* other, HostSurface*, HostSurface** second) {
         // The target already has contents, so its red quarter and its green must survive beside
         // the copied quarter.
         HostRect from{0, 0, 16, 16}, to{16, 16, 32, 32};
         *second = other;
         return d->StretchRect(s, &from, other, &to, HTEXF_POINT);
       },
       {{1, 8, 8, kRed}, {1, 24, 24, kOwed}, {1, 24, 8, kGreen}}},
      {"copied in part onto a surface that holds another cleared colour",
       [](H* d, HostTexture*, HostSurface*& s, HostSurface*, HostSurface*, HostSurface** second) {
         HostRect from{0, 0, 16, 16}, to{0, 16, 16, 32};
         *second = d->CreateRenderTarget(kSceneSide, kSceneSide, HFMT_A8R8G8B8, 0, false);
         // Source and target have both just been cleared and not drawn into. The target's blue
         // must be in place before the partial copy, or the three quarters outside the copy would
         // be wrong.
         bool ok = *second && d->SetRenderTarget(0, *second) && d->Clear(HCLEAR_TARGET, kBlue, 1, 0) &&
                   d->StretchRect(s, &from, *second, &to, HTEXF_POINT);
         return ok;
       },
       {{1, 8, 24, kOwed}, {1, 8, 8, kBlue}, {1, 24, 24, kBlue}}},
      {"a drawn surface copied in part onto it",
       [](H* d, HostTexture*, HostSurface*& s, HostSurface* other, HostSurface*, HostSurface**) {
         // The reverse direction: `s` receives a quarter and must show its own cleared colour
         // around it.
         HostRect from{0, 0, 16, 16}, to{16, 16, 32, 32};
         return d->StretchRect(other, &from, s, &to, HTEXF_POINT);
       },
       {{0, 24, 24, kRed}, {0, 8, 8, kOwed}, {0, 24, 8, kOwed}}},
      {"copied whole, then drawn into in part",
       [](H* d, HostTexture*, HostSurface*& s, HostSurface* other, HostSurface*, HostSurface** second) {
         *second = other;
         // If a whole copy merely hands the colour on, the two surfaces must still be independent
         // afterwards: drawing blue into `other` may not change `s`, and the right half of `other`
         // must show the copied colour.
         return d->StretchRect(s, nullptr, other, nullptr, HTEXF_POINT) && d->SetRenderTarget(0, other) &&
                Scene_Quad(d, 0, 0, 16, 32, 0, kBlue);
       },
       {{1, 8, 8, kBlue}, {1, 24, 24, kOwed}, {0, 8, 8, kOwed}}},
      {"given new texels",
       [](H* d, HostTexture* t, HostSurface*&, HostSurface*, HostSurface*, HostSurface**) {
         HostLockedRect locked;
         if (!d->LockRect(t, 0, nullptr, &locked, 0)) return false;
         // Writes the whole level through the lock. A clear still waiting at this point must not
         // be carried out after the unlock, or it would wipe out the blue.
         Fill32(static_cast<uint8_t*>(locked.bits), locked.pitch, kSceneSide, kSceneSide, kBlue);
         return d->UnlockRect(t, 0);
       },
       {{0, 8, 8, kBlue}, {0, 24, 24, kBlue}}},
      {"its surface let go while the texture lives",
       [](H* d, HostTexture*, HostSurface*& s, HostSurface* other, HostSurface*, HostSurface**) {
         // Another surface takes slot 0 first, so the binding is not what keeps `s` alive.
         bool ok = d->SetRenderTarget(0, other);
         d->ReleaseSurface(s);  // the last reference but the texture's
         s = nullptr;
         return ok;
       },
       {{0, 16, 16, kOwed}}},
      {"a second target of a pass",
       [](H* d, HostTexture*, HostSurface*& s, HostSurface* other, HostSurface*, HostSurface**) {
         HostCaps caps;
         d->GetCaps(&caps);
         // `s` is still target 0 here, so the same quad drawn into it gives the pixels the case
         // expects.
         if (caps.numSimultaneousRTs < 2) return Scene_Quad(d, 0, 0, 16, 32, 0, kRed);  // one target only
         // `s` sits in the second slot, so its clear has to be carried out for that slot as well,
         // not just for slot 0.
         return d->SetRenderTarget(0, other) && d->SetRenderTarget(1, s) && Scene_Quad(d, 0, 0, 16, 32, 0, kRed);
       },
       {{0, 8, 8, kRed}, {0, 24, 24, kOwed}}},
  };
  for (const SOwedCase& c : cases) ExpectOwed(c);
}

// --- textures

struct SFormatCase {
  const char* name;
  HostFormat format;
  std::vector<uint8_t> texel;  // one texel, or one 4x4 block
  // The expected colour without alpha, compared with the tolerance of Scene_Near.
  uint32_t want;
};

// A 4x4 texture of one texel (or one block) drawn over the frame.
void ExpectSampled(const SFormatCase& c) {
  SCOPED_TRACE(c.name);
  SGLScene r;
  SCENE_RUN(([&](IHostRenderDevice* d, SGLScene*) {
              // Eight bytes or more is taken as one compressed block, since the plain formats
              // listed here have at most four bytes a texel. A plain format of eight bytes would
              // be mistaken for a block and fill only part of the texture.
              bool block = c.texel.size() >= 8;
              HostTexture* t = Scene_Texture(d, 4, 4, 1, c.format, [&](int32_t, uint8_t* bits, int32_t pitch) {
                // One block covers the whole 4x4 texture, so there is a single row of blocks and
                // the pitch does not matter.
                if (block) memcpy(bits, c.texel.data(), c.texel.size());
                else
                  for (int32_t y = 0; y < 4; ++y)
                    for (int32_t x = 0; x < 4; ++x)
                      memcpy(bits + y * pitch + x * int32_t(c.texel.size()), c.texel.data(), c.texel.size());
              });
              if (!t) return false;
              d->SetTexture(0, t);
              // Shows the texture alone. The texels are uniform over the texture, so filtering and
              // coordinates cannot change the result.
              d->SetTextureStageState(0, HTSS_COLOROP, HTOP_SELECTARG1);
              d->SetTextureStageState(0, HTSS_ALPHAOP, HTOP_SELECTARG1);
              bool ok = Scene_Quad(d, 0, 0, 32, 32, 0, 0xFFFFFFFFu);
              d->SetTexture(0, nullptr);
              d->ReleaseTexture(t);
              return ok;
            }),
            r);
  EXPECT_TRUE(Scene_Near(r.At(16, 16), c.want));
}

// Shared by two tests, so the driver's own block sampling and the path without it must give the
// same colours.
const SFormatCase kBlockCases[] = {
    {"DXT1", HFMT_DXT1, {0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0}, 0xFF0000},
    {"DXT3", HFMT_DXT3, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xE0, 0x07, 0xE0, 0x07, 0, 0, 0, 0}, 0x00FF00},
    {"DXT5", HFMT_DXT5, {0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0x1F, 0x00, 0x1F, 0x00, 0, 0, 0, 0}, 0x0000FF},
};

TEST(GLDeviceTextures, EveryFormatSamplesItsTexels) {
  // Formats with a single float channel are expected to read green and blue as full, while the
  // depth formats repeat their value in all three channels.
  const SFormatCase cases[] = {
      {"A8R8G8B8", HFMT_A8R8G8B8, {0x99, 0x66, 0x33, 0xFF}, 0x336699},
      {"X8R8G8B8", HFMT_X8R8G8B8, {0x99, 0x66, 0x33, 0x00}, 0x336699},
      {"A4R4G4B4", HFMT_A4R4G4B4, {0x6A, 0xF3}, 0x3366AA},
      {"R16F", HFMT_R16F, {0x00, 0x38}, 0x80FFFF},
      {"R32F", HFMT_R32F, {0x00, 0x00, 0x80, 0x3E}, 0x40FFFF},
      {"D16", HFMT_D16, {0x00, 0x80}, 0x808080},
      {"D32", HFMT_D32, {0xFF, 0xFF, 0xFF, 0x3F}, 0x404040},
      {"D24S8", HFMT_D24S8, {0x00, 0x00, 0x00, 0xC0}, 0xC0C0C0},
  };
  for (const SFormatCase& c : cases) ExpectSampled(c);
  for (const SFormatCase& c : kBlockCases) ExpectSampled(c);
}

TEST(GLDeviceTextures, BlockFormatsAreDecodedWhereTheDriverLacksThem) {
  // The driver is told to leave its block formats out; uploading blocks to it would fail.
  setenv("MESA_EXTENSION_OVERRIDE", "-GL_EXT_texture_compression_s3tc", 1);
  // The variable is set before these calls because each of them runs a scene of its own, which is
  // where the driver reads it.
  for (const SFormatCase& c : kBlockCases) ExpectSampled(c);
  // Tests that run later in the same process must see the driver's normal extensions again.
  unsetenv("MESA_EXTENSION_OVERRIDE");
}

// 50 is cast to the enum without being one of the formats the devices accept. The recording device
// must refuse it as the OpenGL one does, so code tried against the recording cannot pass with a
// format that fails on screen.
TEST(GLDeviceTextures, FormatsOutsideTheTableAreRefusedByBothDevices) {
  CRecordingRenderDevice recording;
  EXPECT_EQ(recording.CreateTexture(4, 4, 1, 0, HostFormat(50), HPOOL_MANAGED), nullptr);
  SGLScene r;
  SCENE_RUN(([](IHostRenderDevice* d, SGLScene*) { return !d->CreateTexture(4, 4, 1, 0, HostFormat(50), HPOOL_MANAGED); }),
            r);
}

TEST(GLDeviceTextures, MipLevelsAreSampledWhenTheMipFilterAsks) {
  // One colour for each level of a 32x32 texture, whose sides are 32, 16, 8, 4, 2 and 1, so the
  // colour read back names the level that was sampled.
  const uint32_t colours[6] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFF00u, 0xFF00FFFFu, 0xFFFF00FFu};
  uint32_t got[2];
  for (int32_t mip = 0; mip < 2; ++mip) {
    SGLScene r;
    SCENE_RUN(([&](IHostRenderDevice* d, SGLScene*) {
                HostTexture* t = Scene_Texture(d, 32, 32, 6, HFMT_A8R8G8B8, [&](int32_t level, uint8_t* bits, int32_t pitch) {
                  Fill32(bits, pitch, 32 >> level, 32 >> level, colours[level]);
                });
                if (!t) return false;
                d->SetTexture(0, t);
                d->SetTextureStageState(0, HTSS_COLOROP, HTOP_SELECTARG1);
                d->SetSamplerState(0, HSAMP_MIPFILTER, mip ? HTEXF_POINT : HTEXF_NONE);
                // 32 texels over 4 pixels: level 3 is the one that fits.
                bool ok = Scene_Quad(d, 8, 8, 12, 12, 0, 0xFFFFFFFFu);
                d->ReleaseTexture(t);
                return ok;
              }),
              r);
    got[mip] = r.At(10, 10);
  }
  EXPECT_EQ(got[0], 0xFF0000u) << "no mip filter: level 0";
  EXPECT_EQ(got[1], 0xFFFF00u) << "point mip filter: level 3";
}

// --- samplers and stages

TEST(GLDeviceSamplers, EveryStageKeepsItsOwnSamplerStates) {
  // Stage 0 white; stage `s` modulates with a 2x1 texture (black, white) over
  // u 0..2: wrap repeats it, clamp holds the white edge.
  for (int32_t stage = 1; stage < 8; stage += 3) {
    SCOPED_TRACE(stage);
    SGLScene r;
    SCENE_RUN(([&](IHostRenderDevice* d, SGLScene*) {
                HostTexture* white = Scene_Texture(d, 1, 1, 1, HFMT_A8R8G8B8,
                                                   [](int32_t, uint8_t* b, int32_t p) { Fill32(b, p, 1, 1, 0xFFFFFFFFu); });
                HostTexture* pair = Scene_Texture(d, 2, 1, 1, HFMT_A8R8G8B8, [](int32_t, uint8_t* b, int32_t) {
                  const uint32_t px[2] = {0xFF000000u, 0xFFFFFFFFu};
                  // The texture has a single row, so both texels are copied at once and the pitch
                  // is not needed.
                  memcpy(b, px, 8);
                });
                // Stage 0 multiplies white by the white vertex colour and each later stage
                // multiplies the running result by its texture. White changes nothing, so the
                // frame shows the black and white pair of the last stage.
                for (int32_t s = 0; s <= stage; ++s) {
                  d->SetTexture(s, s == stage ? pair : white);
                  d->SetTextureStageState(s, HTSS_COLOROP, HTOP_MODULATE);
                  d->SetTextureStageState(s, HTSS_COLORARG1, HTA_TEXTURE);
                  d->SetTextureStageState(s, HTSS_COLORARG2, s == 0 ? HTA_DIFFUSE : HTA_CURRENT);
                }
                // Only the last stage's addressing changes between the two quads. A state that
                // landed on another stage would affect plain white, and the two quads would look
                // alike. With u from 0 to 2 over 32 pixels a texel is 8 pixels wide: x 20 is u
                // 1.28, which clamps to the white edge or wraps to 0.28, the black texel.
                d->SetSamplerState(stage, HSAMP_ADDRESSU, HTADDRESS_CLAMP);
                bool ok = Scene_Quad(d, 0, 0, 32, 16, 0, 0xFFFFFFFFu, 2, 1);
                d->SetSamplerState(stage, HSAMP_ADDRESSU, HTADDRESS_WRAP);
                ok = ok && Scene_Quad(d, 0, 16, 32, 32, 0, 0xFFFFFFFFu, 2, 1);
                for (int32_t s = 0; s <= stage; ++s) d->SetTexture(s, nullptr);
                d->ReleaseTexture(white);
                d->ReleaseTexture(pair);
                return ok;
              }),
              r);
    EXPECT_EQ(r.At(4, 8), 0u) << "first texel is black";
    EXPECT_EQ(r.At(12, 8), 0xFFFFFFu);
    EXPECT_EQ(r.At(20, 8), 0xFFFFFFu) << "clamped: the edge texel";
    EXPECT_EQ(r.At(20, 24), 0u) << "wrapped: the first texel again";
  }
}

// --- vertex usages and shader attributes

// One element of each of the 14 engine usages (as vertex formats declare
// them); the shader names its inputs in the same order and shows the one
// `pick` selects.
const uint8_t kUsages[14] = {HDECLUSAGE_POSITION, HDECLUSAGE_COLOR,       HDECLUSAGE_NORMAL,    HDECLUSAGE_TEXCOORD,
                             HDECLUSAGE_BLENDWEIGHT, HDECLUSAGE_BLENDWEIGHT, HDECLUSAGE_TANGENT, HDECLUSAGE_TANGENT,
                             HDECLUSAGE_BINORMAL, HDECLUSAGE_TESSFACTOR, HDECLUSAGE_POSITIONT, HDECLUSAGE_FOG,
                             HDECLUSAGE_DEPTH,    HDECLUSAGE_SAMPLE};

TEST(GLDeviceVertices, EveryUsageReachesTheShaderThroughItsAttributeName) {
  SGLScene r;
  SCENE_RUN(([](IHostRenderDevice* d, SGLScene*) {
              std::string vs = "uniform float pick;\nvarying vec4 shown;\n";
              const char* names[14];
              // Static, so the name pointers refer to storage that outlives the loop and the
              // lambda. Eight bytes hold the longest name, in_13, with its terminator.
              static char text[14][8];
              for (int32_t i = 0; i < 14; ++i) {
                snprintf(text[i], sizeof text[i], "in_%d", i);
                names[i] = text[i];
                vs += std::string("attribute vec4 ") + text[i] + ";\n";
              }
              vs += "void main() {\n  gl_Position = gl_ModelViewProjectionMatrix * vec4(in_0.xyz, 1.0);\n  shown = in_0;\n";
              // The comparisons amount to pick > i - 0.5 and run in rising order, so the last true
              // one wins. For pick 3 the tests for 1, 2 and 3 hold and the one for 4 does not,
              // which leaves in_3.
              for (int32_t i = 1; i < 14; ++i)
                vs += "  if (pick > " + std::to_string(i) + ".5 - 1.0) shown = in_" + std::to_string(i) + ";\n";
              vs += "}\n";
              char message[512];
              int32_t stage = 0;
              HostShader* s = d->CreateShader(vs.c_str(), "varying vec4 shown; void main() { gl_FragColor = vec4(shown.rgb, 1.0); }",
                                              names, 14, message, sizeof message, &stage);
              if (!s) {
                fprintf(stderr, "%s\n", message);
                return false;
              }
              // Element 0 is the position (float3), 1 a colour word, 3 unsigned bytes, the rest four floats.
              HostVertexElement e[15];
              // Running byte offset of the next element. The sizes are 12, 4, 16, 4 and then ten
              // times 16, so it ends at 196, the stride.
              uint16_t at = 0;
              for (int32_t i = 0; i < 14; ++i) {
                uint8_t type = i == 0 ? HDECL_FLOAT3 : i == 1 ? HDECL_COLOR : i == 3 ? HDECL_UBYTE4 : HDECL_FLOAT4;
                // Two usages occur twice in kUsages with the same usage index 0. Both copies must
                // show their own value, so elements have to be matched to attribute names by their
                // order, not by usage alone.
                e[i] = HostVertexElement{0, at, type, 0, kUsages[i], 0};
                at = uint16_t(at + (type == HDECL_FLOAT3 ? 12 : type == HDECL_FLOAT4 ? 16 : 4));
              }
              // Stream 0xFF marks the end of the declaration, which is why the array has 15 places
              // for 14 elements.
              e[14] = HostVertexElement{0xFF, 0, HDECL_UNUSED, 0, 0, 0};
              const uint32_t stride = at;
              HostVertexDeclaration* decl = d->CreateVertexDeclaration(e);
              bool ok = s && decl && d->SetShader(s);
              d->SetFVF(0);
              d->SetVertexDeclaration(decl);
              // Starts at 1 because element 0 places the quad and has no cell of its own. The loop
              // stops at the first failed draw.
              for (int32_t pick = 1; pick < 14 && ok; ++pick) {
                // Cell `pick` of a 4x4 grid of 8-pixel cells.
                float x0 = float(pick % 4 * 8), y0 = float(pick / 4 * 8);
                std::vector<uint8_t> data(stride * 4);
                // Bit 0 of the index selects the right side and bit 1 the bottom, the corner order
                // of a strip of two triangles.
                for (int32_t v = 0; v < 4; ++v) {
                  uint8_t* p = data.data() + v * stride;
                  float pos[3] = {x0 + (v & 1) * 8.0f, y0 + (v >> 1) * 8.0f, 0};
                  memcpy(p, pos, 12);
                  for (int32_t i = 1; i < 14; ++i) {
                    uint8_t* q = p + e[i].offset;
                    // The picked element alone carries a value, i / 16, and the others are 0.
                    // Neighbouring elements differ by about 16 levels of 255, so reading the wrong
                    // one gives another shade or black.
                    float value = i == pick ? float(i) / 16.0f : 0.0f;
                    if (e[i].type == HDECL_COLOR) {
                      uint8_t c = uint8_t(lroundf(value * 255));
                      q[0] = c, q[1] = c, q[2] = c, q[3] = 255;
                    } else if (e[i].type == HDECL_UBYTE4) {
                      // Whole numbers: 0 or 1 in each byte.
                      q[0] = q[1] = q[2] = i == pick ? 1 : 0, q[3] = 1;
                    } else {
                      float f[4] = {value, value, value, 1};
                      memcpy(q, f, 16);
                    }
                  }
                }
                HostVertexBuffer* b = d->CreateVertexBuffer(stride * 4, 0, 0, HPOOL_DEFAULT);
                memcpy(d->LockVertexBuffer(b, 0, 0, 0), data.data(), data.size());
                d->UnlockVertexBuffer(b);
                float pickValue[4] = {float(pick), 0, 0, 0};
                // `pick` is the only uniform the program declares, so it is expected at register
                // 0. Four floats are passed because constants are set in groups of four.
                d->SetShaderConstantF(true, 0, pickValue, 1);
                d->SetStreamSource(b, 0, stride);
                ok = d->DrawPrimitive(HPT_TRIANGLESTRIP, 0, 2);
                // The stream is detached before the buffer it points to is released.
                d->SetStreamSource(nullptr, 0, 0);
                d->ReleaseVertexBuffer(b);
              }
              d->SetShader(nullptr);
              d->SetVertexDeclaration(nullptr);
              d->ReleaseVertexDeclaration(decl);
              d->ReleaseShader(s);
              return ok;
            }),
            r);
  for (int32_t pick = 1; pick < 14; ++pick) {
    SCOPED_TRACE(pick);
    // Repeats the arithmetic of the vertex data: pick 8 gives 0.5 * 255, rounded to 128. Element 3
    // holds whole bytes of 1, which the shader sees as 1.0 and not as 1 / 255, hence full white.
    uint32_t level = pick == 3 ? 255u : uint32_t(lroundf(pick / 16.0f * 255));
    EXPECT_TRUE(Scene_Near(r.At(pick % 4 * 8 + 4, pick / 4 * 8 + 4), level * 0x010101u));
  }
}

TEST(GLDeviceVertices, ByteAndColourTextureCoordinatesDraw) {
  // A 2x2 texture (red, green / blue, white) read by texture coordinates
  // given as a colour word (0..1) and as unsigned bytes (whole texels with wrap).
  SGLScene r;
  SCENE_RUN(([](IHostRenderDevice* d, SGLScene*) {
              HostTexture* t = Scene_Texture(d, 2, 2, 1, HFMT_A8R8G8B8, [](int32_t, uint8_t* b, int32_t pitch) {
                const uint32_t px[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
                // The rows are copied one by one because the pitch may be larger than the 8 bytes
                // of a row.
                memcpy(b, px, 8);
                memcpy(b + pitch, px + 2, 8);
              });
              bool ok = t != nullptr;
              d->SetTexture(0, t);
              d->SetTextureStageState(0, HTSS_COLOROP, HTOP_SELECTARG1);
              // The colour word draws the upper half of the frame and the bytes the lower half,
              // with the same positions and texture, so the coordinate type is what differs.
              for (uint8_t type : {HDECL_COLOR, HDECL_UBYTE4}) {
                // Must match the struct below: three floats fill bytes 0 to 11 and the coordinates
                // start at 12, for a stride of 16.
                HostVertexElement e[3] = {{0, 0, HDECL_FLOAT3, 0, HDECLUSAGE_POSITION, 0},
                                          {0, 12, type, 0, HDECLUSAGE_TEXCOORD, 0},
                                          {0xFF, 0, HDECL_UNUSED, 0, 0, 0}};
                HostVertexDeclaration* decl = d->CreateVertexDeclaration(e);
                struct {
                  float x, y, z;
                  uint8_t t[4];
                } v[4];
                float y0 = type == HDECL_COLOR ? 0 : 16;
                for (int32_t i = 0; i < 4; ++i) {
                  v[i].x = (i & 1) * 32.0f;
                  v[i].y = y0 + (i >> 1) * 16.0f;
                  v[i].z = 0;
                  // Colour words hold blue, green, red, alpha: red is u, green is v.
                  uint8_t u = type == HDECL_COLOR ? uint8_t((i & 1) * 255) : uint8_t((i & 1) * 2);
                  // This is the v coordinate. A colour word is scaled to 0..1, so 255 means 1,
                  // while bytes keep their whole value, so 2 means two repeats.
                  uint8_t w = type == HDECL_COLOR ? uint8_t((i >> 1) * 255) : uint8_t((i >> 1) * 2);
                  if (type == HDECL_COLOR) v[i].t[0] = 0, v[i].t[1] = w, v[i].t[2] = u, v[i].t[3] = 255;
                  else v[i].t[0] = u, v[i].t[1] = w, v[i].t[2] = 0, v[i].t[3] = 0;
                }
                HostVertexBuffer* b = d->CreateVertexBuffer(sizeof v, 0, 0, HPOOL_DEFAULT);
                memcpy(d->LockVertexBuffer(b, 0, 0, 0), v, sizeof v);
                d->UnlockVertexBuffer(b);
                d->SetFVF(0);
                d->SetVertexDeclaration(decl);
                d->SetStreamSource(b, 0, sizeof v[0]);
                ok = ok && d->DrawPrimitive(HPT_TRIANGLESTRIP, 0, 2);
                d->SetStreamSource(nullptr, 0, 0);
                d->SetVertexDeclaration(nullptr);
                d->ReleaseVertexDeclaration(decl);
                d->ReleaseVertexBuffer(b);
              }
              d->SetTexture(0, nullptr);
              d->ReleaseTexture(t);
              return ok;
            }),
            r);
  // Colour word: u 0..1 over the width, v 0..1 over 16 rows.
  EXPECT_EQ(r.At(4, 2), 0xFF0000u);
  EXPECT_EQ(r.At(28, 2), 0x00FF00u);
  EXPECT_EQ(r.At(4, 14), 0x0000FFu);
  // Bytes: u 0..2 repeats the texture twice across.
  EXPECT_EQ(r.At(2, 18), 0xFF0000u);
  // Two repeats over 32 pixels make a texel 8 pixels wide: x 2 is red, x 10 green and x 18 red
  // again.
  EXPECT_EQ(r.At(10, 18), 0x00FF00u);
  EXPECT_EQ(r.At(18, 18), 0xFF0000u);
}

// --- lights

// Quads (x0, y0, x1, y1 each) in one triangle list, one draw.
bool Scene_Quads(IHostRenderDevice* d, const std::vector<float>& quads, uint32_t argb) {
  std::vector<SSceneVertex> v;
  // Takes four floats a quad; an incomplete group at the end is ignored.
  for (size_t q = 0; q + 3 < quads.size(); q += 4) {
    float x0 = quads[q], y0 = quads[q + 1], x1 = quads[q + 2], y1 = quads[q + 3];
    // Bit 0 of k selects the right side and bit 1 the bottom. The triangles 0, 1, 2 and 1, 3, 2
    // turn the same way, so culling would treat both alike.
    for (int32_t k : {0, 1, 2, 1, 3, 2}) v.push_back({k & 1 ? x1 : x0, k & 2 ? y1 : y0, 0, argb, 0, 0});
  }
  HostVertexBuffer* b = d->CreateVertexBuffer(uint32_t(v.size() * sizeof v[0]), 0, kSceneFvf, HPOOL_DEFAULT);
  memcpy(d->LockVertexBuffer(b, 0, 0, 0), v.data(), v.size() * sizeof v[0]);
  d->UnlockVertexBuffer(b);
  d->SetFVF(kSceneFvf);
  d->SetStreamSource(b, 0, sizeof(SSceneVertex));
  // A single draw for all the quads. The lighting test depends on this: a light must be judged for
  // each vertex, not chosen once for the draw.
  bool ok = d->DrawPrimitive(HPT_TRIANGLELIST, 0, uint32_t(v.size() / 3));
  d->SetStreamSource(nullptr, 0, 0);
  d->ReleaseVertexBuffer(b);
  return ok;
}

// The left quad's corners are sqrt(4^2 + 4^2 + 20^2) = 20.8 from the light, just inside the range
// of 21. The nearest corners of the right quad are sqrt(20^2 + 4^2 + 20^2) = 28.6 away, outside
// it.
TEST(GLDeviceLights, APointLightReachesOnlyTheVerticesWithinItsRange) {
  // A white light in front of the left quad; the right quad, in the same
  // draw, lies 28 units away: lit without a range, dark with a range of 21.
  uint32_t right[2];
  for (int32_t ranged = 0; ranged < 2; ++ranged) {
    SGLScene r;
    SCENE_RUN(([&](IHostRenderDevice* d, SGLScene*) {
                HostLight l = {};
                l.type = HLIGHT_POINT;
                for (float& c : l.diffuse) c = 1;
                l.position[0] = 4, l.position[1] = 16, l.position[2] = -20;
                l.range = ranged ? 21.0f : 0.0f;
                // With the other two factors at 0 the light does not weaken with distance, so the
                // range is the only thing that can darken the right quad.
                l.attenuation0 = 1;
                d->SetRenderState(HRS_LIGHTING, 1);
                // No ambient light, so a vertex the lamp does not reach is exactly black and can
                // be compared with 0.
                d->SetRenderState(HRS_AMBIENT, 0);
                d->SetLight(0, l);
                d->LightEnable(0, true);
                return Scene_Quads(d, {0, 12, 8, 20, 24, 12, 32, 20}, 0xFFFFFFFFu);
              }),
              r);
    EXPECT_GT(r.At(4, 16) & 0xFF, 200u) << "the left quad is lit";
    right[ranged] = r.At(28, 16) & 0xFF;
  }
  EXPECT_GT(right[0], 100u);
  EXPECT_EQ(right[1], 0u);
}

TEST(GLDeviceLights, LightsAmbientAndAttenuationColourTheVertices) {
  // A red directional light from the front, a blue point light beside the
  // quad halved by its attenuation, grey ambient times the material's white
  // ambient colour (as the ambient built-in sets it).
  SGLScene r;
  SCENE_RUN(([](IHostRenderDevice* d, SGLScene*) {
              d->SetMaterial(HostMaterial{{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {0, 0, 0, 0}, 1});
              HostLight sun = {};
              sun.type = HLIGHT_DIRECTIONAL;
              sun.diffuse[0] = 1;
              sun.direction[2] = 1;
              HostLight lamp = {};
              lamp.type = HLIGHT_POINT;
              lamp.diffuse[2] = 1;
              lamp.position[0] = 16, lamp.position[1] = 16, lamp.position[2] = -10;
              lamp.range = 100;
              lamp.attenuation0 = 1;
              // The quad's corners are 4 pixels from the centre in x and y, so their squared
              // distance is 16 + 16 + 100 = 132 and the factor there is 1 / 2.32, about 0.43. The
              // four corners are equally far away, so blue is even over the quad.
              lamp.attenuation2 = 0.01f;  // 1 / (1 + 0.01 * 10^2) at the centre
              d->SetRenderState(HRS_LIGHTING, 1);
              d->SetRenderState(HRS_AMBIENT, 0xFF404040u);
              d->SetLight(0, sun);
              d->SetLight(1, lamp);
              d->LightEnable(0, true);
              d->LightEnable(1, true);
              d->LightEnable(2, true);  // enabled but never defined: adds nothing
              // Two triangles meeting at the centre vertex the lamp faces head on.
              return Scene_Quads(d, {12, 12, 20, 20}, 0xFFFFFFFFu);
            }),
            r);
  uint32_t centre = r.At(16, 16);
  // Full red light plus 0x40 of ambient exceeds 255 and must stop there instead of wrapping.
  EXPECT_TRUE(Scene_Near(centre >> 16 & 0xFF, 0xFF)) << "red from the light in front, over the ambient";
  EXPECT_TRUE(Scene_Near(centre >> 8 & 0xFF, 0x40, 4)) << "green only from the ambient";
  // Blue is 0x40 of ambient plus the weakened lamp. The bounds 104 and 212 exclude both a lamp
  // that adds next to nothing and one at full strength, which would reach 255.
  EXPECT_GT(centre & 0xFF, 0x40u + 40) << "blue from the lamp, weakened by its distance";
  EXPECT_LT(centre & 0xFF, 0x40u + 0x80 + 20);
}

// --- capabilities

TEST(GLDeviceCaps, NeitherDeviceClaimsMoreThanTheSharedTable) {
  const HostCaps& table = HostRender_Capabilities();
  CRecordingRenderDevice recording;
  HostCaps got;
  recording.GetCaps(&got);
  EXPECT_EQ(got.numSimultaneousRTs, table.numSimultaneousRTs);
  EXPECT_EQ(got.fogVertex, table.fogVertex);
  SGLScene r;
  SCENE_RUN(([](IHostRenderDevice* d, SGLScene* out) {
              HostCaps caps;
              d->GetCaps(&caps);
              const HostCaps& t = HostRender_Capabilities();
              // Leaves the number of targets in the scene's message, so a failing comparison has a
              // figure to go with it.
              snprintf(out->message, sizeof out->message, "%d targets", caps.numSimultaneousRTs);
              return caps.numSimultaneousRTs >= 1 && caps.numSimultaneousRTs <= t.numSimultaneousRTs &&
                     caps.maxTextureSize <= t.maxTextureSize && caps.fogTable == t.fogTable &&
                     caps.fogVertex == t.fogVertex && caps.pixelShaderVersion == t.pixelShaderVersion;
            }),
            r);
}

}  // namespace
