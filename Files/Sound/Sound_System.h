// The sound system: the process's audio device for both sound interfaces,
// started at the game's prepare step, ticked every frame, stopped when the
// frame loop ends.
#pragma once
#include <cstddef>
#include <cstdint>

class SoundHardware {
 public:
  SoundHardware();
  static void* operator new(size_t size);
  static void operator delete(void* p);

  void Init();
  // The older interface's per-frame work on its device.
  void Tick();
  void Quit();

  float masterVolume;
  uint8_t initialised;
};

extern SoundHardware* g_SoundHardware;

bool SoundSystem_Init();
void SoundSystem_Tick();
bool SoundSystem_Quit();
void SoundSystem_LoadHook();
void SoundSystem_StartupHook();
// Frees the device object (teardown; tests).
void SoundSystem_Free();

void SoundHardware_CheckErrors();

// What the chunk readers read of the game file beyond their chunk: a string
// or a record at a file offset (null when it is not wholly inside the file)
// and the file's length. The asset-file reader gives them at start-up;
// without them nothing is found.
struct SSoundFileReads {
  const char* (*String)(uint32_t offset);
  uint8_t* (*Record)(uint32_t offset, uint32_t size);
  uint32_t (*Length)();
};
void SoundSystem_SetFileReads(const SSoundFileReads& reads);
const char* SoundFile_String(uint32_t offset);
const uint8_t* SoundFile_Record(uint32_t offset, uint32_t size);
uint32_t SoundFile_Length();
