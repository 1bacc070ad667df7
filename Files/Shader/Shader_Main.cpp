/*
 * Loads shader entries into a growing table, builds a device program for each, and feeds uniform
 * values to the one in use. Loading runs create, compile and uniform lookup in turn, and an entry
 * that fails to compile keeps its place with an error text. Selecting only records a choice;
 * applying makes it current on the device and then sends matrices and lighting. The uniform
 * setters take an index into the applied shader's uniform list, so a shader must be applied before
 * its values can be set.
 */
#include "Shader/Shader_Main.h"

#include <cstdio>
#include <cstring>

#include "Files/Base/Bytes.h"
#include "Code/Code_Error.h"
#include "Code/Code_Value.h"
#include "Files/Base/Console.h"
#include "Graphics_API/Graphics_Batch.h"
#include "Graphics_API/Graphics_Device.h"
#include "Graphics_API/Graphics_Light.h"
#include "Graphics_API/Graphics_Matrix.h"
#include "Platform/MemoryManager.h"
#include "Run/Run_CurrentEvent.h"
#include "Runner/Runner_FormCheck.h"

// The selected shader is the one asked for, the applied one is what the uniform setters write to;
// changePending is set while the two differ.
SShaderState g_ShaderState = {nullptr, nullptr, 0};

namespace {
// The table owns its shaders, and a shader's id is its position here.
SShader** g_shaders = nullptr;
int32_t g_shaderCount = 0;

// The order must match the SHADER_U_ enum, since the same number indexes this list and
// SShader::uniforms.
const char* const kBuiltinUniforms[SHADER_U_COUNT] = {"lc_Matrices",       "lc_Lights_Direction",
                                                      "lc_Lights_PosRange", "lc_Lights_Colour",
                                                      "lc_AmbientColour",  "lc_LightingEnabled"};


// The old text is freed before the new one is copied, so `text` must not be s->error itself.
void SetError(SShader* s, const char* text, uint8_t stage) {
  MEM_FREE(s->error);
  s->error = String_Dup(text);
  s->errorStage = stage;
}

// The event type is switched only for the length of the report and then put back, so the event
// that was running goes on under its own type.
void RaiseShaderError(const SShader* s, const char* text, bool fragment) {
  int32_t type = Run_EventType;
  Error_SetShader(s->name ? s->name : "", fragment);
  Run_EventType = EVENT_TYPE_SHADER_FAILED;
  Error_Report(text, true);
  Run_EventType = type;
}

// Resolves an index against the applied shader, not the selected one. An index of -1, meaning a
// uniform that was not found, gives null, which the setters turn into a plain false.
const SShaderUniform* Uniform(int32_t index) {
  SShader* s = g_ShaderState.applied;
  if (index < 0 || !s || !s->native || index >= s->native->uniformCount) return nullptr;
  return &s->native->uniforms[index];
}
}  // namespace

SShader* Shader_Get(int32_t id) { return id >= 0 && id < g_shaderCount ? g_shaders[id] : nullptr; }
int32_t Shader_Count() { return g_shaderCount; }

int32_t Shader_Find(const char* name) {
  if (name == nullptr) return -1;
  for (int32_t i = 0; i < g_shaderCount; ++i)
    if (g_shaders[i]->name != nullptr && strcmp(g_shaders[i]->name, name) == 0) return i;
  return -1;
}

