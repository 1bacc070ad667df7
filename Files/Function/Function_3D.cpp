/*
 * Gives scripts the d3d_, matrix_ and frustum_ built-ins, mostly as thin wrappers that check and
 * convert arguments and pass them to the graphics layer. Each wrapper is listed in kEntries with
 * its argument count, and Init3DFunctions registers that table. The light functions write their
 * settings twice, to g_ShaderLights for shaders and to the device for its own lighting, and the
 * two must stay in step. Model functions turn their arguments into commands of ten floats that the
 * model stores for later drawing. frustum_build leaves six planes in g_frustum, which
 * frustum_test_sphere and Function3D_FrustumPlanes read until the next build or reset.
 */
#include "Function/Function_3D.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "Code/Code_Error.h"
#include "Code/Code_Function.h"
#include "Code/Code_Value.h"
#include "Files/Base/Console.h"
#include "Function/Function_Graphics.h"
#include "Graphics/Graphics_3D.h"
#include "Graphics/Graphics_3DPrimitive.h"
#include "Graphics/Graphics_Model3D.h"
#include "Graphics_API/Graphics_Batch.h"
#include "Graphics_API/Graphics_Light.h"
#include "Graphics_API/Graphics_Matrix.h"
#include "Graphics_API/Graphics_RenderState.h"
#include "IO/LoadSave.h"
#include "Support/Support_File.h"

#include "Files/Code/Code_Builtin.h"
#include "Platform/StartupCode.h"

// The forwarding built-ins rely on the registered count; fewer arguments do nothing.
#define NEED(n) if (!Argument_Have(argc, args, (n))) return

