// The older sound interface's sounds: one table of CSound indexed by sound
// id, filled from the SOND and AUDO chunks when the game does not use the
// audio engine, or by sound_add at run time. Each sound reaches the device
// through a play handle, the index of its sound slot.
#pragma once
#include <cstddef>
#include <cstdint>

class CStream;

class CSound {
 public:
  CSound();
  ~CSound();
  CSound(const CSound&) = delete;
  CSound& operator=(const CSound&) = delete;
  static void* operator new(size_t size);
  static void operator delete(void* p);

  void Clear();
  bool LoadFromAsset(const uint8_t* entry);
  bool LoadFromFile(const char* path, int32_t kind, bool preload);
  void Prepare();
  void CreateHandle();
  int32_t GetHandle();
  void FreeHandle();

  CSound* self;
  int32_t kind;
  char* type;
  char* fileName;
  // The folders of the path a sound added from a file came from ("" when
  // none); its music is opened there. None for the asset file's sounds.
  char* folder;
  CStream* stream;
  uint8_t preload;
  int32_t effects;
  double volume;
  double pan;
  int32_t handle;
  const uint8_t* sampleData;  // {u32 length; WAV bytes} in the AUDO chunk
  int32_t audoIndex;
};

void Sound_Clear();
bool Sound_Init(const uint8_t* payload, uint32_t length, uint8_t* base);
bool Wave_Init(const uint8_t* payload, uint32_t length, uint8_t* base);
bool Sound_Prepare();
CSound* Sound_Get(int32_t id);
bool Sound_Exists(int32_t id);
int32_t Sound_Find(const char* name);
// A new copy the caller frees; "<undefined>" for an invalid id; null when unnamed.
char* Sound_GetName(int32_t id);
// `name` is the name scripts see (the file name as the script gave it); the
// path when null.
int32_t Sound_Add(const char* path, int32_t kind, bool preload, const char* name = nullptr);
bool Sound_Replace(int32_t id, const char* path, int32_t kind, bool preload);
bool Sound_Delete(int32_t id);
void Sound_FreeAll();
int32_t Sound_Count();