// Adds a shader to the end of the table without compiling it. The name, sources, blobs and extras
// are kept as pointers, not copied, so the data behind them must outlive the shader. Any of the
// arrays may be null, which leaves their entries null or 0.
SShader* Shader_Create(const char* name, int32_t type, const char* const sources[8], const uint8_t* const blobs[4],
                       const int32_t blobSizes[4], const uint8_t* const extras[2], int32_t attributeCount,
                       const char* const* attributes) {
  auto* s = static_cast<SShader*>(MEM_ALLOC(sizeof(SShader)));
  memset(s, 0, sizeof *s);
  s->id = g_shaderCount;
  s->name = name;
  s->type = type;
  for (int32_t i = 0; i < 8; ++i) s->sources[i] = sources ? sources[i] : nullptr;
  for (int32_t i = 0; i < 4; ++i) {
    s->blobs[i] = blobs ? blobs[i] : nullptr;
    s->blobSizes[i] = blobSizes ? blobSizes[i] : 0;
  }
  for (int32_t i = 0; i < 2; ++i) s->extras[i] = extras ? extras[i] : nullptr;
  s->attributeCount = attributeCount > 0 ? attributeCount : 0;
  // The array is copied but the strings in it are not, so the caller can free its own array
  // straight after the call.
  if (s->attributeCount) {
    s->attributes = static_cast<const char**>(MEM_ALLOC(sizeof(char*) * size_t(s->attributeCount)));
    for (int32_t i = 0; i < s->attributeCount; ++i) s->attributes[i] = attributes ? attributes[i] : nullptr;
  }
  // Zero is a valid register and a valid uniform index, so the cleared memory must be changed to
  // -1 to mean "none".
  s->baseSampler = -1;
  for (int32_t& u : s->uniforms) u = -1;
  g_shaders = static_cast<SShader**>(MEM_REALLOC(g_shaders, sizeof(SShader*) * size_t(g_shaderCount + 1)));
  g_shaders[g_shaderCount++] = s;
  return s;
}

// Walks a count followed by that many entry offsets, measured from the start of the image. Shaders
// created before a bad entry stay in the table when this returns false.
bool Shader_LoadChunk(const uint8_t* body, uint32_t length, const uint8_t* image, uint32_t imageLength) {
  if (length < 4) return true;
  uint32_t count = Bytes_ReadU32(body);
  // Dividing the room instead of multiplying the count avoids overflow: a length of 12 leaves 8
  // bytes, so at most 2 offsets.
  if (count > (length - 4) / 4) {
    DebugConsole->Output("SHDR: the shader count %u does not fit the chunk\n", count);
    return false;
  }
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t off = Bytes_ReadU32(body + 4 + 4 * i);
    if (off == 0) continue;
    // An entry has at least 11 words: name, type, eight sources and the attribute count. This
    // check also keeps `words - 11` below from wrapping.
    if (off >= imageLength || (imageLength - off) / 4 < 11) {
      DebugConsole->Output("SHDR: shader entry %u lies outside the file\n", i);
      return false;
    }
    const uint8_t* e = image + off;
    uint32_t words = (imageLength - off) / 4;
    uint32_t type = Bytes_ReadU32(e + 4);
    const char* sources[8];
    for (int32_t k = 0; k < 8; ++k) sources[k] = FormCheck_TextAt(image, imageLength, Bytes_ReadU32(e + 8 + 4 * k));
    uint32_t n = Bytes_ReadU32(e + 40);
    // The top bit of the type marks an entry with more words after its attributes; it is masked
    // off before the type is stored.
    bool extended = (type & 0x80000000u) != 0;
    // The first test bounds n, so `n + 12` in the second cannot overflow. The extra word is the
    // version number that follows the attribute names.
    if (n > words - 11 || (extended && n + 12 > words)) {
      DebugConsole->Output("SHDR: shader entry %u has %u attributes, more than the file holds\n", i, n);
      return false;
    }
    const uint8_t* blobs[4] = {};
    int32_t blobSizes[4] = {};
    const uint8_t* extras[2] = {};
    if (extended) {
      uint32_t v = Bytes_ReadU32(e + 4 * (11 + n));
      // The four blobs are offset and size pairs in words 12 + n to 19 + n, so the entry must hold
      // n + 20 words. A shorter one simply has no blobs.
      if (v >= 1 && n + 20 <= words) {
        for (int32_t k = 0; k < 4; ++k) {
          uint32_t bo = Bytes_ReadU32(e + 4 * (12 + n + 2 * k)), bs = Bytes_ReadU32(e + 4 * (13 + n + 2 * k));
          // A blob outside the file is absent.
          if (bo != 0 && bo < imageLength && bs <= imageLength - bo) {
            blobs[k] = image + bo;
            blobSizes[k] = int32_t(bs);
          }
        }
      }
      // Words 20 + n and 22 + n hold the two extra offsets; the word between them is not read.
      if (v >= 2 && n + 23 <= words) {
        uint32_t x0 = Bytes_ReadU32(e + 4 * (20 + n)), x1 = Bytes_ReadU32(e + 4 * (22 + n));
        extras[0] = x0 && x0 < imageLength ? image + x0 : nullptr;
        extras[1] = x1 && x1 < imageLength ? image + x1 : nullptr;
      }
    }
    const char** attributes = nullptr;
    if (n) {
      attributes = static_cast<const char**>(MEM_ALLOC(sizeof(char*) * n));
      for (uint32_t k = 0; k < n; ++k) attributes[k] = FormCheck_TextAt(image, imageLength, Bytes_ReadU32(e + 4 * (11 + k)));
    }
    SShader* s = Shader_Create(FormCheck_TextAt(image, imageLength, Bytes_ReadU32(e)), int32_t(type & 0x7FFFFFFFu), sources, blobs,
                               blobSizes, extras, int32_t(n), attributes);
    MEM_FREE(attributes);
    // A failed compile does not stop the load, so later shaders are still created. Compile returns
    // false without an error text when a source is empty or there is no device, and the general
    // text is stored then, so GR_D3D_Shader_Set can report it.
    if (!GR_D3D_Shader_Compile(s) && !s->error) {
      DebugConsole->Output("Invalid shader (is it marked as incompatible type for this target?) \"%s\":\n",
                           s->name ? s->name : "");
      SetError(s, "Invalid shader", 0);
    }
  }
  return true;
}

