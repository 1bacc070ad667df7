/*
 * Gives scripts control of shaders, their uniforms and the texture bound to each stage. Selecting
 * a shader only records the choice in g_ShaderState, and ApplyIfPending carries a recorded change
 * through to Shader_Apply. The uniform setters share one sequence: check the arguments, flush the
 * drawing queued so far, apply a pending shader, then write the values. Handlers store their
 * fallback answer before the first check, so an early return still leaves a defined result.
 */
#include "Function/Function_Shader.h"

#include <cstring>

#include "Code/Code_Error.h"
#include "Code/Code_Function.h"
#include "Code/Code_Value.h"
#include "Function/Function_Graphics.h"
#include "Graphics/Graphics_Draw.h"
#include "Graphics/Graphics_TextureSlot.h"
#include "Graphics_API/Graphics_Batch.h"
#include "Graphics_API/Graphics_Device.h"
#include "Graphics_API/Graphics_Matrix.h"
#include "Graphics_API/Graphics_Texture.h"
#include "Platform/MemoryManager.h"
#include "Shader/Shader_Main.h"

#include "Files/Code/Code_Builtin.h"

namespace {
// Accepts only the real kind, so a handle or value held as an int32 or int64 is refused by the
// checks that use this.
bool IsReal(const ScriptValue& v) { return v.Kind() == VALUE_REAL; }
// Reads the real member without looking at the kind, so callers must have passed the argument
// through IsReal first.
int32_t Trunc(const ScriptValue& v) { return Value_TruncInt32(v.real); }
// Gives null for a value that is not an array, an array with no storage and an array with no rows.
// Later rows are ignored. The pointer leads into the script's own array and is not a copy, so it
// must not outlive that array.
const ScriptArrayRow* Row0(const ScriptValue& v) {
  if (v.Kind() != VALUE_ARRAY || !v.arr || v.arr->rowCount < 1) return nullptr;
  return &v.arr->rows[0];
}
// Array elements may mix reals and integers. Any other kind, such as a string, counts as 0 and
// raises no error.
double Real(const ScriptValue& v) {
  switch (v.Kind()) {
    case VALUE_REAL: return v.real;
    case VALUE_INT64: return double(v.i64);
    case VALUE_INT32: return double(v.i32);
    default: return 0;
  }
}
// Does nothing when no change is waiting, so the setters can call it each time at little cost.
void ApplyIfPending() {
  if (g_ShaderState.changePending) Shader_Apply();
}

BUILTIN(F_ShaderSet) {
  Result_SetReal(result, -1);
  if (argc != 1) return Error_Report("shader_set: Illegal argument count", false);
  if (!IsReal(args[0])) return Error_Report("Illegal argument type", false);
  int32_t id = Trunc(args[0]);
  if (id == -1) {
    if (g_ShaderState.selected) {
      // Deselecting needs device work only if some shader is applied. If a shader was selected but
      // never applied, applied is null, so changePending becomes false and the waiting change is
      // cancelled.
      g_ShaderState.selected = nullptr;
      g_ShaderState.changePending = g_ShaderState.applied != nullptr;
    }
  } else {
    SShader* s = Shader_Get(id);
    if (!s) return Error_Report("Illegal shader handle", false);
    Shader_Select(s);
  }
  ApplyIfPending();
}
BUILTIN(F_ShaderReset) {
  Result_SetReal(result, -1);
  if (argc != 0) return Error_Report("shader_set: Illegal argument count", false);
  // Flushed before the selection changes, so that drawing already queued still goes out with the
  // shader it was issued under.
  GraphicsFlush();
  Shader_Select(nullptr);
  ApplyIfPending();
}
// Shared body of the uniform and sampler queries. The result is -1 from the start, so a wrong
// count, a wrong kind or an unknown shader all answer -1.
void Lookup(ScriptValue* result, int32_t argc, ScriptValue* args, const char* countMessage, bool sampler) {
  Result_SetReal(result, -1);
  if (argc != 2) return Error_Report(countMessage, false);
  if (!IsReal(args[0]) || args[1].Kind() != VALUE_STRING) return Error_Report("Illegal argument type", false);
  SShader* s = Shader_Get(Trunc(args[0]));
  if (!s) return Error_Report("Illegal shader handle", false);
  Result_SetReal(result,
                 sampler ? GR_D3D_Shader_FindSampler(s, args[1].str) : GR_D3D_Shader_FindUniform(s, args[1].str));
}
BUILTIN(F_GetUniform) { Lookup(result, argc, args, "shader_get_uniform: Illegal argument count", false); }
BUILTIN(F_GetSampler) {
  Lookup(result, argc, args, "shader_get_sampler_index: Illegal argument count", true);
}
// Takes a uniform handle followed by one to four numbers, which is why argc must be 2 to 5. The
// result stays -1 on success as well, so scripts cannot use it to detect failure.
void SetValues(ScriptValue* result, int32_t argc, ScriptValue* args, const char* countMessage, bool floats) {
  Result_SetReal(result, -1);
  if (argc < 2 || argc > 5) return Error_Report(countMessage, false);
  for (int32_t i = 0; i < argc; ++i)
    if (!IsReal(args[i])) return Error_Report("Illegal argument type", false);
  // The order matters: queued drawing must go out with the old uniform values, and the selected
  // shader must be applied before its uniforms are written.
  GraphicsFlush();
  ApplyIfPending();
  double v[4] = {};
  // Shifts the values down past the handle. A call with a handle, 0.5 and 1 has argc 3, fills v
  // with 0.5, 1, 0, 0 and passes a count of 2.
  for (int32_t i = 1; i < argc; ++i) v[i - 1] = args[i].real;
  if (floats) GR_D3D_Shader_SetUniformFloat(Trunc(args[0]), argc - 1, v);
  else GR_D3D_Shader_SetUniformInt(Trunc(args[0]), argc - 1, v);
}
BUILTIN(F_SetUniformI) { SetValues(result, argc, args, "shader_set_uniform_i: Illegal argument count", false); }
BUILTIN(F_SetUniformF) { SetValues(result, argc, args, "shader_set_uniform_f: Illegal argument count", true); }
void SetArray(ScriptValue* result, int32_t argc, ScriptValue* args, bool floats) {
  Result_SetReal(result, -1);
  if (argc < 2 || !IsReal(args[0]) || args[1].Kind() != VALUE_ARRAY)
    return Error_Report("Illegal argument type", false);
  GraphicsFlush();
  ApplyIfPending();
  const ScriptArrayRow* row = Row0(args[1]);
  // Only the first row is sent, and an empty one is refused before any buffer is allocated.
  if (!row || row->length <= 0) return Error_Report("Illegal array count", false);
  if (floats) {
    // The buffer is freed straight after the call, so the setter must be done with the pointer
    // when it returns. The same holds for the integer branch.
    auto* f = static_cast<float*>(MEM_ALLOC(sizeof(float) * size_t(row->length)));
    for (int32_t i = 0; i < row->length; ++i) f[i] = float(Real(row->elements[i]));
    GR_D3D_Shader_SetUniformFloatArray(Trunc(args[0]), row->length, f);
    MEM_FREE(f);
  } else {
    auto* n = static_cast<int32_t*>(MEM_ALLOC(sizeof(int32_t) * size_t(row->length)));
    // Elements pass through double first, so real and integer elements follow one path to int32.
    for (int32_t i = 0; i < row->length; ++i) n[i] = Value_TruncInt32(Real(row->elements[i]));
    GR_D3D_Shader_SetUniformIntArray(Trunc(args[0]), row->length, n);
    MEM_FREE(n);
  }
}
BUILTIN(F_SetUniformIArray) { SetArray(result, argc, args, false); }
BUILTIN(F_SetUniformFArray) { SetArray(result, argc, args, true); }
BUILTIN(F_SetUniformMatrix) {
  Result_SetReal(result, -1);
  if (argc < 1 || !IsReal(args[0])) return Error_Report("Illegal argument type", false);
  GraphicsFlush();
  ApplyIfPending();
  float m[16];
  // The script supplies no matrix: the uniform receives the world matrix in force at the time of
  // the call.
  GR_D3D_GetMatrix(MATRIX_WORLD, m);
  GR_D3D_Shader_SetUniformMatrix(Trunc(args[0]), 1, m);
}
BUILTIN(F_SetUniformMatrixArray) {
  Result_SetReal(result, -1);
  if (argc != 2) return Error_Report("shader_set_uniform_matrix: Illegal argument count", false);
  if (!IsReal(args[0]) || args[1].Kind() != VALUE_ARRAY) return Error_Report("Illegal argument type", false);
  GraphicsFlush();
  ApplyIfPending();
  const ScriptArrayRow* row = Row0(args[1]);
  if (!row || row->length < 16) return Error_Report("Illegal array count", false);
  // Rounds down to whole matrices of 16 elements. A row of 40 gives 32, so two matrices are sent
  // and the last 8 elements are ignored.
  int32_t n = row->length / 16 * 16;
  auto* f = static_cast<float*>(MEM_ALLOC(sizeof(float) * size_t(n)));
  for (int32_t i = 0; i < n; ++i) f[i] = float(Real(row->elements[i]));
  GR_D3D_Shader_SetUniformMatrix(Trunc(args[0]), n / 16, f);
  MEM_FREE(f);
}
BUILTIN(F_IsCompiled) {
  Result_SetReal(result, 0);
  if (argc != 1) return Error_Report("shader_set: Illegal argument count", false);
  if (!IsReal(args[0])) return Error_Report("Illegal argument type", false);
  SShader* s = Shader_Get(Trunc(args[0]));
  if (!s) return Error_Report("Illegal shader handle", false);
  // Answers from the error flag kept on the shader, so asking does not select or apply it.
  Result_SetReal(result, s->error ? 0 : 1);
}
BUILTIN(F_Supported) {
  Result_SetReal(result, 0);
  if (argc != 0) return Error_Report("shaders_are_supported: Illegal argument count", false);
  Result_SetReal(result, GR_D3D_ShadersSupported() ? 1 : 0);
}

// A texture argument: *ok false when it names a page whose texture is gone (the caller then changes nothing).
STexture* ResolveTexture(int64_t word, bool* ok) {
  *ok = true;
  // A negative handle gives null with ok still true, which is how a script unbinds a stage.
  if (word < 0) return nullptr;
  STextureHandle h = GR_TextureHandle_Resolve(word);
  // A slot not live unbinds the stage; a page whose texture is gone changes nothing.
  if (h.kind == TEXHANDLE_UNKNOWN && word >= GR_PAGE_HANDLE_BASE) *ok = false;
  return h.texture;
}
// Texture handles may arrive as reals, integers or pointers, so this is wider than the IsReal test
// used for shader handles.
bool IsTextureKind(const ScriptValue& v) {
  uint32_t k = v.Kind();
  return k == VALUE_REAL || k == VALUE_INT64 || k == VALUE_INT32 || k == VALUE_PTR;
}
BUILTIN(F_TextureSetStage) {
  Result_SetReal(result, -1);
  if (argc != 2) return Error_Report("texture_set_stage: Illegal argument count", false);
  if (!IsReal(args[0]) || !IsTextureKind(args[1])) return Error_Report("Illegal argument type", false);
  double stage = args[0].real;
  // Tested on the real before the cast drops the fraction, so -0.5 is refused and does not become
  // stage 0. An out-of-range stage is ignored without an error report.
  if (stage < 0 || stage > 8) return;
  int64_t word = Graphic_ArgumentHandle(args, 1);
  GraphicsFlush();
  bool ok;
  STexture* t = ResolveTexture(word, &ok);
  if (ok) GR_D3D_SetTexture(int32_t(stage), t);
}
void Texel(ScriptValue* result, int32_t argc, ScriptValue* args, bool width) {
  Result_SetReal(result, 1);
  if (argc < 1 || !IsTextureKind(args[0])) return;
  bool ok;
  STexture* t = ResolveTexture(Graphic_ArgumentHandle(args, 0), &ok);
  // The ok flag is not needed here, because a missing texture of either sort leaves the answer at
  // 1.
  if (!t) return;
  // One texel as a fraction of the texture: a width of 256 gives 0.00390625.
  Result_SetReal(result, 1.0 / double(width ? t->Width() : t->Height()));
}
BUILTIN(F_TexelWidth) { Texel(result, argc, args, true); }
BUILTIN(F_TexelHeight) { Texel(result, argc, args, false); }
}  // namespace

STARTUP_CODE void InitShaderFunctions() {
  // The count of -1 goes with the two setters that take a variable number of values; SetValues
  // checks their count itself.
  static const SBuiltinEntry kEntries[] = {
      {"shader_set", F_ShaderSet, 1},
      {"shader_reset", F_ShaderReset, 0},
      {"shader_get_uniform", F_GetUniform, 2},
      {"shader_get_sampler_index", F_GetSampler, 2},
      {"shader_set_uniform_i", F_SetUniformI, -1},
      {"shader_set_uniform_i_array", F_SetUniformIArray, 2},
      {"shader_set_uniform_f", F_SetUniformF, -1},
      {"shader_set_uniform_f_array", F_SetUniformFArray, 2},
      {"shader_set_uniform_matrix", F_SetUniformMatrix, 1},
      {"shader_set_uniform_matrix_array", F_SetUniformMatrixArray, 2},
      {"shader_is_compiled", F_IsCompiled, 1},
      {"shaders_are_supported", F_Supported, 0},
      {"texture_set_stage", F_TextureSetStage, 2},
      {"texture_get_texel_width", F_TexelWidth, 1},
      {"texture_get_texel_height", F_TexelHeight, 1},
  };
  Builtin_AddAll(kEntries);
}