namespace {
// Six planes as a, b, c, d, in the order left, right, top, bottom, near, far. A point is inside
// where a*x + b*y + c*z + d >= 0. Before the first frustum_build they are zero, so a sphere at a
// finite place with r >= 0 passes each test.
float g_frustum[6][4] = {};

int64_t Tex(const ScriptValue* a, int i) { return Graphic_ArgumentHandle(a, i); }
bool IsReal(const ScriptValue* a, int i) { return a[i].Kind() == VALUE_REAL; }
// Row 0 of an array argument; null for other kinds.
const ScriptArrayRow* Row0(const ScriptValue* a, int i) {
  // The tests run from left to right: arr is only meaningful for an array, and rows[0] only exists
  // when rowCount is at least 1.
  if (a[i].Kind() != VALUE_ARRAY || !a[i].arr || a[i].arr->rowCount < 1) return nullptr;
  return &a[i].arr->rows[0];
}

// --- mode switches
BUILTIN(F_Start) { NEED(0); Result_SetReal(result, GR_3D_SetMode(true) ? 1 : 0); }
BUILTIN(F_End) { NEED(0); Result_SetReal(result, GR_3D_SetMode(false) ? 1 : 0); }
BUILTIN(F_SetPerspective) { NEED(1); GR_3D_SetPerspective(Argument_GetNumberFlag(args, 0)); }
BUILTIN(F_SetHidden) {
  NEED(1);
  GR_3D_SetHidden(Argument_GetNumberFlag(args, 0));
}
BUILTIN(F_SetLighting) {
  NEED(1);
  // Shaders read the flag from g_ShaderLights, the device gets it from GR_3D_SetLighting; changing
  // just one would light shaded and unshaded drawing differently.
  g_ShaderLights.lightingEnabled = Argument_GetNumberFlag(args, 0) ? 1 : 0;
  GR_3D_SetLighting(Argument_GetNumberFlag(args, 0));
}
BUILTIN(F_SetShading) { NEED(1); GR_3D_SetShading(Argument_GetNumberFlag(args, 0)); }
BUILTIN(F_SetFog) {
  NEED(4);
  // The last two values are cut to 16 bits, so 70000 arrives as 4464.
  GR_3D_SetFog(Argument_GetNumberFlag(args, 0), int32_t(Argument_GetNumberColour(args, 1)),
               uint16_t(Argument_GetNumberTrunc(args, 2)), uint16_t(Argument_GetNumberTrunc(args, 3)));
}
BUILTIN(F_SetCulling) { NEED(1); GR_3D_SetCulling(Argument_GetNumberFlag(args, 0)); }
BUILTIN(F_SetZWrite) { NEED(1); GR_3D_SetZWriteEnable(Argument_GetNumberFlag(args, 0)); }
// Checks its arguments itself instead of through NEED, so a wrong count or kind is reported to the
// script and the render state stays as it was.
BUILTIN(F_EnableAlphaBlend) {
  (void)self, (void)other, (void)result;
  if (argc != 1) return Error_Report("Illegal argument count", false);
  if (!IsReal(args, 0)) return Error_Report("Illegal argument type: true/false expected", false);
  g_RenderStateCache.SetRenderState(RS_ALPHABLENDENABLE, Argument_GetNumberTrunc(args, 0));
}
// Submits what is waiting in the batch, so that later state changes do not affect drawing already
// asked for.
BUILTIN(F_TextureFlush) { NEED(0); GraphicsFlush(); }

// --- primitives and shapes
BUILTIN(F_PrimBegin) { NEED(1); GR_3D_PrimitiveBegin(Argument_GetNumberRound(args, 0), -1); }
// The untextured form passes -1 where this one passes the texture handle.
BUILTIN(F_PrimBeginTexture) { NEED(2); GR_3D_PrimitiveBegin(Argument_GetNumberRound(args, 0), Tex(args, 1)); }
// The vertex forms with a colour: floats, the colour rounded, then the alpha.
uint32_t Colour(const ScriptValue* a, int i) { return Argument_GetNumberColour(a, i); }
// The colour is read by Colour and not taken from the float array, so num[3] is filled but unused.
// The alpha follows it as a plain float in num[4].
BUILTIN(F_VertexColour) {
  NEED(5);
  const auto num = Argument_GetNumberFloats<5>(args);
  GR_3D_AddVertexColour(num[0], num[1], num[2], Colour(args, 3), num[4]);
}
// Arguments are x, y, z, the two texture coordinates, the colour and the alpha; num[5] is the
// unused float copy of the colour.
BUILTIN(F_VertexTextureColour) {
  NEED(7);
  const auto num = Argument_GetNumberFloats<7>(args);
  GR_3D_AddVertexTextureColour(num[0], num[1], num[2], num[3], num[4], Colour(args, 5), num[6]);
}
// The normal takes arguments 3 to 5, which moves the colour to 6 and the alpha to 7.
BUILTIN(F_VertexNormalColour) {
  NEED(8);
  const auto num = Argument_GetNumberFloats<8>(args);
  GR_3D_AddVertexNormalColour(num[0], num[1], num[2], num[3], num[4], num[5], Colour(args, 6), num[7]);
}
// The longest vertex form: position, normal, texture coordinates, then the colour at 8 and the
// alpha at 9.
BUILTIN(F_VertexNormalTextureColour) {
  NEED(10);
  const auto num = Argument_GetNumberFloats<10>(args);
  GR_3D_AddVertexNormalTextureColour(num[0], num[1], num[2], num[3], num[4], num[5], num[6], num[7], Colour(args, 8),
                                     num[9]);
}
// The shapes: two corners, a texture and its repeats; cylinders and cones
// add the closed flag, they and ellipsoids the steps.
template <auto kDraw>
BUILTIN(F_DrawBox) {
  // The drawing function is a template argument, so block, wall and floor share this body, yet
  // each instance is a separate function that the table can name. num[6] is not used, since the
  // texture is read as a handle.
  NEED(9);
  const auto num = Argument_GetNumberFloats<9>(args);
  kDraw(num[0], num[1], num[2], num[3], num[4], num[5], Tex(args, 6), num[7], num[8]);
}
// Cylinders and cones have eleven arguments, but just the first nine are converted to floats; the
// closed flag at 9 and the steps at 10 are read in their own kinds.
template <auto kDraw>
BUILTIN(F_DrawRound) {
  NEED(11);
  const auto num = Argument_GetNumberFloats<9>(args);
  kDraw(num[0], num[1], num[2], num[3], num[4], num[5], Tex(args, 6), num[7], num[8], Argument_GetNumberFlag(args, 9),
        Argument_GetNumberRound(args, 10));
}
// Has no closed flag, so the steps are argument 9 here and not 10 as for cylinders and cones.
BUILTIN(F_DrawEllipsoid) {
  NEED(10);
  const auto num = Argument_GetNumberFloats<9>(args);
  GR_3D_DrawEllipsoid(num[0], num[1], num[2], num[3], num[4], num[5], Tex(args, 6), num[7], num[8],
                      Argument_GetNumberRound(args, 9));
}

// --- projections and the world transform
BUILTIN(F_StackEmpty) { NEED(0); Result_SetReal(result, GR_3D_TransformStackEmpty() ? 1 : 0); }
// The stack functions hand the success of the call back to the script as 1 or 0.
BUILTIN(F_StackPush) { NEED(0); Result_SetReal(result, GR_3D_TransformStackPush() ? 1 : 0); }
BUILTIN(F_StackPop) { NEED(0); Result_SetReal(result, GR_3D_TransformStackPop() ? 1 : 0); }
BUILTIN(F_StackTop) { NEED(0); Result_SetReal(result, GR_3D_TransformStackTop() ? 1 : 0); }
BUILTIN(F_StackDiscard) { NEED(0); Result_SetReal(result, GR_3D_TransformStackDiscard() ? 1 : 0); }

// --- matrices and the frustum
BUILTIN(F_MatrixGet) {
  (void)self, (void)other;
  if (argc != 1) return Error_Report("Illegal argument count", true);
  if (!IsReal(args, 0)) return Error_Report("Illegal argument type", true);
  int32_t type = Argument_GetNumberTrunc(args, 0);
  // The type goes on to the device as an index, so a number outside 0 to 2 is stopped here and
  // leaves no result.
  if (type < 0 || type > 2) return Error_Report("Illegal matrix type", true);
  float m[16];
  GR_D3D_GetMatrix(type, m);
  Result_SetRealArray(result, m, 16);
}
BUILTIN(F_MatrixSet) {
  (void)self, (void)other, (void)result;
  if (argc != 2) return Error_Report("Illegal argument count", true);
  // Taking the row before the kind is checked is allowed because Row0 gives null for anything but
  // an array. The order of the later tests decides the message: a value that is no array is an
  // illegal type, an array with no row or not 16 elements is an illegal matrix.
  const ScriptArrayRow* row = Row0(args, 1);
  if (!IsReal(args, 0) || args[1].Kind() != VALUE_ARRAY) return Error_Report("Illegal argument type", true);
  int32_t type = Argument_GetNumberTrunc(args, 0);
  if (type < 0 || type > 2) return Error_Report("Illegal matrix type", true);
  if (!row || row->length != 16) return Error_Report("Illegal matrix", true);
  float m[16];
  for (int32_t i = 0; i < 16; ++i) m[i] = Argument_GetNumberFloat(row->elements, i);
  GR_D3D_SetMatrix(type, m);
}
// Takes position, rotation in degrees and scale, three numbers each, and returns 16 numbers row by
// row with the position in the last row. That layout is for row vectors, where a point is
// multiplied from the left.
BUILTIN(F_MatrixBuild) {
  (void)self, (void)other;
  if (argc != 9) return Error_Report("Illegal argument count or type", true);
  for (int32_t i = 0; i < 9; ++i)
    if (!IsReal(args, i)) return Error_Report("Illegal argument type", true);
  // 0.017453292 is pi / 180. The angles are negated, so a z rotation of 90 with scale 1 takes (1,
  // 0, 0) to (0, -1, 0).
  float a = -Argument_GetNumberFloat(args, 3) * 0.017453292f, b = -Argument_GetNumberFloat(args, 4) * 0.017453292f,
        g = -Argument_GetNumberFloat(args, 5) * 0.017453292f;
  float sx = Argument_GetNumberFloat(args, 6), sy = Argument_GetNumberFloat(args, 7),
        sz = Argument_GetNumberFloat(args, 8);
  float ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b), cg = std::cos(g), sg = std::sin(g);
  // The product of the rotations about y, then x, then z, followed by the scale. sx, sy and sz
  // each multiply a whole column, so they stretch along the axes after turning, and the position
  // in elements 12 to 14 is not scaled. Swapping any of these steps gives a different matrix once
  // two of them are in use.
  const float m[16] = {(cg * cb - sb * sa * sg) * sx,
                       (sb * sa * cg + sg * cb) * sy,
                       -sb * ca * sz,
                       0,
                       -sg * ca * sx,
                       cg * ca * sy,
                       sa * sz,
                       0,
                       (sa * sg * cb + cg * sb) * sx,
                       (sg * sb - sa * cg * cb) * sy,
                       cb * ca * sz,
                       0,
                       Argument_GetNumberFloat(args, 0),
                       Argument_GetNumberFloat(args, 1),
                       Argument_GetNumberFloat(args, 2),
                       1};
  Result_SetRealArray(result, m, 16);
}
BUILTIN(F_MatrixMultiply) {
  (void)self, (void)other;
  if (argc != 2) return Error_Report("Illegal argument count", true);
  // Kinds are compared before the rows are fetched, so a wrong kind and a wrong size give
  // different messages.
  if (args[0].Kind() != VALUE_ARRAY || args[1].Kind() != VALUE_ARRAY)
    return Error_Report("Illegal argument type", true);
  const ScriptArrayRow* r1 = Row0(args, 0);
  const ScriptArrayRow* r2 = Row0(args, 1);
  if (!r1 || !r2 || r1->length != 16 || r2->length != 16) return Error_Report("Illegal matrix", true);
  SMatrix a, b, p;
  for (int32_t i = 0; i < 16; ++i) {
    // Element i goes to row i / 4 and column i % 4, so element 6 lands in m[1][2]. This is the
    // layout matrix_get and matrix_build return.
    a.m[i / 4][i % 4] = Argument_GetNumberFloat(r1->elements, i);
    b.m[i / 4][i % 4] = Argument_GetNumberFloat(r2->elements, i);
  }
  // The first argument stands where F_FrustumBuild puts the view matrix and the second where it
  // puts the projection; exchanging them changes the result.
  Matrix_Multiply(&p, a, b);
  Result_SetRealArray(result, &p.m[0][0], 16);
}
// GR_3D_TransformVertex changes the three numbers in place, and the script gets them back as a new
// array of x, y and z.
BUILTIN(F_TransformVertex) {
  (void)self, (void)other;
  if (argc != 3) return Error_Report("Illegal argument count or type", true);
  for (int32_t i = 0; i < 3; ++i)
    if (!IsReal(args, i)) return Error_Report("Illegal argument type", true);
  float x = Argument_GetNumberFloat(args, 0), y = Argument_GetNumberFloat(args, 1),
        z = Argument_GetNumberFloat(args, 2);
  GR_3D_TransformVertex(&x, &y, &z);
  const float v[3] = {x, y, z};
  Result_SetRealArray(result, v, 3);
}
// Derives the planes from the view and projection set at this moment. The world transform takes no
// part, so spheres are tested in world space, and a later camera change needs another build.
BUILTIN(F_FrustumBuild) {
  (void)self, (void)other, (void)args;
  if (argc != 0) return Error_Report("Illegal argument count or type", true);
  SMatrix view, projection, m;
  GR_D3D_GetMatrix(MATRIX_VIEW, &view.m[0][0]);
  GR_D3D_GetMatrix(MATRIX_PROJECTION, &projection.m[0][0]);
  Matrix_Multiply(&m, view, projection);
  for (int32_t r = 0; r < 4; ++r) {
    const float* row = m.m[r];
    // For a row vector the clip coordinates are sums over the columns of m, so pass r collects
    // coefficient r of each plane. Inside means -w <= x <= w, -w <= y <= w and 0 <= z <= w: x + w
    // >= 0 gives the left plane, w - x >= 0 the right one. The near plane is column 2 alone
    // because depth starts at 0.
    g_frustum[0][r] = row[0] + row[3];
    g_frustum[1][r] = row[3] - row[0];
    g_frustum[2][r] = row[3] - row[1];
    g_frustum[3][r] = row[1] + row[3];
    g_frustum[4][r] = row[2];
    g_frustum[5][r] = row[3] - row[2];
  }
  for (auto& p : g_frustum) {
    float len = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
    // A plane without a direction (degenerate matrices) has no inner side:
    // no sphere passes it.
    if (!(len > 0 && std::isfinite(len))) {
      for (float& c : p) c = std::numeric_limits<float>::quiet_NaN();
      continue;
    }
    // Dividing d as well turns the plane sum into a distance, to which a radius can be added. The
    // plane (0, 0, 2, -4) has length 2 and becomes (0, 0, 1, -2), so a point at z = 5 lies 3 units
    // inside.
    for (float& c : p) c /= len;
  }
  Result_SetReal(result, 0);
}
// Returns 0 as soon as the sphere lies wholly beyond one plane, else 1. With the plane (0, 0, 1,
// -2), a sphere at z = 1.5 with r = 1 gives 0.5 and passes, while one at z = 0.5 gives -0.5 and
// fails. A sphere outside near a corner may still pass, since no single plane excludes it.
BUILTIN(F_FrustumTestSphere) {
  (void)self, (void)other;
  if (argc != 4) return Error_Report("Illegal argument count", true);
  if (!IsReal(args, 0)) return Error_Report("Illegal argument type", true);
  float x = Argument_GetNumberFloat(args, 0), y = Argument_GetNumberFloat(args, 1),
        z = Argument_GetNumberFloat(args, 2), r = Argument_GetNumberFloat(args, 3);
  // Written so that a plane or a point that is not a number is outside.
  for (const auto& p : g_frustum)
    if (!(p[0] * x + p[1] * y + p[2] * z + p[3] + r >= 0)) return Result_SetReal(result, 0);
  Result_SetReal(result, 1);
}