// Builds the program from sources 4 and 5, the vertex and fragment text of pair 2. The other
// sources are not used here.
bool GR_D3D_Shader_Compile(SShader* s) {
  const char* vs = s->sources[4];
  const char* fs = s->sources[5];
  if (!vs || !fs || !vs[0] || !fs[0]) return false;
  IHostRenderDevice* d = GR_D3D_Device();
  if (!d) return false;
  char message[4096];
  message[0] = 0;
  int32_t stage = 0;
  HostShader* program = d->CreateShader(vs, fs, s->attributes, s->attributeCount, message, sizeof message, &stage);
  if (!program) {
    if (!message[0]) {
      SetError(s, "D3DXCompile failed - result\n", uint8_t(stage));
      return false;
    }
    // Stage 0 is the vertex shader. Its errors are only logged here, while a fragment error is
    // also raised as a shader error at once.
    if (stage == 0) {
      DebugConsole->Output("Error in vertex shader \"%s\":\n\n %s\n", s->name ? s->name : "", message);
    } else {
      DebugConsole->Output("Error in fragment shader \"%s\"\n\n %s\n", s->name ? s->name : "", message);
      RaiseShaderError(s, message, true);
    }
    SetError(s, message, uint8_t(stage));
    return false;
  }
  // The old record goes only after the new program exists, so a failed compile leaves it in place.
  GR_D3D_Shader_FreeNative(s->native);
  s->native = static_cast<SShaderNative*>(MEM_ALLOC(sizeof(SShaderNative)));
  memset(s->native, 0, sizeof(SShaderNative));
  s->native->program = program;
  GR_D3D_Shader_BuildUniforms(s);
  return true;
}

