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

// Installs the audio engine's chunk readers (SOND, AUDO, AGRP).
void Sound_RegisterLoaders();