// --- lights
bool LightIndex(const ScriptValue* args, int32_t* index) {
  *index = Argument_GetNumberTrunc(args, 0);
  // The unsigned cast covers both ends in one test, as -1 becomes 4294967295. Callers must return
  // on false, because *index already holds the rejected number.
  if (uint32_t(*index) > 7) {
    Error_Report("Light index out of range - must be between 0 and 7 (inclusive)", false);
    return false;
  }
  return true;
}
// Splits the colour from its lowest byte upwards into 0 to 1: 0xFF0080FF gives 1, 0.502, 0 and 1.
void ColourBytes(float out[4], uint32_t c) {
  for (int32_t i = 0; i < 4; ++i) out[i] = float(c >> (8 * i) & 0xFF) / 255.0f;
}
BUILTIN(F_LightAmbient) {
  NEED(1);
  if (!IsReal(args, 0)) return;
  // Kept for shaders as the packed colour, and the same value is handed to the device.
  g_ShaderLights.ambientColour = Colour(args, 0);
  GR_D3D_LightDefineAmbient(g_ShaderLights.ambientColour);
  Result_SetReal(result, 0);
}
BUILTIN(F_LightDirection) {
  NEED(5);
  // Set ahead of the index check and not changed afterwards, so the script sees -1 whether or not
  // the light was defined.
  Result_SetReal(result, -1);
  int32_t i;
  if (!LightIndex(args, &i)) return;
  // The top byte is forced to 255, so the fourth component in g_ShaderLights.colour is 1.
  uint32_t c = Colour(args, 4) | 0xFF000000u;
  float dx = Argument_GetNumberFloat(args, 1), dy = Argument_GetNumberFloat(args, 2),
        dz = Argument_GetNumberFloat(args, 3);
  // The vector is brought to length 1, so only its direction counts: (0, 0, -2) becomes (0, 0,
  // -1).
  float inv = 1.0f / std::sqrt(dx * dx + dy * dy + dz * dz);
  float nx = dx * inv, ny = dy * inv, nz = dz * inv;
  ColourBytes(g_ShaderLights.colour[i], c);
  // Shaders get the reverse of the vector, pointing towards the light, while the device call below
  // gets the vector as given. For (0, 0, -1) the shader row is (0, 0, 1, 1).
  const float dir[4] = {-nx, -ny, -nz, 1};
  memcpy(g_ShaderLights.direction[i], dir, sizeof dir);
  // A light index is either directional or a point. Clearing the other kind's row stops an earlier
  // point light at this index from lingering in the shader data; F_LightPoint does the same the
  // other way round.
  memset(g_ShaderLights.posRange[i], 0, sizeof g_ShaderLights.posRange[i]);
  GR_D3D_LightDefineDirection(i, nx, ny, nz, c);
}
BUILTIN(F_LightPoint) {
  NEED(6);
  Result_SetReal(result, -1);
  int32_t i;
  if (!LightIndex(args, &i)) return;
  uint32_t c = Colour(args, 5);
  memset(g_ShaderLights.direction[i], 0, sizeof g_ShaderLights.direction[i]);
  // Position in the first three components, range in the fourth.
  const float pr[4] = {Argument_GetNumberFloat(args, 1), Argument_GetNumberFloat(args, 2),
                       Argument_GetNumberFloat(args, 3), Argument_GetNumberFloat(args, 4)};
  memcpy(g_ShaderLights.posRange[i], pr, sizeof pr);
  ColourBytes(g_ShaderLights.colour[i], c | 0xFF000000u);
  // The device call gets the colour with its top byte cleared, the shader copy has that byte at
  // 255.
  GR_D3D_LightDefinePoint(i, pr[0], pr[1], pr[2], pr[3], c & 0xFFFFFF);
}
BUILTIN(F_LightEnable) {
  NEED(2);
  Result_SetReal(result, -1);
  int32_t i;
  if (!LightIndex(args, &i)) return;
  // Numbers from 0.5 upwards switch the light on. The shader copy holds the state as 1.0 or 0.0,
  // next to the other float rows. Colour and position stay as they were defined.
  bool on = Argument_GetNumber(args, 1) >= 0.5;
  g_ShaderLights.enabled[i] = on ? 1.0f : 0.0f;
  GR_D3D_LightEnable(i, on);
}