// Lists the program's constants in one array, vertex ones first, then looks up the built-in names
// in it. The lookups must come last because they search that array.
void GR_D3D_Shader_BuildUniforms(SShader* s) {
  IHostRenderDevice* d = GR_D3D_Device();
  SShaderNative* n = s->native;
  if (!d || !n) return;
  int32_t vc = d->GetShaderConstantCount(n->program, true), pc = d->GetShaderConstantCount(n->program, false);
  // A negative count from the device is treated as none.
  int32_t total = (vc > 0 ? vc : 0) + (pc > 0 ? pc : 0);
  n->uniforms = total ? static_cast<SShaderUniform*>(MEM_ALLOC(sizeof(SShaderUniform) * size_t(total))) : nullptr;
  n->uniformCount = 0;
  for (int32_t table = 0; table < 2; ++table) {
    bool vertex = table == 0;
    int32_t count = vertex ? vc : pc;
    for (int32_t i = 0; i < count; ++i) {
      HostShaderConstant c;
      // A constant that cannot be read is skipped without a gap, so uniformCount may end below the
      // allocated size.
      if (!d->GetShaderConstant(n->program, vertex, i, &c)) continue;
      c.name[sizeof c.name - 1] = 0;
      SShaderUniform& u = n->uniforms[n->uniformCount++];
      u.name = String_Dup(c.name);
      // The handle is the position within its own stage's table, so it can differ from the index
      // in the joined list.
      u.handle = i;
      u.vertex = vertex ? 1 : 0;
      u.registerIndex = c.registerIndex;
      u.registerCount = c.registerCount;
      u.constantClass = c.constantClass;
      u.type = c.type;
      u.bytes = c.bytes;
      u.columns = c.columns;
      u.rows = c.rows;
      u.valuesPerElement = c.rows * c.columns;
      u.elements = c.elements;
    }
  }
  s->baseSampler = GR_D3D_Shader_FindSampler(s, "lc_BaseTexture");
  for (int32_t i = 0; i < SHADER_U_COUNT; ++i) s->uniforms[i] = GR_D3D_Shader_FindUniform(s, kBuiltinUniforms[i]);
}

namespace {
// Searches for the name with a leading underscore first, then as given: "lc_Lights_Colour" matches
// "_lc_Lights_Colour" before a plain entry.
int32_t Find(const SShader* s, const char* name) {
  if (!s || !s->native || !name) return -1;
  char prefixed[1024];
  // A name too long for the prefixed form is only looked up as given.
  if (snprintf(prefixed, sizeof prefixed, "_%s", name) < int(sizeof prefixed))
    for (int32_t i = 0; i < s->native->uniformCount; ++i)
      if (strcmp(s->native->uniforms[i].name, prefixed) == 0) return i;
  for (int32_t i = 0; i < s->native->uniformCount; ++i)
    if (strcmp(s->native->uniforms[i].name, name) == 0) return i;
  return -1;
}
}  // namespace

int32_t GR_D3D_Shader_FindUniform(const SShader* s, const char* name) { return Find(s, name); }

// Returns the sampler's register, not its index in the uniform list as GR_D3D_Shader_FindUniform
// does.
int32_t GR_D3D_Shader_FindSampler(const SShader* s, const char* name) {
  int32_t i = Find(s, name);
  return i < 0 ? -1 : s->native->uniforms[i].registerIndex;
}

// Frees the record itself, so the caller must clear or replace its pointer. Without a device the
// memory is still freed, but the program is not released.
void GR_D3D_Shader_FreeNative(SShaderNative* n) {
  if (!n) return;
  IHostRenderDevice* d = GR_D3D_Device();
  if (d && n->program) d->ReleaseShader(n->program);
  for (int32_t i = 0; i < n->uniformCount; ++i) MEM_FREE(n->uniforms[i].name);
  MEM_FREE(n->uniforms);
  MEM_FREE(n);
}

void Shader_ReleaseNative() {
  IHostRenderDevice* d = GR_D3D_Device();
  // The program is taken off the device before the loop below releases it.
  if (d && g_ShaderState.applied) d->SetShader(nullptr);
  g_ShaderState.applied = nullptr;
  // A selection survives the release and is marked pending again, since nothing is applied any
  // more.
  g_ShaderState.changePending = g_ShaderState.selected != nullptr;
  for (int32_t i = 0; i < g_shaderCount; ++i) {
    GR_D3D_Shader_FreeNative(g_shaders[i]->native);
    g_shaders[i]->native = nullptr;
  }
}

STARTUP_CODE void Shader_FreeAll() {
  // Runs first because it needs the table to reach each native record. Names, sources and blobs
  // are not freed below, as the shaders do not own them.
  Shader_ReleaseNative();
  for (int32_t i = 0; i < g_shaderCount; ++i) {
    MEM_FREE(g_shaders[i]->error);
    MEM_FREE(g_shaders[i]->attributes);
    MEM_FREE(g_shaders[i]);
  }
  MEM_FREE(g_shaders);
  g_shaders = nullptr;
  g_shaderCount = 0;
  g_ShaderState = SShaderState{nullptr, nullptr, 0};
  g_Batch.baseStage = 0;
}

