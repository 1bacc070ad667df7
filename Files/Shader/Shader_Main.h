// Shaders of the asset file's SHDR chunk: each compiled from its GLSL
// source pair through the device, with its uniform table and the engine's
// built-in uniforms; selecting and applying, and the uniform setters.
#pragma once
#include <cstdint>

struct HostShader;

struct SShaderUniform {
  char* name;
  int32_t handle;
  uint8_t vertex;
  int32_t registerIndex, registerCount;
  int32_t constantClass, type;
  int32_t bytes, columns, rows, valuesPerElement, elements;
};

struct SShaderNative {
  HostShader* program;
  SShaderUniform* uniforms;
  int32_t uniformCount;
};

enum : int32_t {
  SHADER_U_MATRICES, SHADER_U_LIGHTS_DIRECTION, SHADER_U_LIGHTS_POSRANGE, SHADER_U_LIGHTS_COLOUR,
  SHADER_U_AMBIENT, SHADER_U_LIGHTING_ENABLED, SHADER_U_COUNT
};

struct SShader {
  int32_t id;
  const char* name;
  int32_t type;
  const char* sources[8];  // vertex and fragment of pairs 0 to 3
  const uint8_t* blobs[4];
  const uint8_t* extras[2];
  int32_t blobSizes[4];
  char* error;  // null while usable
  uint8_t errorStage;
  int32_t attributeCount;
  const char** attributes;
  SShaderNative* native;
  int32_t baseSampler;
  int32_t uniforms[SHADER_U_COUNT];
};

struct SShaderState {
  SShader* selected;
  SShader* applied;
  uint8_t changePending;
};
extern SShaderState g_ShaderState;

// The SHDR chunk: false (with a log line) for a chunk whose structure lies outside the file.
bool Shader_LoadChunk(const uint8_t* body, uint32_t length, const uint8_t* image, uint32_t imageLength);
SShader* Shader_Create(const char* name, int32_t type, const char* const sources[8], const uint8_t* const blobs[4],
                       const int32_t blobSizes[4], const uint8_t* const extras[2], int32_t attributeCount,
                       const char* const* attributes);
SShader* Shader_Get(int32_t id);
int32_t Shader_Count();
// The first shader of that name, -1 when none.
int32_t Shader_Find(const char* name);
bool GR_D3D_Shader_Compile(SShader* shader);
void GR_D3D_Shader_BuildUniforms(SShader* shader);
int32_t GR_D3D_Shader_FindUniform(const SShader* shader, const char* name);
int32_t GR_D3D_Shader_FindSampler(const SShader* shader, const char* name);
void GR_D3D_Shader_FreeNative(SShaderNative* native);
void Shader_Select(SShader* shader);
void Shader_Apply();
void GR_D3D_Shader_Set(SShader* shader);
bool GR_D3D_Shader_SetUniformBool(int32_t index, int32_t count, const double values[4]);
bool GR_D3D_Shader_SetUniformInt(int32_t index, int32_t count, const double values[4]);
bool GR_D3D_Shader_SetUniformFloat(int32_t index, int32_t count, const double values[4]);
bool GR_D3D_Shader_SetUniformIntArray(int32_t index, int32_t count, const int32_t* values);
bool GR_D3D_Shader_SetUniformFloatArray(int32_t index, int32_t count, const float* values);
bool GR_D3D_Shader_SetUniformMatrix(int32_t index, int32_t matrices, const float* values);
// The five matrices into the applied shader (the view module calls it when a matrix changes).
void Shader_UploadMatrices();
// The device goes away: compiled programs are released (shaders stay, unusable until compiled again).
void Shader_ReleaseNative();
// Every shader freed and the table emptied (game end, tests).
void Shader_FreeAll();