// --- models
Model3D* Model(const ScriptValue* a) { return Model3D_Get(Argument_GetNumberRound(a, 0)); }
// The words after the model id: reals as floats, colours and steps rounded,
// the closed flag of cylinders and cones 0 or 1.
void Add(const ScriptValue* args, int32_t argc, int32_t kind, int32_t n) {
  Model3D* m = Model(args);
  // An unknown model id makes the call do nothing.
  if (!m) return;
  // Ten words is the largest count passed as n; words a kind does not use stay 0.
  float w[10] = {};
  // Argument 0 is the model, so argument `word` goes to w[word - 1]. For d3d_model_vertex_colour
  // the position, colour and alpha fill w[0] to w[4].
  for (int32_t word = 1; word <= n && word < argc; ++word) {
    // Tied to kinds 11 and 12, because word 9 means something else elsewhere: for an ellipsoid it
    // is the steps, for kind 9 the colour.
    if ((kind == 11 || kind == 12) && word == 9) w[word - 1] = Argument_GetNumberFlag(args, word) ? 1.0f : 0.0f;
    // The vertex kinds' (up to 9) integer word is the colour: its 24 bits are exact in a float.
    else if (Model3D_WordIsInteger(kind, word) && kind <= 9) w[word - 1] = float(Colour(args, word) & 0xFFFFFFu);
    else if (Model3D_WordIsInteger(kind, word)) w[word - 1] = float(Argument_GetNumberRound(args, word));
    else w[word - 1] = Argument_GetNumberFloat(args, word);
  }
  Model3D_AddCommand(m, kind, w);
}
BUILTIN(F_ModelCreate) { NEED(0); Result_SetReal(result, Model3D_Create()); }
BUILTIN(F_ModelDestroy) { NEED(1); Model3D_Destroy(Argument_GetNumberRound(args, 0)); }
BUILTIN(F_ModelClear) { NEED(1); Model3D_Clear(Model(args)); }
// The result is -1 on each path, so a script cannot tell from it whether the file was written.
BUILTIN(F_ModelSave) {
  NEED(2);
  Result_SetReal(result, -1);
  if (!IsReal(args, 0) || args[1].Kind() != VALUE_STRING) return;
  Model3D* m = Model(args);
  if (!m) return;
  char path[1024];
  LoadSave_SaveFileName(path, sizeof path, args[1].str);
  // An empty path means there is no file name to write to, so no directories are made.
  if (!path[0]) return;
  // Done before the save so that a file in a folder that does not exist yet can be created.
  File_CreateParentDirectories(path);
  Model3D_Save(m, path);
}
BUILTIN(F_ModelLoad) {
  NEED(2);
  // -1 remains for arguments of the wrong kind; a file that is not found or not accepted gives 0.
  Result_SetReal(result, -1);
  if (!IsReal(args, 0) || args[1].Kind() != VALUE_STRING) return;
  const char* name = args[1].str;
  char path[1024] = "";
  if (!LoadSave_FindFile(path, sizeof path, name)) {
    DebugConsole->Output("d3d_model_load - unable to find file %s\n", name);
    return Result_SetReal(result, 0);
  }
  // 1 only for a model that holds the file: a damaged one is refused and the model kept.
  Result_SetReal(result, Model3D_Load(Model(args), path) ? 1 : 0);
}
// Arguments 1 to 3 are passed as the place to draw the model. The texture is given here, since the
// shape commands do not store one.
BUILTIN(F_ModelDraw) {
  NEED(5);
  Model3D_Draw(Model(args), Argument_GetNumberFloat(args, 1), Argument_GetNumberFloat(args, 2),
               Argument_GetNumberFloat(args, 3), Tex(args, 4));
}
BUILTIN(F_ModelPrimBegin) {
  NEED(2);
  Model3D* m = Model(args);
  if (!m) return;
  // Command 0 opens a primitive; its first word is the primitive type, the other nine are 0.
  float w[10] = {float(Argument_GetNumberRound(args, 1))};
  Model3D_AddCommand(m, 0, w);
}
// Command 1 closes the primitive and carries no data, yet it passes ten words like the others.
BUILTIN(F_ModelPrimEnd) {
  NEED(1);
  Model3D* m = Model(args);
  float w[10] = {};
  if (m) Model3D_AddCommand(m, 1, w);
}
// The two numbers are the command kind and its word count, which is the argument count less the
// model id: 4 arguments leave 3 words. Kinds 2 to 9 are vertex forms, and Add relies on that range
// to treat their integer word as a colour.
BUILTIN(F_ModelVertex) { NEED(4); Add(args, argc, 2, 3); }
BUILTIN(F_ModelVertexColour) { NEED(6); Add(args, argc, 3, 5); }
BUILTIN(F_ModelVertexTexture) { NEED(6); Add(args, argc, 4, 5); }
BUILTIN(F_ModelVertexTextureColour) { NEED(8); Add(args, argc, 5, 7); }
BUILTIN(F_ModelVertexNormal) { NEED(7); Add(args, argc, 6, 6); }
BUILTIN(F_ModelVertexNormalColour) { NEED(9); Add(args, argc, 7, 8); }
BUILTIN(F_ModelVertexNormalTexture) { NEED(9); Add(args, argc, 8, 8); }
BUILTIN(F_ModelVertexNormalTextureColour) { NEED(11); Add(args, argc, 9, 10); }
// Shapes begin at kind 10, above the vertex range, so an integer word of theirs is rounded and not
// masked to 24 bits.
BUILTIN(F_ModelBlock) { NEED(9); Add(args, argc, 10, 8); }
BUILTIN(F_ModelCylinder) { NEED(11); Add(args, argc, 11, 10); }
BUILTIN(F_ModelCone) { NEED(11); Add(args, argc, 12, 10); }
// One word fewer than cylinders and cones, as there is no closed flag.
BUILTIN(F_ModelEllipsoid) { NEED(10); Add(args, argc, 13, 9); }
BUILTIN(F_ModelWall) { NEED(9); Add(args, argc, 14, 8); }
BUILTIN(F_ModelFloor) { NEED(9); Add(args, argc, 15, 8); }