void Shader_Select(SShader* s) {
  if (s == g_ShaderState.selected) return;
  g_ShaderState.selected = s;
  // Going back to the applied shader cancels the change: with A applied, selecting B sets the flag
  // and selecting A again clears it.
  g_ShaderState.changePending = s != g_ShaderState.applied;
}

void GR_D3D_Shader_Set(SShader* s) {
  IHostRenderDevice* d = GR_D3D_Device();
  if (!s) {
    if (d) d->SetShader(nullptr);
    return;
  }
  // A shader with an error raises it on each call and leaves the device's current shader as it
  // was.
  if (s->error) return RaiseShaderError(s, s->error, s->errorStage != 0);
  if (d && s->native) d->SetShader(s->native->program);
}

void Shader_UploadMatrices() {
  SShader* s = g_ShaderState.applied;
  if (!s || s->error) return;
  // The five matrices are read as one run of 80 floats, so they must lie next to each other in
  // g_View.
  GR_D3D_Shader_SetUniformMatrix(s->uniforms[SHADER_U_MATRICES], 5, &g_View.matrices[0].m[0][0]);
}

void Shader_Apply() {
  // Flushed before anything changes, so that what was batched so far is drawn with the previous
  // shader.
  GraphicsFlush();
  g_ShaderState.changePending = 0;
  // Must be set before the uniform calls below, because they find their target through the applied
  // shader.
  g_ShaderState.applied = g_ShaderState.selected;
  SShader* s = g_ShaderState.applied;
  GR_D3D_Shader_Set(s);
  if (!s) {
    g_Batch.baseStage = 0;
    return;
  }
  Shader_UploadMatrices();
  // Textures are bound at the register of lc_BaseTexture, which need not be 0; without a shader
  // the stage is 0.
  g_Batch.baseStage = s->baseSampler;
  const ShaderLightState& L = g_ShaderLights;
  float colours[32];
  // A light whose enabled value is 0 sends a black colour, so the shader needs no separate flag
  // for it.
  for (int32_t i = 0; i < 8; ++i)
    for (int32_t c = 0; c < 4; ++c) colours[i * 4 + c] = L.colour[i][c] * L.enabled[i];
  // The lowest byte comes first: 0x80402010 gives about 0.06, 0.13, 0.25 and 0.50.
  const float ambient[4] = {float(L.ambientColour & 0xFF) / 255.0f, float(L.ambientColour >> 8 & 0xFF) / 255.0f,
                            float(L.ambientColour >> 16 & 0xFF) / 255.0f, float(L.ambientColour >> 24) / 255.0f};
  GR_D3D_Shader_SetUniformFloatArray(s->uniforms[SHADER_U_AMBIENT], 4, ambient);
  GR_D3D_Shader_SetUniformFloatArray(s->uniforms[SHADER_U_LIGHTS_DIRECTION], 32, &L.direction[0][0]);
  GR_D3D_Shader_SetUniformFloatArray(s->uniforms[SHADER_U_LIGHTS_COLOUR], 32, colours);
  GR_D3D_Shader_SetUniformFloatArray(s->uniforms[SHADER_U_LIGHTS_POSRANGE], 32, &L.posRange[0][0]);
  const double lighting[4] = {double(L.lightingEnabled), 0, 0, 0};
  GR_D3D_Shader_SetUniformBool(s->uniforms[SHADER_U_LIGHTING_ENABLED], 1, lighting);
}

