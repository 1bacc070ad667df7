// 3D models: recorded lists of 3D drawing commands, saved to and loaded
// from text files, drawn through one recorder batch per texture.
#pragma once
#include <cstdint>

class GraphicsRecorder;

struct SModelCommand {
  int32_t kind;
  uint32_t words[10];  // floats, or integers where the kind says so
};

struct Model3D {
  int32_t count;
  int32_t capacity;
  SModelCommand** commands;
  GraphicsRecorder* first;
  GraphicsRecorder* last;
  int32_t batchCount;
};

int32_t Model3D_Create();
void Model3D_Destroy(int32_t id);
Model3D* Model3D_Get(int32_t id);
void Model3D_Clear(Model3D* model);
// Words are given as floats; the integer words of the kind are stored from them.
void Model3D_AddCommand(Model3D* model, int32_t kind, const float words[10]);
bool Model3D_Save(Model3D* model, const char* path);
// False for a file that cannot be read or is damaged: the model then keeps
// what it held. Numbers missing at the end of a command line read as 0.
bool Model3D_Load(Model3D* model, const char* path);
// Parses a whole model file held in memory (the same rules as Model3D_Load).
bool Model3D_LoadFromMemory(Model3D* model, const uint8_t* data, int32_t size);
void Model3D_Draw(Model3D* model, float x, float y, float z, int64_t texture);
// Every model freed and the table emptied (game end).
void Model3D_FreeAll();
// The device goes away: every batch's cached vertex buffers are released (rebuilt at the next draw).
void Model3D_ReleaseAllBuffers();
int32_t Model3D_TableSize();
// The value of a command word as its kind stores it.
float Model3D_WordFloat(const SModelCommand& c, int32_t word);
bool Model3D_WordIsInteger(int32_t kind, int32_t word);