// Names as scripts write them, the function, and the argument count, which has to agree with the
// count the function checks for itself. Functions that take only floats need no wrapper and go
// through Builtin_ForwardFloats. Where a name appears with both spellings of colour, the two rows
// share one function.
const SBuiltinEntry kEntries[] = {
    {"d3d_start", F_Start, 0},
    {"d3d_end", F_End, 0},
    {"d3d_set_perspective", F_SetPerspective, 1},
    {"d3d_set_hidden", F_SetHidden, 1},
    {"d3d_set_depth", Builtin_ForwardFloats<GR_3D_SetDepth>, 1},
    {"d3d_set_lighting", F_SetLighting, 1},
    {"d3d_set_shading", F_SetShading, 1},
    {"d3d_set_fog", F_SetFog, 4},
    {"d3d_set_culling", F_SetCulling, 1},
    {"d3d_set_zwriteenable", F_SetZWrite, 1},
    {"draw_enable_alphablend", F_EnableAlphaBlend, 1},
    {"Zarn_EnableAlphaBlend", F_EnableAlphaBlend, 1},
    {"draw_texture_flush", F_TextureFlush, 0},
    {"d3d_primitive_begin", F_PrimBegin, 1},
    {"d3d_primitive_begin_texture", F_PrimBeginTexture, 2},
    {"d3d_primitive_end", Builtin_ForwardFloats<GR_3D_PrimitiveEnd>, 0},
    {"d3d_vertex", Builtin_ForwardFloats<GR_3D_AddVertex>, 3},
    {"d3d_vertex_colour", F_VertexColour, 5},
    {"d3d_vertex_color", F_VertexColour, 5},
    {"d3d_vertex_texture", Builtin_ForwardFloats<GR_3D_AddVertexTexture>, 5},
    {"d3d_vertex_texture_colour", F_VertexTextureColour, 7},
    {"d3d_vertex_texture_color", F_VertexTextureColour, 7},
    {"d3d_vertex_normal", Builtin_ForwardFloats<GR_3D_AddVertexNormal>, 6},
    {"d3d_vertex_normal_colour", F_VertexNormalColour, 8},
    {"d3d_vertex_normal_color", F_VertexNormalColour, 8},
    {"d3d_vertex_normal_texture", Builtin_ForwardFloats<GR_3D_AddVertexNormalTexture>, 8},
    {"d3d_vertex_normal_texture_colour", F_VertexNormalTextureColour, 10},
    {"d3d_vertex_normal_texture_color", F_VertexNormalTextureColour, 10},
    {"d3d_draw_block", F_DrawBox<GR_3D_DrawBlock>, 9},
    {"d3d_draw_cylinder", F_DrawRound<GR_3D_DrawCylinder>, 11},
    {"d3d_draw_cone", F_DrawRound<GR_3D_DrawCone>, 11},
    {"d3d_draw_ellipsoid", F_DrawEllipsoid, 10},
    {"d3d_draw_wall", F_DrawBox<GR_3D_DrawWall>, 9},
    {"d3d_draw_floor", F_DrawBox<GR_3D_DrawFloor>, 9},
    {"d3d_set_projection", Builtin_ForwardFloats<GR_3D_SetProjection>, 9},
    {"d3d_set_projection_ext", Builtin_ForwardFloats<GR_3D_SetProjectionExt>, 13},
    {"d3d_set_projection_ortho", Builtin_ForwardFloats<GR_3D_SetProjectionOrtho>, 5},
    {"d3d_set_projection_perspective", Builtin_ForwardFloats<GR_3D_SetProjectionPerspective>, 5},
    {"d3d_transform_set_identity", Builtin_ForwardFloats<GR_3D_TransformSetIdentity>, 0},
    {"d3d_transform_set_translation", Builtin_ForwardFloats<GR_3D_TransformSetTranslation>, 3},
    {"d3d_transform_set_scaling", Builtin_ForwardFloats<GR_3D_TransformSetScaling>, 3},
    {"d3d_transform_set_rotation_x", Builtin_ForwardFloats<GR_3D_TransformSetRotationX>, 1},
    {"d3d_transform_set_rotation_y", Builtin_ForwardFloats<GR_3D_TransformSetRotationY>, 1},
    {"d3d_transform_set_rotation_z", Builtin_ForwardFloats<GR_3D_TransformSetRotationZ>, 1},
    {"d3d_transform_set_rotation_axis", Builtin_ForwardFloats<GR_3D_TransformSetRotationAxis>, 4},
    {"d3d_transform_add_translation", Builtin_ForwardFloats<GR_3D_TransformAddTranslation>, 3},
    {"d3d_transform_add_scaling", Builtin_ForwardFloats<GR_3D_TransformAddScaling>, 3},
    {"d3d_transform_add_rotation_x", Builtin_ForwardFloats<GR_3D_TransformAddRotationX>, 1},
    {"d3d_transform_add_rotation_y", Builtin_ForwardFloats<GR_3D_TransformAddRotationY>, 1},
    {"d3d_transform_add_rotation_z", Builtin_ForwardFloats<GR_3D_TransformAddRotationZ>, 1},
    {"d3d_transform_add_rotation_axis", Builtin_ForwardFloats<GR_3D_TransformAddRotationAxis>, 4},
    {"d3d_transform_stack_clear", Builtin_ForwardFloats<GR_3D_TransformStackClear>, 0},
    {"d3d_transform_stack_empty", F_StackEmpty, 0},
    {"d3d_transform_stack_push", F_StackPush, 0},
    {"d3d_transform_stack_pop", F_StackPop, 0},
    {"d3d_transform_stack_top", F_StackTop, 0},
    {"d3d_transform_stack_discard", F_StackDiscard, 0},
    {"matrix_get", F_MatrixGet, 1},
    {"matrix_set", F_MatrixSet, 2},
    {"matrix_build", F_MatrixBuild, 9},
    {"matrix_multiply", F_MatrixMultiply, 2},
    {"frustum_build", F_FrustumBuild, 0},
    {"frustum_test_sphere", F_FrustumTestSphere, 4},
    {"d3d_transform_vertex", F_TransformVertex, 3},
    {"d3d_light_define_ambient", F_LightAmbient, 1},
    {"d3d_light_define_direction", F_LightDirection, 5},
    {"d3d_light_define_point", F_LightPoint, 6},
    {"d3d_light_enable", F_LightEnable, 2},
    {"d3d_model_create", F_ModelCreate, 0},
    {"d3d_model_destroy", F_ModelDestroy, 1},
    {"d3d_model_clear", F_ModelClear, 1},
    {"d3d_model_load", F_ModelLoad, 2},
    {"d3d_model_save", F_ModelSave, 2},
    {"d3d_model_draw", F_ModelDraw, 5},
    {"d3d_model_primitive_begin", F_ModelPrimBegin, 2},
    {"d3d_model_primitive_end", F_ModelPrimEnd, 1},
    {"d3d_model_vertex", F_ModelVertex, 4},
    {"d3d_model_vertex_colour", F_ModelVertexColour, 6},
    {"d3d_model_vertex_color", F_ModelVertexColour, 6},
    {"d3d_model_vertex_texture", F_ModelVertexTexture, 6},
    {"d3d_model_vertex_texture_colour", F_ModelVertexTextureColour, 8},
    {"d3d_model_vertex_texture_color", F_ModelVertexTextureColour, 8},
    {"d3d_model_vertex_normal", F_ModelVertexNormal, 7},
    {"d3d_model_vertex_normal_color", F_ModelVertexNormalColour, 9},
    {"d3d_model_vertex_normal_texture", F_ModelVertexNormalTexture, 9},
    {"d3d_model_vertex_normal_texture_colour", F_ModelVertexNormalTextureColour, 11},
    {"d3d_model_vertex_normal_texture_color", F_ModelVertexNormalTextureColour, 11},
    {"d3d_model_block", F_ModelBlock, 9},
    {"d3d_model_cylinder", F_ModelCylinder, 11},
    {"d3d_model_cone", F_ModelCone, 11},
    {"d3d_model_ellipsoid", F_ModelEllipsoid, 10},
    {"d3d_model_wall", F_ModelWall, 9},
    {"d3d_model_floor", F_ModelFloor, 9},
};
}  // namespace

STARTUP_CODE void Init3DFunctions() { Builtin_AddAll(kEntries); }

// Returns 24 floats in a row, four for each plane. The pointer leads to the live array, so its
// contents change with the next frustum_build or reset.
const float* Function3D_FrustumPlanes() { return &g_frustum[0][0]; }
// Brings back the state before any frustum_build; the lights and the model table are not reset
// here.
void Function3D_ResetModuleState() { memset(g_frustum, 0, sizeof g_frustum); }