namespace {
// Writes one register from 1 to 4 numbers; `kind` is 0 for bool, 1 for int and 2 for float.
// Components past `count` are sent as 0, and only the first `count` values are read.
bool SetVector(int32_t index, int32_t count, const double v[4], int kind) {
  const SShaderUniform* u = Uniform(index);
  IHostRenderDevice* d = GR_D3D_Device();
  if (!u || !d || count < 1 || count > 4) return false;
  if (kind == 2) {
    float f[4] = {};
    for (int32_t i = 0; i < count; ++i) f[i] = float(v[i]);
    return d->SetShaderConstantF(u->vertex, uint32_t(u->registerIndex), f, 1);
  }
  int32_t n[4] = {};
  for (int32_t i = 0; i < count; ++i) n[i] = Value_TruncInt32(v[i]);
  if (kind == 0) return d->SetShaderConstantB(u->vertex, uint32_t(u->registerIndex), n, 1);
  return d->SetShaderConstantI(u->vertex, uint32_t(u->registerIndex), n, 1);
}

// Values into whole registers: as they are for 4-column entries, else repacked a group of `columns` per register.
template <typename T>
bool SetArray(int32_t index, int32_t count, const T* values, bool floats) {
  const SShaderUniform* u = Uniform(index);
  IHostRenderDevice* d = GR_D3D_Device();
  if (!u || !d || count <= 0 || !values || u->registerCount <= 0) return false;
  int32_t registers;
  T* packed = nullptr;
  const T* source = values;
  // Full rows of four already have the register layout, so the caller's values are sent without a
  // copy.
  if (u->columns == 4 && count % 4 == 0) {
    registers = count / 4;
  } else {
    int32_t columns = u->columns > 0 ? u->columns : 1;
    int32_t perElement = u->valuesPerElement > 0 ? u->valuesPerElement : 1;
    // Rounded up, so a partly given element still gets all its registers: 5 values for 2-column,
    // 1-row entries make 3 elements and 3 registers, the last holding one value and zeros.
    int32_t elements = (count + perElement - 1) / perElement;
    registers = elements * (u->rows > 0 ? u->rows : 1);
    int32_t groups = (count + columns - 1) / columns;
    // Keeps the copy loop inside the packed block, which is sized by `registers`.
    if (groups > registers) registers = groups;
    packed = static_cast<T*>(MEM_ALLOC(sizeof(T) * 4 * size_t(registers)));
    memset(packed, 0, sizeof(T) * 4 * size_t(registers));
    for (int32_t g = 0; g < groups; ++g)
      for (int32_t c = 0; c < columns && c < 4; ++c) {
        // Nine values of a 3 by 3 entry become 1 2 3 0, 4 5 6 0, 7 8 9 0, because each register is
        // four wide.
        int32_t at = g * columns + c;
        packed[g * 4 + c] = at < count ? values[at] : T(0);
      }
    source = packed;
  }
  // Values beyond the uniform's own registers are dropped, so they cannot overwrite the uniform
  // stored after it.
  if (registers > u->registerCount) registers = u->registerCount;
  bool ok;
  // The flag must agree with T, since the casts only reinterpret the memory and convert nothing.
  if (floats)
    ok = d->SetShaderConstantF(u->vertex, uint32_t(u->registerIndex), reinterpret_cast<const float*>(source),
                               uint32_t(registers));
  else
    ok = d->SetShaderConstantI(u->vertex, uint32_t(u->registerIndex), reinterpret_cast<const int32_t*>(source),
                               uint32_t(registers));
  // Null when the caller's values were sent directly.
  MEM_FREE(packed);
  return ok;
}
}  // namespace

bool GR_D3D_Shader_SetUniformBool(int32_t index, int32_t count, const double v[4]) { return SetVector(index, count, v, 0); }
bool GR_D3D_Shader_SetUniformInt(int32_t index, int32_t count, const double v[4]) { return SetVector(index, count, v, 1); }
bool GR_D3D_Shader_SetUniformFloat(int32_t index, int32_t count, const double v[4]) { return SetVector(index, count, v, 2); }
bool GR_D3D_Shader_SetUniformIntArray(int32_t index, int32_t count, const int32_t* values) {
  return SetArray<int32_t>(index, count, values, false);
}
bool GR_D3D_Shader_SetUniformFloatArray(int32_t index, int32_t count, const float* values) {
  return SetArray<float>(index, count, values, true);
}

// Each matrix fills four registers, so `values` must hold 16 floats per matrix.
bool GR_D3D_Shader_SetUniformMatrix(int32_t index, int32_t matrices, const float* values) {
  const SShaderUniform* u = Uniform(index);
  IHostRenderDevice* d = GR_D3D_Device();
  if (!u || !d || matrices <= 0 || !values) return false;
  return d->SetShaderConstantF(u->vertex, uint32_t(u->registerIndex), values, uint32_t(matrices) * 4);
}
